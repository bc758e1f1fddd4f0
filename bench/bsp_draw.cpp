// The level's frame draw on the Direct3D device (llvmpipe) against two direct OpenGL peers on the
// same context: the floor, which draws only the surfaces the camera can see (those of the leaves
// in its visibility row and view) from one static vertex buffer, and the unculled draw, which
// draws every surface of the level from one static buffer. The level is a 6 x 6 grid of rooms
// with pillars (about 5,500 brushes). 200 static models stand in the rooms as billboards (two
// crossed quads each, drawn through the billboard pipeline); the peers draw the same quads of the
// billboards in view from a second static buffer, alpha-tested as the pipeline draws them.
//
// One camera says little about a level draw: a camera looking along a row of open doors sees the
// most this level shows, one facing a wall almost nothing. So each iteration draws a fixed walk of
// ten cameras, places a player stands in (inside the rooms and doorways, at eye height): along the
// four door rows, at a wall, into a corner, along the level's diagonal, down at the floor, in a
// doorway and across a room at a door. From each of them visibility hides most of the level. All
// three sides draw the same walk, one finished frame per camera: the floor draws each camera's
// own visible surfaces from a static buffer made for that camera, the unculled draw the whole
// level from every camera. The counters give each camera's visible leaves and triangles (engine)
// and triangles (floor). The first camera of the walk (a middle room looking along a door row)
// is also measured alone, as "one camera".
//
// Both sides clear colour and depth, draw with depth test and no culling and end each frame with
// glFinish, on the same context (so the same rasteriser threads). Processor time of the drawing
// thread per iteration.
#include "../tools/test_character/character_model.h"
#include "bsp_grid_level.h"
#include "dx_bench_device.h"
#include "gl_call_count.h"
#include "gl_camera.h"
#include "gl_program.h"
#include "pipelines_frames.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/model_manager.h"
#include "quorblet/model_skin.h"
#include "quorblet/render_camera.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture.h"
#include "ratio_reporter.h"
#include "support/test_support.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace
{
constexpr int kTargetSize = 640;
constexpr int kGridSide = 6;
constexpr int kBillboards = 200;
constexpr char kWallShader[] = "BeginShader(); BufferType(SHADER_BSP); Cull(SHADER_NONE); FogDisable(); "
                               "BeginStage(); Texture('white.tga'); EndStage(); EndShader();";

// A place the walk stands in: the eye and the point it looks at.
struct tSpot
{
    const char* what;
    tVect3 eye, target;
};

// Rooms are 9 x 9 (x and z from 10 i to 10 i + 9), doors 1 wide in the middle of their walls,
// pillars at 2..3 and 6..7 of each room; the eye at 1.7.
constexpr tSpot kWalk[] = {
    {"middle room, along the east door row", {24.5f, 1.7f, 4.5f}, {60.0f, 1.7f, 4.5f}},
    {"middle room, along the north door row", {34.5f, 1.7f, 31.0f}, {34.5f, 1.7f, 70.0f}},
    {"edge room, along the west door row", {58.0f, 1.7f, 24.5f}, {0.0f, 1.7f, 24.5f}},
    {"edge room, along the south door row", {14.5f, 1.7f, 57.5f}, {14.5f, 1.7f, 0.0f}},
    {"facing a wall", {41.0f, 1.7f, 47.5f}, {41.0f, 1.7f, 60.0f}},
    {"into a corner", {25.0f, 1.7f, 44.0f}, {29.0f, 1.0f, 40.0f}},
    {"corner room, along the level's diagonal", {58.5f, 1.7f, 0.5f}, {0.0f, 1.7f, 59.0f}},
    {"down at the floor", {44.5f, 1.7f, 24.5f}, {46.5f, 0.0f, 26.5f}},
    {"in a doorway, along its row", {19.5f, 1.7f, 34.5f}, {0.0f, 1.7f, 34.5f}},
    {"across a room at a door", {51.0f, 1.7f, 58.0f}, {58.0f, 1.7f, 51.0f}},
};

// Six billboard models a room on free floor, row by row, until there are kBillboards.
std::string BillboardLines()
{
    static constexpr float kSpots[6][2] = {{1, 5}, {5, 1}, {8, 5}, {5, 8}, {1, 8}, {8, 1}};
    std::string text = "billboard ./hero.skin " + std::to_string(kBillboards) + "\n";
    for (int b = 0; b < kBillboards; ++b)
    {
        const int room = b / 6;
        const float x = float(room % kGridSide) * 10.0f + kSpots[b % 6][0];
        const float z = float(room / kGridSide) * 10.0f + kSpots[b % 6][1];
        text += "static " + std::to_string(x) + " 0 " + std::to_string(z) + " " + std::to_string(x + 0.5f) +
                " 2 " + std::to_string(z + 0.5f) + " ./hero.skin flags=0x10000 billboard=0\n";
    }
    return text;
}

// Quads 1 wide and 2 high standing on the model's position.
void SetBillboardSize(cModelSkin* skin)
{
    if (!skin) return;
    tBillboardInfo info{};
    info.bytes[0] = 255; // half width
    info.bytes[1] = 255; // height
    const float values[4] = {1.0f, 1.0f, 0.5f, 0.5f}, heights[2] = {2.0f, 0.0f};
    std::memcpy(info.values, values, sizeof(info.values));
    std::memcpy(info.words, heights, sizeof(info.words));
    skin->SetBillboardInfo(info);
}

struct tEngine
{
    tEngine()
    {
        if (!dx.Ready()) return;
        const unsigned white = 0xFFFFFFFFu;
        cTexture::SaveTga(dir.File("white.tga").c_str(), 1, 1, &white);
        testchar::WriteCharacterModel(dir.Path());
        dx.CreateManagers(dir.Path().c_str());
        std::string scripts = std::string("function BenchWall() ") + kWallShader + " end;";
        for (int makeup = 0; makeup < 2; ++makeup)
            for (const std::string& name : testchar::MakeupShaders(makeup))
                scripts += "function " + name + "() " + kWallShader + " end;";
        scripts += "function BillboardShader() BeginShader(); BeginPipeline('BillboardPipe'); BeginStage(); "
                   "Texture('white.tga'); EndStage(); EndPipeline(); EndShader(); end;";
        shaderManager->ExecuteBuffer(scripts.c_str());
        models = std::make_unique<cModelManager>();
        modelManager = models.get();
        SetBillboardSize(models->PrecacheSkin("./hero.skin"));
        mapbuilder::tDescription description;
        std::string error;
        mapbuilder::Parse(bench::GridOfRooms(kGridSide) + BillboardLines() +
                              "shader -1000 -1000 -1000 1000 1000 1000 BenchWall\n",
                          description, error);
        const std::string map = dir.File("grid.bsp");
        if (!mapbuilder::WriteLevel(description, map.c_str(), true)) return;
        if (!tree.Load(map.c_str(),
                       LOAD_RENDER | LOAD_VIS | LOAD_GEOMETRY | LOAD_MODELS | LOAD_STATIC_MODELS))
            return;
        for (const tSpot& spot : kWalk)
        {
            // A spot in solid space would make a frame that draws nothing: no walk at all.
            if (tree.GetLeaf(spot.eye) < 0) return;
            cRenderCamera& camera = walk.emplace_back();
            camera.SetProjection(75.0f, 1.0f, 1.0f, 0.05f, 500.0f);
            camera.SetPosRot(spot.eye, spot.target, 0.0f);
        }
        render->SetCamera(walk.front());
        loaded = true;
    }
    ~tEngine() { Release(); }
    tEngine(const tEngine&) = delete;
    tEngine& operator=(const tEngine&) = delete;

    bool Ready() const { return dx.Ready() && loaded; }
    void Release()
    {
        if (!dx.Ready()) return;
        tree.Free();
        modelManager = nullptr;
        models.reset();
        render->ChangePipeline(nullptr);
        dx.Close();
    }

    test::TempDir dir;
    bench::cBenchDeviceDX dx{"BspDrawBench", kTargetSize};
    std::unique_ptr<cModelManager> models;
    cBspTree tree;
    std::vector<cRenderCamera> walk;
    bool loaded = false;
};

tEngine& TheEngine()
{
    static tEngine engine;
    return engine;
}

// The cameras a benchmark draws: the whole walk, or its first camera alone.
using tCameras = std::span<const cRenderCamera>;
tCameras Walk(const tEngine& engine)
{
    return engine.walk;
}
tCameras OneCamera(const tEngine& engine)
{
    return tCameras(engine.walk).first(1);
}

void Frame(tEngine& engine, const cRenderCamera& camera)
{
    render->BeginFrame(0xFF000000u);
    render->SetCamera(camera);
    engine.tree.Draw();
    render->Flush();
    render->EndFrame(0);
}

// Every camera's own counter: name followed by the camera's place in the walk.
std::string PerCamera(const char* name, size_t camera)
{
    return name + std::to_string(camera);
}

// The OpenGL calls (and draws among them) of one more iteration's drawing; BENCH_GL_CALL_LOG set
// in the environment lists them.
template <class tDraw> void CountGLCalls(benchmark::State& state, tDraw draw)
{
    const bench::cGLCallCount count(std::getenv("BENCH_GL_CALL_LOG") != nullptr);
    draw();
    state.counters["glCalls"] = double(count.Counted().calls);
    state.counters["glDraws"] = double(count.Counted().draws);
}

void DrawEngineWalk(tEngine& engine, tCameras cameras)
{
    for (const cRenderCamera& camera : cameras)
    {
        Frame(engine, camera);
        glFinish();
    }
}

template <class tWhich> void Engine(benchmark::State& state, tWhich which)
{
    tEngine& engine = TheEngine();
    const tCameras cameras = engine.Ready() ? which(engine) : tCameras{};
    for (const cRenderCamera& camera : cameras)
    {
        Frame(engine, camera);
        if (bench::DrawnPixels(kTargetSize) == 0)
        {
            state.SkipWithError("a camera of the walk drew nothing");
            return;
        }
    }
    const auto walk = [&engine, cameras] { DrawEngineWalk(engine, cameras); };
    bench::MeasureEngineFrames(state, engine.Ready(), kTargetSize, walk);
    if (!engine.Ready()) return;
    CountGLCalls(state, walk);
    double leaves = 0, triangles = 0;
    for (size_t c = 0; c < cameras.size(); ++c)
    {
        const int drawn = bench::OnePassFrameTriangles([&] { Frame(engine, cameras[c]); });
        leaves += engine.tree.GetNumVisLeafs();
        triangles += drawn;
        if (cameras.size() < 2) continue;
        state.counters[PerCamera("leaves", c)] = engine.tree.GetNumVisLeafs();
        state.counters[PerCamera("tris", c)] = drawn;
    }
    state.counters["leaves"] = leaves;
    state.counters["levelLeaves"] = engine.tree.GetNumLeafs();
    state.counters["triangles"] = triangles;
}

const char* const kVertexShader = R"(#version 450 core
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inUv;
layout(location = 2) in vec4 inColour;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColour;
void main()
{
    gl_Position = uViewProj * vec4(inPosition, 1.0);
    vUv = inUv;
    vColour = inColour;
}
)";
const char* const kWallFragmentShader = R"(#version 450 core
in vec2 vUv;
in vec4 vColour;
uniform sampler2D uTexture;
layout(location = 0) out vec4 outColour;
void main()
{
    outColour = texture(uTexture, vUv);
}
)";
// As the billboard pipeline draws: texture times vertex colour, kept above alpha 96.
const char* const kBillboardFragmentShader = R"(#version 450 core
in vec2 vUv;
in vec4 vColour;
uniform sampler2D uTexture;
layout(location = 0) out vec4 outColour;
void main()
{
    vec4 colour = texture(uTexture, vUv) * vColour;
    if (colour.a <= 96.0 / 255.0) discard;
    outColour = colour;
}
)";

// Position, texture coordinate and colour, as the vertex arrays read them.
struct tDirectVertex
{
    float x, y, z, u, v;
    uint32_t colour;
};

// One static buffer of triangles drawn with its own program; the pieces it made go with it.
class cDirectBatch
{
public:
    cDirectBatch(const std::vector<tDirectVertex>& vertices, const char* fragmentShader)
    {
        m_count = GLsizei(vertices.size());
        m_program = bench::LinkProgram(kVertexShader, fragmentShader);
        m_viewProj = glGetUniformLocation(m_program, "uViewProj");
        glCreateBuffers(1, &m_buffer);
        glNamedBufferStorage(m_buffer, GLsizeiptr(vertices.size() * sizeof(tDirectVertex)), vertices.data(), 0);
        glCreateVertexArrays(1, &m_array);
        for (GLuint a : {0u, 1u, 2u})
        {
            glEnableVertexArrayAttrib(m_array, a);
            glVertexArrayAttribBinding(m_array, a, 0);
        }
        glVertexArrayAttribFormat(m_array, 0, 3, GL_FLOAT, GL_FALSE, offsetof(tDirectVertex, x));
        glVertexArrayAttribFormat(m_array, 1, 2, GL_FLOAT, GL_FALSE, offsetof(tDirectVertex, u));
        glVertexArrayAttribFormat(m_array, 2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(tDirectVertex, colour));
        glVertexArrayVertexBuffer(m_array, 0, m_buffer, 0, sizeof(tDirectVertex));
    }
    ~cDirectBatch()
    {
        glDeleteVertexArrays(1, &m_array);
        glDeleteBuffers(1, &m_buffer);
        glDeleteProgram(m_program);
    }
    cDirectBatch(const cDirectBatch&) = delete;
    cDirectBatch& operator=(const cDirectBatch&) = delete;

    GLsizei Triangles() const { return m_count / 3; }
    void Draw(const float (&viewProj)[4][4]) const
    {
        if (!m_count) return;
        glUseProgram(m_program);
        glProgramUniformMatrix4fv(m_program, m_viewProj, 1, GL_FALSE, &viewProj[0][0]);
        glBindVertexArray(m_array);
        glDrawArrays(GL_TRIANGLES, 0, m_count);
    }

private:
    GLuint m_program = 0;
    GLint m_viewProj = -1;
    GLuint m_buffer = 0;
    GLuint m_array = 0;
    GLsizei m_count = 0;
};

// The surfaces in one static buffer and the billboards in another, each with the state its shader
// draws with in the engine (the billboards alpha-tested, writing colour but not alpha); the
// program, vertex array and texture it found are restored when it goes.
class cDirectFrame
{
public:
    cDirectFrame(const std::vector<int>& surfaces, const std::vector<int>& billboards)
        : m_walls(WallVertices(surfaces), kWallFragmentShader),
          m_billboards(BillboardVertices(billboards), kBillboardFragmentShader)
    {
        glGetIntegerv(GL_CURRENT_PROGRAM, &m_previousProgram);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &m_previousVertexArray);
        const uint32_t white = 0xFFFFFFFFu;
        glCreateTextures(GL_TEXTURE_2D, 1, &m_texture);
        glTextureStorage2D(m_texture, 1, GL_RGBA8, 1, 1);
        glTextureSubImage2D(m_texture, 0, 0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    }
    ~cDirectFrame()
    {
        glUseProgram(GLuint(m_previousProgram));
        glBindVertexArray(GLuint(m_previousVertexArray));
        glDeleteTextures(1, &m_texture);
    }
    cDirectFrame(const cDirectFrame&) = delete;
    cDirectFrame& operator=(const cDirectFrame&) = delete;

    GLsizei Triangles() const { return m_walls.Triangles() + m_billboards.Triangles(); }

    void Draw(const cRenderCamera& camera) const
    {
        bench::BeginDirectFrame();
        float viewProj[4][4];
        bench::ViewProjection(camera, viewProj);
        // The device keeps the texture it bound on unit 0 in its state cache: give it back.
        GLint previousTexture = 0;
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
        glBindTextureUnit(0, m_texture);
        m_walls.Draw(viewProj);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        m_billboards.Draw(viewProj);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glBindTextureUnit(0, GLuint(previousTexture));
        glBindVertexArray(GLuint(m_previousVertexArray));
    }

private:
    static std::vector<tDirectVertex> WallVertices(const std::vector<int>& surfaces)
    {
        const tBspLevel& level = TheEngine().tree.Level();
        std::vector<tDirectVertex> vertices;
        for (int s : surfaces)
        {
            const tVXBsp* v = level.surfVerts.data() + level.surfVertStarts[size_t(s)];
            const uint16_t* idx = level.surfIndices.data() + level.surfIndexStarts[size_t(s)];
            for (int i = 0; i < level.surfs[size_t(s)].numIndices; ++i)
            {
                const tVXBsp& p = v[idx[i]];
                vertices.push_back({p.pos.x, p.pos.y, p.pos.z, p.u, p.v, 0xFFFFFFFFu});
            }
        }
        return vertices;
    }

    // Two crossed quads a billboard model, as the level's flush places them.
    static std::vector<tDirectVertex> BillboardVertices(const std::vector<int>& billboards)
    {
        static constexpr int kQuadTriangles[6] = {0, 1, 2, 0, 2, 3};
        const cBspTree& tree = TheEngine().tree;
        std::vector<tDirectVertex> vertices;
        for (int model : billboards)
        {
            tVect3 corners[8];
            tree.BillboardQuads(int8_t(tree.GetStaticModel(model).billboard), model, corners);
            for (int q = 0; q < 2; ++q)
                for (int c : kQuadTriangles)
                {
                    const tVect3& p = corners[q * 4 + c];
                    vertices.push_back({p.x, p.y, p.z, 0.0f, 0.0f, 0xFFFFFFFFu});
                }
        }
        return vertices;
    }

    cDirectBatch m_walls;
    cDirectBatch m_billboards;
    GLint m_previousProgram = 0;
    GLint m_previousVertexArray = 0;
    GLuint m_texture = 0;
};

struct tDirectScene
{
    std::vector<int> surfaces, billboards;
};

// What the camera sees: the surfaces of the leaves the engine's pass from it marked (the leaves
// in the camera leaf's row whose bound lies in view), and the billboard models of those leaves in
// view.
tDirectScene VisibleScene(tEngine& engine, const cRenderCamera& camera)
{
    Frame(engine, camera);
    tDirectScene scene;
    const tBspLevel& level = engine.tree.Level();
    const int frame = engine.tree.GetDrawFrame();
    for (size_t s = 0; s < level.surfs.size(); ++s)
        if (level.surfs[s].drawFrame == frame) scene.surfaces.push_back(int(s));
    std::set<int> billboards;
    for (int leaf = 0; leaf < engine.tree.GetNumLeafs(); ++leaf)
    {
        if (level.leafs[size_t(leaf)].drawFrame != uint32_t(frame)) continue;
        const uint16_t* models = engine.tree.LeafModels(leaf);
        for (int k = 0; k < level.leafs[size_t(leaf)].numModels; ++k)
            if (camera.BoxInView(level.models[models[k]].bound, 0x3F)) billboards.insert(models[k]);
    }
    scene.billboards.assign(billboards.begin(), billboards.end());
    return scene;
}

tDirectScene WholeScene(tEngine& engine)
{
    tDirectScene scene;
    for (size_t s = 0; s < engine.tree.Level().surfs.size(); ++s)
        scene.surfaces.push_back(int(s));
    for (int m = 0; m < engine.tree.GetNumStaticModels(); ++m)
        scene.billboards.push_back(m);
    return scene;
}

// The frames a peer draws, one per camera: each made for its own camera (the floor) or one
// shared by all of them (the unculled draw).
struct tDirectWalk
{
    tCameras cameras;
    std::vector<std::unique_ptr<cDirectFrame>> frames;
    const cDirectFrame& FrameOf(size_t camera) const { return *frames[frames.size() == 1 ? 0 : camera]; }
};

// The scenes are all found before the first frame is made, so that every frame takes the same GL
// state to give back (the engine's passes change it).
tDirectWalk FloorWalk(tEngine& engine, tCameras cameras)
{
    std::vector<tDirectScene> scenes;
    for (const cRenderCamera& camera : cameras)
        scenes.push_back(VisibleScene(engine, camera));
    tDirectWalk walk{cameras, {}};
    for (const tDirectScene& scene : scenes)
        walk.frames.push_back(std::make_unique<cDirectFrame>(scene.surfaces, scene.billboards));
    return walk;
}

tDirectWalk UnculledWalk(tEngine& engine, tCameras cameras)
{
    const tDirectScene scene = WholeScene(engine);
    tDirectWalk walk{cameras, {}};
    walk.frames.push_back(std::make_unique<cDirectFrame>(scene.surfaces, scene.billboards));
    return walk;
}

template <class tWhich, class tMakeWalk>
void Direct(benchmark::State& state, tWhich which, tMakeWalk makeWalk)
{
    tEngine& engine = TheEngine();
    if (!engine.Ready())
    {
        state.SkipWithError("no device");
        return;
    }
    const tDirectWalk walk = makeWalk(engine, which(engine));
    const auto draw = [&walk]
    {
        for (size_t c = 0; c < walk.cameras.size(); ++c)
        {
            walk.FrameOf(c).Draw(walk.cameras[c]);
            glFinish();
        }
    };
    for (auto _ : state)
        draw();
    CountGLCalls(state, draw);
    double triangles = 0;
    for (size_t c = 0; c < walk.cameras.size(); ++c)
    {
        triangles += walk.FrameOf(c).Triangles();
        if (walk.frames.size() > 1) state.counters[PerCamera("tris", c)] = walk.FrameOf(c).Triangles();
    }
    state.counters["triangles"] = triangles;
}

BENCHMARK_CAPTURE(Engine, walk, Walk)->Unit(benchmark::kMillisecond)->Apply(bench::ManyRepetitions);
BENCHMARK_CAPTURE(Direct, floorWalk, Walk, FloorWalk)
    ->Unit(benchmark::kMillisecond)
    ->Apply(bench::ManyRepetitions);
BENCHMARK_CAPTURE(Direct, unculledWalk, Walk, UnculledWalk)
    ->Unit(benchmark::kMillisecond)
    ->Apply(bench::ManyRepetitions);
BENCHMARK_CAPTURE(Engine, oneCamera, OneCamera)->Unit(benchmark::kMillisecond)->Apply(bench::ManyRepetitions);
BENCHMARK_CAPTURE(Direct, floorOneCamera, OneCamera, FloorWalk)
    ->Unit(benchmark::kMillisecond)
    ->Apply(bench::ManyRepetitions);
BENCHMARK_CAPTURE(Direct, unculledOneCamera, OneCamera, UnculledWalk)
    ->Unit(benchmark::kMillisecond)
    ->Apply(bench::ManyRepetitions);
} // namespace

int main(int argc, char** argv)
{
    const int result = bench::RunWithRatios(
        argc, argv,
        {{"Engine/walk", "Direct/floorWalk",
          "Level draw over the walk: visible triangles in static buffers / the level's Draw (goal >= 0.77: "
          "at most 1.3x the floor)"},
         {"Engine/walk", "Direct/unculledWalk",
          "Level draw over the walk: the whole level unculled / the level's Draw (goal >= 3: three times "
          "as fast)"},
         {"Engine/oneCamera", "Direct/floorOneCamera",
          "Level draw, one camera: visible triangles in one static buffer / the level's Draw"},
         {"Engine/oneCamera", "Direct/unculledOneCamera",
          "Level draw, one camera: the whole level unculled / the level's Draw"}});
    TheEngine().Release();
    return result;
}
