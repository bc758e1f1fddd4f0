// The built-in pipeline interfaces: state and parameter tables with their defaults, records,
// default parameter blocks, and the sky's texture projection.
#include "quorblet/render_pipeline_interfaces.h"

#include "quorblet/matrix.h"
#include "quorblet/render_pipeline_param.h"

#include <iterator>

namespace
{
using tState = cRenderPipelineInterface::tRenderPipelineState;
using tParam = cRenderPipelineInterface::tRenderPipelineParam;

// Shader-script constants used as defaults.
enum : unsigned
{
    // Several names share a number, such as SHADER_ADD and SHADER_CCW at 2 or SHADER_INVSRCALPHA
    // and SHADER_ALPHABLEND at 5. The state that receives the number decides which meaning
    // applies.
    SHADER_ZERO = 0,
    SHADER_ONE = 1,
    SHADER_ADD = 2,
    SHADER_CCW = 2,
    SHADER_LESSEQUAL = 3,
    SHADER_SRCALPHA = 4,
    SHADER_INVSRCALPHA = 5,
    SHADER_ALPHABLEND = 5,
    SHADER_GREATEREQUAL = 6,
    SHADER_ALWAYS = 7,
    SHADER_DEFAULT = 0,
};

// A table as the (count, entries) pair the interface constructor takes; QB_FIRST uses a prefix.
#define QB_TABLE(table) static_cast<int>(std::size(table)), table
// Both macros expand to two values with a comma between them. QB_DEFINE_PIPELINE_INTERFACE takes
// such a pair as one argument and passes it on as two, so the base constructor ends up with four.
#define QB_FIRST(table, count) count, table

// The position of an entry in these tables is the state's index in a script parameter block, so
// moving an entry changes the index of those behind it.
const tState kLineStates[] = {{"z_write", 0},
                              {"z_test", 0},
                              {"src_blend", SHADER_SRCALPHA},
                              {"dst_blend", SHADER_INVSRCALPHA},
                              {"alpha_test", 0},
                              {"alpha_func", SHADER_GREATEREQUAL},
                              {"alpha_ref", 128},
                              {"fog_disable", 0}};

// The first nine are also the Lit interface's states and begin those of PrelitDP and LitDP.
#define QB_LIT_STATES                                                                                        \
    {"z_write", 1}, {"z_test", 1}, {"src_blend", SHADER_ONE}, {"dst_blend", SHADER_ZERO}, {"alpha_test", 0}, \
        {"alpha_func", SHADER_GREATEREQUAL}, {"alpha_ref", 128}, {"cull", SHADER_CCW},                       \
    {                                                                                                        \
        "fog_disable", 0                                                                                     \
    }

// Entries of Prelit's own must stay behind the common nine, since Lit uses the front of this
// table: force_noblend is state 9 and mapping_src state 10.
const tState kPrelitStates[] = {QB_LIT_STATES, {"force_noblend", 0}, {"mapping_src", SHADER_DEFAULT}};
// Has to equal the number of entries in QB_LIT_STATES. If a state is added there and this stays at
// 9, Lit loses its last common state, fog_disable.
constexpr int kLitStateCount = 9;
const tState kPrelitDPStates[] = {QB_LIT_STATES, {"stage_op", SHADER_ADD}, {"mapping1_src", SHADER_DEFAULT}};
// Differs from PrelitDP in the last entry alone: state 10 is worldspace_env here and mapping1_src
// there, while stage_op is state 9 in both.
const tState kLitDPStates[] = {QB_LIT_STATES, {"stage_op", SHADER_ADD}, {"worldspace_env", 0}};
const tState kSpecStates[] = {{"fog_disable", 0}};
// The two passes carry separate blend and depth settings, so a script can change one without the
// other. Both start alpha blended, with the depth test on and depth writes off; the fog entry
// exists for the second pass only.
const tState kPertRRStates[] = {{"reflect", 0},
                                {"refract", 0},
                                {"pass0_src_blend", SHADER_SRCALPHA},
                                {"pass0_dst_blend", SHADER_INVSRCALPHA},
                                {"pass0_zwrite", 0},
                                {"pass0_ztest", 1},
                                {"pass1_src_blend", SHADER_SRCALPHA},
                                {"pass1_dst_blend", SHADER_INVSRCALPHA},
                                {"pass1_fog", 255},
                                {"pass1_zwrite", 0},
                                {"pass1_ztest", 1}};
const tState kTempSkyStates[] = {{"stage_op", SHADER_ALPHABLEND}};
// An ALWAYS comparison ignores its reference, so alpha_ref 128 matters only after a script selects
// another alpha_func. The decal table starts the same way.
const tState kParticleTankStates[] = {{"z_func", SHADER_LESSEQUAL},   {"z_write", 0},
                                      {"alpha_func", SHADER_ALWAYS},  {"alpha_ref", 128},
                                      {"src_blend", SHADER_SRCALPHA}, {"dst_blend", SHADER_INVSRCALPHA}};
const tState kDecalStates[] = {{"alpha_func", SHADER_ALWAYS},
                               {"alpha_ref", 128},
                               {"src_blend", SHADER_SRCALPHA},
                               {"dst_blend", SHADER_INVSRCALPHA}};
// Starts alpha blended and outside the depth buffer, neither tested nor written.
const tState kWarpStates[] = {{"use_dsdt", 1},
                              {"src_blend", SHADER_SRCALPHA},
                              {"dst_blend", SHADER_INVSRCALPHA},
                              {"z_test", 0},
                              {"z_write", 0},
                              {"cull", SHADER_CCW}};
const tState kASkyStates[] = {{"skymode", 2}};
const tState kToonStates[] = {
    {"fog_disable", 0}, {"alpha_test", 0}, {"alpha_ref", 128}, {"cull", SHADER_CCW}};

// Four values of 1, which SetDefaultScriptFunctions turns into four constant functions under one
// VECTOR.
#define QB_WHITE(name)                                                                                       \
    {                                                                                                        \
        name, "VECTOR", 4,                                                                                   \
        {                                                                                                    \
            1, 1, 1, 1                                                                                       \
        }                                                                                                    \
    }
// A translation by zero, so texture coordinates stay where they are until a script supplies a
// function of its own.
#define QB_NO_SHIFT(name)                                                                                    \
    {                                                                                                        \
        name, "MATRIXTRANSLATE", 3,                                                                          \
        {                                                                                                    \
            0, 0, 0                                                                                          \
        }                                                                                                    \
    }
// The name "CONSTANT" selects the direct path in SetDefaultScriptFunctions, where the value is
// handed over without building input functions first.
#define QB_CONSTANT(name, value)                                                                             \
    {                                                                                                        \
        name, "CONSTANT", 1,                                                                                 \
        {                                                                                                    \
            value                                                                                            \
        }                                                                                                    \
    }

// Shared by Prelit and Lit, so a change here reaches both interfaces.
const tParam kLitParams[] = {QB_WHITE("color"), QB_NO_SHIFT("tex_mat")};
// Names are compared letter by letter, so a script has to write "shiniess" exactly as it stands
// here to reach parameter 0.
const tParam kSpecParams[] = {QB_CONSTANT("shiniess", 0), QB_WHITE("color")};
// Colour and matrix alternate per texture, which puts tex1_mat at position 3. In the LitDP table,
// with its single colour, the same name is at position 2, so a position found in one interface
// must not be used with the other.
const tParam kPrelitDPParams[] = {QB_WHITE("color0"), QB_NO_SHIFT("tex0_mat"), QB_WHITE("color1"),
                                  QB_NO_SHIFT("tex1_mat")};
const tParam kLitDPParams[] = {QB_WHITE("color"), QB_NO_SHIFT("tex0_mat"), QB_NO_SHIFT("tex1_mat")};
// Scale 1 and bias 0 leave texture coordinates unchanged by default.
const tParam kTempSkyParams[] = {QB_CONSTANT("scale_u", 1), QB_CONSTANT("scale_v", 1),
                                 QB_CONSTANT("bias_u", 0), QB_CONSTANT("bias_v", 0)};
// Both matrices have three values, so SetDefaultScriptFunctions builds three constants for each
// and passes 3 as the count.
const tParam kWarpParams[] = {QB_WHITE("color"),
                              {"dsdt_mat", "MATRIXSCALE", 3, {0.1f, 0, 1}},
                              {"dudv_mat", "MATRIXSCALE", 3, {0.1f, 0, 1}}};
// Also read directly by GetStaticParamSize and GetParam below, where outline is parameter 0 and
// color parameter 1.
const tParam kToonParams[] = {QB_CONSTANT("outline", 0.01f), QB_WHITE("color")};
// Holds 12 entries for p0_, 11 for p1_ and 7 common ones. Only p0_ has a color_a, so the distance
// between matching entries is not constant: p0_scale_u and p1_scale_u are at 0 and 12, but
// p0_color_r and p1_color_r at 5 and 16. Look positions up by name instead of adding an offset.
const tParam kPertRRParams[] = {
    QB_CONSTANT("p0_scale_u", 1), QB_CONSTANT("p0_scale_v", 1),    QB_CONSTANT("p0_bias_u", 0),
    QB_CONSTANT("p0_bias_v", 0),  QB_CONSTANT("p0_color_a", 1),    QB_CONSTANT("p0_color_r", 1),
    QB_CONSTANT("p0_color_g", 1), QB_CONSTANT("p0_color_b", 1),    QB_CONSTANT("p0_bump00", 0.02f),
    QB_CONSTANT("p0_bump01", 0),  QB_CONSTANT("p0_bump10", 0),     QB_CONSTANT("p0_bump11", 0.2f),
    QB_CONSTANT("p1_scale_u", 1), QB_CONSTANT("p1_scale_v", 1),    QB_CONSTANT("p1_bias_u", 0),
    QB_CONSTANT("p1_bias_v", 0),  QB_CONSTANT("p1_color_r", 1),    QB_CONSTANT("p1_color_g", 1),
    QB_CONSTANT("p1_color_b", 1), QB_CONSTANT("p1_bump00", 0.02f), QB_CONSTANT("p1_bump01", 0),
    QB_CONSTANT("p1_bump10", 0),  QB_CONSTANT("p1_bump11", 0.02f), QB_CONSTANT("fresnel", -0.33f),
    QB_CONSTANT("period", 2),     QB_CONSTANT("oosu", 4),          QB_CONSTANT("oosv", 2),
    QB_CONSTANT("pos_amp", 0.2f), QB_CONSTANT("nor_amp", 0.04f),   QB_CONSTANT("map_amp", 0.04f),
};
// Positions 0 to 5 are colours and 6 to 14 matrices. The single number interpolate sits at 15,
// before the last two matrices at 16 and 17, so the matrices are not one unbroken run.
const tParam kASkyParams[] = {
    QB_WHITE("starscolor"),        QB_WHITE("cloudscolor0"),      QB_WHITE("cloudscolor1"),
    QB_WHITE("cloudscolor2"),      QB_WHITE("cloudscolor3"),      QB_WHITE("stormcolor"),
    QB_NO_SHIFT("starsmat"),       QB_NO_SHIFT("cloudsmat0"),     QB_NO_SHIFT("cloudsmat1"),
    QB_NO_SHIFT("cloudsmat2"),     QB_NO_SHIFT("cloudsmaskmat1"), QB_NO_SHIFT("cloudsmaskmat2"),
    QB_NO_SHIFT("stormmat1"),      QB_NO_SHIFT("stormmat2"),      QB_NO_SHIFT("stormmaskmat"),
    QB_CONSTANT("interpolate", 0), QB_NO_SHIFT("cloudsmkup1"),    QB_NO_SHIFT("cloudsmkup2"),
};
} // namespace

// --- records, identifiers (set at registration) and constructors ---

#define QB_DEFINE_PIPELINE_INTERFACE(Class, name, rigid, skinned, states, params)                            \
    tPipelineInterfaceRepl Class::m_replicator = {name, rigid, skinned, &Class::CreateObject};               \
    int Class::m_nIdentifier = -1;                                                                           \
    Class::Class() : cPipelineInterfaceShape(states, params) {}

// A count of 0 with a null table: the loops over states or parameters do not run, a search by name
// gives -1 and a name by position gives null, so the null table is not read.
#define QB_NONE 0, nullptr

// Each use defines the class's record, its identifier and its constructor. The two strings after
// the name are the record's rigid and skinned entries, null where the interface names none. Prelit
// and PrelitDP give the same pair, as do Lit and LitDP, so those strings do not identify an
// interface; the name does.
QB_DEFINE_PIPELINE_INTERFACE(cPipelineInterfaceLine, "Line", nullptr, nullptr, QB_TABLE(kLineStates), QB_NONE)
QB_DEFINE_PIPELINE_INTERFACE(cPipelineInterfacePrelit, "Prelit", "RSDRigidPrelit", "RSDBlendedPrelit",
                             QB_TABLE(kPrelitStates), QB_TABLE(kLitParams))
QB_DEFINE_PIPELINE_INTERFACE(cPipelineInterfaceLit, "Lit", "RSDRigidLit", "RSDBlendedLit",
                             QB_FIRST(kPrelitStates, kLitStateCount), QB_TABLE(kLitParams))
QB_DEFINE_PIPELINE_INTERFACE(cPipelineInterfaceSpec, "Spec", "RSDRigidSpec", nullptr, QB_TABLE(kSpecStates),
                             QB_TABLE(kSpecParams))
QB_DEFINE_PIPELINE_INTERFACE(cPipelineInterfacePrelitDP, "PrelitDP", "RSDRigidPrelit", "RSDBlendedPrelit",
                             QB_TABLE(kPrelitDPStates), QB_TABLE(kPrelitDPParams))
QB_DEFINE_PIPELINE_INTERFACE(cPipelineInterfaceLitDP, "LitDP", "RSDRigidLit", "RSDBlendedLit",
                             QB_TABLE(kLitDPStates), QB_TABLE(kLitDPParams))
QB_DEFINE_PIPELINE_INTERFACE(cPipelineInterfaceTempSky, "TempSky", nullptr, nullptr, QB_TABLE(kTempSkyStates),
                             QB_TABLE(kTempSkyParams))
QB_DEFINE_PIPELINE_INTERFACE(cPipelineInterfaceShadowed, "Shadowed", nullptr, nullptr, QB_NONE, QB_NONE)
QB_DEFINE_PIPELINE_INTERFACE(cPipelineInterfaceParticleTank, "ParticleTank", nullptr, nullptr,
                             QB_TABLE(kParticleTankStates), QB_NONE)
QB_DEFINE_PIPELINE_INTERFACE(cPipelineInterfaceDecal, "Decal", nullptr, nullptr, QB_TABLE(kDecalStates),
                             QB_NONE)
QB_DEFINE_PIPELINE_INTERFACE(cPipelineInterfaceBloom, "Bloom", nullptr, nullptr, QB_NONE, QB_NONE)
QB_DEFINE_PIPELINE_INTERFACE(cPipelineInterfaceWarp, "Warp", "RSDWarp", nullptr, QB_TABLE(kWarpStates),
                             QB_TABLE(kWarpParams))
QB_DEFINE_PIPELINE_INTERFACE(cPipelineInterfaceASky, "ASky", "RSDASky", nullptr, QB_TABLE(kASkyStates),
                             QB_TABLE(kASkyParams))
QB_DEFINE_PIPELINE_INTERFACE(cPipelineInterfaceToon, "Toon", "RSDToonRigid", "RSDToonBlended",
                             QB_TABLE(kToonStates), QB_TABLE(kToonParams))

// PertRR keeps track of the current instance.
tPipelineInterfaceRepl cPipelineInterfacePertRR::m_replicator = {"PertRR", "RSDPertRR", nullptr,
                                                                 &cPipelineInterfacePertRR::CreateObject};
// Starts at -1, the value RegisterPipelineInterface also returns on failure, so it cannot be
// mistaken for a registry position.
int cPipelineInterfacePertRR::m_nIdentifier = -1;
// Refers to the instance built last and does not own it; it is null before the first one is built.
cPipelineInterfacePertRR* cPipelineInterfacePertRR::m_pInstance = nullptr;
int cPipelineInterfacePertRR::m_bUseReflection = 1;
int cPipelineInterfacePertRR::m_bUseRefraction = 1;

cPipelineInterfacePertRR::cPipelineInterfacePertRR()
    : cPipelineInterfaceShape(QB_TABLE(kPertRRStates), QB_TABLE(kPertRRParams))
{
    // A newer instance takes over from an older one that may still exist.
    m_pInstance = this;
}

cPipelineInterfacePertRR::~cPipelineInterfacePertRR()
{
    // The test matters when instances overlap: if A is built, then B, and A is destroyed, the
    // pointer must go on naming B.
    if (m_pInstance == this) m_pInstance = nullptr;
}

cPipelineInterfaceASky* cPipelineInterfaceASky::m_pInstance = nullptr;
// Kept apart from the script state of similar name: this starts at 0, while the skymode entry in
// kASkyStates defaults to 2.
int cPipelineInterfaceASky::m_skymode = 0;

// --- default parameter blocks ---

void cPipelineInterfacePertRR::SetDefaultPipelineParam(cRenderPipelineParam* param)
{
    // Scales by 0.5 and then adds 0.5 on each axis, which takes the range -1 to 1 into 0 to 1: -1
    // becomes 0, 0 becomes 0.5 and 1 stays 1.
    const m4x4 halveAndShift{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1};
    param->SetValue(0, halveAndShift);
}

void cPipelineInterfaceShadowed::SetDefaultPipelineParam(cRenderPipelineParam* param)
{
    param->SetValue(0, i4x4);
    // The first argument is a byte offset into the block. The float lies directly behind the
    // matrix at offset 0, so code reading the block must use the same layout.
    param->SetValue(static_cast<int>(sizeof(m4x4)), 1.0f);
}

void cPipelineInterfaceASky::SetDefaultPipelineParam(cRenderPipelineParam* param)
{
    param->SetValue(0, 0);
    param->SetValue(4, 0);
}

// --- Toon's static table access ---

float cPipelineInterfaceToon::GetStaticParamSize()
{
    // Counts table entries, not bytes or values: the result is 2.0 for outline and color.
    return static_cast<float>(std::size(kToonParams));
}

float cPipelineInterfaceToon::GetParam(int parameter, int index)
{
    // An unknown parameter reads as 0, the same answer as for a value index past the entry's
    // count. GetParam(0, 0) gives 0.01, GetParam(0, 1) gives 0 because outline has one value, and
    // GetParam(1, 3) gives 1.
    if (parameter < 0 || parameter >= static_cast<int>(std::size(kToonParams))) return 0.0f;
    const tParam& p = kToonParams[parameter];
    return index >= 0 && index < p.count ? p.values[index] : 0.0f;
}

// --- the sky's projection ---

void cPipelineInterfaceASky::CreateMAP(tRSDASkySource* source)
{
    // The step from one vertex to the next, in floats. Floats 0 to 2 are read as the position, 3
    // and 4 receive u and v, and 5 and 6 are left untouched.
    constexpr int kFloatsPerVertex = 7;
    // Two horizontal unit vectors at right angles, turned 45 degrees from the x and z axes; u is
    // measured along a and v along b. Their y is 0, so the y terms in the sums below add nothing.
    const tVect3 a = Unit(tVect3(1, 0, 1)), b = Unit(tVect3(1, 0, -1));
    for (int i = 0; i < source->vertexCount; ++i)
    {
        float* vertex = source->vertices + static_cast<std::ptrdiff_t>(i) * kFloatsPerVertex;
        // Only the direction from the origin counts, so the size of the sky mesh does not change
        // the mapping.
        const tVect3 n = Unit(tVect3(vertex[0], vertex[1], vertex[2]));
        // Lifts the height a quarter of the way towards 1 before the division by it: 0 becomes
        // 0.25 and 1 stays 1. Without the lift, vertices on the horizon would have height 0 and no
        // usable projection.
        const tVect3 w = Unit(tVect3(n.x, n.y + (1.0f - n.y) * 0.25f, n.z));
        float u = 0.0f, v = 0.0f;
        // A height of exactly 0 cannot be divided by; such a vertex keeps u and v at 0.
        if (w.y != 0.0f)
        {
            // Stretches the direction until its height is 1, projecting it onto a flat plane
            // overhead. Straight up gives u and v of 0. For the horizon vertex (1, 0, 0) the
            // lifted direction has x four times its y, so u and v are both 0.2 * 0.707 * 4, about
            // 0.57.
            const float k = 1.0f / w.y;
            u = 0.2f * (a.x * w.x * k + a.y * w.y * k + a.z * w.z * k);
            v = 0.2f * (b.x * w.x * k + b.y * w.y * k + b.z * w.z * k);
        }
        vertex[3] = u;
        vertex[4] = v;
    }
}
