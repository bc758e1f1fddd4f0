// What a device reset would lose of the texture list: the texture manager's own reset block
// brings back memory, empty and dictionary textures only, each with one reference, while file
// textures are left to the shaders that load them, and the shaders, deleted before the textures
// are saved, would load them again wherever a slot is free. This record keeps every texture's
// handle and the references held outside the shaders, so that a texture survives the reset at
// its own index, whoever holds it.
#pragma once

#include <string>
#include <vector>

class cTextureManager;

// Saved before the shaders are deleted, its counts taken again after; restored after the
// manager's own restore, and finished once the shaders are back.
class cTextureHandleRecord
{
public:
    void Save(const cTextureManager& manager);
    // The counts left once the shaders released theirs: 0 for a texture only shaders held.
    void KeepReferencesOutsideShaders(const cTextureManager& manager);
    // Loads every recorded file texture again at its index and gives every recorded texture its
    // reference count back; a texture only shaders held keeps one reference until Finish.
    void Restore(cTextureManager& manager) const;
    // Gives back the reference that kept the position of each texture only shaders held, now
    // that the shaders hold their own again.
    void Finish(cTextureManager& manager) const;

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
