// Model archives made by the tests (there is no archive writer): the archive header, then each
// entry's signature and name followed by one of the test character's files, in either byte order,
// after the order byte that cFuzzModelStream reads.
#pragma once

#include "../../tools/test_character/character_model.h"

#include "quorblet/model_file.h"

#include "support/test_support.h"

#include <cstdint>
#include <string>
#include <vector>

namespace test
{
struct tArchiveEntry
{
    uint32_t signature;
    const char* name;
    const char* characterFile; // one of testchar's file names
};

inline std::string ArchiveBytes(int bigEndian, const std::vector<tArchiveEntry>& entries)
{
    TempDir dir;
    cModelFileSave::SetBigEndian(bigEndian);
    testchar::WriteCharacterModel(dir.Path());
    cModelFileSave* file = cModelFileSaveStd::Create(dir.File("made.arc").c_str());
    file->WriteHeader(MODEL_ARCHIVE_SIGNATURE, MODEL_ARCHIVE_VERSION, "made", 1);
    for (const tArchiveEntry& entry : entries)
    {
        file->Write(entry.signature);
        file->WriteString(entry.name);
        const std::string bytes = ReadWholeFile(dir.File(entry.characterFile));
        file->WriteMem(bytes.data(), static_cast<unsigned>(bytes.size()));
    }
    file->Destroy();
    cModelFileSave::SetBigEndian(0);
    return std::string(1, static_cast<char>(bigEndian)) + ReadWholeFile(dir.File("made.arc"));
}

// The character's definition, then its skin that names the definition.
inline std::string CharacterArchiveBytes(int bigEndian)
{
    return ArchiveBytes(bigEndian,
                        {{MODEL_DEF_SIGNATURE, "/hero.model", testchar::MODEL_FILE},
                         {MODEL_SKIN_SIGNATURE, "/hero_ref.skin", testchar::SKIN_BY_REFERENCE_FILE}});
}
} // namespace test
