// Keeps the video subsystem and the GL driver loaded for the rest of the test process.
#pragma once

namespace test
{
// Programs that open a window and a device per case would otherwise load and unload the GL driver
// (relocating hundreds of shared objects) every case: most of their processor time.
void KeepGlDriverLoaded();
} // namespace test
