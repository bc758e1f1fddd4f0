// The test-only capability filter.
#include "d3d8/caps_filter.h"

#include "d3d8/d3d8_constants.h"

#include <algorithm>
#include <optional>

namespace platform::d3d8
{
namespace
{
// One filter shared by the whole process, built on first use. An empty optional means that
// capabilities are reported unchanged.
std::optional<tCapsFilter>& CurrentFilter()
{
    static std::optional<tCapsFilter> filter;
    return filter;
}
} // namespace

void SetCapsFilter(const tCapsFilter& filter)
{
    // Replaces any earlier filter whole. Filters do not stack, so when an inner scope ends, the
    // outer one's filter is gone too.
    CurrentFilter() = filter;
}

void ClearCapsFilter()
{
    CurrentFilter().reset();
}

void ApplyCapsFilter(D3DCAPS8& caps)
{
    const std::optional<tCapsFilter>& filter = CurrentFilter();
    if (!filter) return;
    if (filter->maxStages)
    {
        // The minimum can only lower the count: with 8 stages, a filter of 2 gives 2 and one of 12
        // leaves 8.
        caps.MaxTextureBlendStages = std::min<DWORD>(caps.MaxTextureBlendStages, filter->maxStages);
        caps.MaxSimultaneousTextures = std::min<DWORD>(caps.MaxSimultaneousTextures, filter->maxStages);
    }
    if (filter->noShaders) caps.VertexShaderVersion = caps.PixelShaderVersion = 0;
    if (filter->noProjectedTextures) caps.TextureCaps &= ~DWORD(D3DPTEXTURECAPS_PROJECTED);
    if (filter->noBumpMapping)
        caps.TextureOpCaps &= ~DWORD(D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE);
    if (filter->maxPixelShaderValue > 0.0f) caps.MaxPixelShaderValue = filter->maxPixelShaderValue;
}
} // namespace platform::d3d8
