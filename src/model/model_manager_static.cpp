// The level's static models: the array they are handed out from, and the queue of their meshes
// drawn in batches (opaque list first, the uses of one mesh next to each other).
#include "quorblet/model_manager.h"

#include "quorblet/decal_manager.h"
#include "quorblet/mesh.h"
#include "quorblet/model_def.h"
#include "quorblet/model_lod.h"
#include "quorblet/model_makeup.h"
#include "quorblet/model_path.h"
#include "quorblet/model_skin.h"
#include "quorblet/model_static.h"
#include "quorblet/render.h"
#include "quorblet/shader.h"
#include "quorblet/shader_blend.h"
#include "quorblet/shader_manager.h"
#include "quorblet/shader_pass.h"

#include <cstring>

namespace
{
constexpr unsigned STATIC_BLEND_ADD = 3;
constexpr unsigned STATIC_BLEND_OPAQUE_ALPHA = 2;
// The top byte of a colour is compared with this, so 251 to 255 count as opaque and 250 does not.
constexpr uint32_t STATIC_ALPHA_OPAQUE_ABOVE = 250;

// The blend of the shader's first pass when it is of the additive type, else null.
cShaderBlend* AdditiveFirstBlend(int shader)
{
    const cShader* found = shaderManager ? shaderManager->GetShader(shader) : nullptr;
    if (!found || found->GetNumPasses() == 0 || !found->GetPass(0)) return nullptr;
    cShaderBlend* blend = found->GetPass(0)->GetBlend();
    return blend && blend->GetType() == STATIC_BLEND_ADD ? blend : nullptr;
}

// Splits a packed colour into four values from 0 to 1, highest byte first. 0x80FF0000 gives about
// 0.502, 1, 0 and 0.
void SetStaticDiffuse(int shader, uint32_t color)
{
    if (!shaderManager) return;
    const auto channel = [color](int shift) { return static_cast<float>((color >> shift) & 0xFFu) / 255.0f; };
    shaderManager->SetDiffuse(shader, 0, channel(24), channel(16), channel(8), channel(0));
}
} // namespace

// Replaces the whole array, so pointers handed out before are no longer valid. A count of zero or
// less only frees it.
void cModelManager::SetStaticModelCount(int count)
{
    FreeStaticModels();
    if (count <= 0) return;
    m_pStaticModels = new cModelStatic[static_cast<size_t>(count)];
    m_wStaticCapacity = static_cast<uint16_t>(count);
}

void cModelManager::FreeStaticModels()
{
    // Queued entries would point into the array.
    ResetQueue();
    delete[] m_pStaticModels;
    m_pStaticModels = nullptr;
    m_wStaticCapacity = m_wStaticCount = m_wStaticReturned = 0;
}

// Entries and the indices stored in meshes are left as they are. AddMeshEntry recognises such
// leftovers by itself.
void cModelManager::ResetQueue()
{
    m_wEntryCount = 0;
    m_wListHeads[0] = m_wListHeads[1] = m_wListTails[0] = m_wListTails[1] = MODEL_NO_ENTRY;
}

// Sets the room of the mesh queue, and entries not yet drawn are dropped. One entry is kept free,
// so a count of 8 batches up to 7 meshes, and a count below 2 turns batching off.
void cModelManager::SetVisibleStaticModelCount(int count)
{
    m_entries.assign(static_cast<size_t>(count > 0 ? count : 0),
                     tMeshEntry{nullptr, nullptr, MODEL_NO_ENTRY});
    ResetQueue();
}

// Only slots that were handed out are looked at, since the rest of the array holds no skins.
bool cModelManager::IsSkinHeldByStatic(const cModelSkin* skin) const
{
    for (uint16_t i = 0; i < m_wStaticCount; ++i)
        if (m_pStaticModels[i].GetSkin() == skin) return true;
    return false;
}

void cModelManager::ClearStaticDecals()
{
    for (uint16_t i = 0; i < m_wStaticCount; ++i)
        m_pStaticModels[i].ClearDecals();
}

// Gives out the next free slot, or sets up the caller's target again without using a slot. When
// the skin lacks the makeup the target comes back unchanged, which is null for a new request.
// Packs in the name are not loaded here.
cModelStatic* cModelManager::GetModelStatic(const char* name, unsigned flags, cModelStatic* target)
{
    if (!name || !*name || (!std::strchr(name, '/') && !std::strchr(name, '\\'))) return nullptr;
    char skinPath[MODEL_PATH_SIZE];
    char makeup[MODEL_PATH_SIZE];
    if (!SplitModelName(name, skinPath, sizeof(skinPath), makeup, sizeof(makeup))) return nullptr;
    // Precaching the whole name would load the same skin first, fail the same way and say so
    // again: a skin that does not load gives no static model.
    cModelSkin* skin = PrecacheSkin(skinPath);
    if (!skin) return nullptr;
    if (!skin->GetMakeup(makeup, 0)) return target;
    if (!target)
    {
        if (m_wStaticCount >= m_wStaticCapacity)
        {
            cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Static model %s: all %u static models are in use\n",
                                    name, m_wStaticCapacity);
            return nullptr;
        }
        // Slots are handed out in ascending order and a returned one is not used again by itself.
        target = &m_pStaticModels[m_wStaticCount++];
    }
    target->SetSkin(skin->GetModelDef(), name, flags);
    return target;
}

// The array is freed once as many models have come back as were handed out. With three in use, the
// first two returns only reset their slots and the third frees everything. The capacity is then 0,
// so SetStaticModelCount has to run before more can be handed out.
void cModelManager::RemoveModel(cModelStatic*& model, int)
{
    if (!model) return;
    model->Init();
    model = nullptr;
    if (++m_wStaticReturned >= m_wStaticCount) FreeStaticModels();
}

// The queue keeps a pointer to the model, which must therefore stay in place until FlushMeshes. A
// model without a current LOD adds nothing.
void cModelManager::AddStaticModel(cModelStatic* model)
{
    const cModelLOD* lod = model->GetCurrentLOD();
    for (uint16_t i = 0; lod && i < lod->GetMeshCount(); ++i)
        AddMeshEntry(lod->GetMesh(i), model);
}

// Bit 0 of the makeup's blend value for the mesh's shader slot selects the second list. Without a
// makeup, or with a slot beyond its shaders, the mesh counts as opaque.
uint16_t cModelManager::ListOf(cMesh* mesh, const cModelStatic* model) const
{
    // Strokes carry no flags: a blending stroke goes to the second list.
    const cModelMakeup* makeup = model->GetMakeup();
    const uint16_t slot = mesh->GetShaderIndex();
    return makeup && slot < makeup->GetShaderCount() && (makeup->GetBlend(slot) & 1) ? 1 : 0;
}

void cModelManager::AddMeshEntry(cMesh* mesh, cModelStatic* model)
{
    if (m_entries.size() < 2)
    {
        // No room for a batch: drawn at once.
        const int clipping = render ? render->GetTrueStripClipping() : 0;
        DrawEntry(tMeshEntry{mesh, model, MODEL_NO_ENTRY});
        EndDrawing(clipping);
        return;
    }
    // Flushing before the index is taken keeps it inside the array. With 8 entries, the eighth
    // mesh first draws the seven waiting ones and then starts again at index 0.
    if (m_wEntryCount + 1u >= m_entries.size()) FlushMeshes();
    const uint16_t index = m_wEntryCount++;
    tMeshEntry& entry = m_entries[index];
    entry = tMeshEntry{mesh, model, MODEL_NO_ENTRY};
    // A use joins the previous use of its mesh only within one list: a mesh can be opaque in one
    // makeup and blending in another.
    const uint16_t list = ListOf(mesh, model);
    const uint16_t previous = mesh->GetQueueEntry();
    // The index stored in a mesh may be left from an earlier batch. Entries below the new index
    // were all written since the last reset, so comparing the mesh there is enough to reject a
    // stale one.
    if (previous < index && m_entries[previous].mesh == mesh &&
        ListOf(mesh, m_entries[previous].model) == list)
    {
        // The new use is linked right behind the previous one. If the list is A(0), B(1) and A
        // comes again as entry 2, the order becomes A(0), A(2), B(1).
        entry.next = m_entries[previous].next;
        m_entries[previous].next = index;
        // When the previous use was the end of the list, the new one takes over as tail. Otherwise
        // the next append would overwrite its link and lose entries.
        if (m_wListTails[list] == previous) m_wListTails[list] = index;
    }
    else
    {
        if (m_wListHeads[list] == MODEL_NO_ENTRY)
            m_wListHeads[list] = index;
        else
            m_entries[m_wListTails[list]].next = index;
        m_wListTails[list] = index;
    }
    mesh->SetQueueEntry(index);
}

void cModelManager::DrawEntry(const tMeshEntry& entry)
{
    cModelStatic* model = entry.model;
    m_pCurrentStatic = model;
    model->Pose();
    const int shader = model->GetMeshShader(entry.mesh);
    // Cleared before the early return below, so a mesh that is not drawn does not keep its queue
    // position either.
    entry.mesh->SetQueueEntry(MODEL_NO_ENTRY);
    // A shader of -1 or missing bones means there is nothing to draw with.
    if (shader == -1 || !model->GetBones()) return;
    // The state is changed only when it differs, and it stays changed for the following entries.
    // EndDrawing puts back the value its caller saved.
    if (render && model->GetTrueStripClipping() != render->GetTrueStripClipping())
        render->SetTrueStripClipping(model->GetTrueStripClipping());
    SetStaticDiffuse(shader, model->GetColor());
    cShaderBlend* additive =
        (model->GetColor() >> 24) > STATIC_ALPHA_OPAQUE_ABOVE ? AdditiveFirstBlend(shader) : nullptr;
    // The blend belongs to the shader and not to this model, so the change would show in every
    // other use of that shader. It is undone right after the draw, and nothing may return in
    // between.
    if (additive) additive->SetType(STATIC_BLEND_OPAQUE_ALPHA);
    if (cModelSkin::tDrawCallback callback = model->GetSkin()->GetDrawCallback()) callback(model, shader);
    entry.mesh->Draw(shader, model->GetBones());
    if (additive) additive->SetType(STATIC_BLEND_ADD);
}

void cModelManager::EndDrawing(int clipping)
{
    if (render) render->SetTrueStripClipping(clipping);
    m_pCurrentStatic = nullptr;
    if (decalManager) decalManager->FlushDBuffers();
}

// Draws the first list and then the second as one chain, and leaves the queue empty.
void cModelManager::FlushMeshes()
{
    if (m_wEntryCount == 0) return;
    uint16_t first = m_wListHeads[0];
    if (first == MODEL_NO_ENTRY)
        first = m_wListHeads[1];
    else
        m_entries[m_wListTails[0]].next = m_wListHeads[1];
    const int clipping = render ? render->GetTrueStripClipping() : 0;
    for (uint16_t index = first; index != MODEL_NO_ENTRY; index = m_entries[index].next)
        DrawEntry(m_entries[index]);
    ResetQueue();
    EndDrawing(clipping);
}
