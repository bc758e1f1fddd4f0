// Shared set-up of the end-to-end project tests: a game folder with the engine's export table,
// the driver writing ".xsc" files into it and the machine loading and running them.
#pragma once

#include "quorblet/class_manager.h"
#include "quorblet/scr_container.h"
#include "quorblet/script_class.h"
#include "quorblet/script_compiler.h"
#include "quorblet/script_fnc_handle.h"
#include "quorblet/script_object.h"
#include "quorblet/script_vm.h"
#include "support/scripter_home.h"
#include "support/test_support.h"
#include "support/vfs_tree.h"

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
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(m_home.Start()); }

    cVMachine& Vm() const { return *static_cast<cVMachine*>(g_pClassManager->GetVM()); }

    void Write(const tFiles& files) const { WriteTree(m_home.Path(), files); }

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

    static cObjRecord* Object(int index) { return g_pClassManager->GetObjectA(index); }
    static uint32_t& Variable(int index, const char* name)
    {
        const cScrClass* scrClass = Object(index)->m_scrClass;
        for (int i = 0; i < scrClass->variables->Count(); ++i)
            if (std::string((*scrClass->variables)[i]->name) == name)
                return *Object(index)->ObjectWord((*scrClass->variables)[i]->offset / 4);
        ADD_FAILURE() << "no variable " << name;
        static uint32_t none = 0;
        return none;
    }
    // Runs a function of the object at `index` and gives its int result.
    int32_t Call(int index, const char* function)
    {
        cFncHandle* handle = g_pClassManager->GetFunctionHandle(function, Object(index)->m_classIdx);
        EXPECT_NE(handle, nullptr) << function;
        if (!handle) return -1;
        EXPECT_EQ(g_pClassManager->ExecuteByClass(handle, index, nullptr, 0), 1) << function;
        cFncHandle::Destroy(handle);
        return static_cast<int32_t>(Vm().GetReturnValue()[0]);
    }

    // Compiles one source file as its own project and loads it.
    void LoadSource(const std::string& source)
    {
        Write({{"game.scr", source}, {"game.spl", "game.scr\n"}});
        ASSERT_TRUE(CompileToDisk("game.spl"));
        ASSERT_EQ(Vm().SmartLoadPrj("game.spl", cVMachine::kLoadFlags), 1);
    }

    static std::string Slashes(std::string name)
    {
        for (char& c : name)
            if (c == '\\') c = '/';
        return name;
    }

    cScripterHome m_home;
};

} // namespace test
