// TextureExistsDX: the texture file of a name, by extension in order of preference.
#include "quorblet/file_manager.h"
#include "render/dx/texture_dx.h"

#include <cstring>

int TextureExistsDX(const char* name, char* found)
{
    static const char* const extensions[] = {".dds", ".jpg", ".tga", ".bik"};
    constexpr size_t kExtension = 4;
    if (!name || !fileManager) return 0;
    char candidate[TEXTURE_PATH_SIZE];
    const char* dot = std::strrchr(name, '.');
    const size_t stem = dot ? size_t(dot - name) : std::strlen(name);
    if (stem + kExtension >= sizeof candidate) return 0; // no room for the extension
    std::memcpy(candidate, name, stem);
    for (const char* extension : extensions)
    {
        std::memcpy(candidate + stem, extension, kExtension + 1);
        const int exists = fileManager->FileExists(candidate);
        if (!exists) continue;
        if (found) std::memcpy(found, candidate, stem + kExtension + 1);
        return exists;
    }
    return 0;
}
