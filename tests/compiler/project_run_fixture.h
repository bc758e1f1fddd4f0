// Shared set-up of the end-to-end project tests: a game folder with the engine's export table,
// the driver writing ".xsc" files into it and the machine loading and running them.
#pragma once

#include "quorblet/class_manager.h"
#include "quorblet/cmd_line.h"
#include "quorblet/file_manager.h"
#include "quorblet/scr_container.h"
#include "quorblet/script_compiler.h"
#include "quorblet/script_vm.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace test
{
using tFiles = std::vector<std::pair<std::string, std::string>>;

class ProjectRun : public ::testing::Test
{
protected:
    void SetUp() override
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
        ASSERT_TRUE(std::filesystem::exists(m_home.File("Scripts/SCRIPTER.EXP")));
    }
    void TearDown() override
    {
        ScripterShutdown();
        delete command_line;
        command_line = nullptr;
        delete fileManager;
        fileManager = nullptr;
    }

    cVMachine& Vm() const { return *static_cast<cVMachine*>(g_pClassManager->GetVM()); }

    void Write(const tFiles& files) const
    {
        for (const auto& [name, text] : files)
        {
            std::filesystem::create_directories(std::filesystem::path(m_home.File(name)).parent_path());
            WriteWholeFile(m_home.File(name), text);
        }
    }

    // The driver over the game folder, as the command-line tool runs it.
    bool CompileToDisk(const std::string& project)
    {
        cScrCompiler compiler(tScrFileAccess{
            [this](const std::string& name, std::string* bytes)
            {
                const std::string path = m_home.File(Slashes(name));
                if (!std::filesystem::exists(path)) return false;
                *bytes = ReadWholeFile(path);
                return true;
            },
            [this](const std::string& name, const std::vector<uint8_t>& bytes)
            {
                WriteWholeFile(m_home.File(Slashes(name)), std::string(bytes.begin(), bytes.end()));
                return true;
            }});
        return compiler.ImportExportTable("Scripts/SCRIPTER.EXP") && compiler.CompileProject(project);
    }

    int32_t Run(const char* function)
    {
        EXPECT_EQ(Vm().Execute(function, nullptr, 0), 1) << function;
        return static_cast<int32_t>(Vm().GetReturnValue()[0]);
    }

    static std::string Slashes(std::string name)
    {
        for (char& c : name)
            if (c == '\\') c = '/';
        return name;
    }

    TempDir m_home;
};

} // namespace test
