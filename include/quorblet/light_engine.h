// cLightEngine: all light of the current level (global `lightEngine`, created and deleted with
// the render interface). It keeps the level's static lights read from the map's light block,
// animates them by appearance styles, keeps the 64 dynamic lights entities place each frame with
// the world surfaces each one lights, chooses up to four renderer lights for every object drawn
// with vertex lighting, and owns the eight shadow-map shaders.
//
// Lights are named by a key: 0 .. S - 1 the static lights in block order (directional lights
// first), S + i dynamic light i, -1 none.
#pragma once

#include "quorblet/box.h"
#include "quorblet/pqueue.h"
#include "quorblet/render_color.h"
#include "quorblet/render_light.h"
#include "quorblet/render_types.h"
#include "quorblet/vector.h"

#include <cstdint>
#include <memory>
#include <vector>

class cBaseStaticLight;
class cBspTree;
class cDynamicLight;
class cLightAppearance;
class cRenderCamera;
class cShadowLevel;
class cShadowMaps;
class cStaticLightGrid;

// What the light engine asks of the level's terrain; the world installs one when it has a terrain.
class cLightTerrain
{
public:
    virtual ~cLightTerrain() = default;
    // The direction-map value (0..1) under x, z; 0 when the terrain has no direction map.
    virtual int GetDirMap(float x, float z, float& value) const = 0;
    // The terrain triangles drawn this frame inside the box (positions only are read), at most the
    // capacities; the counts written.
    virtual void GetDrawTrisInBound(const tAABB& box, tVXColor* vertices, int maxVertices, uint16_t* indices,
                                    int maxIndices, int& vertexCount, int& indexCount) = 0;
};

class cLightEngine
{
public:
    static constexpr int SHADOW_MAPS = 8;
    static constexpr int MAX_DYNAMIC_LIGHTS = 64;
    static constexpr int MAX_LIT_SURFACES = 512;
    static constexpr int MAX_RENDER_LIGHTS = 4;
    static constexpr int SCRATCH_VERTICES = 128;
    static constexpr int SCRATCH_INDICES = 3 * SCRATCH_VERTICES;
    static constexpr float LOAD_TIME = 18000.0f; // the clock while a level's lights are set up
    static constexpr int STATE_RECORD_SIZE = 5;  // a saved light: appearance byte, start f32

    // Tuning read every frame and changed by the game.
    static int m_bUseVertexLight;
    static int m_bCastLights;
    static int m_bApproxDirectional;
    static int m_bDrawVertexLights;
    static float m_fDirmapDirectional;
    static float m_fDirmapAmbiental;
    static float m_fShadowDist;

    // A renderer light chosen for the last object: the engine's light type (3 directional), the
    // distance from the object's centre, the debug line's ends, the slot, its weight and key.
    struct tRenderLightRecord
    {
        int kind = 0;
        float distance = 0.0f;
        tVect3 lineStart{0.0f, 0.0f, 0.0f};
        tVect3 lightPosition{0.0f, 0.0f, 0.0f};
        tRenderLight light{};
        float weight = 0.0f;
        int key = -1;
    };

    // A candidate renderer light: smaller weights are stronger.
    struct tCandidate
    {
        int key;
        float weight;
    };

    cLightEngine();
    virtual ~cLightEngine();
    cLightEngine(const cLightEngine&) = delete;
    cLightEngine& operator=(const cLightEngine&) = delete;

    // --- the level and its static lights ---
    // Drops the previous level's lights and binds the world (null for none).
    void SetMap(cBspTree* world);
    cBspTree* GetMap() const { return m_pWorld; }
    void SetTerrain(cLightTerrain* terrain) { m_pTerrain = terrain; }
    cLightTerrain* GetTerrain() const { return m_pTerrain; }
    // Reads the light block of the LIGHT chunk, length bytes. 1 when it was read whole; on a
    // damaged block 0 with a log line and no static light kept.
    int Load(const unsigned char* block, int length);
    // Writes the block; GetSize bytes, the last four of which are zero.
    void Save(unsigned char* out) const;
    int GetSize() const;
    void Free();

    void TurnOn(int key);
    void TurnOff(int key);
    void Toggle(int key);
    int IsOn(int key) const;
    int GetStyle(int key) const;
    // 1 for -1; the on state of a static or dynamic light; 0 for other keys.
    int GetLightState(int key) const;
    cBaseStaticLight* GetStaticLight(int key) const;
    int GetStaticLightsCount() const { return static_cast<int>(m_staticLights.size()); }
    int GetDirectionalCount() const { return m_nDirectional; }
    unsigned GetAmbient() const { return m_nAmbient; }
    const tColor& GetAmbientColor() const { return m_ambient; }

    // --- appearances ---
    void SetAppearance(int key, int appearance);
    void UpdateStaticLight(int key);
    void ResetLights();
    void SetTime(float time) { m_fTime = time; }
    float GetTime() const { return m_fTime; }
    int LoadApperanceScript(const char* path);
    int GetAppearanceStyle(int appearance) const;
    int GetAppearanceStyle(int from, int to) const;
    cLightAppearance& GetAppearances() { return *m_pAppearance; }

    // --- saved games: appearance and its start of each light with surfaces ---
    int GetLightsStatesSize() const;
    void GetLightsStates(std::vector<unsigned char>& out) const;
    // 1 when size matches this level's lights (nothing is applied otherwise).
    int SetLightsStates(const unsigned char* states, int size);

    // --- dynamic lights, placed by entities each frame ---
    enum eDynamicLight
    {
        DYNAMIC_LIGHT_POINT = 0,
        DYNAMIC_LIGHT_SPOT = 1,
        DYNAMIC_LIGHT_DIRECTIONAL = 3,
    };
    void ReleaseAllDynamicLights() { m_nDynamicLights = 0; }
    int GetDynamicLights() const { return m_nDynamicLights; }
    cDynamicLight* GetDynamicLight(int index) const;
    // -1 when all 64 slots are taken (or the kind is none of the three).
    virtual int AddDynamicLight(int kind);
    virtual void SetDynamicLight(int index, const tVect3& position, float radius, const tColor& colour);
    // Direction normalised; inner angle and the soft edge's width in degrees.
    virtual void SetDynamicLight(int index, const tVect3& position, float radius, const tColor& colour,
                                 const tVect3& direction, float inner, float falloff);
    void SetDynamicLightDecalShader(int shader) { m_nDecalShader = shader; }
    int GetDynamicLightDecalShader() const { return m_nDecalShader; }
    virtual void SetDynamicLightDecalShader(int index, int shader);
    // The world surfaces the light reaches (at most 512).
    const int* GetLitSurfaces(int index, int& count) const;
    // Additive spots over the surfaces and terrain the light reaches.
    void DrawDynamicLight(int index);
    // A black spot under the box on the floors below it.
    void DrawShadowSimpleOnBound(const tAABB& box);

    // --- renderer lights for objects drawn with vertex lighting ---
    void EnableLights(const tAABB& box) { EnableLights(box, m_nAmbient); }
    // colour: the object's packed ARGB ambient.
    void EnableLights(const tAABB& box, unsigned colour);
    int GetLightsCount() const { return m_nRenderLights; }
    const tRenderLightRecord& GetRenderLightRecord(int r) const { return m_records[r]; }
    // Record r's light and key.
    void GetLight(int r, tRenderLight& out, int& key) const;
    void EnableDrawVertexLight(int on) { m_bDrawVertexLights = on; }
    int IsDrawVertexLightEnabled() const { return m_bDrawVertexLights; }
    // dx + dy - min(dx, dy) / 2.
    static int FastDist(int x1, int y1, int x2, int y2);
    static int SortLightsCompare(const tCandidate* a, const tCandidate* b);

    // --- shadow maps ---
    int GetShadowMapRes() const { return m_nShadowMapRes; }
    void SetShadowMapRes(int resolution) { m_nShadowMapRes = resolution; }
    // Loads the eight shaders "RenderIn2Shader0" .. "RenderIn2Shader7", each drawing into its
    // render-target texture "RenderIn2Texture%d" of the shadow-map resolution (nothing without a
    // shader manager). Handles are -1 while the shaders are not loaded.
    void LoadShadowMapShaders();
    void DeleteShadowMapShaders();
    int GetShadowMapShader(int index) const;
    // The world's frame drawing frees every slot and shader.
    void ReleaseAllShadowShaders();
    // The next free shadow-map shader; -1 without shadow maps (shadow type 2 or 3) or when all are out.
    int GetShadowShader();
    // A slot for the box, one projection per renderer light chosen for it last; -1 for none.
    int GetShadowsOnBound(const tAABB& box);
    int GetNumShadows(int slot) const;
    int GetShadowShader(int slot, int projection) const;
    int GetFirstShadowShader() const;
    // The first pass: the camera that draws the caster into the projection's map; 0 when none.
    int SetShadowDrawCamera(int slot, int projection, cRenderCamera& camera);
    // The second pass: the slot's maps laid under its box (caster: never its own receiver).
    void DrawShadowsOnBound(int slot, const void* caster);
    cShadowMaps& GetShadowMaps();
    // The game's shader casters are drawn into a map with (-1: none, nothing casts).
    void SetRenderIntoShadowShader(int shader) { m_nRenderIntoShadowShader = shader; }
    int GetRenderIntoShadowShader() const { return m_nRenderIntoShadowShader; }

private:
    void EnableLightsDirMap(const tAABB& box, unsigned colour);
    void EnableLightsOnBound(const tAABB& box, unsigned colour);
    void GatherCandidates(const tVect3& centre, const tAABB& box);
    void Offer(int key, float weight);
    void SetChosen(int key, int chosen);
    float DirMapAt(const tVect3& centre, bool& has) const;
    void ApplyRenderLights(unsigned colour);
    int ReadLights(const unsigned char* block, int length, int count);
    void FillSurfaceList(int index);
    void DrawSurfaceSpot(const cDynamicLight& light, int surface);
    void DrawTerrainSpot(const cDynamicLight& light);
    void PushScratch(int vertexCount, const uint16_t* indices, int indexCount);

    tColor m_ambient{0.5f, 0.5f, 0.5f, 1.0f};
    unsigned m_nAmbient = 0;
    std::unique_ptr<cLightAppearance> m_pAppearance;
    std::vector<std::unique_ptr<cBaseStaticLight>> m_staticLights;
    std::unique_ptr<cStaticLightGrid> m_pGrid;
    int m_nDirectional = 0;
    float m_fTime = 0.0f;
    std::vector<std::unique_ptr<cDynamicLight>> m_dynamicLights;
    int m_nDynamicLights = 0;
    std::vector<int> m_litSurfaces; // MAX_LIT_SURFACES per dynamic light
    int m_litCounts[MAX_DYNAMIC_LIGHTS]{};
    int m_nDecalShader = -1;
    tVXColor m_scratch[SCRATCH_VERTICES]{};
    uint16_t m_scratchIndices[SCRATCH_INDICES]{};
    tRenderLightRecord m_records[MAX_RENDER_LIGHTS];
    int m_nRenderLights = 0;
    cPQueue<tCandidate> m_candidates;
    int m_nShadowMapRes = 64;
    std::unique_ptr<cShadowMaps> m_pShadowMaps;
    std::unique_ptr<cShadowLevel> m_pShadowLevel;
    cBspTree* m_pShadowWorld = nullptr; // the world m_pShadowLevel was made over
    int m_nRenderIntoShadowShader = -1;
    cBspTree* m_pWorld = nullptr;
    cLightTerrain* m_pTerrain = nullptr;
};

// Created by InitRenderInterface, deleted by DoneRenderInterface; null outside.
extern cLightEngine* lightEngine;
