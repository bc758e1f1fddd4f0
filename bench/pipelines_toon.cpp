// One frame of outlined toon characters, skinned and rigid, through the toon pipeline (each
// geometry's Draw handing it to the pipeline, as models do) against the same triangles, textures
// and programs (shading, then the outline pushed along the normals) drawn directly in OpenGL on
// the same context. Processor time of the drawing thread per frame; each frame ends with glFinish
// so no work is left queued between frames.
#include "dx_bench_device.h"
#include "gl_program.h"
#include "pipelines_frames.h"
#include "quorblet/file_manager.h"
#include "quorblet/render_pipeline_manager.h"
#include "quorblet/rsd_manager.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture_manager.h"
#include "ratio_reporter.h"
#include "render/dx/stream/rsd_toon_dx.h"
#include "render_dx/rsd_fixture.h"
#include "support/test_support.h"
#include "support/tga_bytes.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kTargetSize = 256;
constexpr int kCharacters = 48; // of each kind
// Rows in the largest register array, that of the skinned shading program; the other three
// programs upload only the first part of theirs.
constexpr int kRegisters = 79;
constexpr float kOutline = 0.01f;
// Uploaded with the constants, but the GLSL programs do not read it: they take the bone slot as an
// integer and multiply it by 3 themselves.
constexpr float kBoneByteToRegister = 765.005859375f;
// Alpha, red, green, blue from the top byte down. The texture file for the engine and the direct
// texture are both filled with it, so both sides sample equal texels.
constexpr unsigned kSkin = 0xFFC08040u;

// Four rows of four equal grey texels, darkest first: band 64 gives 0xFF404040. As a row does not
// vary along u, the skinned shading program can put one value in both ramp coordinates.
std::vector<unsigned> Ramp()
{
    std::vector<unsigned> pixels;
    for (unsigned band : {64u, 128u, 192u, 255u})
        for (int x = 0; x < 4; ++x)
            pixels.push_back(0xFF000000u | band * 0x010101u);
    return pixels;
}

// Where character i stands, and how it bends, for bone b.
m4x4 CharacterBone(int i, int b)
{
    // Row-vector layout: the rows are the turned axes scaled by 0.3 and the translation is in row
    // 3. Characters stand in rows of eight, so 48 fill six rows; i = 10, b = 1 gives an angle of
    // 0.3 + 0.3 = 0.6, x = 2 / 4 - 0.9 = -0.4 and y = 1 / 4 - 0.8 = -0.55. The bones of a
    // character share that place and differ only in angle.
    m4x4 m = i4x4;
    const float angle = 0.1f * float(i % 7) + 0.3f * float(b);
    m.m[0][0] = m.m[1][1] = 0.3f * std::cos(angle);
    m.m[0][1] = 0.3f * std::sin(angle);
    m.m[1][0] = -m.m[0][1];
    m.m[2][2] = 0.3f;
    m.m[3][0] = float(i % 8) / 4.0f - 0.9f;
    m.m[3][1] = float(i / 8) / 4.0f - 0.8f;
    m.m[3][2] = 0.5f;
    return m;
}

// The bone arrays of every character of a geometry.
struct tCharacterBones
{
    // Lays the bones out character after character and then builds the pointer arrays over them.
    // Call it once for a set: the pointers are appended, and count is set last.
    void Pose(int bones)
    {
        matrices.assign(size_t(kCharacters * bones), i4x4);
        offsets.assign(matrices.size(), i4x4);
        for (int i = 0; i < kCharacters; ++i)
            for (int b = 0; b < bones; ++b)
            {
                matrices[size_t(i * bones + b)] = CharacterBone(i, b);
                // Only x of the offset's translation changes: bones 0, 1 and 2 get -0.4, 0 and
                // 0.4.
                offsets[size_t(i * bones + b)].m[3][0] = 0.4f * float(b - 1);
            }
        // Pointers are taken only after both vectors have their final size; growing either later
        // would leave them dangling.
        for (size_t k = 0; k < matrices.size(); ++k)
        {
            matrixPointers.push_back(&matrices[k]);
            offsetPointers.push_back(&offsets[k]);
        }
        count = bones;
    }
    // The first of count consecutive pointers for the character: with 3 bones, character 2 starts
    // at entry 6. Valid only after Pose.
    m4x4** Matrices(int character) { return matrixPointers.data() + character * count; }
    m4x4** Offsets(int character) { return offsetPointers.data() + character * count; }

    std::vector<m4x4> matrices, offsets;
    std::vector<m4x4*> matrixPointers, offsetPointers;
    int count = 0;
};

// The device with the render globals, the toon shader and its two geometries, for the program.
struct tEngine
{
    // Each early return leaves the object in a state that Ready reports as unusable, and Release
    // still frees whatever was made by then.
    tEngine()
    {
        if (!dx.Ready()) return;
        // The texture files have to exist before the shader that names them is loaded.
        test::WriteWholeFile(dir.File("benchskin.tga"),
                             test::EncodeTga(std::vector<unsigned>(4, kSkin), 2, 2, {2, 32, 0x28}));
        test::WriteWholeFile(dir.File("benchramp.tga"), test::EncodeTga(Ramp(), 4, 4, {2, 32, 0x28}));
        dx.CreateManagers(dir.Path().c_str());
        shaderManager->ExecuteBuffer("function Toons() BeginShader(); BeginPipeline('Toon'); "
                                     "BeginStage(); Texture('benchskin.tga'); EndStage(); "
                                     "BeginStage(); Texture('benchramp.tga'); EndStage(); EndPipeline(); "
                                     "EndShader(); end");
        shader = shaderManager->LoadShader("Toons");
        skeleton = test::ArmSkeleton();
        const test::cMeshItems arm(test::SkinnedArm()), plates(test::RigidPlates());
        skinned = static_cast<cRSDBlendedDX*>(rsdManager->InstanceStreamData("RSDToonBlendedDX"));
        rigid = static_cast<cRSDRigidDX*>(rsdManager->InstanceStreamData("RSDToonRigidDX"));
        // If the skinned geometry fails, the rigid one is not tried. On either failure both bone
        // sets keep a count of 0, which makes Ready false; the two pointers stay set, so Release
        // still deletes the data.
        if (!skinned->Instance(arm.Root(), skeleton.get()) || !rigid->Instance(plates.Root(), nullptr))
            return;
        skinned->Restore(nullptr);
        skinnedBones.Pose(skinned->GetNumBones());
        rigidBones.Pose(rigid->GetNumBones());
    }
    ~tEngine() { Release(); }
    tEngine(const tEngine&) = delete;
    tEngine& operator=(const tEngine&) = delete;

    bool Ready() const
    {
        // The rigid bone count is the last thing the constructor sets, so a non-zero value also
        // shows that both geometries were instanced and posed.
        return dx.Ready() && shader >= 0 && skinned && skinned->GetVertexBuffer() && rigidBones.count;
    }

    // Runs from the destructor and may be called earlier. Pointers and the shader index are reset
    // so that nothing is deleted twice.
    void Release()
    {
        if (!dx.Ready()) return;
        // The current pipeline is let go before the geometries and the shader it may refer to are
        // deleted.
        render->ChangePipeline(nullptr);
        if (skinned) rsdManager->DeleteStreamData(skinned);
        if (rigid) rsdManager->DeleteStreamData(rigid);
        skinned = nullptr;
        rigid = nullptr;
        if (shader >= 0) shaderManager->DeleteShader(shader);
        shader = -1;
        // The skinned geometry was instanced with a raw pointer to the skeleton, so the skeleton
        // goes only after it.
        skeleton.reset();
        dx.Close();
    }

    // Declared before the device, so it is destroyed after it.
    test::TempDir dir;
    bench::cBenchDeviceDX dx{"ToonBench", kTargetSize};
    int shader = -1;
    std::unique_ptr<cBoneSkeleton> skeleton;
    cRSDBlendedDX* skinned = nullptr;
    cRSDRigidDX* rigid = nullptr;
    tCharacterBones skinnedBones, rigidBones;
};

tEngine& TheEngine()
{
    // Built on the first call and shared by both benchmarks, so they draw the same geometries and
    // poses on one device.
    static tEngine engine;
    return engine;
}

void EngineFrame(tEngine& engine)
{
    cRenderDX& dx = engine.dx.Device();
    dx.BeginFrame(0xFF000000u);
    const unsigned mask = ~0u;
    // Skinned and rigid alternate for each character. The direct frame keeps this order, so both
    // sides switch between the two kinds equally often.
    for (int i = 0; i < kCharacters; ++i)
    {
        engine.skinned->Draw(engine.shader, engine.skinnedBones.Matrices(i), engine.skinnedBones.Offsets(i),
                             &mask);
        engine.rigid->Draw(engine.shader, engine.rigidBones.Matrices(i), engine.rigidBones.Offsets(i), &mask);
    }
    dx.EndFrame();
}

void Engine(benchmark::State& state)
{
    tEngine& engine = TheEngine();
    bench::MeasureEngineFrames(state, engine.Ready(), kTargetSize, [&engine] { EngineFrame(engine); });
}

// The four programs in GLSL over the same constant registers: c[] as the toon pipeline fills it.
const char* const kRigidShading = R"(#version 450 core
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 3) in vec2 inUv;
uniform vec4 c[10];
out vec2 vUv;
out vec2 vRamp;
void main()
{
    vec3 n = normalize(inNormal.x * c[4].xyz + inNormal.y * c[5].xyz + inNormal.z * c[6].xyz);
    vec4 p = inPosition.x * c[0] + inPosition.y * c[1] + inPosition.z * c[2] + c[3];
    gl_Position = vec4(p.x, -p.y, p.z, p.w);
    vRamp = vec2(c[9].y, dot(normalize(c[7].xyz), n) * c[9].y + c[9].y);
    vUv = inUv;
}
)";

// The push is made in model space, before the bone's matrix: a width of 0.01 on a bone scaled by
// 0.3 comes out as 0.003. c[0] to c[3] already hold bone times outline transform. The ramp
// coordinate is set only because the fragment programs share one set of inputs.
const char* const kRigidOutline = R"(#version 450 core
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 3) in vec2 inUv;
uniform vec4 c[6];
out vec2 vUv;
out vec2 vRamp;
void main()
{
    vec3 q = inPosition + c[5].x * normalize(inNormal);
    vec4 p = q.x * c[0] + q.y * c[1] + q.z * c[2] + c[3];
    gl_Position = vec4(p.x, -p.y, p.z, p.w);
    vRamp = vec2(0.0);
    vUv = inUv;
}
)";

// What both skinned programs share: the vertex through the blend of its two bones' matrices (three
// rows each from c[0]) and the view-projection in c[72] to c[75].
const char* const kSkinnedPlacement = R"(#version 450 core
layout(location = 0) in vec3 inPosition;
layout(location = 1) in uvec4 inBlend;
layout(location = 2) in vec3 inNormal;
layout(location = 3) in vec2 inUv;
uniform vec4 c[79];
out vec2 vUv;
out vec2 vRamp;
vec4 BlendedRow(int row)
{
    float w = float(inBlend.y) / 255.0;
    return w * c[int(inBlend.x) * 3 + row] + (1.0 - w) * c[int(inBlend.z) * 3 + row];
}
void Place(vec4 v)
{
    vec3 q = vec3(dot(v, BlendedRow(0)), dot(v, BlendedRow(1)), dot(v, BlendedRow(2)));
    vec4 p = q.x * c[72] + q.y * c[73] + q.z * c[74] + c[75];
    gl_Position = vec4(p.x, -p.y, p.z, p.w);
    vUv = inUv;
}
)";

// Normals use only the xyz of the blended rows, so the bones' translation does not reach them. The
// cosine from -1 to 1 becomes 0 to 1 by c[78].z = 0.5: a cosine of 0.2 gives 0.6, which is 2.4 in
// the four ramp rows, between the centres 1.5 and 2.5, so the grey is 0.1 x 128 + 0.9 x 192, about
// 186.
const std::string kSkinnedShading = std::string(kSkinnedPlacement) + R"(void main()
{
    Place(vec4(inPosition, 1.0));
    vec3 n = normalize(vec3(dot(inNormal, BlendedRow(0).xyz), dot(inNormal, BlendedRow(1).xyz),
                            dot(inNormal, BlendedRow(2).xyz)));
    vRamp = vec2(dot(n, c[76].xyz) * c[78].z + c[78].z);
}
)";

// The vertex is pushed before the bones are blended, so their turn and scale apply to the outline
// too. The normal is used at its stored length here, while the rigid outline normalises it.
const std::string kSkinnedOutline = std::string(kSkinnedPlacement) + R"(void main()
{
    Place(vec4(inPosition + c[77].w * inNormal, 1.0));
    vRamp = vec2(0.0);
}
)";

// The ramp darkens colour only; alpha comes from the skin texture and the factor.
const char* const kShadingFragment = R"(#version 450 core
in vec2 vUv;
in vec2 vRamp;
uniform sampler2D uSkin;
uniform sampler2D uRamp;
uniform vec4 uFactor;
layout(location = 0) out vec4 outColour;
void main()
{
    vec4 skin = texture(uSkin, vUv) * uFactor;
    outColour = vec4(skin.rgb * texture(uRamp, vRamp).rgb, skin.a);
}
)";

// Black, with the same alpha as the shading pass gives. There is no uRamp here, so its location is
// -1 when the program is set up.
const char* const kOutlineFragment = R"(#version 450 core
in vec2 vUv;
in vec2 vRamp;
uniform sampler2D uSkin;
uniform vec4 uFactor;
layout(location = 0) out vec4 outColour;
void main()
{
    outColour = vec4(0.0, 0.0, 0.0, texture(uSkin, vUv).a * uFactor.a);
}
)";

// Row-vector 4 x 4 product, the rows of a x b.
void Multiply(const m4x4& a, const m4x4& b, float (*out)[4])
{
    // The result is written straight into four registers. It must not overlap a or b, whose
    // elements are still being read.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i][j] =
                a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
}

// The view-projection with the outline pushed back in depth by 8 x the push of the model's origin
// along the view axis, through the projection.
m4x4 OutlineTransform(const m4x4& origin, const cRenderDX& device)
{
    // The model's origin is its translation row, taken into view space so that the push can run
    // along the view axis.
    const tVect3 centre = tVect3{origin.m[3][0], origin.m[3][1], origin.m[3][2]} * device.GetViewMatrix();
    const tVect3 pushed = centre + zAxis * kOutline;
    m4x4 transform = device.GetViewProjMatrix();
    // Only z of the translation row changes, so each vertex gets the same shift in clip depth and
    // its place on screen stays. With a projection that scales depth by 0.5 and has no
    // perspective, the shift is 8 x 0.01 x 0.5 = 0.04. This puts the outline behind the shaded
    // surface, where the depth test leaves only its rim.
    transform.m[3][2] += 8.0f * ((pushed * device.GetProjMatrix()).z - (centre * device.GetProjMatrix()).z);
    return transform;
}

// A geometry's interleaved vertices and indices in buffers of the reference's own, with the
// vertex array that reads them as the toon declarations do.
class cDirectGeometry
{
public:
    // The geometry keeps each field in an array of its own; the loops join them vertex by vertex.
    // The fields must add up to GetVertexStride, which the vertex array steps by.
    explicit cDirectGeometry(const cRSDMeshDX& geometry, bool skinned) : m_geometry(geometry)
    {
        std::vector<uint8_t> vertices;
        for (int v = 0; v < geometry.GetNumVertexes(); ++v)
            for (int f = 0; f < geometry.GetNumVertexFields(); ++f)
            {
                const int size = geometry.GetVertexFieldStride(f);
                const uint8_t* from = geometry.GetVertexField(f) + size_t(v) * size_t(size);
                vertices.insert(vertices.end(), from, from + size);
            }
        glCreateBuffers(2, m_buffers);
        // Flags of 0 make the storage immutable: the data is given once here and cannot be
        // rewritten by later calls.
        glNamedBufferStorage(m_buffers[0], GLsizeiptr(vertices.size()), vertices.data(), 0);
        glNamedBufferStorage(m_buffers[1], GLsizeiptr(geometry.GetNumIndexes() * 2), geometry.GetIndexes(),
                             0);
        glCreateVertexArrays(1, &m_array);
        glVertexArrayVertexBuffer(m_array, 0, m_buffers[0], 0, GLsizei(geometry.GetVertexStride()));
        glVertexArrayElementBuffer(m_array, m_buffers[1]);
        Attribute(0, 3, 0);
        if (skinned)
        {
            glEnableVertexArrayAttrib(m_array, 1);
            glVertexArrayAttribBinding(m_array, 1, 0);
            // The integer format keeps the four bytes as 0 to 255 for the uvec4 input. The program
            // divides the weight by 255 itself: 255 leaves only the first bone, 0 only the second.
            glVertexArrayAttribIFormat(m_array, 1, 4, GL_UNSIGNED_BYTE, 12);
        }
        // The four blend bytes move all that follows by 4: the normal is at 16 instead of 12 and
        // the texture coordinate at 32 instead of 28. The 4 bytes between the two are not read by
        // these programs.
        Attribute(skinned ? 2 : 1, 3, skinned ? 16 : 12);
        Attribute(3, 2, skinned ? 32 : 28);
    }
    ~cDirectGeometry()
    {
        glDeleteVertexArrays(1, &m_array);
        glDeleteBuffers(2, m_buffers);
    }
    cDirectGeometry(const cDirectGeometry&) = delete;
    cDirectGeometry& operator=(const cDirectGeometry&) = delete;

    void Bind() const { glBindVertexArray(m_array); }
    // Bind must come first, as the draw takes its indices from the bound vertex array. The offset
    // is in bytes at two per index: a first index of 36 starts at byte 72.
    void DrawMesh(int mesh) const
    {
        const tRSDMeshRange& range = *m_geometry.GetMesh(mesh);
        glDrawElements(range.IsStrip() ? GL_TRIANGLE_STRIP : GL_TRIANGLES, range.indexCount,
                       GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(uintptr_t(range.firstIndex) * 2));
    }

private:
    // For float fields only; the blend bytes need the integer format and are set up in the
    // constructor.
    void Attribute(GLuint index, GLint size, GLuint offset)
    {
        glEnableVertexArrayAttrib(m_array, index);
        glVertexArrayAttribBinding(m_array, index, 0);
        glVertexArrayAttribFormat(m_array, index, size, GL_FLOAT, GL_FALSE, offset);
    }

    // Not owned: mesh ranges are read from it at each draw, so it must outlive this object.
    const cRSDMeshDX& m_geometry;
    GLuint m_buffers[2] = {};
    GLuint m_array = 0;
};

// One of the four programs with its register array.
struct tDirectProgram
{
    // count is the number of registers Upload sends and must not exceed kRegisters.
    tDirectProgram(const char* vertex, const char* fragment, int count) : registers(count)
    {
        program = bench::LinkProgram(vertex, fragment);
        location = glGetUniformLocation(program, "c");
        glProgramUniform1i(program, glGetUniformLocation(program, "uSkin"), 0);
        // The outline programs have no uRamp; GL ignores a uniform set at location -1.
        glProgramUniform1i(program, glGetUniformLocation(program, "uRamp"), 1);
        glProgramUniform4f(program, glGetUniformLocation(program, "uFactor"), 1, 1, 1, 1);
    }
    ~tDirectProgram() { glDeleteProgram(program); }
    tDirectProgram(const tDirectProgram&) = delete;
    tDirectProgram& operator=(const tDirectProgram&) = delete;

    // Sends the whole used part of the array, constants included, so r must be complete before the
    // call. The program need not be current.
    void Upload() const { glProgramUniform4fv(program, location, registers, &r[0][0]); }

    GLuint program = 0;
    GLint location = -1;
    int registers;
    float r[kRegisters][4] = {};
};

// The reference: the same meshes, one upload of the program's registers and one draw each, the
// outline after the shading with culling off, as a careful renderer of these models would.
class cDirectFrame
{
public:
    // Needs a ready engine, since both geometry pointers are dereferenced before the body runs.
    explicit cDirectFrame(tEngine& engine)
        : m_engine(engine), m_skinned(*engine.skinned, true), m_rigid(*engine.rigid, false)
    {
        glGetIntegerv(GL_CURRENT_PROGRAM, &m_previousProgram);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &m_previousVertexArray);
        // Draw unbinds the samplers of these two units; the destructor puts them back for the
        // engine.
        for (GLuint unit : {0u, 1u})
            glGetIntegeri_v(GL_SAMPLER_BINDING, unit, &m_previousSamplers[unit]);
        MakeTexture(m_textures[0], std::vector<unsigned>(4, kSkin), 2, GL_REPEAT);
        // Clamped so that the ends of the ramp do not mix: repeated, a coordinate of 0 would
        // average the bands 64 and 255 to about 160 instead of giving 64.
        MakeTexture(m_textures[1], Ramp(), 4, GL_CLAMP_TO_EDGE);
        // Read once here, so the device's camera must stay the same for as long as this object
        // draws.
        const m4x4& viewProj = engine.dx.Device().GetViewProjMatrix();
        // The constants that stay for the frame, written once as the pipeline writes them.
        std::memcpy(m_skinnedShading.r[72], &viewProj, sizeof viewProj);
        // Of these rows the GLSL programs read the light direction in the first, the 0.5 for the
        // ramp in the third and fifth, and the outline width in the fourth and sixth. The other
        // values are uploaded all the same, to send what the pipeline sends.
        const float fixed[][4] = {{0, 0, 1, 0},
                                  {0, 1, 0, 0},
                                  {kBoneByteToRegister, 1, 0.5f, 0},
                                  {kBoneByteToRegister, 1, 0, kOutline},
                                  {1, 0.5f, 0, 0},
                                  {kOutline, 0, 1, 0}};
        std::memcpy(m_skinnedShading.r[76], fixed[0], sizeof fixed[0]);
        std::memcpy(m_skinnedShading.r[77], fixed[1], sizeof fixed[1]);
        std::memcpy(m_skinnedShading.r[78], fixed[2], sizeof fixed[2]);
        // The outline's c[72] to c[75] are not set here because they differ for each character;
        // DrawSkinned writes them.
        std::memcpy(m_skinnedOutline.r[76], fixed[1], sizeof fixed[1]);
        std::memcpy(m_skinnedOutline.r[77], fixed[3], sizeof fixed[3]);
        std::memcpy(m_rigidShading.r[7], fixed[0], sizeof fixed[0]);
        std::memcpy(m_rigidShading.r[8], fixed[1], sizeof fixed[1]);
        std::memcpy(m_rigidShading.r[9], fixed[4], sizeof fixed[4]);
        std::memcpy(m_rigidOutline.r[4], fixed[1], sizeof fixed[1]);
        std::memcpy(m_rigidOutline.r[5], fixed[5], sizeof fixed[5]);
    }
    ~cDirectFrame()
    {
        // Restored before the members are destroyed: a program still in use would only be marked
        // for deletion, and deleting the bound vertex array would reset the binding to 0.
        glUseProgram(GLuint(m_previousProgram));
        glBindVertexArray(GLuint(m_previousVertexArray));
        for (GLuint unit : {0u, 1u})
            glBindSampler(unit, GLuint(m_previousSamplers[unit]));
        glDeleteTextures(2, m_textures);
    }
    cDirectFrame(const cDirectFrame&) = delete;
    cDirectFrame& operator=(const cDirectFrame&) = delete;

    void Draw()
    {
        glDepthMask(GL_TRUE); // before the clear: the engine may have left depth writes off
        glClearColor(0, 0, 0, 1);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        // Strictly less, so an outline fragment at the depth of the shading or behind it is
        // dropped.
        glDepthFunc(GL_LESS);
        glDisable(GL_BLEND);
        // Sets only which faces are culled; Begin turns culling on or off for each pass.
        glCullFace(GL_BACK);
        glBindTextureUnit(0, m_textures[0]);
        glBindTextureUnit(1, m_textures[1]);
        // The textures' own filtering and addressing, not the device's samplers.
        glBindSampler(0, 0);
        glBindSampler(1, 0);
        for (int i = 0; i < kCharacters; ++i)
        {
            DrawSkinned(m_engine.skinnedBones.Matrices(i), m_engine.skinnedBones.Offsets(i));
            DrawRigid(m_engine.rigidBones.Matrices(i));
        }
    }

private:
    void DrawSkinned(m4x4** matrices, m4x4** offsets)
    {
        // Bone 0 stands for the whole character, so one transform serves all its meshes.
        const m4x4 outline = OutlineTransform(*matrices[0], m_engine.dx.Device());
        std::memcpy(m_skinnedOutline.r[72], &outline, sizeof outline);
        m_skinned.Bind();
        for (tDirectProgram* pass : {&m_skinnedShading, &m_skinnedOutline})
        {
            Begin(*pass);
            for (int m = 0; m < m_engine.skinned->GetNumMeshes(); ++m)
            {
                // A mesh's vertices name palette slots, not skeleton bones. At three registers a
                // slot, 24 slots fill c[0] to c[71]; a larger palette would run into the
                // view-projection at c[72].
                const cRSDBlendedDX::tPalette& palette = *m_engine.skinned->GetPalette(m);
                for (int slot = 0; slot < palette.size; ++slot)
                {
                    m4x4 skin;
                    // With row vectors the offset applies first, then the bone.
                    Mul4x4(*offsets[palette.bones[slot]], *matrices[palette.bones[slot]], skin);
                    for (int column = 0; column < 3; ++column)
                        for (int row = 0; row < 4; ++row)
                            pass->r[3 * slot + column][row] = skin.m[row][column];
                }
                // The meshes share one register array, so each palette has to be uploaded before
                // its draw and before the next mesh overwrites it.
                pass->Upload();
                m_skinned.DrawMesh(m);
            }
        }
    }
    void DrawRigid(m4x4** matrices)
    {
        const m4x4& viewProj = m_engine.dx.Device().GetViewProjMatrix();
        const m4x4 outline = OutlineTransform(*matrices[0], m_engine.dx.Device());
        m_rigid.Bind();
        for (tDirectProgram* pass : {&m_rigidShading, &m_rigidOutline})
        {
            Begin(*pass);
            for (int m = 0; m < m_engine.rigid->GetNumMeshes(); ++m)
            {
                const m4x4& bone = *matrices[m_engine.rigid->GetMeshBone(m)];
                // Not transposed, unlike the skinned palette: the rigid programs sum the rows
                // scaled by x, y and z.
                Multiply(bone, pass == &m_rigidShading ? viewProj : outline, pass->r);
                // Only the shading program takes the bone's axes for normals in c[4] to c[6]. In
                // the outline program c[5].x is the outline width, which this copy would
                // overwrite.
                if (pass == &m_rigidShading)
                    for (int row = 0; row < 3; ++row)
                        std::memcpy(pass->r[4 + row], bone.m[row], 3 * sizeof(float));
                pass->Upload();
                m_rigid.DrawMesh(m);
            }
        }
    }
    // Shading culls back faces; the outline culls none.
    void Begin(const tDirectProgram& pass)
    {
        glUseProgram(pass.program);
        // The pass is recognised by its address, so callers must hand over the member itself and
        // not a copy.
        const bool outline = &pass == &m_skinnedOutline || &pass == &m_rigidOutline;
        if (outline)
            glDisable(GL_CULL_FACE);
        else
            glEnable(GL_CULL_FACE);
    }
    static void MakeTexture(GLuint& texture, const std::vector<unsigned>& pixels, int size, GLint wrap)
    {
        glCreateTextures(GL_TEXTURE_2D, 1, &texture);
        // The height follows from the texel count: 4 texels at width 2 give 2 rows, 16 at width 4
        // give 4.
        glTextureStorage2D(texture, 1, GL_RGBA8, size, int(pixels.size()) / size);
        // A texel 0xAARRGGBB lies in memory as blue, green, red, alpha on a little-endian machine,
        // hence GL_BGRA with bytes.
        glTextureSubImage2D(texture, 0, 0, 0, size, int(pixels.size()) / size, GL_BGRA, GL_UNSIGNED_BYTE,
                            pixels.data());
        glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTextureParameteri(texture, GL_TEXTURE_WRAP_S, wrap);
        glTextureParameteri(texture, GL_TEXTURE_WRAP_T, wrap);
    }

    tEngine& m_engine;
    cDirectGeometry m_skinned, m_rigid;
    tDirectProgram m_skinnedShading{kSkinnedShading.c_str(), kShadingFragment, 79};
    // 78 registers end at c[77], the last one the outline reads, although the shared GLSL declares
    // 79.
    tDirectProgram m_skinnedOutline{kSkinnedOutline.c_str(), kOutlineFragment, 78};
    tDirectProgram m_rigidShading{kRigidShading, kShadingFragment, 10};
    tDirectProgram m_rigidOutline{kRigidOutline, kOutlineFragment, 6};
    GLuint m_textures[2] = {};
    GLint m_previousProgram = 0;
    GLint m_previousVertexArray = 0;
    GLint m_previousSamplers[2] = {};
};

void DirectOpenGL(benchmark::State& state)
{
    tEngine& engine = TheEngine();
    // A factory is passed because the constructor needs a ready engine. The frame cannot be
    // copied; the returned object is built directly in the caller's place.
    bench::MeasureDirectFrames(
        state, engine.Ready(), [&engine] { return cDirectFrame(engine); },
        [](cDirectFrame& frame) { frame.Draw(); });
}

BENCHMARK(Engine)->Unit(benchmark::kMillisecond)->Apply(bench::ManyRepetitions);
BENCHMARK(DirectOpenGL)->Unit(benchmark::kMillisecond)->Apply(bench::ManyRepetitions);
} // namespace

int main(int argc, char** argv)
{
    // The ratio is direct time over pipeline time, so higher is better for the pipeline: 1 / 1.3
    // is about 0.77. TheEngine() is evaluated as an argument, so the device exists before the
    // benchmarks start.
    return bench::RunEngineAgainstDirect(
        argc, argv,
        "Toon characters, direct OpenGL time / toon pipeline time (goal >= 0.77: at most 1.3x the time)",
        TheEngine());
}
