// What a device reset would lose of the texture list: the texture manager's own reset block
// brings back memory, empty and dictionary textures only, each with one reference, while file
// textures are left to the shaders that load them. This record keeps every texture's handle and
// reference count, so that a texture the game holds by handle survives the reset.
#pragma once

#include <string>
#include <vector>

class cTextureManager;

// Recorded before the textures are deleted; applied after the manager's own restore.
class cTextureHandleRecord
{
public:
    void Save(const cTextureManager& manager);
    // Loads every recorded file texture again at its index and gives every recorded texture its
    // reference count back.
    void Restore(cTextureManager& manager) const;

private:
    struct tEntry
    {
        int index;
        int references;
        bool file;
        unsigned flags;
        std::string name;
    };

    void LoadFileTexturesAtTheirIndices(cTextureManager& manager) const;

    std::vector<tEntry> m_entries; // by increasing index
};
