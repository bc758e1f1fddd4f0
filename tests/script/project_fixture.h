// A fixture that loads compiled projects written by the test-side chunk writer into the machine,
// with a small two-file project whose second file jumps within itself and calls into the first.
#pragma once

#include "vm_assembler.h"
#include "xsc_project_builder.h"

#include "quorblet/class_manager.h"
#include "quorblet/xsc_stream.h"

#include <string>
#include <vector>

namespace test
{
// The engine classes the test projects import: cBaseClass, cScrContainer (import 1), cTestLamp.
inline tXscExp EngineExports()
{
    tXscExp exp;
    for (const char* name : {"cBaseClass", "cScrContainer", "cTestLamp"})
    {
        tXscExpEntry entry;
        entry.kind = 1;
        entry.classFlags = 1;
        entry.name = name;
        exp.entries.push_back(entry);
    }
    return exp;
}

// A source file with the compiler's four fixed instructions and nothing else.
inline XscFile Section(const std::string& name)
{
    XscFile file;
    file.name = name;
    file.code = cAsm().Code();
    return file;
}

inline tXscClass ScriptClass(const std::string& name, const std::string& base, std::vector<tXscEntry> entries)
{
    tXscClass scrClass;
    scrClass.name = name;
    scrClass.baseName = base;
    scrClass.fncEntries = std::move(entries);
    return scrClass;
}

// File 0: Twice(x) = 2x, with a jump over a stop. File 1: Quad(x) doubles x, jumps over a stop
// within file 1, then continues in Twice through a link: 4x.
inline std::vector<XscFile> TwoFileProject()
{
    XscFile first = Section("twice.scr");
    cAsm twice;
    twice.Sys(SYS_ENTER_SCOPE).Slt(SLT_LOCAL, 0).Sys(SYS_JMP, 8).Stop();
    twice.Push(2).Mat(MAT_MUL).Sys(SYS_MOVE_RESULTS);
    first.code = twice.Code();
    first.functions = {XscFunction("Twice", 4, 4, {SCR_TYPE_INT})};
    first.functions[0].resultType = SCR_TYPE_INT;
    XscFile second = Section("quad.scr");
    cAsm quad;
    quad.Slt(SLT_ADDR_LOCAL, 0).Slt(SLT_LOCAL, 0).Ass(ASS_ADD).Sys(SYS_JMP, 9).Stop();
    quad.Sys(SYS_JMP_GLOBAL, static_cast<uint32_t>(-1));
    second.code = quad.Code();
    second.functions = {XscFunction("Quad", 4, 4, {SCR_TYPE_INT})};
    second.functions[0].resultType = SCR_TYPE_INT;
    second.links = {{-1, 1, "Twice"}};
    return {first, second};
}

class ProjectFixture : public VirtualMachine
{
protected:
    void SetUp() override
    {
        VirtualMachine::SetUp();
        // The first project fixes the engine imports.
        cClassManager::m_coreC.clear();
        cClassManager::m_coreF.clear();
        cClassManager::m_coreV.clear();
    }
    int LoadProject(const tXscProject& project, const char* name = nullptr)
    {
        const std::vector<uint8_t> bytes = XscWrite(project);
        return m_vm->LoadProjectBytes(bytes.data(), bytes.size(), cVMachine::kLoadFlags, name);
    }
    int LoadFiles(const std::vector<XscFile>& files, const char* name = nullptr)
    {
        return LoadProject(XscProjectOf(files, EngineExports()), name);
    }
    uint32_t Call(const char* function, uint32_t argument)
    {
        EXPECT_EQ(m_vm->Execute(function, &argument, 1), 1) << function;
        return m_vm->GetReturnValue()[0];
    }
    // Runs the machine's own context from ip until it stops; the words left, deepest first.
    std::vector<uint32_t> RunFrom(uint32_t ip)
    {
        cVMStack* data = m_vm->GetMachineState()->m_data;
        data->SetTop(-1);
        m_vm->ExecuteFrom(ip);
        std::vector<uint32_t> words;
        for (int i = 0; i <= data->GetTop(); ++i)
            words.push_back(*data->GetBase(i));
        return words;
    }
};
} // namespace test
