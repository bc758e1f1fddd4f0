// Script classes for body state machine tests: a private home with the engine's exports and one
// project of the given script source, compiled by the project's compiler for as long as the
// object lives.
#pragma once

#include "quorblet/class_manager.h"
#include "quorblet/script_vm.h"

#include "support/scripter_home.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace test
{
class cBodyScripts
{
public:
    // Call once, with ASSERT_NO_FATAL_FAILURE.
    void Load(const char* source)
    {
        ASSERT_NO_FATAL_FAILURE(m_home.Start());
        WriteWholeFile(m_home.File("bodies.spl"), "bodies.scr\n");
        WriteWholeFile(m_home.File("bodies.scr"), source);
        LogCapture log;
        auto* vm = static_cast<cVMachine*>(g_pClassManager->GetVM());
        ASSERT_EQ(vm->SmartLoadPrj("bodies.spl", cVMachine::kLoadFlags), 1) << log.Text();
    }

private:
    cScripterHome m_home;
};
} // namespace test
