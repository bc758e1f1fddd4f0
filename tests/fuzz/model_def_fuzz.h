// Seeds of the definition and skin fuzz targets: the test character's files in either byte order,
// after the order byte that cFuzzModelStream reads.
#pragma once

#include "../../tools/test_character/character_model.h"

#include "quorblet/model_file.h"

#include "support/test_support.h"

#include <string>
#include <vector>

namespace test
{
inline std::string CharacterModelSeed(const char* name, int bigEndian)
{
    TempDir dir;
    cModelFileSave::SetBigEndian(bigEndian);
    testchar::WriteCharacterModel(dir.Path());
    cModelFileSave::SetBigEndian(0);
    return std::string(1, static_cast<char>(bigEndian)) + ReadWholeFile(dir.File(name));
}

// The file in both byte orders.
inline std::vector<std::string> CharacterModelSeeds(const char* name)
{
    return {CharacterModelSeed(name, 0), CharacterModelSeed(name, 1)};
}
} // namespace test
