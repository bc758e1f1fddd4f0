/*
 * Gives each effect test its own pack file manager, rooted in the temporary folder, and a fixed
 * random seed. SetUp leaves the effect manager unstarted, so a test can write its scripts and list
 * before it calls Start. TearDown closes the effects before the file manager they were started
 * over.
 */
#include "fx_fixture.h"

#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"
#include "quorblet/log_channels.h"
#include "quorblet/random.h"

#include <filesystem>

namespace test
{
void FxTest::SetUp()
{
    if (!cDebugSystem::FindChannel(LOG_CHANNEL_FX)) cDebugSystem::AddChannel(LOG_CHANNEL_FX, "FX");
    cDebugSystem::OpenChannel(LOG_CHANNEL_FX, LOG_TO_FILE);
    InitPakFileManager(".zip", 2);
    fileManager->AddHomeDirectory(dir.Path().c_str(), 0);
    std::filesystem::create_directories(dir.File("fx/scripts"));
    SetSrand(1);
}

void FxTest::TearDown()
{
    CloseFX();
    // The error list is static and outlives the manager, so texts left here would show up in the
    // next test's Errors.
    cFXManager::ClearLastErrors();
    DonePakFileManager();
}

void FxTest::WriteEffectFile(const std::string& name, const std::string& text)
{
    WriteWholeFile(dir.File("fx/scripts/" + name + ".fx"), text);
}

void FxTest::WriteEffectList(const std::string& text)
{
    WriteWholeFile(dir.File("fx/scripts/fx.ini"), text);
}

cFXManager& FxTest::Start()
{
    InitFX();
    return *fxManager;
}

std::vector<std::string> FxTest::Errors()
{
    std::vector<std::string> texts;
    for (int i = 0; i < cFXManager::nLastErrors; ++i)
        texts.emplace_back(cFXManager::GetLastError(i));
    return texts;
}

std::string EffectScript(const std::string& name, int id, const std::string& classConstant,
                         const std::string& body, const std::string& infoName)
{
    // An empty infoName falls back to the function's name.
    return "function " + name + "()\n  FXInfo(" + std::to_string(id) + ", \"" +
           (infoName.empty() ? name : infoName) + "\", " + classConstant + ")\n" + body + "\nend\n";
}
} // namespace test
