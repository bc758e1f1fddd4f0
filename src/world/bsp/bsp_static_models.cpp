// The level's static models as model instances: one cModelStatic from the model manager for each
// placed model, set to its stored transform, and given back when the level goes.
#include "quorblet/bsp_tree.h"

#include "quorblet/debug_system.h"
#include "quorblet/model_def.h"
#include "quorblet/model_manager.h"
#include "quorblet/model_skin.h"
#include "quorblet/model_static.h"

namespace
{
constexpr int kStaticModelsVisibleAtOnce = 2000;
// The first two are bits of a definition's flags, the last two bits of a placed model's flags.
constexpr int32_t kDefInstancingFailed = 0x200;
constexpr int32_t kDefChangedSinceCompile = 0x400;
constexpr int32_t kModelNoPhysColl = 0x20000;
constexpr int32_t kModelHasPhysColl = 0x40000;

// A stored CRC of 0 was never taken.
bool StaticModelCrcDiffers(uint32_t stored, uint32_t now)
{
    return stored != 0 && stored != now;
}
} // namespace

// The flag is both the result and a guard: once a definition is marked, its later instances return
// at once, so the warning is logged once per definition and not once per placed model.
void cBspTree::CheckStaticModelCrcs(tBspModelDef& def, const cModelStatic& model) const
{
    if (def.flags & kDefChangedSinceCompile) return;
    const cModelSkin* skin = model.GetSkin();
    const cModelDef* modelDef = skin ? skin->GetModelDef() : nullptr;
    if ((skin && StaticModelCrcDiffers(def.skinCrc, skin->GetCRC())) ||
        (modelDef && StaticModelCrcDiffers(def.defCrc, modelDef->GetCRC())))
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "WARNING: model %s changed since map compile!\n", def.name);
        def.flags |= kDefChangedSinceCompile;
    }
}

// Both lists get their full size, filled with null, before the manager is tested. An index of a
// model or definition is therefore good for its list even when nothing could be instanced.
void cBspTree::InstanceStaticModels()
{
    m_staticModels.assign(m_level.models.size(), nullptr);
    m_defModels.assign(m_level.modelDefs.size(), nullptr);
    if (!modelManager) return;
    modelManager->SetStaticModelCount(m_level.numModels);
    modelManager->SetVisibleStaticModelCount(kStaticModelsVisibleAtOnce);
    for (size_t i = 0; i < m_level.models.size(); ++i)
    {
        tBspModelDef& def = m_level.modelDefs[m_level.models[i].def];
        cModelStatic* model = modelManager->GetModelStatic(def.name, 0, nullptr);
        if (!model)
        {
            // The flag is tested before it is set, so a definition placed a hundred times logs one
            // failure. Each of its models is still tried, and the null entry stays where one
            // fails.
            if (!(def.flags & kDefInstancingFailed))
                cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "failed instancing model %s\n", def.name);
            def.flags |= kDefInstancingFailed;
            continue;
        }
        m_staticModels[i] = model;
        // The last instance made stands for its definition. DefProp needs just one, as it reads
        // what the instances share through their skin.
        m_defModels[m_level.models[i].def] = model;
        CheckStaticModelCrcs(def, *model);
        const tBspModelXform& xform = m_level.modelXforms[i];
        model->SetIndex(static_cast<uint16_t>(i));
        model->SetPos(xform.pos);
        model->SetRot(tVect3(xform.angleX, xform.angleY, xform.angleZ));
        model->SetScale(tVect3(xform.scale, xform.scale, xform.scale), 1);
    }
}

// Sets or clears the bit for each model, so it can be run again after models change.
// kModelNoPhysColl wins over a skin that has a collision model, and a model that was not instanced
// counts as having none.
void cBspTree::MarkStaticModelPhysColl()
{
    for (size_t i = 0; i < m_level.models.size(); ++i)
    {
        tBspModel& record = m_level.models[i];
        const cModelStatic* model = GetModelStatic(static_cast<int>(i));
        const bool has = model && model->GetSkin() && model->GetSkin()->GetPhysCollModel() &&
                         !(record.flags & kModelNoPhysColl);
        record.flags = has ? record.flags | kModelHasPhysColl : record.flags & ~kModelHasPhysColl;
    }
}

// m_defModels only borrows pointers that m_staticModels holds, so each instance is given back
// once, through the second list, and both lists are emptied together.
void cBspTree::ReleaseStaticModels()
{
    if (modelManager)
        for (cModelStatic*& model : m_staticModels)
            modelManager->RemoveModel(model, 0);
    m_staticModels.clear();
    m_defModels.clear();
}

cModelStatic* cBspTree::GetModelStatic(int i) const
{
    return i >= 0 && static_cast<size_t>(i) < m_staticModels.size() ? m_staticModels[i] : nullptr;
}

// The cast turns a negative index into a huge one, so the single comparison refuses both ends of
// the range. Null can mean a bad index, no instance, no skin or no model definition.
const char* cBspTree::DefProp(int def, const char* name) const
{
    const cModelStatic* model = static_cast<size_t>(def) < m_defModels.size() ? m_defModels[def] : nullptr;
    const cModelDef* modelDef = model && model->GetSkin() ? model->GetSkin()->GetModelDef() : nullptr;
    return modelDef ? modelDef->GetCustomProp(name) : nullptr;
}
