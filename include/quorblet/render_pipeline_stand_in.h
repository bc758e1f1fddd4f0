// cRenderStandInPipeline: a device-independent pipeline for interface names that the device
// registers no class of its own for (name plus its extension): the names that built-in shaders
// and forced conversions use ("Prelit", "Lit", "Spec", "PrelitDP", "LitDP", "ParticleTank") on
// every device, and every registered interface name on the device that draws nothing, which
// registers no pipeline class at all. It holds a new interface of its record and draws on the
// generic path: it makes itself the device's pipeline. Stand-ins are never registered classes.
#pragma once

#include "quorblet/render_pipeline.h"

struct tPipelineInterfaceRepl;

class cRenderStandInPipeline : public cRenderGeometryPipeline
{
public:
    // The interface record a stand-in serves for that exact name on a device of that extension;
    // null when none.
    static const tPipelineInterfaceRepl* FindStandIn(const char* name, const char* extension);

    // Draws the generic geometry and the device's rigid and skinned classes; on the device that
    // draws nothing, every registered stream-data class.
    cRenderStandInPipeline(const tPipelineInterfaceRepl& record, const char* extension);
    // The interface name, so that the pipeline manager shares one instance per name.
    const char* GetName() override;

private:
    void SetSupportedClasses(const char* extension);

    const tPipelineInterfaceRepl& m_record;
};
