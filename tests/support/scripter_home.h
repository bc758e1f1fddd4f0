// A private game folder for script tests: the file manager and the command line over it, a
// restarted scripter and the engine's export table written into "Scripts". Everything it set up
// goes with the object.
#pragma once

#include "support/test_support.h"

#include <string>

namespace test
{
class cScripterHome
{
public:
    cScripterHome() = default;
    ~cScripterHome();
    cScripterHome(const cScripterHome&) = delete;
    cScripterHome& operator=(const cScripterHome&) = delete;

    // Call once, with ASSERT_NO_FATAL_FAILURE.
    void Start();

    const std::string& Path() const { return m_dir.Path(); }
    std::string File(const std::string& name) const { return m_dir.File(name); }

private:
    TempDir m_dir;
};
} // namespace test
