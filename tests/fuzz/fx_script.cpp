// Effect scripts as content gives them: the text is an effect file, loaded, created, run for a few
// frames on the null device, read into a property tree, handed out by the cache and unloaded again. Loops of
// the script language are left out: content that never ends is a hang, not a fault of the loader.
#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"
#include "quorblet/fx_manager.h"
#include "quorblet/fx_property_tree.h"
#include "quorblet/log_channels.h"
#include "quorblet/render_null.h"

#include "support/fuzz_seeds.h"
#include "support/test_support.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
const char* const kSeeds[] = {
    ("function f()\n  FXInfo(1, \"f\", CLASSID_CFXONE)\n  FXLife(0.1, 0.2, 1, 1, 1, 0)\n  XOColor(2, -1, "
     "0.5, 1)\n"
     "  FXMod(CLASSID_CMODMAGNETS)\n  MODMAGNETSInit(0, 1, 0, 2, 1, 3, 0)\n  FXMod(CLASSID_CMODSPEEDER)\n"
     "  MODSPEEDERspeed(1, 1)\n  FXAbout(\"seed\")\nend\n"),
    ("DefineFX(\"f\")\nfunction f()\n  FXInfo(2, \"f\", CLASSID_CFXBASE)\n  FXMod(CLASSID_CMODPERTURBATOR)\n"
     "  MODPERTURBATORInit(0.5, 0.1)\n  MODPERTURBATORFmul(1, 2, 3, 4, 5, 6)\n  "
     "FXMod(CLASSID_CMODCOLIDER)\nend\n"),
    ("function f()\n  FXInfo(3, \"gggggggggggggggggggggggggggggggggggggggg\", CLASSID_CFXONE)\nend\n"),
    ("function f( FXInfo(1, \"f\", 1) end\n"),
    ("function f()\n  FXInfo(4, \"f\", CLASSID_CFXPS)\n  FXLife(0.2, 0.3, 2, 1, 1, 0)\n  PSParticles(8)\n"
     "  PSDebit(0, 40,  1, 10)\n  PSLife(0, 0.1, 0.4)\n  PSBurst(5, 2, 0.1)\n  PSShapeType(2)\n"
     "  PSShapeBox(1, 2, 0)\n  PSVelType(1)\n  PSVelCone(45, 1, 2, 0.1)\n  PSFriction(1, 20)\n"
     "  PSColor(0, 2, -1, 0.5, 1,  1, 0, 0, 0, 0)\n  PSColorUse(1, 1, 1, 1, 1, 1)\n  PSSize(0, 0.1)\n"
     "  PSRect(0, 0, 0, 0.5, 0.5,  0.5, 0.5, 0.5, 1, 1)\n  PSFlip(7)\n  PSRotation(1, 0, 720)\n"
     "  PSRotAdd(0, 9000)\n  PSType(1)\n  PSSpace(1)\n  PSProject(3)\n  PSGenerator(2)\n"
     "  FXMod(CLASSID_CMODINPUT)\n  MODINPUTflags(1, 1, 1, 1, 3)\n  MODINPUTrange(1, 1)\n"
     "  FXMod(CLASSID_CMODFADER)\n  MODFADERInit(3, 0, 1)\n  FXMod(CLASSID_CMODSPARK)\n"
     "  MODSPARKSize(0.2, 0.1)\n  FXMod(CLASSID_CMODTRAIL)\n  MODTRAILInit(0, 0, -3)\nend\n"),
};

// Keywords of loops, and concatenation (which doubles strings until memory runs out).
bool MayNotEnd(const std::string& text)
{
    for (const char* word : {"while", "repeat", "for", ".."})
        if (text.find(word) != std::string::npos) return true;
    return false;
}

test::TempDir* Folder()
{
    static test::TempDir folder;
    return &folder;
}

void RunEffect(cFXBase* fx)
{
    fx->Init();
    for (int frame = 0; frame < 3; ++frame)
    {
        fx->Update(0.1f);
        fx->Draw();
    }
    fx->SendCmd(FX_CMD_PLAY);
    fx->SendCmd(FX_CMD_RESET);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::WriteFuzzSeeds(std::vector<std::string>(std::begin(kSeeds), std::end(kSeeds)));
    for (int channel : {0, static_cast<int>(LOG_CHANNEL_FX)})
    {
        cDebugSystem::AddChannel(channel, channel ? "FX" : "UNKNOWN");
        cDebugSystem::OpenChannel(channel, 0);
    }
    InitPakFileManager(".zip", 2);
    fileManager->AddHomeDirectory(Folder()->Path().c_str(), 0);
    std::filesystem::create_directories(Folder()->File("fx/scripts"));
    // Particle systems write their particles into the device's tanks.
    static cRenderNULL device;
    device.Init(nullptr, tRenderParam{});
    render = &device;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (size == 0 || MayNotEnd(text)) return 0;
    test::WriteWholeFile(Folder()->File("fx/scripts/f.fx"), text);
    // A fresh manager keeps what one input defines from reaching the next.
    InitFX();
    if (fxManager->LoadFX("f"))
    {
        if (cFXBase* fx = fxManager->CreateFX("f"))
        {
            RunEffect(fx);
            cFXManager::DestroyFX(fx);
        }
        cPT tree;
        fxManager->LoadFX2PT("f", tree);
        cFXBase* cached = fxManager->CreateCachedFX("f");
        fxManager->DestroyCachedFX(cached, 0);
        fxManager->UnloadFX("f");
    }
    CloseFX();
    return 0;
}
