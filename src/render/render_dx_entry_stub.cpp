// Stand-in entry points until the Direct3D back end is built: no device, no subtree, parameters
// left as they are.
#include "render_dx_entry.h"

cRender* NewRenderDX()
{
    return nullptr;
}

void AddDXRenderDesc(cRenderItemDesc*, _tRenderPixelFormat&, tRenderItemValue&) {}

void GetDXRenderParam(const tRenderCfg&, tRenderParam&, _tRenderPixelFormat, tRenderItemValue) {}
