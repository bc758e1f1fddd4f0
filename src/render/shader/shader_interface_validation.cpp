// Validation of a filled description: incomplete functions are repaired or dropped, textures that
// cannot load are removed, empty stages and passes go, and a pass without a blend covers the
// passes before it.
#include "quorblet/shader_function_manager.h"
#include "quorblet/shader_interface.h"
#include "quorblet/shader_manager.h"
#include "quorblet/shader_pass.h"
#include "quorblet/texture_manager.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// Number of functions each deformation kind needs, indexed by the kind's value, so the entries
// must stay in the order of the enum. CheckDeformations uses it both as an upper limit and as the
// minimum. An entry left out when a kind is added would be zero, and a deformation without
// functions would then pass.
constexpr size_t kDeformationFunctions[SHADER_TEXDEF_KINDS] = {3, 4, 2, 9, 4, 2};

// Lightmap records pass without a lookup, custom ones are searched for in the shader manager, and
// the rest are put to the texture manager, without which they fail.
bool IsTextureValid(const tShaderInterfaceTexture& record, _tCustomTextureType customType)
{
    if (record.flags & TEXTURE_LIGHTMAP) return true;
    if (record.flags & TEXTURE_CUSTOM)
    {
        // The name of a custom texture is read as a decimal number. Text that does not start with
        // a number gives 0, so it is looked up as number 0.
        const int entry =
            shaderManager ? shaderManager->FindCustomTexture(
                                customType, static_cast<int>(std::strtol(record.name.c_str(), nullptr, 10)))
                          : -1;
        // A missing shader manager leaves entry at -1, so the first test also keeps the pointer
        // from being used.
        return entry >= 0 && shaderManager->GetCustomTextureIndex(entry) != -1;
    }
    return textureManager &&
           textureManager->CheckValidation(static_cast<_tRenderTextureLoadingSource>(record.loadingSource),
                                           record.flags, record.name.c_str());
}

void RepairFunction(cShaderInterfaceFunction& function, float value)
{
    if (!IsFunctionComplete(function)) function = cShaderInterfaceFunction::Constant(value);
}

// The kept items stay in their order, which matters for stages and for functions found by
// position.
template <class T, class Pred> void EraseIf(std::vector<T>& items, Pred pred)
{
    items.erase(std::remove_if(items.begin(), items.end(), pred), items.end());
}

// Returns whether the stage still has a texture. The record is reset once its last texture is
// gone, and CheckDeformations relies on that null pointer.
bool CheckTexture(cShaderInterfaceStage& stage)
{
    if (!stage.texture) return false;
    EraseIf(stage.texture->textures,
            [&](const tShaderInterfaceTexture& t) { return !IsTextureValid(t, stage.texture->customType); });
    RepairFunction(stage.texture->animationIndex, 1.0f);
    if (stage.texture->textures.empty()) stage.texture.reset();
    return stage.texture != nullptr;
}

void CheckDeformations(cShaderInterfaceStage& stage)
{
    for (cShaderInterfaceTextureDeformation& deformation : stage.deformations)
    {
        // A kind out of range needs 0 functions here, which empties its list; the deformation
        // itself is erased below.
        const size_t needed = deformation.kind >= 0 && deformation.kind < SHADER_TEXDEF_KINDS
                                  ? kDeformationFunctions[deformation.kind]
                                  : 0;
        auto& functions = deformation.functions;
        // Surplus functions go before incomplete ones, so a surplus one never stands in for a
        // broken one. With 3 needed, 4 given and the second incomplete, the list shrinks to 3,
        // then to 2, and the deformation is dropped.
        if (functions.size() > needed) functions.resize(needed);
        EraseIf(functions, [](const cShaderInterfaceFunction& f) { return !IsFunctionComplete(f); });
    }
    const bool hasTexture = stage.texture != nullptr;
    EraseIf(stage.deformations,
            [hasTexture](const cShaderInterfaceTextureDeformation& d)
            {
                const bool known = d.kind >= 0 && d.kind < SHADER_TEXDEF_KINDS;
                // The range test must come before the table is indexed.
                return !hasTexture || !known || d.functions.size() < kDeformationFunctions[d.kind];
            });
}

bool CheckColorGen(cShaderInterfaceStage& stage)
{
    if (!stage.colorGen) return false;
    using D = cShaderInterfaceColorGen;
    // Incomplete functions placed before EMISSIVE become a constant 1, those from EMISSIVE onwards
    // a constant 0.
    for (int i = 0; i < D::FUNCTIONS; ++i)
        RepairFunction(stage.colorGen->functions[i], i < D::EMISSIVE ? 1.0f : 0.0f);
    if (stage.colorGen->kind == SHADER_DISABLE) stage.colorGen.reset();
    return stage.colorGen != nullptr;
}

bool IsDefaultBlend(const cShaderInterfaceBlend& blend)
{
    return blend.kind == SHADER_BLEND && blend.srcBlend == SHADER_ONE && blend.dstBlend == SHADER_ZERO;
}

bool CheckPass(cShaderInterfacePass& pass)
{
    // Flags run parallel to the stages, and nothing is moved until the loop ends, so position i -
    // 1 is still the neighbour from the description, even if that stage was found invalid.
    std::vector<bool> valid;
    for (size_t i = 0; i < pass.stages.size(); ++i)
    {
        cShaderInterfaceStage& stage = *pass.stages[i];
        if (pass.flags & PASS_NO_MIPMAP) stage.flags |= STAGE_NO_MIPMAP;
        valid.push_back(CheckStageValidation(stage));
        const bool afterBump = i > 0 && (pass.stages[i - 1]->operation == SHADER_ENVBUMP ||
                                         pass.stages[i - 1]->operation == SHADER_LUMENVBUMP);
        // An opaque stage replaces whatever the stages before it produced.
        if (valid.back() && stage.operation == SHADER_REPLACE && !afterBump)
            std::fill(valid.begin(), valid.end() - 1, false);
    }
    // Compacts in place: keep never runs ahead of i, so no stage is overwritten before it has been
    // looked at. With flags 0, 1, 1 the stages 1 and 2 move to 0 and 1.
    size_t keep = 0;
    for (size_t i = 0; i < pass.stages.size(); ++i)
        if (valid[i]) pass.stages[keep++] = std::move(pass.stages[i]);
    pass.stages.resize(keep);
    // ONE and ZERO write the source unchanged, which equals no blending. Dropping the record lets
    // the script's CheckValidation treat the pass as opaque.
    if (pass.blend && IsDefaultBlend(*pass.blend)) pass.blend.reset();
    return pass.depthFunction != SHADER_NEVER && !pass.stages.empty();
}

// Keeps the functions at positions up to the number of operations, and one operation fewer than
// the functions kept; true when any remain.
bool CheckVertexDeformation(cShaderInterfaceVertexDeformation& deformation)
{
    bool any = false;
    for (int c = 0; c < SHADER_COMPONENT_COUNT; ++c)
    {
        auto& functions = deformation.functions[c];
        auto& operations = deformation.operations[c];
        std::vector<cShaderInterfaceFunction> kept;
        // Two operations join three functions, so positions 0 to 2 may stay and a fourth function
        // is dropped.
        for (size_t i = 0; i < functions.size(); ++i)
            if (IsFunctionComplete(functions[i]) && i <= operations.size())
                kept.push_back(std::move(functions[i]));
        functions = std::move(kept);
        // The empty case is separate because subtracting 1 from an unsigned 0 would wrap to a huge
        // number.
        const size_t operationsKept = functions.empty() ? 0 : functions.size() - 1;
        if (operations.size() > operationsKept) operations.resize(operationsKept);
        any = any || !functions.empty();
    }
    return any;
}
} // namespace

// Decides whether a function can be built from what it holds; CreateFunction relies on this before
// it reads values or parts.
bool IsFunctionComplete(const cShaderInterfaceFunction& function)
{
    if (function.name.empty()) return false;
    const _tShaderFunctionType type = cShaderFunctionManager::GetFunctionType(function.name.c_str());
    if (type < 0 || type >= SHADER_FUNCTION_TYPES) return false;
    const int needed = cShaderFunctionManager::GetFunctionInfo(type).params;
    // Kinds from SHADER_FUNCTION_COMPLEX on are counted by their sub-functions, the others by
    // their plain values.
    const size_t held =
        type >= SHADER_FUNCTION_COMPLEX ? function.subFunctions.size() : function.values.size();
    // A negative count marks a kind that takes a variable number, for which one is enough.
    if (needed < 0) return held > 0;
    if (held < static_cast<size_t>(needed)) return false;
    // This covers every sub-function held, including those beyond the needed count, so a broken
    // surplus part also fails the whole function.
    for (const cShaderInterfaceFunction& sub : function.subFunctions)
        if (!IsFunctionComplete(sub)) return false;
    return true;
}

// Textures must be checked first, because deformations are dropped when no texture is left. Both
// results are stored before they are combined, so that a valid texture does not skip the repair of
// the colour generator.
bool CheckStageValidation(cShaderInterfaceStage& stage)
{
    const bool texture = CheckTexture(stage);
    CheckDeformations(stage);
    const bool colorGen = CheckColorGen(stage);
    return texture || colorGen;
}

int cShaderInterfaceScript::CheckValidation()
{
    std::vector<bool> valid;
    size_t firstKept = 0;
    for (size_t i = 0; i < passes.size(); ++i)
    {
        valid.push_back(CheckPass(*passes[i]));
        // CheckPass has already removed a blend that changes nothing, so such a pass counts as
        // opaque here. If passes 0 and 2 of four are opaque, firstKept ends at 2 and passes 2 and
        // 3 move to 0 and 1.
        if (valid.back() && !passes[i]->blend) firstKept = i; // an opaque pass covers those before it
    }
    size_t keep = 0;
    for (size_t i = firstKept; i < passes.size(); ++i)
        if (valid[i]) passes[keep++] = std::move(passes[i]);
    passes.resize(keep);
    if (vertexDeformation && !CheckVertexDeformation(*vertexDeformation)) vertexDeformation.reset();
    // A description without passes is still usable if it has a pipeline.
    return !passes.empty() || pipeline != nullptr;
}

void cShaderInterfacePipeline::AddState(int number, unsigned value)
{
    if (number < 0) return;
    // Skipped numbers are filled with DEFAULT_STATE: adding state 5 to an empty list gives six
    // entries.
    if (states.size() <= static_cast<size_t>(number)) states.resize(number + 1, DEFAULT_STATE);
    states[number] = value;
}

// Numbers outside the list count as default, and so does a state explicitly set to DEFAULT_STATE.
int cShaderInterfacePipeline::IsStateSetToDefaultValue(int number) const
{
    return number < 0 || static_cast<size_t>(number) >= states.size() || states[number] == DEFAULT_STATE;
}

// Stores its own copy and replaces an earlier function with that number. Skipped numbers stay
// null, so readers must test each entry.
void cShaderInterfacePipeline::AddFunction(int number, const cShaderInterfaceFunction& function)
{
    if (number < 0) return;
    if (functions.size() <= static_cast<size_t>(number)) functions.resize(number + 1);
    functions[number] = std::make_unique<cShaderInterfaceFunction>(function);
}

int cShaderInterfacePipeline::CheckValidation()
{
    EraseIf(stages,
            [](std::unique_ptr<cShaderInterfaceStage>& stage) { return !CheckStageValidation(*stage); });
    // Incomplete functions are reset rather than erased, because their position is their number.
    for (std::unique_ptr<cShaderInterfaceFunction>& function : functions)
        if (function && !IsFunctionComplete(*function)) function.reset();
    return 1;
}
