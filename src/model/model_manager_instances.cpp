// Model instances from names, and giving instances, skins and definitions back.
#include "quorblet/model_manager.h"

#include "quorblet/bsp_model.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/debug_system.h"
#include "quorblet/model.h"
#include "quorblet/model_def.h"
#include "quorblet/model_file.h"
#include "quorblet/model_log.h"
#include "quorblet/model_mesh.h"
#include "quorblet/model_path.h"
#include "quorblet/model_skin.h"

#include <cstring>

namespace
{
// Makes model instances from names and takes instances, skins and definitions back. GetModel sorts
// a name by its form and file type, loads the definition or skin behind it, and passes it to
// CreateInstance, which uses the installed factory or the default one. In the other direction
// RemoveModel destroys the instance first and then, when asked to release, lets Remove decide
// whether its skin or whole definition is still needed. Instances, skins and definitions are tied
// together, so the order of these steps matters.
bool HasFolder(const char* name)
{
    return std::strchr(name, '/') || std::strchr(name, '\\');
}

// The skin an instance draws, or the one its clone was made from.
cModelSkin* SourceSkinOf(const cModel* model)
{
    const auto* instance = dynamic_cast<const cModelDefInstance*>(model);
    cModelSkin* skin = instance ? instance->GetSkin() : nullptr;
    return skin && skin->IsAClone() ? skin->GetOriginalSkin() : skin;
}

// The instance class of the definition, when no other factory is installed.
cModel* CreateMeshInstance(cModelDef* def, unsigned flags)
{
    return def->CreateInstance(flags);
}

// Out of the model it is attached to, which would otherwise keep drawing and updating it.
void LetGoOfHost(cModel* model)
{
    if (cModelMesh* host = cModelMesh::FindHost(model)) host->DettachModel(model);
    model->UnlinkFromParent();
}

// Switches a skin's clone setting on for the lifetime of the object, when asked.
class cMustCloneScope
{
public:
    // The old setting is read even when `on` is false, so the skin must not be null.
    cMustCloneScope(cModelSkin* skin, bool on) : m_pSkin(on ? skin : nullptr), m_bWas(skin->GetMustClone())
    {
        if (m_pSkin) m_pSkin->SetMustClone(1);
    }
    ~cMustCloneScope()
    {
        // Puts back the earlier setting rather than 0, so a skin that already had to clone keeps
        // doing so.
        if (m_pSkin) m_pSkin->SetMustClone(m_bWas);
    }
    cMustCloneScope(const cMustCloneScope&) = delete;
    cMustCloneScope& operator=(const cMustCloneScope&) = delete;

private:
    cModelSkin* m_pSkin;
    bool m_bWas;
};
} // namespace

cModel* cModelManager::GetModel(const char* name, unsigned flags)
{
    if (!name || !*name) return nullptr;
    if (name[0] == '~') return g_bsp ? g_bsp->GetModel(name) : nullptr; // the level's brush models
    // A plain name without a slash or backslash is turned away before any file is looked at.
    if (!HasFolder(name)) return nullptr;
    // A definition or skin that does not load has said why: missing, of another signature or
    // damaged.
    if (FindModelFileType(name) == MODEL_DEF_SIGNATURE)
    {
        cModelDef* def = PrecacheModel(name);
        return def ? CreateInstance(def, nullptr, name, flags) : nullptr;
    }
    // Names come from saved games too: only skins are opened as skins.
    if (FindModelFileType(name) != MODEL_SKIN_SIGNATURE)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "WARNING: %s names neither a model nor a skin!\n", name);
        return nullptr;
    }
    char skinPath[MODEL_PATH_SIZE];
    char makeup[MODEL_PATH_SIZE];
    if (!SplitModelName(name, skinPath, sizeof(skinPath), makeup, sizeof(makeup))) return nullptr;
    cModelSkin* skin = PrecacheSkin(skinPath);
    if (!skin) return nullptr;
    // Checked before an instance exists, so a wrong makeup name leaves nothing to take back except
    // the cached skin.
    if (!skin->GetMakeup(makeup, 0))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "WARNING: Makeup %s not found in skin file %s!\n", makeup,
                                skinPath);
        return nullptr;
    }
    return CreateInstance(skin->GetModelDef(), skin, name, flags);
}

cModel* cModelManager::CreateInstance(cModelDef* def, cModelSkin* skin, const char* name, unsigned flags)
{
    const tInstanceFactory factory = m_pInstanceFactory ? m_pInstanceFactory : &CreateMeshInstance;
    if (!skin)
    {
        cModel* model = factory(def, flags);
        if (model) model->SetName(name);
        return model;
    }
    // Has to outlive both the factory call and SetSkin below, and restores the skin's setting on
    // every return.
    const cMustCloneScope cloning(skin, (flags & MODEL_GET_CLONE_SKIN) != 0);
    cModel* model = factory(def, flags);
    if (!model) return nullptr;
    if (!model->SetSkin(name, flags))
    {
        // Release is 0, so the half-made instance goes while the skin and definition stay loaded
        // for the next request.
        RemoveModel(model, 0);
        return nullptr;
    }
    model->SetName(name);
    return model;
}

void cModelManager::DestroyInstance(cModelDef* def, cModel* model)
{
    auto* instance = dynamic_cast<cModelDefInstance*>(model);
    // An instance goes through the definition that lists it; deleting it directly would leave its
    // pointer in the clone list.
    if (def && instance)
        def->RemoveInstance(instance);
    else
        delete model;
}

// Takes the caller's pointer by reference and leaves it null. The skins and definition are looked
// up before the instance is destroyed, since the model cannot be asked afterwards. Without release
// they all stay loaded.
void cModelManager::RemoveModel(cModel*& model, int release)
{
    if (!model) return;
    LetGoOfHost(model);
    // Models of other types have no skin or definition to release here, so they are simply
    // deleted.
    if (model->GetModelType() != MODEL_TYPE_MESH)
    {
        delete model;
        model = nullptr;
        return;
    }
    cModelSkin* skin = SourceSkinOf(model);
    cModel* firstPerson = release ? model->Get1stPersonModel() : nullptr;
    cModelSkin* firstPersonSkin = firstPerson ? SourceSkinOf(firstPerson) : nullptr;
    // A model without a skin still belongs to a definition, found by searching the clone lists.
    cModelDef* def = skin ? skin->GetModelDef() : FindInstanceDef(dynamic_cast<cModelDefInstance*>(model));
    DestroyInstance(def, model);
    model = nullptr;
    if (!release) return;
    if (firstPersonSkin && skin && firstPersonSkin->GetModelDef() == skin->GetModelDef())
    {
        // Both skins share a definition, so the first call must not release it: that would destroy
        // the other skin as well, and the next line would use a stale pointer.
        if (firstPersonSkin != skin) Remove(firstPersonSkin, 0);
        Remove(skin, 1);
        return;
    }
    Remove(firstPersonSkin, 1);
    if (skin != firstPersonSkin) Remove(skin, 1);
}

// A skin counts as used through live clones, static models, or an instance that draws it or a
// clone made from it. The skin must have a definition, which Remove checks before asking.
bool cModelManager::IsSkinInUse(const cModelSkin* skin) const
{
    // A live clone shares its source's meshes and makeups.
    if (skin->GetLiveCloneCount() > 0 || IsSkinHeldByStatic(skin)) return true;
    const cModelDef* def = skin->GetModelDef();
    for (int c = 0; c < def->GetCloneCount(); ++c)
    {
        const cModelSkin* used = def->GetClone(c)->GetSkin();
        if (used == skin || (used && used->GetOriginalSkin() == skin)) return true;
    }
    return false;
}

// What goes depends on who is left. A skin without a definition is destroyed at once. While the
// definition has instances, an unused skin goes alone. With no instances left the definition goes
// with its skins, but only on releaseDefinition; otherwise even an unused skin stays cached.
void cModelManager::Remove(cModelSkin* skin, int releaseDefinition)
{
    if (!skin) return;
    cModelDef* def = skin->GetModelDef();
    if (!def)
    {
        cModelSkin::Destroy(skin);
        return;
    }
    if (def->GetCloneCount() == 0)
    {
        // No instance is left here, yet a static model or a live clone can still hold the skin.
        if (releaseDefinition && !IsSkinInUse(skin)) RemoveModelDef(def);
        return;
    }
    if (!IsSkinInUse(skin)) RemoveSkin(skin);
}

void cModelManager::RemoveSkin(cModelSkin* skin)
{
    if (skin->GetModelDef())
        skin->GetModelDef()->RemoveSkin(skin);
    else
        cModelSkin::Destroy(skin);
}

void cModelManager::RemoveModelDef(cModelDef* def)
{
    int position = 0;
    const cModelDef* found = SearchModelDef(def->GetName(), position);
    QB_ASSERT(found == def);
    // The search is by name, so the position may be used only when it leads to this very
    // definition.
    if (found != def) return;
    // Instances go before the skins they draw, and both before the definition. Each pass takes
    // entry 0 because removal shortens the list.
    while (def->GetCloneCount() > 0)
    {
        cModelDefInstance* instance = def->GetClone(0);
        // Detached first, or a host would keep a pointer to the destroyed model.
        if (auto* model = dynamic_cast<cModel*>(instance)) LetGoOfHost(model);
        def->RemoveInstance(instance);
    }
    while (def->GetSkinCount() > 0)
        def->RemoveSkin(def->GetSkin(0));
    m_defs.Remove(position);
    cModelDef::Destroy(def);
}

void cModelManager::ClearCache()
{
    SetFlag(MODEL_MANAGER_IN_CLEAR_CACHE, 1);
    // The index moves on only past kept definitions; after a removal, position i holds one not
    // looked at yet or lies past the end.
    for (int i = 0; i <= m_defs.GetLast();)
        if (m_defs[i]->IsFlagSet(MODEL_DEF_KEEP_CACHED))
            ++i;
        else
            RemoveModelDef(m_defs[i]);
    SetFlag(MODEL_MANAGER_IN_CLEAR_CACHE, 0);
}
