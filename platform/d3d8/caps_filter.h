// A test-only narrowing of the device capabilities: set before the device is made, so the engine
// sees a weaker adapter and takes its fallbacks on a real device. The device itself still draws
// everything; only what it reports changes. Tests set it through cCapsFilterScope.
#pragma once

#include "d3d8/d3d8_types.h"

namespace platform::d3d8
{
struct tCapsFilter
{
    UINT maxStages = 0;               // texture stages reported; 0 leaves them as they are
    bool noShaders = false;           // vertex and pixel shader versions 0
    bool noProjectedTextures = false; // no projected texture coordinates
    bool noBumpMapping = false;       // no bump-environment operations
    float maxPixelShaderValue = 0.0f; // reported instead when above 0
};

// Applied by every capability query until cleared.
void SetCapsFilter(const tCapsFilter& filter);
void ClearCapsFilter();
void ApplyCapsFilter(D3DCAPS8& caps);

// Sets a filter for its lifetime and clears it again.
class cCapsFilterScope
{
public:
    explicit cCapsFilterScope(const tCapsFilter& filter) { SetCapsFilter(filter); }
    ~cCapsFilterScope() { ClearCapsFilter(); }
    cCapsFilterScope(const cCapsFilterScope&) = delete;
    cCapsFilterScope& operator=(const cCapsFilterScope&) = delete;
};
} // namespace platform::d3d8
