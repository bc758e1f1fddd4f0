// cBlendTerPipeDX: the blended heightfield terrain. Its Process draws nothing: the terrain writes
// its batches straight into the terrain buffers (terrain_buffers_dx.h) and calls
// DrawBlendTerrainDX with the block shader's script parameters, which carry up to eight layers
// (mask and tiled texture each), caustics, the colour map and the ramps of fog, height clip and
// camera fade. Each batch is drawn in as few passes of the fixed-function stages as the device's
// stage count allows.
#pragma once

#include "quorblet/matrix.h"
#include "quorblet/render_pipeline.h"
#include "quorblet/render_pipeline_interface.h"

class cRenderPipelineScriptParam;

// 17 script values set by position only (they have no names) and 1 to 22 script textures. The
// defaults: tilings (even values) -1.0, planes (odd values) and the caustics tiling 0.0. Not
// registered in the interface table.
class cPipelineInterfaceBlendTer : public cRenderPipelineInterface
{
public:
    static constexpr int SCRIPT_PARAMS = 17;
    static constexpr int CAUSTICS_TILING = 16;

    cPipelineInterfaceBlendTer();
    int GetParamSize() override { return 64; }
    int GetNumMinScriptTextures() override { return 1; }
    int GetNumMaxScriptTextures() override { return 22; }
};

// One batch as the terrain's flush describes it.
struct tBlendTerrainBatch
{
    int caustics = 0;                 // caustic layers allowed
    int colourMapOnly = 0;            // the colour-map path
    int heightClip = 0;               // colour-map path: keep what lies above clipHeight
    float clipHeight = 0.0f;          // world y
    int cameraFade = 0;               // colour-map path: fade out around the camera
    float fadeRadius = 0.0f;          // world units
    const float* origin = nullptr;    // world corner of the block the textures cover
    const float* unitSizes = nullptr; // passed on, not used
    float blockExtent = 0.0f;         // world length one mask covers along x and z
    int stageLimit = 0;
    int planeSelection = 0; // layers choose their projection plane
    int layerMask = 0;      // bit j: layer j is present
    int causticsTexture = -1;
    int colourMapTexture = -1;
    int firstCausticLayer = -1; // -1: no caustic layers
    int causticLayerCount = 0;
    int vertexCount = 0;
    int indexCount = 0;
    const m4x4* world = nullptr;
    cRenderPipelineScriptParam* scriptParam = nullptr;
};

class cBlendTerPipeDX : public cRenderPipeline
{
public:
    static cRenderPipelineReplicator m_Replicator;
    static const char* GetClassNameA() { return "BlendTerPipeDX"; }
    static void RegisterLuaInterface(lua_State*) {}
    static void* InstanceFunction() { return new cBlendTerPipeDX; }

    ~cBlendTerPipeDX() override;
    const char* GetName() override { return GetClassNameA(); }
    void Process(cRSD*, tShaderState*, cRenderPipelineScriptParam*, cRenderPipelineParam*) override {}
    void DestroyPlatformData() override;
    void Restore(unsigned char*) override;

    // Draws the unlocked terrain buffers; returns the passes drawn (0 for a batch refused with one
    // log line, or one that has nothing to draw).
    int DrawBlendTerrainDX(int caustics, int colourMapOnly, int heightClip, float clipHeight, int cameraFade,
                           float fadeRadius, const float* origin, const float* unitSizes, float blockExtent,
                           int stageLimit, int planeSelection, int layerMask, int causticsTexture,
                           int colourMapTexture, int firstCausticLayer, int causticLayerCount,
                           int vertexCount, int indexCount, const m4x4* world,
                           cRenderPipelineScriptParam* scriptParam);
    int DrawBatch(const tBlendTerrainBatch& batch);

private:
    cBlendTerPipeDX();
};

// The texture matrix for camera-space coordinates that maps a world position onto a plane:
// 0 z-y, 1 x-z (shifted by offset), 2 x-y, anything else raw x, y; scaled by scale about origin.
void MakeTerrainPlaneMatrix(m4x4& out, int plane, float scale, const float* origin, const float* unitSizes,
                            float offset);
// Camera space to world: the camera's axes and position as rows.
m4x4 TerrainCameraWorldMatrix();
