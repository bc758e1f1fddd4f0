// The hidden 64 x 64 window the Direct3D back end tests draw on, and a bare stand-in device on it
// (for the state cache). Tests skip when no GL context can be made.
#pragma once

#include "d3d8/d3d8.h"
#include "quorblet/render_params.h"
#include "quorblet/window_types.h"

#include <gtest/gtest.h>

namespace test
{
constexpr int kWindowSize = 64;

// The window every fixture draws on; null when the window system is missing.
tWindowHandle TestWindow();
// Dispatches every queued message, so that the next test finds the queue empty.
void DispatchPendingMessages();

class DXDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    platform::IDirect3D8* m_d3d = nullptr;
    platform::IDirect3DDevice8* m_device = nullptr;
};
} // namespace test
