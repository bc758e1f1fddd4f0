// cRenderStandInPipeline: a device-independent pipeline for the interface names that built-in
// shaders and forced conversions use ("Prelit", "Lit", "Spec", "PrelitDP", "LitDP",
// "ParticleTank") while the device registers no class of its own under that name plus its
// extension. It holds the interface of its name and draws on the generic path: it makes itself
// the device's pipeline. Stand-ins live in their own table, never in the registered classes.
#pragma once

#include "quorblet/render_pipeline.h"

struct tPipelineInterfaceRepl;

class cRenderStandInPipeline : public cRenderGeometryPipeline
{
public:
    // The factory of the stand-in of that exact name; null when none.
    static cRenderPipelineReplicator::tInstanceFunction FindStandIn(const char* name);

    explicit cRenderStandInPipeline(const tPipelineInterfaceRepl& record);
    // The interface name, so that the pipeline manager shares one instance per name.
    const char* GetName() override;

private:
    const tPipelineInterfaceRepl& m_record;
};
