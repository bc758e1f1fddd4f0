// The Direct3D back end's stream-data classes, registered at library load in this order.
#include "quorblet/render_registration.h"
#include "render/dx/stream/rsd_decal_blended_dx.h"
#include "render/dx/stream/rsd_decal_rigid_dx.h"

// Defines one static replicator for each of four stream-data classes, pairing the class name with
// its InstanceFunction. Objects of one source file with equal initialization priority are
// constructed in order of definition, so moving a definition changes the registration order, which
// now starts with the rigid decal and ends with the blended one.
QB_RENDER_DEVICE_INIT_PRIORITY
cRenderPipelineReplicator cRSDDecalRigidDX::m_Replicator(cRSDDecalRigidDX::GetClassNameA(),
                                                         &cRSDDecalRigidDX::InstanceFunction);
QB_RENDER_DEVICE_INIT_PRIORITY
cRenderPipelineReplicator cRSDRigidDX::m_Replicator(cRSDRigidDX::GetClassNameA(),
                                                    &cRSDRigidDX::InstanceFunction);
QB_RENDER_DEVICE_INIT_PRIORITY
cRenderPipelineReplicator cRSDBlendedDX::m_Replicator(cRSDBlendedDX::GetClassNameA(),
                                                      &cRSDBlendedDX::InstanceFunction);
QB_RENDER_DEVICE_INIT_PRIORITY
cRenderPipelineReplicator cRSDDecalBlendedDX::m_Replicator(cRSDDecalBlendedDX::GetClassNameA(),
                                                           &cRSDDecalBlendedDX::InstanceFunction);
