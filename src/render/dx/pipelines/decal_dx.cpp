// The decal pipeline's interface.
#include "render/dx/pipelines/decal_dx.h"

#include "quorblet/render_pipeline_interfaces.h"

cDecalDX::cDecalDX()
{
    SetPipelineInterface(new cPipelineInterfaceDecal);
}
