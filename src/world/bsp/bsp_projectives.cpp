// Projective textures: the ground projective and the model projectives of the map, registered as
// custom textures, the static-model shader table whose slots remember the projective applied,
// and the draw callback that applies a static model's projective just before it draws.
#include "world/bsp/bsp_chunk_reader.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_makeup.h"
#include "quorblet/model_skin.h"
#include "quorblet/model_static.h"
#include "quorblet/shader_manager.h"
#include "world/bsp/bsp_model_flags.h"

namespace
{

// The tree whose static models carry the draw callback.
cBspTree* s_callbackTree = nullptr;

// Prepares a record read from the map for use: the texture name gets a terminator at its last
// byte, and customTexture becomes -1, the mark for not registered, in place of whatever number was
// stored.
tBspProjective TakeProjective(const tBspProjective& stored)
{
    tBspProjective projective = stored;
    projective.texture[sizeof(projective.texture) - 1] = 0;
    projective.customTexture = -1;
    return projective;
}

// The makeup's shaders that can take a slot; a -1 shader is reported and left out.
std::vector<int> MakeupShaders(const cModelStatic& model, bool& custom)
{
    std::vector<int> shaders;
    custom = false;
    // A model without a skin or without a makeup gives an empty list and leaves custom false.
    cModelMakeup* makeup = model.GetSkin() ? model.GetSkin()->GetMakeup(nullptr, 1) : nullptr;
    for (int k = 0; makeup && k < makeup->GetShaderCount(); ++k)
    {
        const int shader = makeup->GetShader(k);
        QB_ASSERT(shader != -1);
        if (shader == -1) continue;
        shaders.push_back(shader);
        // One shader that takes a projective is enough to set custom for the whole makeup.
        if (shaderManager && shaderManager->IsCustomTextureShader(shader, CUSTOM_TEXTURE_PROJECTIVE))
            custom = true;
    }
    return shaders;
}
} // namespace

// Rebuilds m_projectives from the two kept chunks. They are independent: a missing or short model
// chunk leaves the ground projective in place, and the other way round. Textures are registered
// later, by RegisterProjectiveTextures.
void cBspTree::TakeProjectives()
{
    m_projectives = tBspProjectives{};
    if (const std::vector<uint8_t>* body = KeptChunk(CHUNK_PROJECTIVE))
    {
        cChunkReader in(body->data(), body->size());
        tBspProjective ground;
        if (in.Read(ground, "ground projective"))
        {
            m_projectives.ground = TakeProjective(ground);
            m_projectives.hasGround = true;
        }
    }
    const std::vector<uint8_t>* body = KeptChunk(CHUNK_MODELPROJECTIVES);
    if (!body) return;
    cChunkReader in(body->data(), body->size());
    std::vector<tBspProjective> models;
    std::vector<tBspModelProjective> perModel;
    tVect3 axes[2];
    // Reads into locals in file order: the counted projectives, the two shared axes, then one
    // record for each model of the map. A failure at any of them leaves the map without model
    // projectives.
    if (!in.ReadCounted(models, "projectives") || !in.Read(axes, "projective header") ||
        !in.ReadArray(perModel, m_level.models.size(), "model projective records"))
        return;
    for (tBspProjective& projective : models)
        projective = TakeProjective(projective);
    m_projectives.models = std::move(models);
    m_projectives.axes[0] = axes[0];
    m_projectives.axes[1] = axes[1];
    m_projectives.perModel = std::move(perModel);
}

// Runs after TakeProjectives, whose texture names it registers. The ground needs LOAD_RENDER, the
// models LOAD_STATIC_MODELS as well; whatever is skipped keeps customTexture at -1.
void cBspTree::RegisterProjectiveTextures(int loadFlags)
{
    if (!(loadFlags & LOAD_RENDER) || inCompiler || !shaderManager) return;
    if (m_projectives.hasGround)
        m_projectives.ground.customTexture =
            shaderManager->AddCustomTexture(CUSTOM_TEXTURE_PROJECTIVE, m_projectives.ground.texture);
    if (loadFlags & LOAD_STATIC_MODELS)
        for (tBspProjective& projective : m_projectives.models)
            projective.customTexture =
                shaderManager->AddCustomTexture(CUSTOM_TEXTURE_PROJECTIVE, projective.texture);
}

// Takes the textures out of the shader manager before m_projectives is reset, because the indices
// to clear are kept there. Entries at -1 were not registered and are passed over.
void cBspTree::ReleaseProjectives()
{
    if (shaderManager)
    {
        if (m_projectives.ground.customTexture >= 0)
            shaderManager->SetCustomTexture(m_projectives.ground.customTexture, CUSTOM_TEXTURE_PROJECTIVE,
                                            nullptr);
        for (const tBspProjective& projective : m_projectives.models)
            if (projective.customTexture >= 0)
                shaderManager->SetCustomTexture(projective.customTexture, CUSTOM_TEXTURE_PROJECTIVE, nullptr);
    }
    m_projectives = tBspProjectives{};
    m_staticShaders.clear();
    m_defShaderSlots.clear();
    // Stops DrawModelCallback from reaching a tree that has let go of its tables. If another tree
    // has set itself up since, its pointer stays.
    if (s_callbackTree == this) s_callbackTree = nullptr;
}

void cBspTree::ApplyGroundProjective() const
{
    if (m_projectives.hasGround && shaderManager)
        shaderManager->SetProjectiveMatrix(m_projectives.ground.matrix);
}

// Works in two passes. The first collects the shaders of each model definition and decides which
// models get the draw callback; the second gives each distinct shader one slot and records, per
// definition, which slots it uses. ApplyModelProjective relies on both tables.
void cBspTree::SetUpStaticShaderTable()
{
    std::vector<std::vector<int>> defShaders(m_level.modelDefs.size());
    int total = 0;
    for (size_t d = 0; d < m_level.modelDefs.size(); ++d)
    {
        tBspModelDef& def = m_level.modelDefs[d];
        cModelStatic* model = m_defModels[d];
        if (!model) continue;
        bool custom = false;
        defShaders[d] = MakeupShaders(*model, custom);
        const bool wantsCallback = def.flags & bspflags::DEF_NEEDS_CALLBACK;
        // The callback needs both the definition's flag and a shader that takes a projective. With
        // just one of the two, the definition gives no shaders to the table and its placed models
        // get NO_GLOBAL_COLOUR instead.
        if (wantsCallback && custom)
        {
            cDebugSystem::SendToLog(0, "set callback for %s\n", def.name);
            model->SetDrawCallback(&cBspTree::DrawModelCallback);
        }
        else if (wantsCallback != custom)
        {
            defShaders[d].clear();
            for (size_t i = 0; i < m_level.models.size(); ++i)
                if (m_level.models[i].def == d && m_staticModels[i])
                    m_staticModels[i]->SetColor(bspflags::NO_GLOBAL_COLOUR);
        }
        def.numShaders = int32_t(defShaders[d].size());
        total += def.numShaders;
    }
    cDebugSystem::SendToLog(0, "%d static model shaders\n", total);
    m_staticShaders.clear();
    // The total counts shared shaders repeatedly, so it is an upper bound for the slots.
    m_staticShaders.reserve(size_t(total));
    m_defShaderSlots.assign(m_level.modelDefs.size(), {});
    for (size_t d = 0; d < defShaders.size(); ++d)
        for (int shader : defShaders[d])
        {
            size_t slot = 0;
            // Looks for an existing slot first: definitions with shaders {5, 7} and {7, 9} end up
            // with three slots and the slot lists {0, 1} and {1, 2}.
            while (slot < m_staticShaders.size() && m_staticShaders[slot].shader != shader)
                ++slot;
            // -1 records that no projective has been applied to this shader yet.
            if (slot == m_staticShaders.size()) m_staticShaders.push_back({shader, -1});
            m_defShaderSlots[d].push_back(int(slot));
            cDebugSystem::SendToLog(0, "%s; %d; %d\n", m_level.modelDefs[d].name,
                                    int(m_defShaderSlots[d].size()), int(slot));
        }
    cDebugSystem::SendToLog(0, "%d unique static model shaders\n", int(m_staticShaders.size()));
    // The callback is static and carries no tree, so the tree set up last receives the calls.
    s_callbackTree = this;
}

// Forgets the last definition and projective, so that a repeat from an earlier pass is not taken
// for one in this pass. The slots keep their projectives, which are still in the shaders.
void cBspTree::BeginModelProjectives()
{
    m_lastProjectiveDef = m_lastProjective = -1;
    for (int& count : m_projectiveStats)
        count = 0;
}

void cBspTree::DrawModelCallback(cModelStatic* model, int shader)
{
    if (s_callbackTree && model) s_callbackTree->ApplyModelProjective(*model, shader);
}

void cBspTree::ApplyModelProjective(const cModelStatic& model, int shader)
{
    const size_t index = model.GetIndex();
    // Either table may be shorter than the index, for instance when the map had no usable model
    // projectives.
    if (index >= m_projectives.perModel.size() || index >= m_level.models.size()) return;
    // The three counters are calls that found a record, changes of definition or projective, and
    // textures actually replaced.
    ++m_projectiveStats[0];
    const tBspModelProjective& p = m_projectives.perModel[index];
    // An axisSwap of 1 exchanges the two shared axes between the u and v columns.
    const tVect3& first = m_projectives.axes[p.axisSwap == 1 ? 1 : 0];
    const tVect3& second = m_projectives.axes[p.axisSwap == 1 ? 0 : 1];
    m4x4 matrix = i4x4;
    for (int r = 0; r < 3; ++r)
    {
        // Column 0 yields u and column 1 yields v for a point multiplied as a row: axis (1, 0, 0),
        // scale 0.5 and offset 0.25 turn x = 2 into u = 1.25.
        matrix.m[r][0] = first[r] * p.uScale;
        matrix.m[r][1] = second[r] * p.vScale;
    }
    matrix.m[3][0] = p.uOffset;
    matrix.m[3][1] = p.vOffset;
    // Set before the early return below, since two models with the same definition and projective
    // can still differ in scale and offset.
    if (shaderManager) shaderManager->SetProjectiveMatrix(shader, matrix);
    const int def = m_level.models[index].def;
    if (def == m_lastProjectiveDef && p.projective == m_lastProjective) return;
    ++m_projectiveStats[1];
    m_lastProjectiveDef = def;
    m_lastProjective = p.projective;
    if (size_t(def) >= m_defShaderSlots.size()) return;
    // No projective maps to custom texture 0.
    const auto customOf = [this](int projective)
    { return projective < 0 ? 0 : m_projectives.models[size_t(projective)].customTexture; };
    for (int slot : m_defShaderSlots[size_t(def)])
    {
        tBspStaticShader& entry = m_staticShaders[size_t(slot)];
        // Slots are shared between definitions, so another model may already have put this
        // projective into the shader.
        if (entry.projective == p.projective) continue;
        ++m_projectiveStats[2];
        // The replacement names the old texture as well as the new, which is why each slot has to
        // remember what it was given last.
        if (shaderManager)
            shaderManager->ReplaceCustomTexture(shaderManager->GetShader(entry.shader),
                                                customOf(entry.projective), CUSTOM_TEXTURE_PROJECTIVE,
                                                customOf(p.projective));
        entry.projective = p.projective;
    }
}
