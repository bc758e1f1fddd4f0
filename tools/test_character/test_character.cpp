// test_character FOLDER: writes the test character (a small skinned biped with its meshes and
// clips) into the folder, as data-item text files and as the exporter's plain text, its model
// definition and skin files, its clips as an animation pack, and the mixed character (a
// multi-channel part, limb targets and clips to mix) as a model, skin and pack of its own.
#include "character_items.h"
#include "character_mixed.h"
#include "character_model.h"
#include "character_pack.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: test_character FOLDER\n");
        return 2;
    }
    cModelDef* def = testchar::BuildCharacterDef();
    const bool packWritten = testchar::WriteCharacterPack(argv[1], *def, testchar::PACK_FILE);
    cModelDef::Destroy(def);
    if (!testchar::WriteCharacter(argv[1]) || !testchar::WriteCharacterModel(argv[1]) || !packWritten ||
        !testchar::WriteMixedCharacter(argv[1]))
    {
        std::fprintf(stderr, "test_character: cannot write into %s\n", argv[1]);
        return 1;
    }
    for (const testchar::tCharacterFile& file : testchar::CharacterFiles())
        std::printf("%s\n%s\n", file.name.c_str(), file.exportName.c_str());
    for (const char* name :
         {testchar::MODEL_FILE, testchar::SKIN_FILE, testchar::SKIN_BY_REFERENCE_FILE, testchar::PACK_FILE,
          testchar::MIXED_MODEL_FILE, testchar::MIXED_SKIN_FILE, testchar::MIXED_PACK_FILE})
        std::printf("%s\n", name);
    return 0;
}
