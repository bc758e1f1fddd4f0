// Shadow maps: an entity's box is drawn from its light into one of eight small render-target
// textures, which are then projected from the light onto what lies under the box. cShadowMaps
// hands out the eight shaders and up to eight slots a frame (one per box, one projection per
// renderer light chosen for it), frames the orthographic light camera of each projection, builds
// the texture matrices and gathers the static models and entities that receive the shadow.
#pragma once

#include "quorblet/box.h"
#include "quorblet/matrix.h"
#include "quorblet/vector.h"

#include <string>

class cRenderCamera;

// A projection's frame: origin A, u axis B, v axis C (the camera's up), direction D, and the full
// width eU and height eV of the projected rectangle.
struct tShadowFrame
{
    tVect3 origin, axisU, axisV, direction;
    float width, height;
};

// The light of one projection as the renderer light records give it.
struct tShadowLight
{
    int kind; // 0 point, 1 spot, 3 directional
    tVect3 position;
    tVect3 direction;
    float distance;
};

// The frame of a box lit along a direction (kind 3) or from a point (kinds 0 and 1): the camera
// stands on the light's side of the box, far enough that the whole box lies in front of it.
tShadowFrame ShadowFrameOnBox(const tShadowLight& light, const tAABB& box);
// A world point p (row vector, p x M) goes to u = dot(p - A, B) / eU + 0.5,
// v = dot(p - A, -C) / eV + 0.5, w = dot(p - A, D).
m4x4 ShadowTextureMatrix(const tShadowFrame& frame);
// The same with u = dot(p - A, D) / distance: the fade along the light.
m4x4 ShadowFadeMatrix(const tShadowFrame& frame, float distance);
// The orthographic light camera of a frame.
void SetShadowCamera(cRenderCamera& camera, const tShadowFrame& frame);
// The box's corner picked by an octant (bit k set: component k from the maximum).
tVect3 BoxCorner(const tAABB& box, int octant);
// 1 when the box, projected through M, overlaps the unit square in (u, v).
int ShadowBoxInSquare(const tAABB& box, const m4x4& projection, const tVect3& direction);
// The generated text of the shadow-map shader i drawing into its target of the resolution.
std::string ShadowMapShaderText(int index, int resolution);

// A static model or entity that may receive a shadow.
struct tShadowReceiver
{
    const void* who;
    tAABB box;
    int visible; // marked visible in the current frame
};

// What a projection asks of its receivers: the region R, the frame, its reach, the camera, and the
// caster itself (never its own receiver).
struct tShadowGather
{
    tAABB region;
    tVect3 origin, direction;
    float distance;
    tVect3 cameraPosition, cameraDirection;
    float shadowDistance;
    const void* caster;
};

class cShadowMaps
{
public:
    static constexpr int SLOTS = 8;
    static constexpr int PROJECTIONS = 4;
    static constexpr int STASH = 16;

    struct tSlot
    {
        int count = 0;
        int shaders[PROJECTIONS] = {-1, -1, -1, -1};
        tShadowLight lights[PROJECTIONS] = {};
        tAABB box{};
    };

    cShadowMaps();
    ~cShadowMaps();
    cShadowMaps(const cShadowMaps&) = delete;
    cShadowMaps& operator=(const cShadowMaps&) = delete;

    // Shadow type of the render settings: 2 and 3 draw shadow maps (3 also onto models).
    void SetShadowType(int type) { m_nShadowType = type; }
    int GetShadowType() const { return m_nShadowType; }
    void LoadShadowMapShaders(int resolution);
    void DeleteShadowMapShaders();
    // For shaders made elsewhere (and tests).
    void SetShader(int index, int shader) { m_shaders[index] = shader; }

    // Start of a frame: every slot and shader free again.
    void ReleaseAllShadowShaders();
    // The next free shader, -1 without shadow maps or when all eight are handed out.
    int GetShadowShader();
    // A slot for the box lit by the lights (the renderer lights chosen for it), or -1.
    int GetShadowsOnBound(const tAABB& box, const tShadowLight* lights, int lightCount);
    int GetNumShadows(int slot) const { return ValidSlot(slot) ? m_slots[slot].count : 0; }
    int GetShadowShader(int slot, int projection) const;
    int GetFirstShadowShader() const { return m_shaders[0]; }
    const tSlot& GetSlot(int slot) const { return m_slots[slot]; }
    // The frame of a projection, for the first pass's camera and the second pass's matrices.
    tShadowFrame GetFrame(int slot, int projection) const;
    // The camera of the first pass; 0 for a bad slot or projection.
    int SetShadowDrawCamera(int slot, int projection, cRenderCamera& camera) const;
    // The fade k of the shadow of the slot's box, from the base strength and the camera.
    static float FadeWithDistance(float base, const tAABB& box, const tVect3& cameraPosition,
                                  const tVect3& cameraDirection, float shadowDistance);

    // The receivers of a projection: at most 16, each once, never the caster.
    static int GatherReceivers(const tShadowGather& gather, const tShadowReceiver* candidates, int count,
                               const void** stash);

    static float m_fShadowDist;

private:
    bool ValidSlot(int slot) const { return slot >= 0 && slot < m_nSlots; }

    int m_shaders[SLOTS];
    int m_nShadersOut = 0;
    tSlot m_slots[SLOTS];
    int m_nSlots = 0;
    int m_nShadowType = 0;
};
