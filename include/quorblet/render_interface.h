// cRenderInterface: the configuration front end of the renderer (global `renderInterface`). It
// owns the user configuration, the device parameters derived from it and the settings tree of
// what the hardware supports; it creates the device (`render`), applies new configurations,
// resets the device keeping every loaded resource and its handle, and destroys it. The "r_"
// console variables are bound to a console copy of the configuration.
#pragma once

#include "quorblet/class.h"
#include "quorblet/debug_system.h"
#include "quorblet/render_item_desc.h"
#include "quorblet/render_params.h"
#include "quorblet/render_types.h"

#include <memory>

class cConsole;
class cRender;

// Renderer types: 1 is the Direct3D device; every other value the device that draws nothing.
enum : int
{
    RENDER_API_NULL = 0,
    RENDER_API_DX = 1,
};

// The display mode the renderer asks for; only the default exists on this platform.
enum _tDisplayMode : int
{
    DISPLAY_MODE_DEFAULT = 0,
};

// One instance, made by InitRenderInterface. Game thread only.
class cRenderInterface : public cClass
{
public:
    // Bits of AllocateResources.
    enum : int
    {
        RESOURCE_POSTPROCESS = 1,
        RESOURCE_SHADOWMAPS = 2,
    };

    // Builds the settings tree (the Direct3D back end adds its subtree) and logs it.
    cRenderInterface();
    ~cRenderInterface() override;
    cRenderInterface(const cRenderInterface&) = delete;
    cRenderInterface& operator=(const cRenderInterface&) = delete;

    const tRenderCfg& GetConfig() const { return m_cfg; }
    const tRenderParam& GetParams() const { return m_params; }
    cRenderItemDesc* GetRenderDesc() const { return m_pDesc; }
    const char* GetLastError() const { return m_szError; }
    static const char* GetPostProcessingTextureName() { return "ENGINERENDERTARGETTEXTURE"; }
    static _tDisplayMode GetDisplayMode() { return DISPLAY_MODE_DEFAULT; }
    int GetPostProcessingTexture() const { return m_nPostProcessingTexture; }
    // Every word but the refresh limit (word 4), which is left as it is.
    static void GetDefaultCfg(tRenderCfg& cfg);
    void TraceDesc(cRenderItemDesc* desc) const;

    // Checks cfg (adjusting it and the console copy when the check adjusted it), makes it
    // active and creates the device. 1 even when no device could be made: then `render` is null
    // and GetLastError says why.
    int CreateRender(tWindowHandle window, tRenderCfg& cfg);
    // With the console copy of the configuration.
    int CreateRender(tWindowHandle window);
    // Applies a configuration; the device is reset when a setting that needs a new device
    // changed. When the reset cannot make a device, the old configuration comes back. Returns 1.
    int SetConfig(const tRenderCfg& cfg);
    // Saves every resource, rebuilds the device and restores every resource at its handle. With
    // retry non-zero it tries until a device is made; with 0 it gives up after two attempts and
    // keeps what it saved for the next Reset.
    void Reset(int retry);
    void DestroyRender();
    void AllocateResources(int flags);
    void DeleteResources();

    // Registers the 21 "r_" variables and the two commands; variables that exist keep their value.
    void RegisterConsole(cConsole* console);
    void UnregisterConsole();

    // 1 when cfg passes the settings tree unchanged.
    int CheckCfg(const tRenderCfg& in);
    int CheckCfg(const tRenderCfg& in, tRenderCfg& out);

protected:
    // Copies in to out, checks it against tree and adjusts out; 1 when nothing was adjusted,
    // else 0 with the reason as the last error.
    int CheckCfg(const tRenderCfg& in, const cRenderItemDesc* tree, tRenderCfg& out);
    void PostError(const char* text);
    void GetConsoleConfig(tRenderCfg& cfg) const { cfg = m_consoleCfg; }
    void SetConsoleConfig(const tRenderCfg& cfg) { m_consoleCfg = cfg; }
    int GatherHardwareInfo(cRenderItemDesc* desc);
    void GetRenderParam(const tRenderCfg& cfg, tRenderParam& params) const;
    // A new initialised device of the type, or null with "Could not create render.".
    cRender* CreateRender(tWindowHandle window, int type, const tRenderParam& params);
    // The console commands "r_apply" and "r_default".
    void ConsoleApply();
    void ConsoleDefault();

private:
    // The blocks of one reset, kept until they are restored.
    struct tSavedResources;

    void SaveResources();
    void RestoreResources();
    bool CreateDeviceAgain(int retry);
    void DeletePostProcessingTexture();

    tWindowHandle m_hWnd = nullptr;
    tRenderCfg m_cfg{};
    tRenderParam m_params{};
    cRenderItemDesc* m_pDesc = nullptr;
    char m_szError[256] = {};
    _tRenderPixelFormat m_desktopFormat = PF_X8R8G8B8;
    tRenderItemValue m_desktopMode{{640, 480, 0}};
    int m_nPostProcessingTexture = -1;
    tRenderCfg m_consoleCfg{};
    cConsole* m_pConsole = nullptr; // the console the variables are registered with
    std::unique_ptr<tSavedResources> m_pSaved;
};

// Null outside InitRenderInterface ... DoneRenderInterface.
extern cRenderInterface* renderInterface;

// Creates renderInterface, textureManager, renderPipelineManager, shaderManager, rsdManager,
// lightEngine and modelManager in that order and registers DoneRenderInterface for shutdown.
void InitRenderInterface();
// Deletes them in the reverse order; each global becomes null.
void DoneRenderInterface();
