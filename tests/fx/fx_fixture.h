// An effect manager over a temporary folder of effect scripts ("fx\scripts\..."), with the FX log
// channel captured, the engine's random sequence seeded and the manager closed after each test.
#pragma once

#include "quorblet/fx_manager.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test
{
class FxTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes an effect file "fx\scripts\NAME.fx".
    void WriteEffectFile(const std::string& name, const std::string& text);
    // The effect list "fx\scripts\fx.ini".
    void WriteEffectList(const std::string& text);
    // Starts the manager (InitFX).
    cFXManager& Start();
    // The texts of the last-error list.
    static std::vector<std::string> Errors();

    TempDir dir;
    LogCapture log;
};

// An effect file: the function of the name with FXInfo(id, FXInfo name, class) and the body.
std::string EffectScript(const std::string& name, int id, const std::string& classConstant,
                         const std::string& body = "", const std::string& infoName = "");
} // namespace test
