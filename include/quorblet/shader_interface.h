// The description records a shader script fills: functions, textures, colour generation, blends,
// texture and vertex deformations, stages, passes and the shader-wide state. A cShaderInterfaceScript
// owns everything below it; the compiler reads it and builds the shader's own objects from it.
#pragma once

#include "quorblet/shader_types.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class cShaderFunction;
struct lua_State;

// A function to be made by the function manager: a kind's script name, float values, or
// sub-functions (which make it complex). No name: an unknown kind, never made.
struct cShaderInterfaceFunction
{
    std::string name;
    std::vector<float> values;
    std::vector<cShaderInterfaceFunction> subFunctions;

    static cShaderInterfaceFunction Constant(float value) { return {"CONSTANT", {value}, {}}; }
    // The caller owns one reference of the result; null when the manager refuses it.
    cShaderFunction* CreateFunction() const;
    // The value the made function has at once (0 when it cannot be made); it is released again.
    float CurrentValue() const;
};

// One texture record: a file name or a descriptor's fields.
struct tShaderInterfaceTexture
{
    std::string name;
    unsigned flags = 0;
    int width = -1;
    int height = -1;
    int loadingSource = 0;
};

// The textures of a stage: several make an animated texture chosen by the animation index.
struct cShaderInterfaceTexture
{
    std::vector<tShaderInterfaceTexture> textures;
    cShaderInterfaceFunction animationIndex = cShaderInterfaceFunction::Constant(0.0f);
    std::array<int, 3> addressModes = {SHADER_WRAP, SHADER_WRAP, SHADER_WRAP};
    _tCustomTextureType customType = 0;
};

// Colour generation: the kind bits and eleven functions (diffuse a, r, g, b; emissive r, g, b;
// specular r, g, b; shininess).
struct cShaderInterfaceColorGen
{
    enum
    {
        DIFFUSE = 0,
        EMISSIVE = 4,
        SPECULAR = 7,
        SHININESS = 10,
        FUNCTIONS = 11,
    };
    unsigned kind = SHADER_DISABLE;
    std::array<cShaderInterfaceFunction, FUNCTIONS> functions = {
        cShaderInterfaceFunction::Constant(1.0f), cShaderInterfaceFunction::Constant(1.0f),
        cShaderInterfaceFunction::Constant(1.0f), cShaderInterfaceFunction::Constant(1.0f),
        cShaderInterfaceFunction::Constant(0.0f), cShaderInterfaceFunction::Constant(0.0f),
        cShaderInterfaceFunction::Constant(0.0f), cShaderInterfaceFunction::Constant(0.0f),
        cShaderInterfaceFunction::Constant(0.0f), cShaderInterfaceFunction::Constant(0.0f),
        cShaderInterfaceFunction::Constant(0.0f)};
};

struct cShaderInterfaceBlend
{
    unsigned kind = SHADER_BLEND;
    int srcBlend = SHADER_ONE;
    int dstBlend = SHADER_ZERO;
    cShaderInterfaceFunction alphaReference = cShaderInterfaceFunction::Constant(128.0f);
};

struct cShaderInterfaceTextureDeformation
{
    int kind = SHADER_TEXDEF_TRANSLATE;
    std::vector<cShaderInterfaceFunction> functions;
};

// Per component: functions combined left to right by the operations.
struct cShaderInterfaceVertexDeformation
{
    std::array<std::vector<cShaderInterfaceFunction>, SHADER_COMPONENT_COUNT> functions;
    std::array<std::vector<int>, SHADER_COMPONENT_COUNT> operations;
};

struct cShaderInterfaceStage
{
    std::unique_ptr<cShaderInterfaceTexture> texture = std::make_unique<cShaderInterfaceTexture>();
    int mappingSource = SHADER_DEFAULT;
    std::vector<cShaderInterfaceTextureDeformation> deformations;
    unsigned flags = 0;
    int operation = SHADER_REPLACE;
    std::unique_ptr<cShaderInterfaceColorGen> colorGen = std::make_unique<cShaderInterfaceColorGen>();
};

struct cShaderInterfacePass
{
    int culling = SHADER_CCW;
    int depthFunction = SHADER_LESSEQUAL;
    int kind = 0;
    unsigned flags = 0;
    std::vector<std::unique_ptr<cShaderInterfaceStage>> stages;
    std::unique_ptr<cShaderInterfaceBlend> blend = std::make_unique<cShaderInterfaceBlend>();
};

// Shader-wide values.
struct cShaderInterfaceState
{
    unsigned userFlags = 0;
    unsigned flags = 0;
    int bufferType = SHADER_BSP;
    int material = 0;
    float tessSize = 0.0f;
    // Unstated, a shader keeps its own default.
    int geometryCompileMethod = RW_METHOD_PREPROCESS_IGNORE_WINDING_TRISTRIP;
};

// A named render pipeline that draws the shader: its stages (stage i supplies texture i), its
// script states (0xFFFFFFFF keeps the pipeline's default) and parameter functions by number.
struct cShaderInterfacePipeline
{
    static constexpr unsigned DEFAULT_STATE = 0xFFFFFFFF;

    std::string name;
    std::vector<std::unique_ptr<cShaderInterfaceStage>> stages;
    std::vector<unsigned> states;
    std::vector<std::unique_ptr<cShaderInterfaceFunction>> functions;

    void AddState(int number, unsigned value);
    int IsStateSetToDefaultValue(int number) const;
    // Replaces the function held at the number.
    void AddFunction(int number, const cShaderInterfaceFunction& function);
    // Drops failed stages and incomplete functions (keeping the numbering); always 1.
    int CheckValidation();
};

// The whole description of one shader, owned by the shader until compilation ends. While a
// shader's script runs, the description is current and the script functions fill it.
struct cShaderInterfaceScript
{
    cShaderInterfaceState state;
    std::vector<std::unique_ptr<cShaderInterfacePass>> passes;
    std::unique_ptr<cShaderInterfaceVertexDeformation> vertexDeformation =
        std::make_unique<cShaderInterfaceVertexDeformation>();
    std::unique_ptr<cShaderInterfacePipeline> pipeline;

    // Registers the description functions and their constants in the state.
    static void ExportLoadingFuctions(lua_State* L);
    // Makes the description current for the next script call, under the shader's name.
    static void SetLoadInstance(cShaderInterfaceScript* script, const char* shaderName);
    // Null once EndShader ran: a non-null value after the call means the script never finished.
    static cShaderInterfaceScript* GetLoadInstance();

    // Repairs and removes what cannot be drawn; 1 when a pass or a pipeline remains.
    int CheckValidation();
};

// 1 when a function's kind is known and it holds as many values (or sub-functions) as it reads.
bool IsFunctionComplete(const cShaderInterfaceFunction& function);
// Repairs a stage as validation does; true when it keeps a texture or a colour generation.
bool CheckStageValidation(cShaderInterfaceStage& stage);
// The longest texture name a script may give.
constexpr size_t SHADER_MAX_TEXTURE_NAME = 1023;
// The longest joined name of a cube-map descriptor.
constexpr size_t SHADER_MAX_DESCRIPTOR_NAME = 511;
// Parses one texture name or descriptor text into a record; nothing for a name too long.
std::optional<tShaderInterfaceTexture> ParseTextureName(const char* text);
