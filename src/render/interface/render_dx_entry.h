// The three entry points of the Direct3D back end that the render configuration calls: the
// device of renderer type 1, the "DirectX" subtree of the settings tree and the device parameters
// derived from a configuration.
#pragma once

#include "quorblet/render_item_desc.h"
#include "quorblet/render_types.h"

class cRender;
class cRenderItemDesc;
struct tRenderCfg;
struct tRenderParam;

// A new, not yet initialised Direct3D device (null when none can be made).
cRender* NewRenderDX();

// Adds the "DirectX" subtree under root and reports the desktop format and mode; without a
// Direct3D object nothing is added and the outputs are untouched.
void AddDXRenderDesc(cRenderItemDesc* root, _tRenderPixelFormat& desktopFormat,
                     tRenderItemValue& desktopMode);

// Fills params from cfg for the given desktop format and mode.
void GetDXRenderParam(const tRenderCfg& cfg, tRenderParam& params, _tRenderPixelFormat desktopFormat,
                      tRenderItemValue desktopMode);
