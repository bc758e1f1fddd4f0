// cBspRain: the level's rain, a fixed set of streaks placed by the map builder, each a vertical quad
// turned across the view, listed per BSP leaf, and small splash meshes that flash where streaks hit
// the ground. The level makes it from the RAIN chunk and draws the streaks of the leaves its pass
// saw. The rain clock is process-relative and a long frame gap is clamped, so a stall never runs
// more than a bounded number of splash draws.
#pragma once

#include "quorblet/render_types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class cBspTree;

// One streak, 96 bytes, stored in the file as it stands.
struct tRainDrop
{
    tVXBsp top;
    tVXBsp bottom;     // where a splash appears
    int32_t drawFrame; // level draw frame of its last draw
    float splashTime;  // rain-clock start of its last splash
    int32_t flags;     // RAIN_DROP_SPLASHES
    int32_t surface;   // the world surface under it (splash colour); -1 none
};
static_assert(sizeof(tRainDrop) == 96);

// A splash started this frame.
struct tRainSplash
{
    tVect3 pos;
    float start;
    int32_t surface;
};

class cBspRain
{
public:
    static constexpr float VERSION = 3.15f;
    static constexpr int RAIN_DROP_SPLASHES = 0x1;
    static constexpr int MAX_SPLASHES = 1024;
    static constexpr float SPLASH_LIFE = 0.1f;
    static constexpr size_t NAME_SIZE = 256;
    static constexpr int SPLASH_VERTICES = 15;
    static constexpr int SPLASH_INDICES = 45;

    // Seconds; the default is a steady clock counted from the first call.
    using tClock = double (*)();

    cBspRain();
    virtual ~cBspRain();
    cBspRain(const cBspRain&) = delete;
    cBspRain& operator=(const cBspRain&) = delete;

    // The level and its leaf count, which the chunk's leaf lists follow.
    void SetMap(cBspTree* level);
    // The RAIN chunk body. 1 on success; 0 (logged, rain emptied) on a wrong version, no streaks, a
    // bad count or index, a short body or, with withRender, no shader that loads.
    int Load(const uint8_t* body, size_t size, int withRender);
    void Save(std::vector<uint8_t>& out) const;
    void Free();
    // Both streak ends times f; widths and splashes stay.
    void Scale(float f);
    // Streaks of the visible leaves (wire quads without drawmode bit 0), then the splashes.
    virtual void Draw();
    // As Draw, over the given leaves instead of the pass's.
    void DrawLeafs(const int* leafs, int count);

    static void SetClock(tClock clock);
    static double GetTime() { return m_time; }

    int GetDropCount() const { return static_cast<int>(m_drops.size()); }
    const tRainDrop& GetDrop(int i) const { return m_drops[size_t(i)]; }
    const std::vector<uint16_t>& GetLeafDrops(int leaf) const { return m_leafDrops[size_t(leaf)]; }
    int GetSplashCount() const { return m_splashCount; }
    const tRainSplash& GetSplash(int i) const { return m_splashes[size_t(i)]; }
    float GetDropWidth() const { return m_dropWidth; }
    float GetDrawDistance() const { return m_drawDistance; }
    void SetDrawDistance(float distance) { m_drawDistance = distance; }
    int GetRainShader() const { return m_rainShader; }
    int GetSplashShader() const { return m_splashShader; }
    // The splash template: three rings of five coloured vertices and its 15 triangles.
    const tVXColor* GetSplashMesh() const { return m_splashMesh; }
    const uint16_t* GetSplashIndices() const { return m_splashIndices; }

protected:
    void StartSplashes(double now);
    void DrawLeaf(int leaf);
    void DrawLeafWire(int leaf);
    void AddSlop(const tRainDrop& drop);
    void DrawSlops();
    void CreateSlopMesh();

private:
    bool LoadShaders();
    bool LeafInReach(int leaf) const;

    static tClock m_clock;
    static double m_time;

    cBspTree* m_level = nullptr;
    int32_t m_reserved = 0; // kept and written back
    std::vector<tRainDrop> m_drops;
    float m_dropWidth = 0.01f;
    std::vector<std::vector<uint16_t>> m_leafDrops;
    char m_rainShaderName[NAME_SIZE] = "DefaultRainShader";
    int m_rainShader = -1;
    char m_splashShaderName[NAME_SIZE] = {};
    int m_splashShader = -1;
    float m_drawDistance = 0.0f;
    double m_lastSpawnTime = -1.0; // negative until the first draw
    tVect3 m_camPos{0, 0, 0};
    tVect3 m_camDir{0, 0, 1};
    tVect3 m_sideOffset{0, 0, 0};
    std::vector<tRainSplash> m_splashes;
    std::vector<int> m_visible;
    int m_splashCount = 0;
    tVXColor m_splashMesh[SPLASH_VERTICES];
    tVXColor m_splashWork[SPLASH_VERTICES];
    uint16_t m_splashIndices[SPLASH_INDICES];
};
