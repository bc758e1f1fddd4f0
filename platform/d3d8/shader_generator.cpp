// GLSL generated from program keys.
// Positions: screen positions (XYZRHW) are mapped to the viewport so that Direct3D's pixel
// centres (at integer coordinates) land on GL's (at .5); other positions go through
// world x view x projection, flipped to Direct3D's downward rows and moved by the same half pixel.
// Vertex colours: the vertex's own, or lit in camera space. Texture coordinates: a set, or
// generated from camera space, through the stage's texture matrix, projected when asked.
// Pixel colours: the stages run in order from the diffuse colour until the first disabled one,
// each result clamped to 0..1 (a bump stage moves the next stage's coordinates); then the
// specular colour is added, the alpha test applied and fog mixed in, as the platform's fixed
// pipeline does.
#include "d3d8/program_key.h"

#include "d3d8/uniform_block.h"
#include "d3d8/vertex_format.h"

#include <algorithm>
#include <string>

namespace platform::d3d8
{
namespace
{
std::string Number(UINT value)
{
    return std::to_string(value);
}

UINT StageCount(const tProgramKey& key)
{
    UINT count = 0;
    while (count < D3D_MAX_TEXTURE_STAGES && key.stages[count].colourOp != 0 &&
           key.stages[count].colourOp != D3DTOP_DISABLE)
        ++count;
    return count;
}

bool IsBump(DWORD op)
{
    return op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE;
}

bool UsesTexture(const tStageKey& stage)
{
    auto reads = [](DWORD argument) { return (argument & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
    return reads(stage.colourArg1) || reads(stage.colourArg2) || reads(stage.alphaArg1) ||
           reads(stage.alphaArg2) || stage.colourOp == D3DTOP_BLENDTEXTUREALPHA || IsBump(stage.colourOp);
}

// Projected by its last kept component (a count of 2 to 4).
bool Projected(DWORD transformFlags)
{
    const DWORD count = transformFlags & 0xFF;
    return transformFlags & 256 && count >= 2 && count <= 4;
}

// The components of a fixed-function stage's coordinates its texture lookup reads (none when it
// samples nothing): the software rasteriser sets up and interpolates every component passed on.
UINT CoordinateSize(const tStageKey& stage)
{
    if (stage.texture == kNoTexture || !UsesTexture(stage)) return 0;
    const UINT lookup = stage.texture == kTextureCube ? 3 : 2;
    return Projected(stage.transformFlags) ? std::max<UINT>(lookup, stage.transformFlags & 0xFF) : lookup;
}

std::string StageCoordinateName(UINT stage)
{
    return "vStageCoord" + Number(stage);
}

// The varyings shared by both stages.
std::string Interface(const tProgramKey& key, const char* direction)
{
    const std::string qualifier = key.flatShading ? std::string("flat ") + direction : direction;
    std::string text = qualifier + " vec4 vDiffuse;\n" + qualifier + " vec4 vSpecular;\n";
    text += std::string(direction) + " float vFog;\n";
    if (key.vertexShader) return text + direction + " vec4 vTexCoord[8];\n";
    for (UINT stage = 0; stage < StageCount(key); ++stage)
        if (const UINT size = CoordinateSize(key.stages[stage]))
            text += std::string(direction) + " vec" + Number(size) + " " + StageCoordinateName(stage) + ";\n";
    return text;
}

// Screen positions straight to clip space; others through camera space (eye, normal), with
// one-weight blending of two world matrices when asked.
std::string PositionCode(const tProgramKey& key, const tVertexLayout& layout)
{
    if (layout.transformed)
        return "    float w = inPosition.w != 0.0 ? 1.0 / inPosition.w : 1.0;\n"
               "    gl_Position = vec4((inPosition.xyz * uScreenScale.xyz + uScreenOffset.xyz) * w, w);\n"
               "    vec4 eye = vec4(inPosition.xyz, 1.0);\n"
               "    vec3 normal = vec3(0.0);\n";
    const bool normal = key.fvf & D3DFVF_NORMAL;
    std::string text = "    vec4 position = vec4(inPosition.xyz, 1.0);\n";
    if (key.vertexBlend)
    {
        text +=
            "    float weight = inBlendWeight.x;\n"
            "    vec4 eye = weight * (uWorldView * position) + (1.0 - weight) * (uWorldView1 * position);\n"
            "    vec4 clip = uProjection * eye;\n";
        text += normal ? "    vec3 normal = weight * (mat3(uNormalMatrix) * inNormal) + (1.0 - weight) * "
                         "(mat3(uNormalMatrix1) * inNormal);\n"
                       : "    vec3 normal = vec3(0.0);\n";
    }
    else
    {
        text += "    vec4 eye = uWorldView * position;\n"
                "    vec4 clip = uWorldViewProjection * position;\n";
        text +=
            normal ? "    vec3 normal = mat3(uNormalMatrix) * inNormal;\n" : "    vec3 normal = vec3(0.0);\n";
    }
    if (key.normalizeNormals && normal) text += "    normal = normalize(normal);\n";
    return text + "    gl_Position = vec4(clip.xy * uClipAdjust.xy + clip.w * uClipAdjust.zw, clip.zw);\n";
}

// Fog factor: 1 no fog, 0 all fog. Screen positions carry it in the specular alpha.
std::string FogCode(const tProgramKey& key, const tVertexLayout& layout)
{
    if (key.fog == kFogNone) return "    vFog = 1.0;\n";
    if (layout.transformed) return "    vFog = vSpecular.a;\n";
    std::string text =
        key.rangeFog ? "    float distance = length(eye.xyz);\n" : "    float distance = abs(eye.z);\n";
    switch (key.fog)
    {
    case kFogLinear:
        text += "    vFog = clamp((uFogRange.y - distance) * uFogRange.z, 0.0, 1.0);\n";
        break;
    case kFogExp:
        text += "    vFog = clamp(exp(-distance * uFogRange.w), 0.0, 1.0);\n";
        break;
    default:
        text += "    vFog = clamp(exp(-(distance * uFogRange.w) * (distance * uFogRange.w)), 0.0, 1.0);\n";
        break;
    }
    return text;
}

std::string MaterialColour(DWORD source, const char* material)
{
    if (source == D3DMCS_COLOR1) return "inDiffuse";
    if (source == D3DMCS_COLOR2) return "inSpecular";
    return material;
}

// One light's share: direction to the light L, attenuation (with the spot cone) and the terms.
std::string LightCode(const tProgramKey& key, UINT light)
{
    const std::string i = "[" + Number(light) + "]";
    std::string text = "    {\n";
    if (key.lights[light] == D3DLIGHT_DIRECTIONAL)
    {
        text += "        vec3 L = -uLightDirection" + i + ".xyz;\n        float attenuation = 1.0;\n";
    }
    else
    {
        text += "        vec3 toLight = uLightPosition" + i +
                ".xyz - P;\n"
                "        float distance = length(toLight);\n"
                "        vec3 L = toLight / max(distance, 1e-20);\n"
                "        vec4 a = uLightAttenuation" +
                i +
                ";\n"
                "        float attenuation = distance > a.w ? 0.0 : "
                "1.0 / max(a.x + a.y * distance + a.z * distance * distance, 1e-20);\n";
        if (key.lights[light] == D3DLIGHT_SPOT)
            text += "        vec4 spot = uLightSpot" + i +
                    ";\n"
                    "        float rho = dot(-L, uLightDirection" +
                    i +
                    ".xyz);\n"
                    "        attenuation *= rho > spot.x ? 1.0 : rho <= spot.y ? 0.0 : "
                    "pow((rho - spot.y) / (spot.x - spot.y), spot.z);\n";
    }
    text += "        float NdotL = max(dot(N, L), 0.0);\n"
            "        diffuse += attenuation * NdotL * uLightDiffuse" +
            i +
            ".rgb;\n"
            "        ambient += attenuation * uLightAmbient" +
            i + ".rgb;\n";
    if (key.specular)
        text += "        if (NdotL > 0.0) specular += attenuation * pow(max(dot(N, normalize(L + V)), 0.0), "
                "uMaterialPower.x) * uLightSpecular" +
                i + ".rgb;\n";
    return text + "    }\n";
}

// Vertex lighting in camera space: emissive + ambient x (global + lights' ambient) + diffuse
// (+ specular into the specular colour), each material colour from its source.
std::string LightingCode(const tProgramKey& key)
{
    std::string text = "    vec3 P = eye.xyz;\n    vec3 N = normal;\n";
    text += key.localViewer ? "    vec3 V = normalize(-P);\n" : "    vec3 V = vec3(0.0, 0.0, -1.0);\n";
    text += "    vec3 diffuse = vec3(0.0), specular = vec3(0.0), ambient = uAmbient.rgb;\n";
    for (UINT light = 0; light < 4; ++light)
        if (key.lights[light]) text += LightCode(key, light);
    const std::string md = MaterialColour(key.diffuseSource, "uMaterialDiffuse");
    text += "    vDiffuse = vec4(clamp(" + MaterialColour(key.emissiveSource, "uMaterialEmissive") +
            ".rgb + " + MaterialColour(key.ambientSource, "uMaterialAmbient") + ".rgb * ambient + " + md +
            ".rgb * diffuse, 0.0, 1.0), " + md + ".a);\n";
    text += "    vSpecular = vec4(clamp(" + MaterialColour(key.specularSource, "uMaterialSpecular") +
            ".rgb * specular, 0.0, 1.0), 0.0);\n";
    return text;
}

// A set as four components: (u, v, 1, 0) for pairs and (u, v, w, 1) for triples, as the texture
// matrix expects them.
std::string SourceCoordinate(const tStageKey& stage)
{
    const std::string set = "inTexCoord" + Number(stage.texCoordIndex);
    switch (stage.sourceSize)
    {
    case 1:
        return "vec4(" + set + ".x, 1.0, 0.0, 0.0)";
    case 2:
        return "vec4(" + set + ".xy, 1.0, 0.0)";
    case 3:
        return "vec4(" + set + ".xyz, 1.0)";
    case 4:
        return set;
    default:
        return "vec4(0.0, 0.0, 1.0, 0.0)";
    }
}

// A stage's coordinates: from its set or generated in camera space, then through its matrix.
std::string StageCoordinateCode(const tProgramKey& key, UINT stage)
{
    const tStageKey& s = key.stages[stage];
    std::string source;
    switch (s.texGen)
    {
    case 1:
        source = "vec4(normal, 1.0)";
        break;
    case 2:
        source = "vec4(eye.xyz, 1.0)";
        break;
    case 3:
        source = "vec4(reflect(normalize(eye.xyz), normalize(normal)), 1.0)";
        break;
    default:
        source = SourceCoordinate(s);
        break;
    }
    const UINT size = CoordinateSize(s);
    if (size == 0) return {};
    if (s.transformFlags & 0xFF) source = "uTextureMatrix[" + Number(stage) + "] * " + source;
    static const char* const swizzles[] = {"", "", ".xy", ".xyz", ""};
    if (size < 4) source = "(" + source + ")" + swizzles[size];
    return "    " + StageCoordinateName(stage) + " = " + source + ";\n";
}

// What a stage samples with: its coordinates, divided by the last kept component when projected.
// A vertex shader's sets are not transformed, and without a count they project by w.
std::string SampleCoordinate(const tProgramKey& key, UINT index)
{
    const tStageKey& stage = key.stages[index];
    const std::string coordinate =
        key.vertexShader ? "vTexCoord[" + Number(stage.texCoordIndex % 8) + "]" : StageCoordinateName(index);
    const bool cube = stage.texture == kTextureCube;
    UINT count = stage.transformFlags & 0xFF;
    if (key.vertexShader && (count < 2 || count > 4)) count = 4;
    if (Projected((stage.transformFlags & ~0xFFu) | count))
    {
        static const char* const components[] = {"x", "y", "z", "w"};
        const std::string divisor = coordinate + "." + components[count - 1];
        return (cube ? coordinate + ".xyz" : coordinate + ".xy") + " / " + divisor;
    }
    return coordinate + (cube ? ".xyz" : ".xy");
}

// A stage argument: its source, then the complement and alpha-replicate modifiers.
std::string Argument(DWORD argument, UINT stage)
{
    std::string value;
    switch (argument & D3DTA_SELECTMASK)
    {
    case D3DTA_DIFFUSE:
        value = "vDiffuse";
        break;
    case D3DTA_CURRENT:
        value = "current";
        break;
    case D3DTA_TEXTURE:
        value = "texel" + Number(stage);
        break;
    case D3DTA_TFACTOR:
        value = "uTextureFactor";
        break;
    case D3DTA_SPECULAR:
        value = "vSpecular";
        break;
    default:
        value = "vec4(0.0)";
        break;
    }
    if (argument & D3DTA_COMPLEMENT) value = "(1.0 - " + value + ")";
    if (argument & D3DTA_ALPHAREPLICATE) value = value + ".aaaa";
    return value;
}

// The result of an operation on two arguments, for the channels given (".rgb" or ".a").
std::string Operation(DWORD op, const std::string& a1, const std::string& a2, const std::string& channels,
                      UINT stage)
{
    const std::string x = a1 + channels, y = a2 + channels;
    auto blend = [&](const std::string& alpha) { return "mix(" + y + ", " + x + ", " + alpha + ".a)"; };
    switch (op)
    {
    case D3DTOP_SELECTARG1:
        return x;
    case D3DTOP_SELECTARG2:
        return y;
    case D3DTOP_MODULATE:
        return x + " * " + y;
    case D3DTOP_MODULATE2X:
        return x + " * " + y + " * 2.0";
    case D3DTOP_MODULATE4X:
        return x + " * " + y + " * 4.0";
    case D3DTOP_ADD:
        return x + " + " + y;
    case 8: // ADDSIGNED
        return x + " + " + y + " - 0.5";
    case 9: // ADDSIGNED2X
        return "(" + x + " + " + y + " - 0.5) * 2.0";
    case D3DTOP_SUBTRACT:
        return x + " - " + y;
    case 11: // ADDSMOOTH
        return x + " + " + y + " - " + x + " * " + y;
    case 12: // BLENDDIFFUSEALPHA
        return blend("vDiffuse");
    case D3DTOP_BLENDTEXTUREALPHA:
        return blend("texel" + Number(stage));
    case D3DTOP_BLENDFACTORALPHA:
        return blend("uTextureFactor");
    case D3DTOP_BLENDCURRENTALPHA:
        return blend("current");
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
        return channels == ".a" ? x : x + " + " + a1 + ".a * " + y;
    default: // bump operations pass the current colour on
        return "current" + channels;
    }
}

// A stage after a bump stage samples at coordinates moved by the bump texel (du, dv) through
// the bump stage's 2 x 2 matrix; after a luminance bump stage its texel is also scaled by the
// bump texel's luminance.
std::string StageCode(const tProgramKey& key, UINT stage)
{
    const tStageKey& s = key.stages[stage];
    const bool afterBump = stage > 0 && IsBump(key.stages[stage - 1].colourOp);
    std::string text;
    const std::string texel = "texel" + Number(stage);
    if (s.texture == kNoTexture)
    {
        text += "    vec4 " + texel + " = vec4(1.0);\n";
    }
    else if (UsesTexture(s))
    {
        std::string coordinate = SampleCoordinate(key, stage);
        if (afterBump && s.texture != kTextureCube)
        {
            const std::string bump = "texel" + Number(stage - 1);
            const std::string matrix = "uBumpMatrix[" + Number(stage - 1) + "]";
            coordinate = "(" + coordinate + ") + vec2(dot(" + bump + ".rg, " + matrix + ".xz), dot(" + bump +
                         ".rg, " + matrix + ".yw))";
        }
        text += "    vec4 " + texel + " = texture(uTexture" + Number(stage) + ", " + coordinate + ");\n";
        if (afterBump && key.stages[stage - 1].colourOp == D3DTOP_BUMPENVMAPLUMINANCE)
        {
            const std::string luminance = "uBumpLuminance[" + Number(stage - 1) + "]";
            text += "    " + texel + ".rgb *= clamp(texel" + Number(stage - 1) + ".b * " + luminance +
                    ".x + " + luminance + ".y, 0.0, 1.0);\n";
        }
    }
    const std::string colour =
        Operation(s.colourOp, Argument(s.colourArg1, stage), Argument(s.colourArg2, stage), ".rgb", stage);
    const std::string alpha =
        s.alphaOp == D3DTOP_DISABLE || s.alphaOp == 0
            ? "current.a"
            : Operation(s.alphaOp, Argument(s.alphaArg1, stage), Argument(s.alphaArg2, stage), ".a", stage);
    return text + "    current = clamp(vec4(" + colour + ", " + alpha + "), 0.0, 1.0);\n";
}

std::string AlphaTest(DWORD function)
{
    static const char* const comparisons[] = {"false", "<", "==", "<=", ">", "!=", ">=", "true"};
    if (function <= D3DCMP_NEVER || function >= D3DCMP_ALWAYS)
        return function == D3DCMP_NEVER ? "    discard;\n" : "";
    // Direct3D compares 8-bit alpha with the integer reference.
    return std::string("    if (!(floor(current.a * 255.0 + 0.5) ") + comparisons[function - D3DCMP_NEVER] +
           " uAlphaReference.x)) discard;\n";
}
} // namespace

std::string GenerateVertexShader(const tProgramKey& key, const tVertexLayout& layout)
{
    std::string text = "#version 450 core\n";
    text += kVertexUniformsGlsl;
    text += "layout(location = " + Number(kPositionLocation) + ") in vec4 inPosition;\n";
    if (key.fvf & D3DFVF_DIFFUSE)
        text += "layout(location = " + Number(kDiffuseLocation) + ") in vec4 inDiffuse;\n";
    if (key.fvf & D3DFVF_SPECULAR)
        text += "layout(location = " + Number(kSpecularLocation) + ") in vec4 inSpecular;\n";
    if (key.fvf & D3DFVF_NORMAL)
        text += "layout(location = " + Number(kNormalLocation) + ") in vec3 inNormal;\n";
    if (layout.blendWeights)
        text += "layout(location = " + Number(kBlendWeightLocation) + ") in vec4 inBlendWeight;\n";
    for (UINT set = 0; set < layout.texCoordSets; ++set)
        text += "layout(location = " + Number(kTexCoordLocation + set) + ") in vec4 inTexCoord" +
                Number(set) + ";\n";
    text += Interface(key, "out");
    text += "void main()\n{\n";
    text += PositionCode(key, layout);
    if (key.lighting)
    {
        text += LightingCode(key);
    }
    else
    {
        text += key.fvf & D3DFVF_DIFFUSE ? "    vDiffuse = inDiffuse;\n" : "    vDiffuse = vec4(1.0);\n";
        text += key.fvf & D3DFVF_SPECULAR ? "    vSpecular = inSpecular;\n" : "    vSpecular = vec4(0.0);\n";
    }
    text += FogCode(key, layout);
    for (UINT stage = 0; stage < StageCount(key); ++stage)
        text += StageCoordinateCode(key, stage);
    return text + "}\n";
}

std::string GeneratePixelTail(const tProgramKey& key)
{
    std::string text = AlphaTest(key.alphaFunction);
    if (key.fog != kFogNone) text += "    current.rgb = mix(uFogColour.rgb, current.rgb, vFog);\n";
    return text;
}

std::string GenerateFragmentShader(const tProgramKey& key)
{
    std::string text = "#version 450 core\n";
    text += kPixelUniformsGlsl;
    text += Interface(key, "in");
    text += "layout(location = 0) out vec4 outColour;\n";
    const UINT stages = StageCount(key);
    for (UINT stage = 0; stage < stages; ++stage)
        if (key.stages[stage].texture != kNoTexture)
            text += "layout(binding = " + Number(stage) + ") uniform " +
                    (key.stages[stage].texture == kTextureCube ? "samplerCube" : "sampler2D") + " uTexture" +
                    Number(stage) + ";\n";
    text += "void main()\n{\n    vec4 current = vDiffuse;\n";
    for (UINT stage = 0; stage < stages; ++stage)
        text += StageCode(key, stage);
    if (key.specular) text += "    current.rgb = clamp(current.rgb + vSpecular.rgb, 0.0, 1.0);\n";
    text += GeneratePixelTail(key);
    return text + "    outColour = current;\n}\n";
}
} // namespace platform::d3d8
