// The classes of the static models after load: definitions reset and given their water flags from
// their properties, instances sorted into water, blended and water-reflection models, cull sizes
// moved from the instances to their definitions, and the models' global colours.
#include "quorblet/bsp_tree.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_makeup.h"
#include "quorblet/model_static.h"
#include "quorblet/render_pipeline.h"
#include "quorblet/render_pipeline_interfaces.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"
#include "world/bsp/bsp_model_flags.h"

#include <cstdlib>

namespace
{

// A missing property counts as not set: null and empty text are refused before atoi sees them.
// Only text whose leading number is 1 passes, so "1" gives true while "0", "2" and "yes" give
// false.
bool PropIsOne(const char* value)
{
    return value && *value && std::atoi(value) == 1;
}

// Whether one shader of the makeup draws through the reflection and refraction pipeline.
bool DrawsThroughPertRR(const cModelStatic& model)
{
    // A model without a makeup, or a missing shader manager, ends the loop before its first step,
    // and the answer is then false.
    const cModelMakeup* makeup = model.GetMakeup();
    for (int k = 0; makeup && shaderManager && k < makeup->GetShaderCount(); ++k)
    {
        const cShader* shader = shaderManager->GetShader(makeup->GetShader(k));
        const cRenderPipeline* pipeline = shader ? shader->GetRenderPipeline() : nullptr;
        // The match is by address of the interface object. ClassifyStaticModels asks only once it
        // knows m_pInstance is not null, so a null interface can't pass for a match.
        if (pipeline && pipeline->GetPipelineInterface() == cPipelineInterfacePertRR::m_pInstance)
            return true;
    }
    return false;
}
} // namespace

// Takes back what an earlier use left in the definitions; the two flags are masked out and the
// other bits stay as they were.
void cBspTree::ResetModelDefs()
{
    for (tBspModelDef& def : m_level.modelDefs)
    {
        def.flags &= ~(bspflags::DEF_INSTANCING_FAILED | bspflags::DEF_CHANGED_SINCE_COMPILE);
        def.zeroed = 0;
        def.numShaders = 0;
    }
    ResetTreeTypes();
}

// Works in three passes whose order matters: old marks leave the definitions, each marked instance
// then marks its definition, and last the instances lose their mark. One marked instance is enough
// for the whole definition. A second call would find no instance marked and so would clear
// DEF_CTB_CULLED everywhere.
void cBspTree::MoveCtbFlagsToDefs()
{
    for (tBspModelDef& def : m_level.modelDefs)
        def.flags &= ~bspflags::DEF_CTB_CULLED;
    for (tBspModel& record : m_level.models)
        if (record.flags & bspflags::MODEL_CLASSED)
        {
            tBspModelDef& def = m_level.modelDefs[record.def];
            // Several instances of one definition write the same flag and size, so their order
            // makes no difference.
            def.flags |= bspflags::DEF_CTB_CULLED;
            def.ctbCullSize = 0.05f;
        }
    for (tBspModel& record : m_level.models)
        record.flags &= ~bspflags::MODEL_CLASSED;
}

// Needs the models instanced first: DefProp reads the properties through an instance, so a
// definition without one gets neither water flag.
void cBspTree::ClassifyStaticModels()
{
    for (size_t d = 0; d < m_level.modelDefs.size(); ++d)
    {
        tBspModelDef& def = m_level.modelDefs[d];
        def.flags &= ~(bspflags::DEF_WATER_CONTENT | bspflags::DEF_WATER_SURFACE);
        if (PropIsOne(DefProp(int(d), "Water Surface"))) def.flags |= bspflags::DEF_WATER_SURFACE;
        if (PropIsOne(DefProp(int(d), "Water Content"))) def.flags |= bspflags::DEF_WATER_CONTENT;
    }
    MarkStaticModelPhysColl();
    for (size_t i = 0; i < m_level.models.size(); ++i)
    {
        tBspModel& record = m_level.models[i];
        // The old classes are cleared before the own-list test below, so a model with a list of
        // its own ends up with neither of these two flags.
        record.flags &= ~(bspflags::MODEL_BLENDED | bspflags::MODEL_WATER_SURFACE);
        const cModelStatic* model = GetModelStatic(int(i));
        if (record.flags & bspflags::MODEL_OWN_LIST) continue;
        // Water is tested before blending, so a blended model with a water surface is classed as
        // water and not as blended.
        if (m_level.modelDefs[record.def].flags & bspflags::DEF_WATER_SURFACE)
        {
            record.flags |= bspflags::MODEL_WATER_SURFACE;
            if (cPipelineInterfacePertRR::m_pInstance && model && DrawsThroughPertRR(*model))
                record.flags |= bspflags::MODEL_WATER_REFLECTION;
        }
        else if (model && (model->GetBlend() & 0x1))
            record.flags |= bspflags::MODEL_BLENDED;
    }
}

// Collects the indices of the models ClassifyStaticModels flagged, so it has to run after it. The
// list is rebuilt from empty, and an index is stored in 16 bits.
void cBspTree::FindWaterRefModels()
{
    m_waterRefModels.clear();
    for (size_t i = 0; i < m_level.models.size(); ++i)
        if (m_level.models[i].flags & bspflags::MODEL_WATER_REFLECTION)
            m_waterRefModels.push_back(int16_t(i));
    if (!m_waterRefModels.empty())
        cDebugSystem::SendToLog(0, "found %d water ref models\n", int(m_waterRefModels.size()));
}

// Gives each instance one of three outcomes, tested in this order: a projective, a global colour,
// or neither. A model with a projective keeps its stored colour untouched even if it is flagged
// for a global one.
void cBspTree::SetModelColours()
{
    int projective = 0, global = 0;
    for (size_t i = 0; i < m_level.models.size(); ++i)
    {
        // The instance list is empty when nothing was instanced, and an entry is null when its
        // model failed; both are skipped and not counted.
        cModelStatic* model = m_staticModels.empty() ? nullptr : m_staticModels[i];
        if (!model) continue;
        tBspModel& record = m_level.models[i];
        if (!m_projectives.perModel.empty() && m_projectives.perModel[i].projective != -1)
            ++projective;
        else if ((record.flags & bspflags::MODEL_GLOBAL_COLOUR) &&
                 model->GetColor() != bspflags::NO_GLOBAL_COLOUR)
        {
            ++global;
            // The colour is stored as a high byte and a low 16-bit word under full alpha: high
            // 0x12 and low 0x3456 give 0xFF123456.
            model->SetColor(0xFF000000u | uint32_t(record.colourHigh) << 16 | record.colourLow);
        }
        else
        {
            // 255 and 0xFFFF together are white, so a record without a colour in use doesn't keep
            // an old one.
            record.colourHigh = 255;
            record.colourLow = 0xFFFF;
        }
    }
    cDebugSystem::SendToLog(0, "%d models; %d using projective; %d using global color\n", m_level.numModels,
                            projective, global);
}

// Passes the size on by definition name, and leaves definitions with a missing or empty property
// alone. Like the water flags, this depends on DefProp and so on instanced models.
void cBspTree::SetCtbSizesFromDefs()
{
    for (size_t d = 0; d < m_level.modelDefs.size(); ++d)
    {
        const char* ctb = DefProp(int(d), "CTB");
        if (ctb && *ctb) SetCtbCullSize(m_level.modelDefs[d].name, float(std::atof(ctb)));
    }
}
