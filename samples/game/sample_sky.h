// The sky over the sample level's open area and the rain falling in it. The level's description
// names the sky faces, the rain and the ceiling that opens onto the sky (kSkyLines); this writes
// their textures and shaders into the data folder and installs the sky maker before the level
// loads. Console command "weather SKY RAIN" switches the sky and the rain on (1) or off (0).
#pragma once

#include <string>

// The description lines of the sky, the rain over the pool and the open area's sky ceiling.
extern const char* const kSampleSkyLines;

// Before the level loads.
void SampleSkyStart(const std::string& dataFolder);
void SampleSkyStop();
