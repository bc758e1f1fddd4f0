// The stand-in pipelines: their table, interface and the stream-data classes they accept.
#include "quorblet/render_pipeline_stand_in.h"

#include "quorblet/render.h"
#include "quorblet/render_pipeline_interfaces.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace
{
// Serves a fixed set of interface names with pipelines set up from an interface and a list of
// stream-data classes. FindStandIn matches a name against the table and returns the
// InstanceStandIn made for that interface; calling it runs the constructor, which creates the
// interface and looks up the stream classes registered for the current device.
template <class Interface> void* InstanceStandIn()
{
    return new cRenderStandInPipeline(Interface::m_replicator);
}

struct tStandIn
{
    const tPipelineInterfaceRepl* record;
    cRenderPipelineReplicator::tInstanceFunction instance;
};

const tStandIn kStandIns[] = {
    {&cPipelineInterfacePrelit::m_replicator, &InstanceStandIn<cPipelineInterfacePrelit>},
    {&cPipelineInterfaceLit::m_replicator, &InstanceStandIn<cPipelineInterfaceLit>},
    {&cPipelineInterfaceSpec::m_replicator, &InstanceStandIn<cPipelineInterfaceSpec>},
    {&cPipelineInterfacePrelitDP::m_replicator, &InstanceStandIn<cPipelineInterfacePrelitDP>},
    {&cPipelineInterfaceLitDP::m_replicator, &InstanceStandIn<cPipelineInterfaceLitDP>},
    {&cPipelineInterfaceParticleTank::m_replicator, &InstanceStandIn<cPipelineInterfaceParticleTank>},
};
} // namespace

cRenderPipelineReplicator::tInstanceFunction cRenderStandInPipeline::FindStandIn(const char* name)
{
    for (const tStandIn& standIn : kStandIns)
        if (name && std::strcmp(standIn.record->name, name) == 0) return standIn.instance;
    return nullptr;
}

cRenderStandInPipeline::cRenderStandInPipeline(const tPipelineInterfaceRepl& record) : m_record(record)
{
    SetPipelineInterface(record.create());
    // The generic geometry and the device's rigid and skinned classes, those that are registered.
    const char* extension = render && render->GetExtension() ? render->GetExtension() : "";
    const struct
    {
        const char* base;
        const char* extension;
    } names[] = {{"RSDGeometry", ""}, {"RSDRigid", extension}, {"RSDBlended", extension}};
    // One slot per name, so count cannot pass the end even when all three are registered.
    cRenderPipelineReplicator* supported[std::size(names)];
    int count = 0;
    for (const auto& entry : names)
    {
        char name[128];
        std::snprintf(name, sizeof name, "%s%s", entry.base, entry.extension);
        if (cRenderPipelineReplicator* stream = cRenderPipelineReplicator::FindStreamReplicator(name))
            supported[count++] = stream;
    }
    SetSupportedStreamDataTypes(supported, count);
}

const char* cRenderStandInPipeline::GetName()
{
    return m_record.name;
}
