// The Direct3D back end's registrations at library load: its pipeline classes and its stream-data
// classes, each list in the order of the registries' tables (the render core's generic classes
// come first, from its own registrations file). One line per class; a class not built yet keeps
// its place as a comment, so that each new class goes in where the tables put it.
#include "render/dx/pipelines/asky_dx.h"
#include "render/dx/pipelines/billboard_pipe_dx.h"
#include "render/dx/pipelines/billboard_rsd_dx.h"
#include "render/dx/pipelines/blend_ter_pipe_dx.h"
#include "render/dx/pipelines/bloom_dx.h"
#include "render/dx/pipelines/decal_dx.h"
#include "render/dx/pipelines/dof_dx.h"
#include "render/dx/pipelines/pertrr_dx.h"
#include "render/dx/pipelines/rsd_warp_dx.h"
#include "render/dx/pipelines/toon_dx.h"
#include "render/dx/pipelines/warp_dx.h"
#include "render/dx/stream/rsd_asky_dx.h"
#include "render/dx/stream/rsd_blended_dx.h"
#include "render/dx/stream/rsd_decal_blended_dx.h"
#include "render/dx/stream/rsd_decal_rigid_dx.h"
#include "render/dx/stream/rsd_pertrr_dx.h"
#include "render/dx/stream/rsd_rigid_dx.h"
#include "render/dx/stream/rsd_toon_dx.h"

#include "quorblet/render_registration.h"

#define QB_DX_PIPELINE(Class)                                                                                \
    QB_RENDER_DEVICE_INIT_PRIORITY cRenderPipelineReplicator Class::m_Replicator(                            \
        Class::GetClassNameA(), &Class::InstanceFunction, &Class::RegisterLuaInterface)
#define QB_DX_STREAM(Class)                                                                                  \
    QB_RENDER_DEVICE_INIT_PRIORITY cRenderPipelineReplicator Class::m_Replicator(Class::GetClassNameA(),     \
                                                                                 &Class::InstanceFunction)

// Pipeline classes.
QB_DX_PIPELINE(cPertRRDX);
QB_DX_PIPELINE(cRenderDOFDX);
QB_DX_PIPELINE(cBlendTerPipeDX);
QB_DX_PIPELINE(cBillboardPipeDX);
QB_DX_PIPELINE(cBloomDX);
QB_DX_PIPELINE(cWarpDX);
QB_DX_PIPELINE(cASkyDX);
QB_DX_PIPELINE(cToonDX);
QB_DX_PIPELINE(cDecalDX);

// Stream-data classes.
QB_DX_STREAM(cBillboardRSDDX);
QB_DX_STREAM(cRSDASkyDX);
QB_DX_STREAM(cRSDPertRRDX);
QB_DX_STREAM(cRSDDecalRigidDX);
QB_DX_STREAM(cRSDRigidDX);
QB_DX_STREAM(cRSDWarpDX);
QB_DX_STREAM(cRSDBlendedDX);
QB_DX_STREAM(cRSDDecalBlendedDX);
QB_DX_STREAM(cRSDToonRigidDX);
QB_DX_STREAM(cRSDToonBlendedDX);
