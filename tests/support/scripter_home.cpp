/*
 * Sets up the engine globals a script test needs over a temporary folder and takes them down in
 * reverse order: scripter, command line, file manager. The folder is a member, so it is removed
 * only after the destructor body has finished with those.
 */
#include "support/scripter_home.h"

#include "quorblet/class_manager.h"
#include "quorblet/cmd_line.h"
#include "quorblet/file_manager.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace test
{
cScripterHome::~cScripterHome()
{
    ScripterShutdown();
    delete command_line;
    command_line = nullptr;
    delete fileManager;
    fileManager = nullptr;
}

void cScripterHome::Start()
{
    std::filesystem::create_directories(m_dir.File("Scripts"));
    fileManager = new cFileManager;
    fileManager->AddHomeDirectory(m_dir.Path().c_str(), 0);
    command_line = new cCmdLine;
    command_line->ReadFromString("game.exe -exp");
    ScripterRestart();
    // The first project loaded fixes the engine imports.
    cClassManager::m_coreC.clear();
    cClassManager::m_coreF.clear();
    cClassManager::m_coreV.clear();
    // The path is passed in lower case with a backslash, while the check below expects the
    // upper-case SCRIPTER.EXP on disk.
    ASSERT_EQ(g_pClassManager->ExportClasses("Scripts\\scripter.exp"), 1);
    ASSERT_TRUE(std::filesystem::exists(m_dir.File("Scripts/SCRIPTER.EXP")));
}
} // namespace test
