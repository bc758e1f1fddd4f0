// cTerrainGrass: camera-facing grass blades grown on the terrain around the viewer. The level
// reads its settings from map chunk 26 (Load), binds the terrain (SetMap) and, once its lights are
// read, calls Init, which builds the tables, reads the mask file named in the settings (a path in
// the game's read-only file system, per mask cell the set of four grass types and a height level)
// and makes the shader and the 64 particle tanks. Each frame Draw keeps an 8 × 8 window of cells
// of n × n blades around the grow point, each cell one tank, and draws the cells back to front
// with the wind swaying the blades. The grass clock moves only through Update(dt).
#pragma once

#include "quorblet/box.h"
#include "quorblet/vector.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class cTerrain;
class cRLEMatrixData;
class cRenderParticleTank;

constexpr float GRASS_VERSION = 4.0f;
constexpr float GRASS_OLD_VERSION = 3.15f;
constexpr size_t GRASS_SETTINGS_BYTES = 568;
constexpr size_t GRASS_OLD_SETTINGS_BYTES = 528;
constexpr uint16_t GRASS_MASK_VERSION = 0x0201;
constexpr int GRASS_WINDOW = 8; // cells across the window
constexpr int GRASS_CELLS = GRASS_WINDOW * GRASS_WINDOW;
constexpr int GRASS_QUADS = 16; // 2 × 2 groups of cells
// Blades across the square: at least one per cell side, at most 64 per cell side, which keeps a
// cell's tank within 16-bit vertex indices.
constexpr int GRASS_MIN_BLADES = 7;
constexpr int GRASS_MAX_BLADES = 7 * 64;

// A texture rectangle: left, top, right, bottom.
struct tGrassRect
{
    float left, top, right, bottom;
};

// The settings block of chunk 26, as stored.
struct tGrassSettings
{
    char shaderName[256] = {};
    char maskName[256] = {};
    float side = 0;           // of the grass square, world units
    int32_t bladesAcross = 0; // blades across the square
    float bladeWidth = 0;
    float bladeHeight = 0;
    float fade = 1.0f; // fraction of the half square over which blades fade out
    int32_t rampStart[3] = {255, 255, 255};
    int32_t rampEnd[3] = {255, 255, 255};
    int32_t windAmplitude = 25; // degrees
    int32_t windPeriod = 15;    // clock units per 1024 wind steps
    float alphaScale = 0.5f;
};
static_assert(sizeof(tGrassSettings) == GRASS_SETTINGS_BYTES);

class cTerrainGrass
{
public:
    using tCallBack = void (*)();

    // Per window slot: the cell's tank and what was last written into it.
    struct tCell
    {
        int32_t tank = -1;
        cRenderParticleTank* tankObject = nullptr;
        tAABB box{};              // the blades, grown by half a blade width in x, z and a blade height in y
        tAABB footprint{};        // the cell's square in x and z
        int32_t orderOctant = -1; // the octant whose order the tank's particles follow
        int32_t octant = -1;      // the octant the cell is seen from now
        int32_t numGrass = 0;     // blades that grow
        int32_t numVisible = 0;   // blades not faded out
        int32_t phase = 0;        // wind phase 0 .. 1024
        float time = 0;           // the cell's wind clock
        int32_t flags = 7;        // CELL_* below
    };
    enum
    {
        CELL_FADE = 1,     // fade to refresh
        CELL_OCTANT = 2,   // octant to recompute
        CELL_ANGLES = 4,   // wind angles to refresh
        CELL_VIEW_DIR = 8, // the octant follows the view direction
    };
    struct tQuad
    {
        tAABB box{};
        int32_t cells[4] = {};
    };
    // A blade's particle as reordering moves it: position, size, texture rectangle, colour.
    struct tParticle
    {
        tVect3 position;
        float size[2];
        float rect[4];
        uint32_t colour;
    };
    static_assert(sizeof(tParticle) == 40);

    cTerrainGrass();
    cTerrainGrass(const cTerrainGrass&) = delete;
    cTerrainGrass& operator=(const cTerrainGrass&) = delete;
    virtual ~cTerrainGrass();

    // The terrain the grass grows on; it must outlive the grass.
    void SetMap(const cTerrain* terrain);
    // The chunk body: version 4.0 with the whole settings block, or 3.15 with its first 528
    // bytes and defaults for the rest. 0 (with a log line, nothing changed) for another version,
    // a short body or settings that cannot be drawn.
    int Load(const uint8_t* body, size_t size);
    void Save(std::vector<uint8_t>& out) const;
    // 1 when the grass can be drawn: tables, mask, shader and tanks made.
    virtual int Init();
    // The frame's grass; the callbacks run around it, both or neither.
    virtual void Draw();

    // Whether the mask cell under world (x, z) holds any grass type.
    int OnGrass(float x, float z) const;
    // The mask value: bits 0 .. 3 the type set, bits 4 .. 7 the height level.
    uint8_t GetGrassTypeAndHeight(int column, int row) const;

    void Update(float dt) { m_time += dt; }
    float GetTime() const { return m_time; }
    void Reset() { m_time = 0; }
    // Grows the next Draw around point instead of the camera.
    void SetCustomGrowPoint(const tVect3& point)
    {
        m_growPoint = point;
        m_useCamera = 0;
    }
    const tVect3& GetCustomGrowPoint() const { return m_growPoint; }
    void SetBeforeDrawCallBack(tCallBack f) { m_beforeDraw = f; }
    void SetAfterDrawCallBack(tCallBack f) { m_afterDraw = f; }
    tCallBack GetBeforeDrawCallBack() const { return m_beforeDraw; }
    tCallBack GetAfterDrawCallBack() const { return m_afterDraw; }

    // What the tests and tools read.
    float GetVersion() const { return m_version; }
    const tGrassSettings& GetSettings() const { return m_settings; }
    float GetRange() const { return m_range; }
    int GetBladesAcross() const { return m_bladesAcross; }
    int GetCellBlades() const { return m_cellBlades; }
    float GetSpacing() const { return m_spacing; }
    float GetMaskFactorX() const { return m_maskFactorX; }
    float GetMaskFactorZ() const { return m_maskFactorZ; }
    int GetShader() const { return m_shader; }
    const tCell& GetCell(int slot) const { return m_cells[size_t(slot)]; }
    const tQuad& GetQuad(int quad) const { return m_quads[size_t(quad)]; }
    // The window origin cell and the camera's blade, as the last Draw left them.
    int GetWindowX() const { return m_origin[0]; }
    int GetWindowZ() const { return m_origin[1]; }
    const uint16_t* GetOrder(int octant) const { return m_order[size_t(octant)]; }
    const uint16_t* GetOrderInverse(int octant) const { return m_orderInverse[size_t(octant)]; }
    const std::vector<uint8_t>& GetAlphaRamp() const { return m_alphaRamp; }
    const uint8_t* GetColourRamp(int entry) const { return m_colourRamp[size_t(entry)].data(); }
    int GetAmbient(int channel) const { return m_ambient[size_t(channel)]; }
    int GetSunColour(int channel) const { return m_sunColour[size_t(channel)]; }
    // The slots drawn by the last Draw, in drawing order.
    const std::vector<int>& GetDrawnSlots() const { return m_drawn; }

    // The next number of the grass's own generator, 0 .. 32767.
    int Random();

    static int m_bDrawGrass;
    static float m_fLength;
    static float m_fSin[1024];
    static const uint8_t m_nNumGrassesOnType[16];
    static const uint8_t m_nGrassesOnType[16][4];
    static const tGrassRect m_grassTypeMapping[4][2];

protected:
    // Moves the window to the grow point.
    void Update(const tVect3& growPoint);
    void UpdateTank(int slot);
    void UpdateOctant(int slot);
    void UpdateOrder(int slot);
    void UpdateAngle(int slot, float dt);
    void UpdateAlpha(int slot);
    int LoadGrassMap(const uint8_t* bytes, size_t size);

private:
    void BuildWindTable() const;
    void BuildColourRamp();
    void TakeLightColours();
    int SizeSquare();
    void BuildAlphaRamp();
    void BuildOrders();
    int LoadMask();
    int LoadGrassShader();
    int MakeTanks();
    void ReleaseRenderData();
    uint32_t MaskValue(float x, float z) const;
    void SetMaskFactors();
    bool GrowPointOnTerrain(const tVect3& p) const;
    void MarkCellsNearCamera();
    void GatherVisibleCells(float dt);
    void UpdateVisibleCell(int slot, float dt, const tVect3& camera, const tVect3& ahead);
    void ShiftWindow(int du, int dz);
    bool GrowBlade(tParticle& p);
    void DrawCells(float dt);

    float m_version = GRASS_VERSION;
    tGrassSettings m_settings;
    float m_range = 0;
    int32_t m_bladesAcross = 0;
    int32_t m_halfBlades = 0;
    int32_t m_cellBlades = 0;
    int32_t m_cellBladeCount = 0;
    std::array<std::array<uint8_t, 3>, 64> m_colourRamp{};
    float m_spacing = 0;
    float m_maskFactorX = 0, m_maskFactorZ = 0;
    std::unique_ptr<cRLEMatrixData> m_mask;
    float m_typeHeights[4] = {};
    float m_typeHeightSteps[4] = {};
    const cTerrain* m_terrain = nullptr;
    int32_t m_shader = -1;
    // Grow-point blade and cell, window origin cell; camera blade, cell and window origin.
    int32_t m_growBlade[2], m_growCell[2], m_origin[2];
    int32_t m_camBlade[2], m_camCell[2], m_camOrigin[2];
    float m_viewDirX = 0, m_viewDirZ = 0;
    int32_t m_ambient[3] = {};
    int32_t m_sunColour[3] = {};
    std::vector<std::pair<float, int>> m_sortList; // (key, slot), at most 64
    std::vector<int> m_drawn;
    std::vector<uint16_t> m_orderStorage;
    uint16_t* m_order[8] = {};
    uint16_t* m_orderInverse[8] = {};
    std::vector<uint16_t> m_bladePhase;
    std::vector<uint8_t> m_alphaRamp;
    std::array<tQuad, GRASS_QUADS> m_quads{};
    std::array<tCell, GRASS_CELLS> m_cells{};
    std::vector<tParticle> m_scratch;
    int32_t m_useCamera = 1;
    tVect3 m_growPoint{0, 0, 0};
    int32_t m_maskWidth = 256, m_maskHeight = 256;
    tCallBack m_beforeDraw = nullptr;
    tCallBack m_afterDraw = nullptr;
    float m_time = 0;
    float m_lastDrawTime = 0;
    uint32_t m_seed = 0;
};

cTerrainGrass* CreateTerrainGrass();
void DeleteTerrainGrass(cTerrainGrass*& grass);
