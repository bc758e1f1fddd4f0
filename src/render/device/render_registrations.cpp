// The render core's registrations at library load, in this order: the generic pipeline class,
// the generic stream-data classes, then the pipeline interfaces (the base record at position 0,
// then the built-in classes, whose positions become their identifiers).
#include "quorblet/render_pipeline.h"
#include "quorblet/render_pipeline_interfaces.h"
#include "quorblet/render_registration.h"
#include "quorblet/rsd_geometry.h"

// Objects in one source file that share an initialisation priority are constructed from top to
// bottom, so moving a definition here changes the registration order.
QB_RENDER_CORE_INIT_PRIORITY
cRenderPipelineReplicator cRenderPipeline::m_Replicator(cRenderPipeline::GetClassNameA(),
                                                        &cRenderPipeline::InstanceFunction,
                                                        &cRenderPipeline::RegisterLuaInterface);

// Stream-data classes pass no Lua registration function, unlike the pipeline class above.
QB_RENDER_CORE_INIT_PRIORITY
cRenderPipelineReplicator cRSD::m_Replicator(cRSD::GetClassNameA(), &cRSD::InstanceFunction);
QB_RENDER_CORE_INIT_PRIORITY
cRenderPipelineReplicator cRSDGeometry::m_Replicator(cRSDGeometry::GetClassNameA(),
                                                     &cRSDGeometry::InstanceFunction);

namespace
{
// Keeps the position returned by the registry as the class's identifier. The registry receives the
// address of the static m_replicator.
template <class Interface> void Register()
{
    Interface::m_nIdentifier = cRenderPipelineInterface::RegisterPipelineInterface(&Interface::m_replicator);
}

struct tInterfaceRegistration
{
    // The order of the calls fixes the identifiers: after the base record at 0, Line gets 1,
    // Prelit 2 and so on up to Toon at 15. A class inserted in the middle renumbers those after
    // it, so a new one that must not disturb them goes last.
    tInterfaceRegistration()
    {
        cRenderPipelineInterface::RegisterPipelineInterface(&cRenderPipelineInterface::m_replicator);
        Register<cPipelineInterfaceLine>();
        Register<cPipelineInterfacePrelit>();
        Register<cPipelineInterfaceLit>();
        Register<cPipelineInterfaceSpec>();
        Register<cPipelineInterfacePrelitDP>();
        Register<cPipelineInterfaceLitDP>();
        Register<cPipelineInterfacePertRR>();
        Register<cPipelineInterfaceTempSky>();
        Register<cPipelineInterfaceShadowed>();
        Register<cPipelineInterfaceParticleTank>();
        Register<cPipelineInterfaceDecal>();
        Register<cPipelineInterfaceBloom>();
        Register<cPipelineInterfaceWarp>();
        Register<cPipelineInterfaceASky>();
        Register<cPipelineInterfaceToon>();
    }
};
// Exists for its constructor, which runs the whole list once at load.
QB_RENDER_CORE_INIT_PRIORITY const tInterfaceRegistration g_interfaceRegistration;
} // namespace
