// The device fixture of the tests that play movies on it: the movies are made at test time by the
// ffmpeg command line (the test skips without it), the device is the engine's `render`, and the
// movie code's "APP" log channel is open. SetUp returns at once when the test skipped.
#pragma once

#include "render_dx/render_dx_fixture.h"
#include "support/test_support.h"

namespace test
{
class MovieDXTest : public RenderDXTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    TempDir m_dir;
};
} // namespace test
