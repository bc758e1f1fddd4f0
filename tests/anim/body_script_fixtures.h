// Script classes for body state machine tests: a private home with the engine's exports and one
// project of the given script source, compiled by the project's compiler for as long as the
// object lives.
#pragma once

#include "quorblet/class_manager.h"
#include "quorblet/cmd_line.h"
#include "quorblet/file_manager.h"
#include "quorblet/script_vm.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace test
{
class cBodyScripts
{
public:
    cBodyScripts() = default;
    ~cBodyScripts()
    {
        ScripterShutdown();
        delete command_line;
        command_line = nullptr;
        delete fileManager;
        fileManager = nullptr;
    }
    cBodyScripts(const cBodyScripts&) = delete;
    cBodyScripts& operator=(const cBodyScripts&) = delete;

    // Call once, with ASSERT_NO_FATAL_FAILURE.
    void Load(const char* source)
    {
        std::filesystem::create_directories(m_home.File("Scripts"));
        fileManager = new cFileManager;
        fileManager->AddHomeDirectory(m_home.Path().c_str(), 0);
        command_line = new cCmdLine;
        command_line->ReadFromString("game.exe -exp");
        ScripterRestart();
        // The first project loaded fixes the engine imports.
        cClassManager::m_coreC.clear();
        cClassManager::m_coreF.clear();
        cClassManager::m_coreV.clear();
        ASSERT_EQ(g_pClassManager->ExportClasses("Scripts\\scripter.exp"), 1);
        WriteWholeFile(m_home.File("bodies.spl"), "bodies.scr\n");
        WriteWholeFile(m_home.File("bodies.scr"), source);
        LogCapture log;
        auto* vm = static_cast<cVMachine*>(g_pClassManager->GetVM());
        ASSERT_EQ(vm->SmartLoadPrj("bodies.spl", cVMachine::kLoadFlags), 1) << log.Text();
    }

private:
    TempDir m_home;
};
} // namespace test
