// The stand-in pipelines: which names they serve, their interface and the stream-data classes
// they accept.
#include "quorblet/render_pipeline_stand_in.h"

#include "quorblet/render_null.h"
#include "quorblet/render_pipeline_interface.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// The conversion targets of the shader compiler, which no device defines a pipeline for.
const char* const kEveryDeviceStandIns[] = {"Prelit", "Lit", "Spec", "PrelitDP", "LitDP", "ParticleTank"};

bool IsNullDevice(const char* extension)
{
    return extension && std::strcmp(extension, cRenderNULL::EXTENSION) == 0;
}

bool ServedOnEveryDevice(const char* name)
{
    for (const char* standIn : kEveryDeviceStandIns)
        if (std::strcmp(standIn, name) == 0) return true;
    return false;
}
} // namespace

const tPipelineInterfaceRepl* cRenderStandInPipeline::FindStandIn(const char* name, const char* extension)
{
    if (!name || !(IsNullDevice(extension) || ServedOnEveryDevice(name))) return nullptr;
    return cRenderPipelineInterface::FindPipelineInterfaceRepl(name);
}

cRenderStandInPipeline::cRenderStandInPipeline(const tPipelineInterfaceRepl& record, const char* extension)
    : m_record(record)
{
    SetPipelineInterface(record.create());
    SetSupportedClasses(extension ? extension : "");
}

void cRenderStandInPipeline::SetSupportedClasses(const char* extension)
{
    std::vector<cRenderPipelineReplicator*> supported;
    if (IsNullDevice(extension))
    {
        // Nothing is drawn, so every geometry pairs with every pipeline.
        for (int i = 0; i < cRenderPipelineReplicator::GetNumStreamReplicators(); ++i)
            supported.push_back(cRenderPipelineReplicator::GetStreamReplicator(i));
    }
    else
    {
        // The generic geometry and the device's rigid and skinned classes, those that are registered.
        const struct
        {
            const char* base;
            const char* extension;
        } names[] = {{"RSDGeometry", ""}, {"RSDRigid", extension}, {"RSDBlended", extension}};
        for (const auto& entry : names)
        {
            char name[128];
            std::snprintf(name, sizeof name, "%s%s", entry.base, entry.extension);
            if (cRenderPipelineReplicator* stream = cRenderPipelineReplicator::FindStreamReplicator(name))
                supported.push_back(stream);
        }
    }
    SetSupportedStreamDataTypes(supported.data(), static_cast<int>(supported.size()));
}

const char* cRenderStandInPipeline::GetName()
{
    return m_record.name;
}
