// Material and decal-style scripts as content gives them: the text runs as a material script and
// as a decal style script, each into a fresh table, and what they define is looked up.
#include "quorblet/decal_materials.h"
#include "quorblet/decal_world.h"
#include "support/fuzz_script_text.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
const char* const kSeeds[] = {
    "DefineMaterial(\"stone\")\nSet(\"ray_hit\", \"0\")\nDefineMaterial(\"metal\")\nSet(\"name\", "
    "\"steel\")\n",
    "DefineDecal(\"bullet\", \"bullet2\", 0, 0, 1, 1, 0.1, 0.2, 1, 3)\nSetDecalLife(5)\nDefineDecal(\"a\", "
    "\"b\")\n",
    "DefineMaterial(\"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\")\nSet(\"ray_hit\")\nDefineDecal("
    "nil)\n",
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::WriteFuzzSeeds(std::vector<std::string>(std::begin(kSeeds), std::end(kSeeds)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (test::ScriptMayNotEnd(text)) return 0;
    cMaterialManager materials;
    materials.LoadBuffer(text.c_str());
    for (int i = 0; i < materials.GetCount(); ++i)
        if (materials.GetMatIndex(materials.Get(i)->GetName()) > i) __builtin_trap();
    cWorldDecalManager decals;
    decals.LoadDecalStylesBuffer(text.c_str());
    for (int i = 0; i < decals.GetStyleCount(); ++i)
        if (!decals.GetStyle(i)) __builtin_trap();
    return 0;
}
