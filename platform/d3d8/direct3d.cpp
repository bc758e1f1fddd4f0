// The Direct3D 8 object: the one adapter, its modes and formats, and device creation; and the
// Direct3D 9 object the start-up probe reads one texture capability from.
#include "d3d8/adapter.h"
#include "d3d8/d3d8.h"
#include "d3d8/device.h"
#include "d3d8/format_support.h"
#include "d3d8/ref_counted.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace platform
{
namespace
{
using namespace d3d8;

// Holds SDL's video for as long as the object lives.
class cVideoUser
{
public:
    // SDL counts the users of a subsystem, so several of these objects can live at once and video
    // ends with the last user.
    cVideoUser() : m_ok(SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {}
    ~cVideoUser()
    {
        // A failed start was not counted and must not be given back.
        if (m_ok) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // A copy would give back the same start twice, so copying is ruled out.
    cVideoUser(const cVideoUser&) = delete;
    cVideoUser& operator=(const cVideoUser&) = delete;
    bool Ok() const { return m_ok; }

private:
    bool m_ok;
};

// Adapter 0 and the HAL device type are the only ones it knows. The checks answer
// D3DERR_INVALIDCALL for other adapters or types, and D3DERR_NOTAVAILABLE for a well-formed
// question whose answer is no.
class cDirect3D8 final : public tRefCounted<IDirect3D8>
{
public:
    // A constructor cannot return a failure, so Direct3DCreate8 asks here before it hands the
    // object out.
    bool Ok() const { return m_video.Ok(); }

    UINT GetAdapterCount() override { return 1; }

    HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER8* identifier) override
    {
        if (adapter != 0 || !identifier) return D3DERR_INVALIDCALL;
        const tAdapterInfo& info = AdapterInfo();
        // Fields not filled below are reported as 0. The two strings are cut to the size of their
        // arrays and always end in a null character.
        std::memset(identifier, 0, sizeof *identifier);
        std::snprintf(identifier->Driver, sizeof identifier->Driver, "%s", info.version.c_str());
        std::snprintf(identifier->Description, sizeof identifier->Description, "%s", info.renderer.c_str());
        return D3D_OK;
    }

    // An unknown adapter has 0 modes, so a caller that loops over the count makes no calls at all.
    UINT GetAdapterModeCount(UINT adapter) override { return adapter == 0 ? UINT(Modes().size()) : 0; }

    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) override
    {
        // The index is checked against the same list that gives the count, so every index below
        // GetAdapterModeCount is valid.
        if (adapter != 0 || !displayMode || mode >= Modes().size()) return D3DERR_INVALIDCALL;
        *displayMode = Modes()[mode];
        return D3D_OK;
    }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override
    {
        if (adapter != 0 || !displayMode) return D3DERR_INVALIDCALL;
        *displayMode = DesktopMode();
        return D3D_OK;
    }

    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                            D3DFORMAT backBufferFormat, BOOL) override
    {
        if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
        // The last argument, windowed or full screen, makes no difference to the answer.
        return IsBackBufferFormat(displayFormat, backBufferFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override
    {
        if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
        // The adapter format only has to be one a display can use. It has no influence on the
        // resource check that follows.
        if (!IsDisplayFormat(adapterFormat)) return D3DERR_NOTAVAILABLE;
        return CheckResourceFormat(usage, resourceType, checkFormat);
    }

    // Only single-sampled surfaces are offered.
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT, BOOL,
                                       D3DMULTISAMPLE_TYPE multiSample) override
    {
        if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
        return multiSample == D3DMULTISAMPLE_NONE ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    // A framebuffer takes any depth surface with any colour surface.
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override
    {
        if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
        // A colour format counts if it can be a back buffer for this adapter format or a render
        // target texture. Either one is enough.
        const bool colour =
            IsBackBufferFormat(adapterFormat, renderTargetFormat) ||
            Succeeded(CheckResourceFormat(D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, renderTargetFormat));
        return colour && IsDepthFormat(depthStencilFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override
    {
        if (adapter != 0 || type != D3DDEVTYPE_HAL || !caps) return D3DERR_INVALIDCALL;
        FillDeviceCaps(*caps);
        return D3D_OK;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, tWindowHandle focusWindow, DWORD,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device) override
    {
        if (adapter != 0 || type != D3DDEVTYPE_HAL || !parameters) return D3DERR_INVALIDCALL;
        // The behaviour flags are ignored, so every choice of vertex processing gives the same
        // device.
        return cDevice::Create(focusWindow, *parameters, device);
    }

private:
    const std::vector<D3DDISPLAYMODE>& Modes()
    {
        // The list is fetched at first use and then kept, so mode indices stay the same for the
        // object's life. An empty result is not remembered: the next call asks again.
        if (m_modes.empty()) m_modes = DisplayModes();
        return m_modes;
    }

    // Keeps SDL's video running until the last reference to this object is released.
    cVideoUser m_video;
    std::vector<D3DDISPLAYMODE> m_modes;
};

// The device allows projected bump mapping, so the capability that forbids it is never set.
class cDirect3D9 final : public tRefCounted<IDirect3D9>
{
public:
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override
    {
        if (adapter != 0 || type != D3DDEVTYPE_HAL || !caps) return D3DERR_INVALIDCALL;
        D3DCAPS8 caps8;
        // The values come from the same function that answers for Direct3D 8, so the two objects
        // cannot disagree on the fields copied below.
        FillDeviceCaps(caps8);
        // Whatever is not copied from the Direct3D 8 set stays 0.
        std::memset(caps, 0, sizeof *caps);
        caps->DeviceType = D3DDEVTYPE_HAL;
        caps->Caps2 = caps8.Caps2;
        caps->DevCaps = caps8.DevCaps;
        caps->PrimitiveMiscCaps = caps8.PrimitiveMiscCaps;
        caps->RasterCaps = caps8.RasterCaps;
        caps->TextureCaps = caps8.TextureCaps;
        return D3D_OK;
    }
};
} // namespace

IDirect3D8* Direct3DCreate8(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    auto* object = new cDirect3D8;
    if (object->Ok()) return object;
    // The object is reference counted, so it is given up through Release and not deleted directly.
    // Its destructor then skips the SDL shutdown, because video never started.
    object->Release();
    return nullptr;
}

IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    // Unlike the Direct3D 8 object, this one holds no SDL video, so the version is the only thing
    // to check.
    return sdkVersion == D3D9_SDK_VERSION ? new cDirect3D9 : nullptr;
}
} // namespace platform
