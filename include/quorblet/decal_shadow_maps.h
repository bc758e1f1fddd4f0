// Shadow maps: an entity's box is drawn from its light into one of eight small render-target
// textures, which are then projected from the light onto what lies under the box. cShadowMaps
// hands out the eight shaders and up to eight slots a frame (one per box, one projection per
// renderer light chosen for it), frames the orthographic light camera of each projection, builds
// the texture matrices and gathers the static models and entities that receive the shadow.
#pragma once

#include "quorblet/box.h"
#include "quorblet/matrix.h"
#include "quorblet/vector.h"

#include <memory>
#include <string>

class cBspTree;
class cRenderCamera;
struct tShadowData;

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

// The frame the level gave with a shadow: origin on the near plane, full width and height.
tShadowFrame ShadowFrameOfData(const tShadowData& data);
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

enum eShadowReceiverKind
{
    SHADOW_RECEIVER_MODEL = 0, // a static model of the level
    SHADOW_RECEIVER_ENTITY = 1,
};

// A static model or entity that may receive a shadow.
struct tShadowReceiver
{
    const void* who;
    tAABB box;
    int visible; // marked visible in the current frame
    int kind = SHADOW_RECEIVER_MODEL;
};

// What the shadow maps ask of the level.
class cShadowLevel
{
public:
    virtual ~cShadowLevel() = default;
    // The shadow of the box lit by the light: its frame always, the triangles under it (faded by
    // strength for a directional light) when withGeometry is set. Frame width 0: no shadow.
    virtual void ProjectShadow(const tShadowLight& light, const tAABB& box, tShadowData& data,
                               int withGeometry, float strength) = 0;
    // The receivers of one kind whose boxes overlap the region, at most max; the count written.
    virtual int ReceiversInBound(const tAABB& region, int kind, tShadowReceiver* out, int max) = 0;
    virtual void DrawShadowed(const tShadowReceiver& receiver, int shader, m4x4& projection,
                              float strength) = 0;
};

// The level's projected shadows (lift 0.02) and its static models and linked entities.
std::unique_ptr<cShadowLevel> MakeBspShadowLevel(cBspTree& world);

// Where the frame is seen from, and how far from there shadows reach (they fade over the last
// five units; receivers beyond are left out).
struct tShadowView
{
    tVect3 position, direction;
    float shadowDistance = 10.0f;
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
    static constexpr int RECEIVER_CANDIDATES = 64;
    static constexpr float LIFT = 0.02f;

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
    int GetShader(int index) const { return m_shaders[index]; }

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
    // The level shadows are laid on (null: none); not owned.
    void SetLevel(cShadowLevel* level) { m_pLevel = level; }
    cShadowLevel* GetLevel() const { return m_pLevel; }
    // The camera of the first pass, aimed by the level's frame of the projection; 0 for a bad slot
    // or projection, without a level, or when the level gives no frame.
    int SetShadowDrawCamera(int slot, int projection, cRenderCamera& camera) const;
    // The second pass: each projection's map laid on the level's triangles under the slot's box
    // and, with shadow type 3, on the static models and entities there (never the caster).
    // base: the strength before the fade with distance.
    void DrawShadowsOnBound(int slot, const void* caster, float base, const tShadowView& view);
    // Aims a projection shader's two stages (the map, the fade along the light) and sets its
    // strength; 0 when the shader is not one pass of two world-position stages.
    static int SetProjectionShader(int shader, const m4x4& projection, const m4x4& fade, float strength);
    // The fade k of the shadow of the slot's box, from the base strength and the camera.
    static float FadeWithDistance(float base, const tAABB& box, const tVect3& cameraPosition,
                                  const tVect3& cameraDirection, float shadowDistance);

    // The receivers of a projection: at most 16, each once, never the caster.
    static int GatherReceivers(const tShadowGather& gather, const tShadowReceiver* candidates, int count,
                               const void** stash);

private:
    bool ValidSlot(int slot) const { return slot >= 0 && slot < m_nSlots; }
    void DrawReceivers(const tSlot& slot, int projection, const tShadowFrame& frame, const void* caster,
                       m4x4& matrix, float strength, const tShadowView& view);

    int m_shaders[SLOTS];
    int m_nShadersOut = 0;
    tSlot m_slots[SLOTS];
    int m_nSlots = 0;
    int m_nShadowType = 0;
    cShadowLevel* m_pLevel = nullptr;
};
