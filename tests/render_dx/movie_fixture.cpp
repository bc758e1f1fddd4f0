// The fixture of the tests that play movies on the device.
#include "render_dx/movie_fixture.h"

#include "quorblet/debug_system.h"
#include "render_dx/colour_movies.h"

namespace test
{
namespace
{
constexpr int kAppChannel = 4;
} // namespace

void MovieDXTest::SetUp()
{
    RenderDXTest::SetUp();
    if (IsSkipped()) return;
    if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
    render = m_render;
    cDebugSystem::AddChannel(kAppChannel, "APP");
    cDebugSystem::OpenChannel(kAppChannel, LOG_TO_FILE);
}

void MovieDXTest::TearDown()
{
    cDebugSystem::CloseChannel(kAppChannel);
    render = nullptr;
    RenderDXTest::TearDown();
}
} // namespace test
