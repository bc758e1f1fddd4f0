// Points the registry at a private configuration folder for one test, and captures the log.
#pragma once

#include "support/test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace test
{
class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

    std::string RootFile(const char* name) const { return m_config.Path() + "/quorblet7/registry/" + name; }
    std::string Log() const { return m_log.Text(); }

    TempDir m_config;
    LogCapture m_log;
};
} // namespace test
