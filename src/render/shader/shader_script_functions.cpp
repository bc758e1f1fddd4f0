// The description functions of shader scripts: shader state, passes, stages, textures, colour,
// blends, texture and vertex deformations and pipeline blocks. Each checks its context and its
// argument count first and does nothing when either is wrong.
#include "quorblet/debug_system.h"
#include "quorblet/render.h"
#include "quorblet/render_pipeline_manager.h"
#include "quorblet/render_pipeline_script_param.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"
#include "quorblet/shader_pass.h"
#include "quorblet/texture.h"
#include "render/shader/shader_script_context.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace
{
// The longest part of a Lua error text, in characters, that ErrorMessage passes on to the log.
constexpr size_t kMaxErrorMessage = 511;
// Script states and parameters are numbered into byte-sized tables of the pipelines.
constexpr int kMaxPipelineNumber = cRenderPipelineScriptParam::MAX_FUNCTIONS;

tShaderLoadContext& C()
{
    return ShaderLoadContext();
}

// The number argument at pos when it is finite and its integer part lies within [low, high];
// otherwise a script-error line and nothing.
std::optional<double> Whole(lua_State* L, int pos, double low, double high)
{
    // Truncation comes before the range test, so 2.9 counts as 2 and -0.5 passes a lower bound of
    // 0. An argument that Lua cannot convert to a number reads as 0.
    const double v = std::trunc(lua_tonumber(L, pos));
    if (std::isfinite(v) && v >= low && v <= high) return v;
    ScriptMessage("Number out of range");
    return std::nullopt;
}

// The integer part of a number argument into out; false, out unchanged, when it does not fit.
bool Int(lua_State* L, int pos, int& out)
{
    // The int limits make the cast below well defined; casting an out-of-range double would not
    // be.
    const std::optional<double> v = Whole(L, pos, INT_MIN, INT_MAX);
    if (v) out = static_cast<int>(*v);
    return v.has_value();
}

// A 32-bit word given as a number: negative values wrap as the scripts expect.
bool Word(lua_State* L, int pos, unsigned& out)
{
    const std::optional<double> v = Whole(L, pos, INT_MIN, UINT_MAX);
    // A negative value goes through int first because casting a negative double straight to
    // unsigned is undefined. So -1 gives 0xFFFFFFFF, the same word as 4294967295.
    if (v) out = *v < 0 ? static_cast<unsigned>(static_cast<int>(*v)) : static_cast<unsigned>(*v);
    return v.has_value();
}

// Appends a pass and makes it and its blend current. Passes are held by unique_ptr, so the raw
// pointers in the context stay valid when the vector grows.
void OpenPass()
{
    tShaderLoadContext& c = C();
    c.script->passes.push_back(std::make_unique<cShaderInterfacePass>());
    c.pass = c.script->passes.back().get();
    c.blend = c.pass->blend.get();
}

// Drops the stage together with the two pointers into it, so that texture and colour functions
// called after the stage fail their context check.
void CloseStage()
{
    C().stage = nullptr;
    C().texture = nullptr;
    C().colorGen = nullptr;
}

// Adds one parsed record to the current stage's texture; callers must have checked NEED_TEXTURE. A
// name that cannot be parsed is logged and leaves the list as it was.
void AppendTexture(const char* name)
{
    std::optional<tShaderInterfaceTexture> record = ParseTextureName(name);
    if (!record)
    {
        ScriptMessage("Texture name too long");
        return;
    }
    C().texture->textures.push_back(std::move(*record));
}

// The stage of a projective texture, appended when the game supplies a projective texture: the
// texture-matrix deformation is a placeholder that the shader manager's matrix replaces.
void AppendProjectiveStage(cShaderInterfacePass& pass)
{
    // A negative index means there is no such custom texture, and the pass then keeps just the
    // script's own stages.
    if (!shaderManager || shaderManager->FindCustomTexture(CUSTOM_TEXTURE_PROJECTIVE, 0) < 0) return;
    auto stage = std::make_unique<cShaderInterfaceStage>();
    stage->texture->textures.push_back(*ParseTextureName("* Type: CustomTexture Texture Name: 0"));
    stage->texture->customType = CUSTOM_TEXTURE_PROJECTIVE;
    stage->mappingSource = SHADER_WORLD_POS;
    stage->operation = SHADER_MODULATE;
    cShaderInterfaceTextureDeformation matrix{SHADER_TEXDEF_MATRIX, {}};
    // Nine constants, as many as the script function TextureMatrix reads for its matrix
    // deformation.
    for (float value : {0.0f, 90.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f})
        matrix.functions.push_back(cShaderInterfaceFunction::Constant(value));
    stage->deformations.push_back(std::move(matrix));
    // The stage goes straight into the pass without passing through EndStage, so its texture
    // record gets no flags from there.
    pass.stages.push_back(std::move(stage));
}

// Shared by EndPass and EndShader. The projective stage is added here, while the pass is still
// current, so that it comes after the stages the script gave; without a pass only the pointers are
// cleared.
void ClosePass()
{
    tShaderLoadContext& c = C();
    if (c.pass && (c.pass->flags & PASS_PROJECTIVE)) AppendProjectiveStage(*c.pass);
    c.pass = nullptr;
    c.blend = nullptr;
    CloseStage();
}

// Registered as _ERRORMESSAGE, the global through which Lua reports script errors. An error can
// come at any point, so no context is required, and the function name is set by hand.
int ErrorMessage(lua_State* L)
{
    C().function = "LuaErrorMessage";
    const char* message = lua_tostring(L, 1);
    // strnlen bounds the copy at kMaxErrorMessage characters, and a missing message becomes an
    // empty text.
    const std::string text(message ? message : "", message ? strnlen(message, kMaxErrorMessage) : 0);
    cDebugSystem::SendToLog(kShaderScriptChannel, "Shader error '%s' from shader '%s'\n", text.c_str(),
                            C().shaderName.c_str());
    return 0;
}

// Makes the script's state and vertex deformation current and opens a first pass at once, so a
// script may set pass properties or begin stages without calling BeginPass.
int BeginShader(lua_State*)
{
    if (!EnterScriptFunction("BeginShader", NEED_SCRIPT)) return 0;
    C().state = &C().script->state;
    C().vertexDef = C().script->vertexDeformation.get();
    OpenPass();
    return 0;
}

// State setters taking one number.
template <const char* Name, class Apply> int StateNumber(lua_State* L, Apply apply)
{
    // Context first, then argument count: apply runs only when the state pointer is set and
    // exactly one argument is there.
    if (!EnterScriptFunction(Name, NEED_SCRIPT | NEED_STATE) || !CheckArgs(L, 1, tArgCheck::EQUAL)) return 0;
    apply(*C().state, L);
    return 0;
}

// Named arrays rather than literals, because a string literal cannot be a template argument and
// StateNumber takes its name as one.
constexpr char kUserFlags[] = "UserFlags";
constexpr char kBufferType[] = "BufferType";
constexpr char kMaterial[] = "Material";
constexpr char kTessSize[] = "TessSize";
constexpr char kGeometry[] = "GeometryCompileMethod";
constexpr char kSkyShader[] = "SkyShader";

int UserFlags(lua_State* L)
{
    if (!EnterScriptFunction(kUserFlags, NEED_SCRIPT | NEED_STATE) || !CheckArgs(L, 1, tArgCheck::EQUAL))
        return 0;
    // Read as a word so that all 32 flag bits can be given; userFlags keeps its value when the
    // number is out of range.
    Word(L, 1, C().state->userFlags);
    return 0;
}
int BufferType(lua_State* L)
{
    // Int writes straight into the field, which keeps its old value when the number does not fit.
    return StateNumber<kBufferType>(L,
                                    [](cShaderInterfaceState& s, lua_State* L) { Int(L, 1, s.bufferType); });
}
int Material(lua_State* L)
{
    return StateNumber<kMaterial>(L, [](cShaderInterfaceState& s, lua_State* L) { Int(L, 1, s.material); });
}
int TessSize(lua_State* L)
{
    return StateNumber<kTessSize>(L, [](cShaderInterfaceState& s, lua_State* L)
                                  { s.tessSize = static_cast<float>(lua_tonumber(L, 1)); });
}
int GeometryCompileMethod(lua_State* L)
{
    return StateNumber<kGeometry>(L,
                                  [](cShaderInterfaceState& s, lua_State* L)
                                  {
                                      int method = 0;
                                      // Int has already logged a number that does not fit, so this
                                      // returns without a second message.
                                      if (!Int(L, 1, method)) return;
                                      // Both ends are allowed. kConstants gives scripts 0 for the
                                      // first name and 9 for the last.
                                      if (method >= RW_METHOD_DEFAULT_TRISTRIP && method <= RW_METHOD_TRILIST)
                                          s.geometryCompileMethod = method;
                                      else
                                          ScriptMessage("Geometry compile method out of range");
                                  });
}
int SkyShader(lua_State* L)
{
    // Checked and logged like the other setters, but the value is not stored.
    return StateNumber<kSkyShader>(L, [](cShaderInterfaceState&, lua_State*) {});
}

// Stands in for script calls that have no effect here. They must still be registered, since
// calling an undefined global is a Lua error that would stop the script.
int Ignored(lua_State*)
{
    return 0;
}

int LightMap(lua_State*)
{
    // Sets its bit without looking at the argument count; nothing in these functions clears a
    // state flag again.
    if (EnterScriptFunction("LightMap", NEED_SCRIPT | NEED_STATE)) C().state->flags |= SHADER_FLAG_LIGHTMAP;
    return 0;
}

int DontCastShadows(lua_State*)
{
    if (EnterScriptFunction("DontCastShadows", NEED_SCRIPT | NEED_STATE))
        C().state->flags |= SHADER_FLAG_NO_SHADOW;
    return 0;
}

// Pass flag setters.
int PassFlag(const char* name, unsigned flag)
{
    // Adds the bit to those already set, so the flag functions may be called in any order within a
    // pass.
    if (EnterScriptFunction(name, NEED_SCRIPT | NEED_PASS)) C().pass->flags |= flag;
    return 0;
}
// Only marks the pass; ClosePass acts on the mark, so the call may come before or after the pass's
// stages.
int UseProjective(lua_State*)
{
    return PassFlag("UseProjective", PASS_PROJECTIVE);
}
int ZWriteDisable(lua_State*)
{
    return PassFlag("ZWriteDisable", PASS_NO_ZWRITE);
}
int FogDisable(lua_State*)
{
    return PassFlag("FogDisable", PASS_NO_FOG);
}

int BeginPass(lua_State* L)
{
    // A pass need not be open, since this function opens one when necessary.
    if (!EnterScriptFunction("BeginPass", NEED_SCRIPT)) return 0;
    tShaderLoadContext& c = C();
    // The pass BeginShader opened is the first pass of the script.
    if (!(c.script->passes.size() == 1 && c.pass)) OpenPass();
    // The kind is optional; without an argument, or with a number that does not fit, the pass
    // keeps the kind it has.
    if (lua_gettop(L) >= 1) Int(L, 1, c.pass->kind);
    return 0;
}

int Cull(lua_State* L)
{
    if (!EnterScriptFunction("Cull", NEED_SCRIPT | NEED_PASS) || !CheckArgs(L, 1, tArgCheck::EQUAL)) return 0;
    int culling = 0;
    if (!Int(L, 1, culling)) return 0;
    // Checked on both sides before storing, so a bad number leaves the earlier culling in place.
    if (culling >= SHADER_NONE && culling <= SHADER_CCW)
        C().pass->culling = culling;
    else
        ScriptMessage("Culling out of range");
    return 0;
}

int ZFunc(lua_State* L)
{
    if (!EnterScriptFunction("ZFunc", NEED_SCRIPT | NEED_PASS) || !CheckArgs(L, 1, tArgCheck::EQUAL))
        return 0;
    int function = 0;
    if (!Int(L, 1, function)) return 0;
    // The comparison runs from SHADER_NEVER to SHADER_ALWAYS, 0 to 7 in the script constants;
    // anything else leaves the depth function unchanged.
    if (function >= SHADER_NEVER && function <= SHADER_ALWAYS)
        C().pass->depthFunction = function;
    else
        ScriptMessage("Depth function out of range");
    return 0;
}

int Ps2WriteMask(lua_State* L)
{
    // The argument count is checked for the log alone; the mask is not stored.
    if (EnterScriptFunction("Ps2WriteMask", NEED_SCRIPT | NEED_PASS)) CheckArgs(L, 2, tArgCheck::EQUAL);
    return 0;
}

int BeginStage(lua_State*)
{
    if (!EnterScriptFunction("BeginStage", NEED_SCRIPT)) return 0;
    tShaderLoadContext& c = C();
    if (!c.pipeline && !c.pass)
    {
        ScriptMessage("Function was called outside a pass or a pipeline");
        return 0;
    }
    // An open pipeline block takes precedence: the pass opened by BeginShader is usually still
    // current, and a pipeline's stages must not end up in it.
    auto& stages = c.pipeline ? c.pipeline->stages : c.pass->stages;
    stages.push_back(std::make_unique<cShaderInterfaceStage>());
    c.stage = stages.back().get();
    // The new stage brings its own texture and colour generator, and making them current here is
    // what lets the functions needing NEED_TEXTURE and NEED_COLORGEN run.
    c.texture = c.stage->texture.get();
    c.colorGen = c.stage->colorGen.get();
    return 0;
}

// Unlike kTextureMask, this includes NEED_PASS, so colour functions also need an open pass when
// the stage belongs to a pipeline.
constexpr unsigned kColorMask = NEED_SCRIPT | NEED_PASS | NEED_STAGE | NEED_COLORGEN;

int ColorGen(lua_State* L)
{
    int kind = 0;
    // The chained conditions keep the order: context, count, number. The kind is written only when
    // all three hold.
    if (EnterScriptFunction("ColorGen", kColorMask) && CheckArgs(L, 1, tArgCheck::EQUAL) && Int(L, 1, kind))
        C().colorGen->kind = static_cast<unsigned>(kind);
    return 0;
}

// Reads count colour functions from the first argument into functions first .. first + count - 1.
int ColorFunctions(lua_State* L, const char* name, int first, int count)
{
    if (!EnterScriptFunction(name, kColorMask) || !CheckArgs(L, count, tArgCheck::AT_LEAST)) return 0;
    // Four is the largest count passed in, for the four functions of MaterialDiffuse; a larger
    // count would need a bigger array.
    cShaderInterfaceFunction* targets[4] = {};
    for (int i = 0; i < count; ++i)
        targets[i] = &C().colorGen->functions[first + i];
    // The result is not needed here: when arguments run short, the functions already read stay and
    // the others keep their values.
    ReadFunctionArgs(L, 1, targets, count);
    return 0;
}
int MaterialDiffuse(lua_State* L)
{
    return ColorFunctions(L, "MaterialDiffuse", cShaderInterfaceColorGen::DIFFUSE, 4);
}
int MaterialSpecular(lua_State* L)
{
    return ColorFunctions(L, "MaterialSpecular", cShaderInterfaceColorGen::SPECULAR, 3);
}
int MaterialEmissive(lua_State* L)
{
    return ColorFunctions(L, "MaterialEmissive", cShaderInterfaceColorGen::EMISSIVE, 3);
}
int MaterialShines(lua_State* L)
{
    return ColorFunctions(L, "MaterialShines", cShaderInterfaceColorGen::SHININESS, 1);
}

// Leaves out NEED_PASS, so textures can be named in a pipeline's stage even when no pass is open.
constexpr unsigned kTextureMask = NEED_SCRIPT | NEED_STAGE | NEED_TEXTURE;

int Texture(lua_State* L)
{
    if (!EnterScriptFunction("Texture", kTextureMask) || !CheckArgs(L, 1, tArgCheck::AT_LEAST)) return 0;
    for (int i = 1; i <= lua_gettop(L); ++i)
        if (const char* name = lua_tostring(L, i)) AppendTexture(name);
    return 0;
}

int TextureAnimationIndex(lua_State* L)
{
    if (!EnterScriptFunction("TextureAnimationIndex", kTextureMask) || !CheckArgs(L, 1, tArgCheck::AT_LEAST))
        return 0;
    // Replaces the index function set earlier in the stage, including one set by TextureAnim or
    // TextureAnimMirror.
    ReadFunctionArg(L, 1, C().texture->animationIndex);
    return 0;
}

// A size the device cannot make; without a device nothing is beyond it.
bool BeyondDeviceMaximum(int width, int height)
{
    if (!render) return false;
    const tRenderCapability& caps = render->GetCapability();
    const int maxWidth = caps.word[RENDER_CAP_TEXTURE_MAX_WIDTH];
    const int maxHeight = caps.word[RENDER_CAP_TEXTURE_MAX_HEIGHT];
    // A capability of zero or less counts as unknown and sets no limit for that dimension.
    return (maxWidth > 0 && width > maxWidth) || (maxHeight > 0 && height > maxHeight);
}

int VoidTexture(lua_State* L)
{
    // Kept across calls and shaders so that successive void textures get different names,
    // DefaultVoidTexture0 and then DefaultVoidTexture1.
    static int counter = 0;
    int width = 0, height = 0;
    if (!EnterScriptFunction("VoidTexture", kTextureMask) || !CheckArgs(L, 2, tArgCheck::EQUAL) ||
        !Int(L, 1, width) || !Int(L, 2, height))
        return 0;
    // Refused before the counter moves, so a texture that is too large uses up no number.
    if (BeyondDeviceMaximum(width, height))
    {
        ScriptMessage("Texture size beyond the device maximum");
        return 0;
    }
    // Large enough for the fixed text with three ints at their longest, so snprintf does not cut
    // the descriptor.
    char descriptor[128];
    std::snprintf(descriptor, sizeof(descriptor),
                  "* Name: DefaultVoidTexture%d Type: VoidTexture Format: Texture Width: %d Height: %d",
                  counter++, width, height);
    AppendTexture(descriptor);
    return 0;
}

// Frames named from the second argument on, chosen over a period of the first by the wave kind.
int AnimatedTexture(lua_State* L, const char* name, int minArgs, const char* wave)
{
    if (!EnterScriptFunction(name, kTextureMask) || !CheckArgs(L, minArgs, tArgCheck::AT_LEAST)) return 0;
    for (int i = 2; i <= lua_gettop(L); ++i)
        if (lua_type(L, i) == LUA_TSTRING) AppendTexture(lua_tostring(L, i));
    // Builds the index function directly: the wave's name, the values 0, 1, period and 0, and no
    // sub-functions. TextureAnim(2, a, b) gives SAWTOOTH with a third value of 2.
    C().texture->animationIndex = {wave, {0.0f, 1.0f, static_cast<float>(lua_tonumber(L, 1)), 0.0f}, {}};
    return 0;
}
int TextureAnim(lua_State* L)
{
    // The minimum of three arguments means a period and two frames; the mirrored form below is
    // content with a period and one.
    return AnimatedTexture(L, "TextureAnim", 3, "SAWTOOTH");
}
int TextureAnimMirror(lua_State* L)
{
    return AnimatedTexture(L, "TextureAnimMirror", 2, "TRIANGLE");
}

int PS2MipMapValues(lua_State* L)
{
    if (EnterScriptFunction("PS2MipMapValues", NEED_SCRIPT | NEED_STATE | NEED_STAGE))
        CheckArgs(L, 2, tArgCheck::EQUAL); // the values concern another platform only
    return 0;
}

// For functions that change a pass's stage. With NEED_PASS in it, they are refused when only a
// pipeline is open.
constexpr unsigned kStageMask = NEED_SCRIPT | NEED_PASS | NEED_STAGE;

int MappingSource(lua_State* L)
{
    if (!EnterScriptFunction("MappingSource", kStageMask | NEED_TEXTURE) ||
        !CheckArgs(L, 1, tArgCheck::EQUAL))
        return 0;
    int source = 0;
    if (!Int(L, 1, source)) return 0;
    C().stage->mappingSource = source;
    // The environment sources also mark the stage. The flag is only added, so a later
    // MappingSource with another source does not take it away.
    if (source == SHADER_ENV || source == SHADER_PLANAR_ENV || source == SHADER_WORLD_ENV ||
        source == SHADER_WORLD_PLANAR_ENV)
        C().stage->flags |= STAGE_ENV;
    return 0;
}

int NoMipMap(lua_State*)
{
    if (!EnterScriptFunction("NoMipMap", NEED_SCRIPT)) return 0;
    // The innermost open block gets the flag: inside a stage it affects that stage, outside one
    // the whole pass.
    if (C().stage)
        C().stage->flags |= STAGE_NO_MIPMAP;
    else if (C().pass)
        C().pass->flags |= PASS_NO_MIPMAP;
    else
        ScriptMessage("Function was called outside a pass or a stage");
    return 0;
}

// Only marks the stage; EndStage carries the marks over to its textures, so these calls may come
// before or after Texture.
int StageFlag(const char* name, unsigned flag)
{
    if (EnterScriptFunction(name, NEED_SCRIPT | NEED_STAGE)) C().stage->flags |= flag;
    return 0;
}
int Noresize(lua_State*)
{
    return StageFlag("Noresize", STAGE_KEEP_SIZE);
}
int AlphaSource(lua_State*)
{
    return StageFlag("AlphaSource", STAGE_ALPHA_SOURCE);
}

// A texture deformation of the kind from count function arguments.
int Deformation(lua_State* L, const char* name, unsigned mask, int kind, int count, tArgCheck check)
{
    if (!EnterScriptFunction(name, mask)) return 0;
    // Rotate and Scale ask for NEED_STATE and so mark the shader as deforming, even if their
    // arguments then prove wrong. The other deformations leave the flag alone.
    if (mask & NEED_STATE) C().state->flags |= SHADER_FLAG_DEFORMS;
    if (!CheckArgs(L, count, check)) return 0;
    // Created at its full size so that the pointers taken below stay valid while the functions are
    // read.
    cShaderInterfaceTextureDeformation deformation{kind, std::vector<cShaderInterfaceFunction>(count)};
    // Nine covers the largest count, that of TextureMatrix; unused entries stay null.
    cShaderInterfaceFunction* targets[9] = {};
    for (int i = 0; i < count; ++i)
        targets[i] = &deformation.functions[i];
    // Appended only when all the functions were read. Three arguments that make up one function
    // with two parameters pass the count check for Rotate but add nothing.
    if (ReadFunctionArgs(L, 1, targets, count)) C().stage->deformations.push_back(std::move(deformation));
    return 0;
}
int Rotate(lua_State* L)
{
    return Deformation(L, "Rotate", kStageMask | NEED_STATE, SHADER_TEXDEF_ROTATE, 3, tArgCheck::AT_LEAST);
}
int Scale(lua_State* L)
{
    return Deformation(L, "Scale", kStageMask | NEED_STATE, SHADER_TEXDEF_SCALE, 4, tArgCheck::AT_LEAST);
}
int Translate(lua_State* L)
{
    return Deformation(L, "Translate", kStageMask, SHADER_TEXDEF_TRANSLATE, 2, tArgCheck::AT_LEAST);
}
int TextureMatrix(lua_State* L)
{
    return Deformation(L, "TextureMatrix", kStageMask, SHADER_TEXDEF_MATRIX, 9, tArgCheck::AT_LEAST);
}
int TextureProjMatrix(lua_State* L)
{
    return Deformation(L, "TextureProjMatrix", kStageMask, SHADER_TEXDEF_PROJ_MATRIX, 4, tArgCheck::AT_LEAST);
}
int TextureProjMatrixCurrentCamera(lua_State* L)
{
    // Exactly two arguments for two functions, so each must fit in one argument, such as a plain
    // number.
    return Deformation(L, "TextureProjMatrixCurrentCamera", kStageMask,
                       SHADER_TEXDEF_PROJ_MATRIX_CURRENT_CAMERA, 2, tArgCheck::EQUAL);
}

int AddressMode(lua_State* L)
{
    if (!EnterScriptFunction("AddressMode", kStageMask | NEED_TEXTURE)) return 0;
    const int count = lua_gettop(L);
    // Two checks together allow one to three arguments; the first that fails logs its own message.
    if (!CheckArgs(L, 1, tArgCheck::AT_LEAST) || !CheckArgs(L, 3, tArgCheck::AT_MOST)) return 0;
    auto& modes = C().texture->addressModes;
    for (int axis = 0; axis < 3; ++axis)
    {
        int mode = 0;
        // An axis without its own argument takes the first one: AddressMode(2) gives 2, 2, 2 and
        // AddressMode(0, 1) gives 0, 1, 0.
        if (!Int(L, axis < count ? axis + 1 : 1, mode)) return 0;
        if (mode < SHADER_WRAP || mode > SHADER_CLAMP)
        {
            ScriptMessage("Address mode out of range");
            return 0;
        }
        modes[axis] = mode;
    }
    // Marks the shader only when all three modes are nonzero; a single axis with mode 0 is enough
    // to leave the flag alone.
    if (modes[0] && modes[1] && modes[2]) C().script->state.flags |= SHADER_FLAG_DEFORMS;
    return 0;
}

int StageOp(lua_State* L)
{
    if (!EnterScriptFunction("StageOp", kStageMask) || !CheckArgs(L, 1, tArgCheck::EQUAL)) return 0;
    int operation = 0;
    if (!Int(L, 1, operation)) return 0;
    // The upper bound is exclusive, since SHADER_OPERATION_COUNT is one past the last operation.
    if (operation < SHADER_REPLACE || operation >= SHADER_OPERATION_COUNT)
    {
        ScriptMessage("Stage operation out of range");
        return 0;
    }
    C().stage->operation = operation;
    // The detail operation is recorded twice, as the operation and as a stage flag. The flag stays
    // if a later StageOp picks something else.
    if (operation == SHADER_DETAILOP) C().stage->flags |= STAGE_DETAIL;
    return 0;
}

int EndStage(lua_State*)
{
    if (!EnterScriptFunction("EndStage", NEED_SCRIPT | NEED_STAGE)) return 0;
    // Read before CloseStage clears the stage pointer.
    const unsigned stageFlags = C().stage->flags;
    if (C().stage->texture)
        for (tShaderInterfaceTexture& record : C().stage->texture->textures)
        {
            if (stageFlags & STAGE_ALPHA_SOURCE) record.flags |= TEXTURE_ALPHA;
            if (stageFlags & STAGE_KEEP_SIZE) record.flags |= TEXTURE_KEEP_SIZE;
            // Mipmapping is the default: the texture gets the flag unless NoMipMap was called
            // inside this stage. Only the stage's own flags are looked at.
            if (!(stageFlags & STAGE_NO_MIPMAP)) record.flags |= TEXTURE_MIPMAP;
        }
    CloseStage();
    return 0;
}

// OpenPass makes the blend current along with the pass, so these functions pass their context
// check from the start of a pass until EndBlend.
constexpr unsigned kBlendMask = NEED_SCRIPT | NEED_PASS | NEED_BLEND;

int BeginBlend(lua_State* L)
{
    int kind = 0;
    if (!EnterScriptFunction("BeginBlend", kBlendMask) || !CheckArgs(L, 1, tArgCheck::EQUAL) ||
        !Int(L, 1, kind))
        return 0;
    C().blend->kind = static_cast<unsigned>(kind);
    // Sets ordinary alpha blending as the starting point, so SrcBlend and DestBlend must come
    // after BeginBlend or their factors are overwritten.
    C().blend->srcBlend = SHADER_SRCALPHA;
    C().blend->dstBlend = SHADER_INVSRCALPHA;
    return 0;
}

// A factor with the negation bit belongs to another platform.
bool CheckFactor(int factor)
{
    if (factor & SHADER_NEGATE)
        QB_FATAL(21, "Blend factor modifier SHADER_NEGATE is supported only on the PS2 platform!");
    // Only the low byte is compared, so that modifier bits above it do not affect the range test.
    if ((factor & 0xFF) > SHADER_INVDESTALPHA)
    {
        ScriptMessage("Blend factor out of range");
        return false;
    }
    return true;
}

int SrcBlend(lua_State* L)
{
    int factor = 0;
    if (EnterScriptFunction("SrcBlend", kBlendMask) && CheckArgs(L, 1, tArgCheck::EQUAL) &&
        Int(L, 1, factor) && CheckFactor(factor))
        C().blend->srcBlend = factor;
    return 0;
}

int DestBlend(lua_State* L)
{
    int factor = 0;
    if (EnterScriptFunction("DestBlend", kBlendMask) && CheckArgs(L, 1, tArgCheck::EQUAL) &&
        Int(L, 1, factor) && CheckFactor(factor))
        C().blend->dstBlend = factor;
    return 0;
}

int AlphaCompare(lua_State* L)
{
    if (!EnterScriptFunction("AlphaCompare", kBlendMask) || !CheckArgs(L, 1, tArgCheck::EQUAL)) return 0;
    // With exactly one argument allowed, the reference is in practice a constant, or a function
    // name without parameters.
    ReadFunctionArg(L, 1, C().blend->alphaReference);
    return 0;
}

int EndBlend(lua_State* L)
{
    // Takes no arguments; with any, the error is logged and the blend stays current. Once closed,
    // the blend cannot be reopened until another pass is opened.
    if (EnterScriptFunction("EndBlend", kBlendMask) && CheckArgs(L, 0, tArgCheck::EQUAL)) C().blend = nullptr;
    return 0;
}

int EndPass(lua_State*)
{
    // The real work is in ClosePass, which also closes a stage the script left open.
    if (EnterScriptFunction("EndPass", NEED_SCRIPT | NEED_PASS)) ClosePass();
    return 0;
}

int BeginPipeline(lua_State* L)
{
    if (!EnterScriptFunction("BeginPipeline", NEED_SCRIPT) || !CheckArgs(L, 1, tArgCheck::EQUAL)) return 0;
    // Tested by type because lua_tostring would turn a number into a name. It comes before the
    // pipeline is allocated, since an error raised in Lua may leave this function without running
    // destructors.
    if (lua_type(L, 1) != LUA_TSTRING)
        lua_error(L, "BeginPipeline needs the pipeline's name"); // the shader then fails to load
    const char* name = lua_tostring(L, 1);
    auto pipeline = std::make_unique<cShaderInterfacePipeline>();
    pipeline->name = name;
    if (strlen(name) > static_cast<size_t>(cRenderPipelineManager::MAX_NAME_LENGTH))
    {
        ScriptMessage("Pipeline name too long");
        // The refused block is still made current, so the calls up to EndPipeline pass their
        // checks and fill an object that the script's description does not contain.
        C().refusedPipeline = std::move(pipeline);
        C().pipeline = C().refusedPipeline.get();
        return 0;
    }
    // The script holds one pipeline; a later block replaces the earlier one together with its
    // stages and parameters.
    C().script->pipeline = std::move(pipeline);
    C().pipeline = C().script->pipeline.get();
    return 0;
}

// A pipeline number in range from the first argument; logs otherwise.
bool PipelineNumber(lua_State* L, int& number)
{
    if (!Int(L, 1, number)) return false;
    // Zero is allowed and kMaxPipelineNumber itself is not, because the number serves as an index
    // into the pipelines' tables.
    if (number >= 0 && number < kMaxPipelineNumber) return true;
    ScriptMessage("Pipeline state or parameter number out of range");
    return false;
}

int DrawingState(lua_State* L)
{
    if (!EnterScriptFunction("DrawingState", NEED_SCRIPT | NEED_PIPELINE) ||
        !CheckArgs(L, 2, tArgCheck::EQUAL))
        return 0;
    int number = 0;
    unsigned value = 0;
    // The value is read as a word, so a state may use all 32 bits; the state is added only when
    // both numbers are good.
    if (PipelineNumber(L, number) && Word(L, 2, value)) C().pipeline->AddState(number, value);
    return 0;
}

int SetParam(lua_State* L)
{
    if (!EnterScriptFunction("SetParam", NEED_SCRIPT | NEED_PIPELINE) ||
        !CheckArgs(L, 2, tArgCheck::AT_LEAST))
        return 0;
    int number = 0;
    if (!PipelineNumber(L, number)) return 0;
    cShaderInterfaceFunction function;
    // The function starts at the second argument and may use the rest of them, which is why the
    // count check is only a minimum.
    ReadFunctionArg(L, 2, function);
    C().pipeline->AddFunction(number, function);
    return 0;
}

int EndPipeline(lua_State*)
{
    // Clears only the current pointer; the description stays with its owner. BeginStage then goes
    // back to adding stages to the open pass.
    if (EnterScriptFunction("EndPipeline", NEED_SCRIPT | NEED_PIPELINE)) C().pipeline = nullptr;
    return 0;
}

int BeginVertexDef(lua_State*)
{
    // The vertex deformation has been current since BeginShader, so this call opens nothing and
    // only marks the shader as deforming.
    if (EnterScriptFunction("BeginVertexDef", NEED_SCRIPT | NEED_VERTEXDEF))
        C().script->state.flags |= SHADER_FLAG_DEFORMS;
    return 0;
}

// A component number in range from the first argument; logs otherwise.
bool Component(lua_State* L, int& component)
{
    if (!Int(L, 1, component)) return false;
    // The number indexes the per-component lists of the vertex deformation, so it must be checked
    // before DefFunc or DefOp uses it.
    if (component >= 0 && component < SHADER_COMPONENT_COUNT) return true;
    ScriptMessage("Component out of range");
    return false;
}

int DefFunc(lua_State* L)
{
    if (!EnterScriptFunction("DefFunc", NEED_SCRIPT | NEED_VERTEXDEF) ||
        !CheckArgs(L, 2, tArgCheck::AT_LEAST))
        return 0;
    int component = 0;
    if (!Component(L, component)) return 0;
    cShaderInterfaceFunction function;
    ReadFunctionArg(L, 2, function);
    // Functions for the same component add up in call order; a repeated DefFunc does not replace
    // the earlier one.
    C().vertexDef->functions[component].push_back(std::move(function));
    return 0;
}

int DefOp(lua_State* L)
{
    if (!EnterScriptFunction("DefOp", NEED_SCRIPT | NEED_VERTEXDEF) || !CheckArgs(L, 2, tArgCheck::EQUAL))
        return 0;
    int component = 0, operation = 0;
    if (Component(L, component) && Int(L, 2, operation))
        C().vertexDef->operations[component].push_back(operation);
    return 0;
}

int EndVertexDef(lua_State*)
{
    // Nothing but BeginShader sets this pointer, so a shader has one vertex deformation block, and
    // DefFunc or DefOp after this call is refused.
    if (EnterScriptFunction("EndVertexDef", NEED_SCRIPT | NEED_VERTEXDEF)) C().vertexDef = nullptr;
    return 0;
}

int EndShader(lua_State*)
{
    if (!EnterScriptFunction("EndShader", NEED_SCRIPT)) return 0;
    // Closes the pass from BeginShader when the script gave no EndPass, so a projective mark on it
    // still gets its stage.
    if (C().pass) ClosePass();
    // Clears the whole context, the script pointer and any refused pipeline included, so
    // description calls after EndShader fail their checks until SetLoadInstance runs again.
    C() = {};
    return 0;
}

// Ties the global name a script calls to the C function behind it.
struct tRegistration
{
    const char* name;
    lua_CFunction function;
};
// The names are the scripts' interface, so renaming one breaks the scripts that call it. A new
// description function can be called only once it has a row here.
constexpr tRegistration kFunctions[] = {
    {"_ERRORMESSAGE", ErrorMessage},
    {"BeginShader", BeginShader},
    {"UserFlags", UserFlags},
    {"BufferType", BufferType},
    {"Line", Ignored},
    {"PolygonOffset", Ignored},
    {"BackShader", Ignored},
    {"Mirror", Ignored},
    {"LightMap", LightMap},
    {"UseProjective", UseProjective},
    {"Material", Material},
    {"TessSize", TessSize},
    {"DontCastShadows", DontCastShadows},
    {"GeometryCompileMethod", GeometryCompileMethod},
    {"SkyShader", SkyShader},
    {"BeginPass", BeginPass},
    {"Cull", Cull},
    {"ZFunc", ZFunc},
    {"ZWriteDisable", ZWriteDisable},
    {"FogDisable", FogDisable},
    {"Ps2WriteMask", Ps2WriteMask},
    {"BeginStage", BeginStage},
    {"ColorGen", ColorGen},
    {"MaterialDiffuse", MaterialDiffuse},
    {"MaterialSpecular", MaterialSpecular},
    {"MaterialEmissive", MaterialEmissive},
    {"MaterialShines", MaterialShines},
    {"Texture", Texture},
    {"TextureAnimationIndex", TextureAnimationIndex},
    {"VoidTexture", VoidTexture},
    {"TextureAnim", TextureAnim},
    {"TextureAnimMirror", TextureAnimMirror},
    {"PS2MipMapValues", PS2MipMapValues},
    {"MappingSource", MappingSource},
    {"NoMipMap", NoMipMap},
    {"Noresize", Noresize},
    {"AlphaSource", AlphaSource},
    {"Rotate", Rotate},
    {"Scale", Scale},
    {"Translate", Translate},
    {"TextureMatrix", TextureMatrix},
    {"TextureProjMatrix", TextureProjMatrix},
    {"TextureProjMatrixCurrentCamera", TextureProjMatrixCurrentCamera},
    {"AddressMode", AddressMode},
    {"StageOp", StageOp},
    {"EndStage", EndStage},
    {"BeginBlend", BeginBlend},
    {"SrcBlend", SrcBlend},
    {"DestBlend", DestBlend},
    {"AlphaCompare", AlphaCompare},
    {"EndBlend", EndBlend},
    {"EndPass", EndPass},
    {"BeginPipeline", BeginPipeline},
    {"DrawingState", DrawingState},
    {"SetParam", SetParam},
    {"EndPipeline", EndPipeline},
    {"BeginVertexDef", BeginVertexDef},
    {"DefFunc", DefFunc},
    {"DefOp", DefOp},
    {"EndVertexDef", EndVertexDef},
    {"EndShader", EndShader},
};

// A global number for the scripts, held as a double because it is pushed as a Lua number.
struct tConstant
{
    const char* name;
    double value;
};
// Numbers repeat between groups, so their meaning depends on the function that receives them: 3 is
// SHADER_PLANAR_ENV for MappingSource but SHADER_MODULATE for StageOp. Scripts can compare the
// last entry, platform, with the SHADER_PLATFORM_ values; its 0 equals SHADER_PLATFORM_PC.
constexpr tConstant kConstants[] = {
    {"SHADER_BSP", 0},
    {"SHADER_MESH", 2},
    {"SHADER_FX", 1},
    {"SHADER_TMESH", 3},
    {"SHADER_BMESH", 4},
    {"PI", 3.1415927410125732},
    {"SHADER_NONE", 0},
    {"SHADER_CW", 1},
    {"SHADER_CCW", 2},
    {"SHADER_NEVER", 0},
    {"SHADER_LESS", 1},
    {"SHADER_EQUAL", 2},
    {"SHADER_LESSEQUAL", 3},
    {"SHADER_GREATER", 4},
    {"SHADER_NOTEQUAL", 5},
    {"SHADER_GREATEREQUAL", 6},
    {"SHADER_ALWAYS", 7},
    {"SHADER_DISABLE", 0},
    {"SHADER_VERTEX_LIGHT", 1},
    {"SHADER_CUSTOM", 4},
    {"SHADER_VERTEX_COLOR", 8},
    {"SHADER_DEFAULT", 0},
    {"SHADER_LIGHTMAP", 1},
    {"SHADER_ENV", 2},
    {"SHADER_PLANAR_ENV", 3},
    {"SHADER_CAMERA_POS", 4},
    {"SHADER_WORLD_POS", 12},
    {"SHADER_PROJECTIVE", 5},
    {"SHADER_WORLD_PROJECTIVE", 13},
    {"SHADER_WORLD_ENV", 10},
    {"SHADER_WORLD_PLANAR_ENV", 11},
    {"SHADER_ALPHATEST", 2},
    {"SHADER_BLEND", 1},
    {"SHADER_ZERO", 0},
    {"SHADER_ONE", 1},
    {"SHADER_SRCCOLOR", 2},
    {"SHADER_DESTCOLOR", 6},
    {"SHADER_INVSRCCOLOR", 3},
    {"SHADER_INVDESTCOLOR", 7},
    {"SHADER_SRCALPHA", 4},
    {"SHADER_INVSRCALPHA", 5},
    {"SHADER_DESTALPHA", 8},
    {"SHADER_INVDESTALPHA", 9},
    {"SHADER_NEGATE", 256},
    {"SHADER_WRAP", 0},
    {"SHADER_CLAMP", 2},
    {"SHADER_MIRROR", 1},
    {"SHADER_ADD", 2},
    {"SHADER_MODULATE", 3},
    {"SHADER_DETAILOP", 4},
    {"SHADER_ALPHABLEND", 5},
    {"SHADER_ENVBUMP", 6},
    {"SHADER_LUMENVBUMP", 7},
    {"SHADER_SUBTRACT", 8},
    {"SHADER_DSTALPHABLEND", 9},
    {"SHADER_DSTALPHABLEND_ADD", 10},
    {"SHADER_COMPONENT_X", 0},
    {"SHADER_COMPONENT_Y", 1},
    {"SHADER_COMPONENT_Z", 2},
    {"SHADER_COMPONENT_NORMAL", 3},
    {"SHADER_COMPONENT_NORMAL_X", 4},
    {"SHADER_COMPONENT_NORMAL_Y", 5},
    {"SHADER_COMPONENT_NORMAL_Z", 6},
    {"SHADER_AXISX", 1},
    {"SHADER_AXISY", 2},
    {"SHADER_AXISZ", 4},
    {"SHADER_AXISU", 1},
    {"SHADER_AXISV", 2},
    {"RW_METHOD_DEFAULT_TRISTRIP", 0},
    {"RW_METHOD_DEFALUT_IGNORE_WINDING_TRISTRIP", 1},
    {"RW_METHOD_TRIVIAL_TRISTRIP", 2},
    {"RW_METHOD_PREPROCESS_TRISTRIP", 3},
    {"RW_METHOD_PREPROCESS_IGNORE_WINDING_TRISTRIP", 4},
    {"RW_METHOD_EXHAUSTIVE_TRISTRIP", 5},
    {"RW_METHOD_EXHAUSTIVE_IGNORE_WINDING_TRISTRIP", 6},
    {"RW_METHOD_TUNNELING_TRISTRIP", 7},
    {"RW_METHOD_TUNNELING_INGNORE_WINDING_TRISTRIP", 8},
    {"RW_METHOD_TRILIST", 9},
    {"SHADER_PIPELINE_FIXED", 0},
    {"SHADER_PIPELINE_PERT_REFL_VECTOR", 1},
    {"SHADER_PIPELINE_OPTIMIZED", 2},
    {"SHADER_PLATFORM_PC", 0},
    {"SHADER_PLATFORM_XBOX", 1},
    {"SHADER_PLATFORM_PS2", 2},
    {"SHADER_PLATFORM_GCN", 3},
    {"SHADER_PLATFORM_PSP", 4},
    {"platform", 0},
};
} // namespace

// Defines the functions and constants as globals, so it must run on a Lua state before a shader
// script does. No script has to be set yet, because the functions look up the context when they
// are called.
void cShaderInterfaceScript::ExportLoadingFuctions(lua_State* L)
{
    for (const tRegistration& r : kFunctions)
        lua_register(L, r.name, r.function);
    for (const tConstant& c : kConstants)
    {
        lua_pushnumber(L, c.value);
        lua_setglobal(L, c.name);
    }
}

// Call it before running a script, since BeginShader fails without a script pointer. The script is
// not owned here and must outlive the run; the name is copied, and null becomes an empty name.
void cShaderInterfaceScript::SetLoadInstance(cShaderInterfaceScript* script, const char* shaderName)
{
    // Starts from an empty context so that nothing stays behind from a script that stopped before
    // its EndShader.
    ShaderLoadContext() = {};
    ShaderLoadContext().script = script;
    ShaderLoadContext().shaderName = shaderName ? shaderName : "";
}

// Null before the first SetLoadInstance and again once EndShader has cleared the context.
cShaderInterfaceScript* cShaderInterfaceScript::GetLoadInstance()
{
    return ShaderLoadContext().script;
}
