// The two drawing kinds: the colour-map kind's mesh batches per shader, and the blended kind's
// passes with the switches its flush hands the back end, recorded by stand-ins of the device and
// of the back end.
#include "terrain_fixture.h"

#include "../../tools/map_builder/terrain_blend_builder.h"

#include "quorblet/render.h"
#include "quorblet/render_camera.h"
#include "quorblet/terrain_kinds.h"

#include <cmath>
#include <set>
#include <sstream>
#include <tuple>

namespace
{
using tTri = std::tuple<long, long, long, long, long, long>; // x, z of three corners, in grid cells

// Records what the two terrain kinds hand over for drawing and compares it with the terrain's own
// cached triangles. cMeshRender stands in for the global render, cRecordingBackEnd lends the
// blended kind plain memory as vertex and index buffers. Both reduce a triangle to the rounded x
// and z grid cells of its corners, the form CachedTriangles also gives, so sets can be compared
// directly. A drawing test points the camera, calls Mark for the eye and only then Flush. The
// remaining tests load, save and parse terrain data, with damaged input among it.
long Cell(float v)
{
    return std::lround(v);
}

// A device that records the indexed meshes drawn; `render` while it lives.
class cMeshRender : public cRender
{
public:
    using cRender::DrawMesh;
    // One DrawMesh call: its shader and the triangles it listed.
    struct tBatch
    {
        int shader;
        std::vector<tTri> triangles;
    };
    // m_previous is set before the body replaces the global, so the destructor can put the old
    // device back. Devices that overlap must therefore end in the reverse order of their creation.
    cMeshRender() : m_previous(render) { render = this; }
    ~cMeshRender() override { render = m_previous; }
    cMeshRender(const cMeshRender&) = delete;
    cMeshRender& operator=(const cMeshRender&) = delete;

    // Works on a copy of the camera, which takes effect only when it is set back. The 0.001 in z
    // keeps the view direction from being exactly vertical, so that it still has a heading.
    void LookDown(const tVect3& eye)
    {
        cRenderCamera camera = GetCamera();
        camera.SetProjection(90.0f, 1.0f, 1.0f, 0.1f, 2000.0f);
        camera.SetZ(0.1f, 2000.0f, 0.1f, 2000.0f);
        camera.SetPosRot(eye, eye + tVect3(0.0f, -1.0f, 0.001f), 0.0f);
        SetCamera(camera);
    }
    void DrawMesh(void* vertices, int vertexCount, unsigned short* indices, int indexCount,
                  int primitiveCount, const m4x4&, int shader, _tRenderVertexType type,
                  _tRenderPrimitive primitive) override
    {
        EXPECT_EQ(RENDER_VERTEX_COLOR, type);
        EXPECT_EQ(RENDER_PRIMITIVE_TRILIST, primitive);
        EXPECT_EQ(indexCount / 3, primitiveCount);
        const auto* v = static_cast<const cColormapTerrain::tVertex*>(vertices);
        tBatch batch{shader, {}};
        // Stops when fewer than three indices are left, so a count that is no multiple of 3 cannot
        // read past the end.
        for (int i = 0; i + 2 < indexCount; i += 3)
        {
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_LT(indices[i + k], vertexCount);
                const cColormapTerrain::tVertex& p = v[indices[i + k]];
                EXPECT_EQ(0xFFFFFFFFu, p.colour);
                EXPECT_TRUE(p.u >= 0.0f && p.u <= 1.0f && p.v >= 0.0f && p.v <= 1.0f);
            }
            const auto& a = v[indices[i]];
            const auto& b = v[indices[i + 1]];
            const auto& c = v[indices[i + 2]];
            // The vertices are already in grid units, so rounding is enough and the matrix
            // argument is not needed.
            batch.triangles.emplace_back(Cell(a.x), Cell(a.z), Cell(b.x), Cell(b.z), Cell(c.x), Cell(c.z));
        }
        batches.push_back(std::move(batch));
    }
    std::vector<tBatch> batches;

private:
    cRender* m_previous;
};

// The terrain's cached triangles in grid cells.
std::set<tTri> CachedTriangles(const cTerrain& t)
{
    std::set<tTri> out;
    // Takes the terrain's origin and cell size off a world coordinate: with origin -10 and size 2,
    // x = 22 becomes cell 16.
    const auto cell = [&](const tVect3& p, int axis)
    { return Cell((p[axis] - t.GetPos()[axis]) / t.GetUnitSizes()[axis]); };
    for (int i = 0; i < t.GetNumCachedBlocks(); ++i)
        t.ForEachCachedTriangle(
            t.GetCachedBlock(i), [&](const tVect3& a, const tVect3& b, const tVect3& c)
            { out.emplace(cell(a, 0), cell(a, 2), cell(b, 0), cell(b, 2), cell(c, 0), cell(c, 2)); });
    return out;
}

// Reaches into the protected block list so that a test can give each block a shader number of its
// own.
class cShadedColormap : public cColormapTerrain
{
public:
    void SetShader(int block, int shader) { m_blocks[size_t(block)].shader = shader; }
};

// Does the work of MakeTerrain but keeps the concrete class, which the tests need for members of
// that kind. Gives null when Load refuses the chunk, so callers assert on the result before using
// it.
template <class Kind> std::unique_ptr<Kind> Build(mapbuilder::tTerrainDesc d)
{
    auto terrain = std::make_unique<Kind>();
    const std::vector<uint8_t> body = mapbuilder::TerrainChunk(d);
    if (!terrain->Load(body.data(), body.size())) return nullptr;
    terrain->AfterLoad(0);
    return terrain;
}

TEST(TerrainColormapKind, DrawsEveryCachedTriangleInOneBatchPerShader)
{
    cMeshRender device;
    auto terrain = Build<cShadedColormap>(test::HillWithHole());
    ASSERT_TRUE(terrain);
    // Different numbers keep blocks from sharing a batch and let a batch be traced to its block:
    // shader 12 is block 2.
    for (int b = 0; b < terrain->GetNumBlocks(); ++b)
        terrain->SetShader(b, 10 + b);
    // The eye stands over the middle of the grid: (22 + 10) / 2 and (52 - 20) / 2 are both 16, the
    // corner where the 16-cell blocks meet.
    const tVect3 eye{22.0f, 150.0f, 52.0f};
    device.LookDown(eye);
    terrain->Mark(eye);
    terrain->Flush();
    // Three batches for a 2 × 2 terrain, because the square (1, 1) is empty.
    ASSERT_EQ(3u, device.batches.size());
    std::set<tTri> drawn;
    for (size_t i = 0; i < device.batches.size(); ++i)
    {
        // Batches come in the order of the cached blocks, which is what makes the index i valid
        // for both lists.
        EXPECT_EQ(10 + terrain->GetCachedBlock(int(i)), device.batches[i].shader);
        drawn.insert(device.batches[i].triangles.begin(), device.batches[i].triangles.end());
    }
    EXPECT_EQ(CachedTriangles(*terrain), drawn);
    // Drawing off: nothing.
    device.batches.clear();
    // The cache is still filled from the Mark above, so the mode alone stops the drawing.
    terrain->SetDrawMode(0);
    terrain->Flush();
    EXPECT_TRUE(device.batches.empty());
}

TEST(TerrainColormapKind, WaterPassesDrawOnlyTheirSideOfTheWater)
{
    cMeshRender device;
    auto terrain = Build<cColormapTerrain>(test::HillWithHole());
    ASSERT_TRUE(terrain);
    // Set before Mark, because the cached nodes take their side of the water when the cache is
    // built.
    terrain->SetReflectionHeight(10.0f);
    const tVect3 eye{22.0f, 150.0f, 52.0f};
    device.LookDown(eye);
    terrain->Mark(eye);
    size_t counts[3] = {};
    // Pass 0 runs with reflection off and counts the whole surface; passes 1 and 2 each draw one
    // side.
    for (int pass = 0; pass < 3; ++pass)
    {
        device.batches.clear();
        terrain->SetReflection(pass != 0, pass);
        terrain->Flush();
        for (const auto& batch : device.batches)
            counts[pass] += batch.triangles.size();
    }
    terrain->SetReflection(0, 0);
    EXPECT_LT(counts[1], counts[0]);
    EXPECT_LT(counts[2], counts[0]);
    // What reaches across the water level can be drawn in both passes, so the sum may exceed the
    // whole but must not fall short of it.
    EXPECT_GE(counts[1] + counts[2], counts[0]);
}

TEST(TerrainColormapKind, ShaderNamesWithoutATerminatorAreRefused)
{
    mapbuilder::tTerrainDesc d = test::HillWithHole();
    std::vector<uint8_t> body = mapbuilder::TerrainChunk(d);
    // The first block record's kind data (after the 44-byte header, at record offset 28).
    std::fill(body.begin() + 44 + 28, body.begin() + 44 + 28 + 28, uint8_t('s'));
    cColormapTerrain terrain;
    // All 28 bytes are 's', so no zero ends the name within its field and Load returns 0.
    EXPECT_EQ(0, terrain.Load(body.data(), body.size()));
}

// Back end stand-in: buffers in memory, batches recorded with their triangles.
class cRecordingBackEnd : public cBlendTerrainBackEnd
{
public:
    struct tDraw
    {
        tBlendTerrainDraw batch;
        std::vector<tTri> triangles;
    };
    // Registers itself for all blended terrains. The destructor leaves no back end set and does
    // not bring back an earlier one, so only one of these should live at a time.
    cRecordingBackEnd() : m_vertices(3 * 4096), m_indices(10230) { cBlendTerrain::SetBackEnd(this); }
    ~cRecordingBackEnd() override { cBlendTerrain::SetBackEnd(nullptr); }
    cRecordingBackEnd(const cRecordingBackEnd&) = delete;
    cRecordingBackEnd& operator=(const cRecordingBackEnd&) = delete;

    // A refused lock gives null and is not counted, so locks holds only those that must be matched
    // by an unlock.
    float* LockVertices() override { return failLock ? nullptr : (++locks, m_vertices.data()); }
    uint16_t* LockIndices() override { return (++locks, m_indices.data()); }
    void UnlockVertices() override { ++unlocks; }
    void UnlockIndices() override { ++unlocks; }
    void Draw(const tBlendTerrainDraw& batch) override
    {
        tDraw draw{batch, {}};
        // Reads each batch from the start of the index buffer, so the indices must be those of
        // this batch when Draw is called. The triangles are copied out here because the next batch
        // may overwrite them.
        for (int i = 0; i + 2 < batch.indexCount; i += 3)
        {
            // A vertex is three floats, so vertex n starts at float 3 * n.
            const float* a = &m_vertices[3 * size_t(m_indices[size_t(i)])];
            const float* b = &m_vertices[3 * size_t(m_indices[size_t(i + 1)])];
            const float* c = &m_vertices[3 * size_t(m_indices[size_t(i + 2)])];
            draw.triangles.emplace_back(Cell(a[0]), Cell(a[2]), Cell(b[0]), Cell(b[2]), Cell(c[0]),
                                        Cell(c[2]));
        }
        draws.push_back(std::move(draw));
    }
    std::vector<tDraw> draws;
    int locks = 0, unlocks = 0;
    bool failLock = false;

private:
    std::vector<float> m_vertices;
    std::vector<uint16_t> m_indices;
};

mapbuilder::tTerrainDesc BlendDesc()
{
    mapbuilder::tTerrainDesc d = test::HillWithHole();
    d.blend = true;
    mapbuilder::tBlendExtraDesc extra;
    // Three maps of 17 × 17 bytes: one for each block that is not empty, with a value at both ends
    // of its 16 cells.
    extra.byteMaps.assign(3 * 17 * 17, 0);
    for (size_t i = 0; i < extra.byteMaps.size(); ++i)
        extra.byteMaps[i] = uint8_t(i * 7);
    // The values step by 7 and wrap at 256, so a map read from a wrong offset shows different
    // bytes.
    d.blendExtra = mapbuilder::BlendExtraBlock(extra);
    return d;
}

class TerrainBlendKind : public ::testing::Test
{
protected:
    void SetUp() override
    {
        terrain = Build<cBlendTerrain>(BlendDesc());
        ASSERT_TRUE(terrain);
        device.LookDown(eye);
        terrain->Mark(eye);
    }
    // Both settings are static and would otherwise reach the tests that follow.
    void TearDown() override
    {
        cBlendTerrain::forceColormap = 0;
        cTerrain::SetDetailRadius(100.0f);
    }
    // Members end in reverse order: the terrain goes first, while the back end and the device it
    // draws through still exist.
    cMeshRender device;
    cRecordingBackEnd backEnd;
    std::unique_ptr<cBlendTerrain> terrain;
    const tVect3 eye{22.0f, 150.0f, 52.0f};
};

TEST_F(TerrainBlendKind, TheLayerPassThenTheColourMapPassWithTheirSwitches)
{
    cTerrain::SetDetailRadius(40.0f); // 20 cells: the nearer blocks get layers, all get the colour map
    terrain->Flush();
    ASSERT_FALSE(backEnd.draws.empty());
    // Stays true once a colour-map batch was seen, so a layer batch coming later fails the checks
    // of the first branch.
    bool colourMapSeen = false;
    std::set<tTri> layers, colourMap;
    for (const auto& draw : backEnd.draws)
    {
        const tBlendTerrainDraw& b = draw.batch;
        colourMapSeen |= b.colourMapPass == 1;
        if (colourMapSeen)
        {
            EXPECT_EQ(1, b.colourMapOnly);
            EXPECT_EQ(1, b.colourMapPass);
            // The radius is handed over in world units, 20 cells of size 2.
            EXPECT_FLOAT_EQ(20.0f * 2.0f, b.radius);
            colourMap.insert(draw.triangles.begin(), draw.triangles.end());
        }
        else
        {
            EXPECT_EQ(0, b.colourMapOnly);
            // The layer pass follows the global caustics switch.
            EXPECT_EQ(cTerrain::drawCaustics, b.caustics);
            layers.insert(draw.triangles.begin(), draw.triangles.end());
        }
        EXPECT_EQ(0, b.waterPass);
        EXPECT_EQ(8, b.colourMapTexture);
        EXPECT_EQ(0, b.layerTexture);
        // A block is 16 cells of size 2 wide.
        EXPECT_FLOAT_EQ(32.0f, b.blockWidth);
        EXPECT_EQ(256, b.maxTextures);
    }
    EXPECT_TRUE(colourMapSeen);
    // Together the passes cover the drawn surface, and the band between 0.8 R and R is in both.
    std::set<tTri> both;
    for (const tTri& t : layers)
        if (colourMap.count(t)) both.insert(t);
    EXPECT_FALSE(both.empty());
    // Some layer triangles must be missing from the colour-map pass; otherwise the near area would
    // be drawn twice throughout.
    EXPECT_LT(both.size(), layers.size());
    std::set<tTri> all = layers;
    all.insert(colourMap.begin(), colourMap.end());
    EXPECT_EQ(CachedTriangles(*terrain), all);
    EXPECT_EQ(backEnd.locks, backEnd.unlocks);
}

TEST_F(TerrainBlendKind, ForcedColourMapRunsOnlyTheLayerPassWithoutRadius)
{
    cBlendTerrain::forceColormap = 1;
    terrain->Flush();
    std::set<tTri> drawn;
    for (const auto& draw : backEnd.draws)
    {
        // The first pass itself is switched to the colour map: colourMapOnly is 1 while
        // colourMapPass stays 0, since no second pass follows.
        EXPECT_EQ(1, draw.batch.colourMapOnly);
        EXPECT_EQ(0, draw.batch.colourMapPass);
        EXPECT_EQ(0, draw.batch.caustics);
        drawn.insert(draw.triangles.begin(), draw.triangles.end());
    }
    EXPECT_EQ(CachedTriangles(*terrain), drawn);
}

TEST_F(TerrainBlendKind, TheWaterPassGivesTheWaterHeight)
{
    terrain->SetReflectionHeight(10.0f); // the cache takes the reflection bits when it is rebuilt
    // SetUp has already marked this same eye, so the cache must be declared stale for the next
    // Mark to rebuild it with the new height.
    terrain->SetVisChanged();
    terrain->Mark(eye);
    terrain->SetReflection(1, 2);
    terrain->Flush();
    terrain->SetReflection(0, 0);
    ASSERT_FALSE(backEnd.draws.empty());
    for (const auto& draw : backEnd.draws)
    {
        EXPECT_EQ(1, draw.batch.waterPass);
        EXPECT_EQ(1, draw.batch.colourMapOnly);
        EXPECT_NEAR(10.0f, draw.batch.waterHeight, 1e-3f);
    }
}

TEST_F(TerrainBlendKind, AFailedLockDrawsNothingAndReleasesTheOtherBuffer)
{
    backEnd.failLock = true;
    terrain->Flush();
    EXPECT_TRUE(backEnd.draws.empty());
    // The failed vertex lock was not counted, so the two numbers agree only if a lock taken on the
    // indices was released.
    EXPECT_EQ(backEnd.locks, backEnd.unlocks);
}

TEST(TerrainBlendExtra, ValuesByteMapsAndShaderNames)
{
    const auto terrain = Build<cBlendTerrain>(BlendDesc());
    ASSERT_TRUE(terrain);
    EXPECT_EQ(2, terrain->GetExtra().layerCount);
    EXPECT_EQ("terrain", terrain->GetExtra().shaderBase);
    // The row comes before the column in the name, so block (1, 0) ends in 00_01.
    EXPECT_EQ("terrain_00_01", terrain->BlockShaderName(1)); // block (1, 0)
    EXPECT_EQ("terrain_01_00", terrain->BlockShaderName(2)); // block (0, 1)
    const uint8_t* map = terrain->GetByteMap(2);
    ASSERT_NE(nullptr, map);
    // Map 2 starts at byte 2 * 289 = 578. Its entry 5 is 583 * 7 = 4081, which wraps to 241.
    EXPECT_EQ(uint8_t((2 * 289 + 5) * 7), map[5]);
    // Save writes back what was read, with the run-time slots of layers and records set to -1.
    std::vector<uint8_t> saved;
    // The first save may differ from the input in those slots, so it is compared with a second
    // save and not with the original bytes.
    terrain->Save(saved);
    cBlendTerrain again;
    ASSERT_EQ(1, again.Load(saved.data(), saved.size()));
    std::vector<uint8_t> savedAgain;
    again.Save(savedAgain);
    EXPECT_EQ(saved, savedAgain);
}

TEST(TerrainBlendExtra, DamagedExtraBlocksAreRefused)
{
    const auto load = [](const mapbuilder::tBlendExtraDesc& extra)
    {
        mapbuilder::tTerrainDesc d = test::HillWithHole();
        d.blend = true;
        d.blendExtra = mapbuilder::BlendExtraBlock(extra);
        const std::vector<uint8_t> body = mapbuilder::TerrainChunk(d);
        cBlendTerrain terrain;
        return terrain.Load(body.data(), body.size());
    };
    mapbuilder::tBlendExtraDesc good;
    // The unchanged description must load, so that each refusal below comes from its one change.
    EXPECT_EQ(1, load(good));
    struct tCase
    {
        const char* what;
        mapbuilder::tBlendExtraDesc extra;
    };
    std::vector<tCase> cases(8, {"", good});
    cases[0] = {"12 layers", good};
    cases[0].extra.layerCount = 12;
    cases[1] = {"9 layers", good};
    cases[1].extra.layerCount = 9;
    cases[2] = {"negative layers", good};
    cases[2].extra.writtenLayerCount = -1;
    cases[3] = {"record count past the end", good};
    cases[3].extra.writtenRecordCount = 2;
    cases[4] = {"negative record count", good};
    cases[4].extra.writtenRecordCount = -1;
    cases[5] = {"byte maps smaller than the blocks", good};
    // 100 bytes are fewer than the 289 that a single block's map takes.
    cases[5].extra.byteMaps.assign(100, 0);
    cases[6] = {"byte-map size past the end", good};
    cases[6].extra.writtenByteMapSize = 100000;
    cases[7] = {"unterminated base name", good};
    cases[7].extra.terminateBase = false;
    for (const tCase& c : cases)
        EXPECT_EQ(0, load(c.extra)) << c.what;
    mapbuilder::tBlendExtraDesc longName = good;
    longName.shaderBase = std::string(121, 'a'); // 121 + "_00_00" fits 127
    EXPECT_EQ(1, load(longName));
    // One character more makes 128 with the suffix, just over the limit.
    longName.shaderBase = std::string(122, 'a');
    EXPECT_EQ(0, load(longName));
}

// A level description's "blend" option: the blended kind with both layers in every block and the
// block shaders named from its base; malformed options refused.
TEST(TerrainBlendExtra, DescriptionLineBuildsABlendedTerrain)
{
    const auto parse = [](const std::string& options, mapbuilder::tTerrainDesc& d)
    {
        // The options are appended directly, so each string that is not empty has to begin with a
        // space.
        std::istringstream words("0 0 0 2 2 4 1 0.01 hill" + options);
        return mapbuilder::ParseTerrainLine(words, d);
    };
    mapbuilder::tTerrainDesc d;
    ASSERT_TRUE(parse(" water 1.5 blend hill", d));
    EXPECT_TRUE(d.water);
    const std::unique_ptr<cTerrain> built = mapbuilder::BuildTerrain(d);
    ASSERT_TRUE(built);
    // The type is asserted first because the static_cast below is valid only for a blended
    // terrain.
    ASSERT_EQ(TERRAIN_BLEND, built->GetType());
    const auto& terrain = static_cast<const cBlendTerrain&>(*built);
    EXPECT_EQ(2, terrain.GetExtra().layerCount);
    EXPECT_EQ(16, terrain.GetExtra().colourMapTexture);
    EXPECT_EQ("hill_01_00", terrain.BlockShaderName(2));
    // All four blocks exist here, and the mask 0x3 has the bits of layers 0 and 1 set.
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(0x3, terrain.GetLayerMask(b)) << b;
    mapbuilder::tTerrainDesc plain;
    ASSERT_TRUE(parse("", plain));
    EXPECT_FALSE(plain.blend);
    // In turn: no base name, an unknown word, water without its height, and a stray word after a
    // complete water option.
    for (const char* bad : {" blend", " mix hill", " water blend hill", " water 1.5 hill"})
    {
        mapbuilder::tTerrainDesc refused;
        EXPECT_FALSE(parse(bad, refused)) << bad;
    }
}
} // namespace
