// The sample's model viewer: the generated test character loaded through the model manager with
// its animation pack, its legs and torso driven by the body state machine scripts shipped with the
// sample, lit by one directional light and drawn each frame in a camera that frames it.
// Console commands: "clips" lists the pack's clips by part; "clip NAME" puts the part that has the
// clip into its machine's state of that name, which plays it; "cliptime SECONDS" sets the time of
// every clip playing (the pose the next frame shows). Beside it stands the blended character
// (sample_blended_hero.h) with its own commands.
#pragma once

#include "sample_blended_hero.h"

#include "quorblet/class.h"

class cModelAnimPak;
class cModelMesh;

// Start and Stop bracket the viewer's life inside the render device's; one started at a time.
// A cClass: the console calls its commands on it.
class cSampleViewer : public cClass
{
public:
    cSampleViewer() = default;
    ~cSampleViewer() override;
    cSampleViewer(const cSampleViewer&) = delete;
    cSampleViewer& operator=(const cSampleViewer&) = delete;

    // After the device, the shaders and the console exist; logs what it cannot load.
    void Start();
    void Update(float seconds);
    // Inside an open frame, before anything drawn in screen space.
    void Draw();
    // Before the device goes: the character and its machines are removed.
    void Stop();

private:
    void ListClips();
    void PlayClip(const char* name);
    void SetClipTime(const char* seconds);
    void SetCameraAndLight() const;

    cModelMesh* m_pHero = nullptr;
    cModelAnimPak* m_pPack = nullptr;
    cSampleBlendedHero m_blended;
    int m_previousDrawSkeleton = 0;
};
