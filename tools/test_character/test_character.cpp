// test_character FOLDER: writes the test character (a small skinned biped with its meshes and
// clips) into the folder, as data-item text files and as the exporter's plain text, and its model
// definition and skin files.
#include "character_items.h"
#include "character_model.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: test_character FOLDER\n");
        return 2;
    }
    if (!testchar::WriteCharacter(argv[1]) || !testchar::WriteCharacterModel(argv[1]))
    {
        std::fprintf(stderr, "test_character: cannot write into %s\n", argv[1]);
        return 1;
    }
    for (const testchar::tCharacterFile& file : testchar::CharacterFiles())
        std::printf("%s\n%s\n", file.name.c_str(), file.exportName.c_str());
    for (const char* name : {testchar::MODEL_FILE, testchar::SKIN_FILE, testchar::SKIN_BY_REFERENCE_FILE})
        std::printf("%s\n", name);
    return 0;
}
