// The settings tree and device parameters built from a given Direct3D object: the work of
// AddDXRenderDesc and GetDXRenderParam (render_dx_entry.h), which create the object and release it
// around these calls. Kept apart so that any object, a test's included, can be described.
#pragma once

#include "d3d8/d3d8.h"
#include "quorblet/render_item_desc.h"
#include "quorblet/render_params.h"
#include "quorblet/render_types.h"

void BuildDXRenderDesc(platform::IDirect3D8* d3d, cRenderItemDesc* root, _tRenderPixelFormat& desktopFormat,
                       tRenderItemValue& desktopMode);
// Copies the configuration's words first, so without an object the copy is all that is filled.
void FillDXRenderParam(platform::IDirect3D8* d3d, const tRenderCfg& cfg, tRenderParam& params,
                       _tRenderPixelFormat desktopFormat, const tRenderItemValue& desktopMode);
