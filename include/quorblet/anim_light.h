// cAnimLight: the control of a light bone. Ten evenly spaced key streams: the light's colour,
// intensity and six float parameters, written into the bone when it is a cBoneLight, and the
// bone's position and rotation.
#pragma once

#include "quorblet/anim_control.h"
#include "quorblet/bone.h"

// The light bone's animated record: intensity, colour, then parameters 1 to 6 (1 and 2 shape a
// spot light's cone, 3 is the distance the light reaches, 4 to 6 are the game's).
struct tAnimLightParams
{
    float intensity = 0.0f;
    tVect3 color = nullVect;
    float params[6] = {};
};

class cAnimLight : public cAnimControl
{
    QB_MODEL_CLASS(cAnimLight)

public:
    // Stream ids in files.
    enum eStream
    {
        STREAM_POSITION = 1,
        STREAM_ROTATION = 2,
        STREAM_COLOR = 3,
        STREAM_PARAM5 = 4,
        STREAM_PARAM6 = 5,
        STREAM_PARAM4 = 6,
        STREAM_INTENSITY = 7,
        STREAM_PARAM1 = 8,
        STREAM_PARAM2 = 9,
        STREAM_PARAM3 = 10,
    };
    static constexpr int STREAMS = 10;

    cAnimLight() = default;

    // 0 (logged "Invalid AnimLight chunk") for a stream id outside 1 to 10 or an array outside
    // the key block.
    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    uint16_t Transform(float phase, tVect3& position, tQuat& rotation, tVect3& scale, cBone* bone,
                       int channel) override;
    // Its keys are swapped with the rest of the block, so a big-endian file holds them big-endian.
    void ConvertBEndian() override;
    // The stream's name: "colour", "intensity", "parameter 1" to "parameter 6" or "position".
    const char* FindNonFiniteChannel(bool swapped) const override;
    virtual void TransformVis(float, cBone*) {}
    // Room for count keys of the stream in the canvas block; 0 for another id or when the block
    // has no room.
    virtual int AllocKeys(int id, int count);

    int GetKeyCount(int id) const;
    // The stream's keys: tVect3 for colour and position, tPackedQuat for rotation, else float.
    void* GetKeys(int id) const;

private:
    uint16_t m_nCounts[STREAMS] = {};
    void* m_pKeys[STREAMS] = {};
};
