// The texture handles and reference counts carried across a device reset.
#include "render/interface/render_reset_textures.h"

#include "quorblet/texture_manager.h"

#include <cstdio>

void cTextureHandleRecord::Save(const cTextureManager& manager)
{
    m_entries.clear();
    for (int i = 0; i < manager.GetTextureListSize(); ++i)
        if (const cTexture* texture = manager.GetTexture(i))
            m_entries.push_back({i, texture->GetRef(),
                                 texture->GetLoadingSourceType() == TEXTURE_SOURCE_FILE &&
                                     !(texture->GetFlags() & TEXTURE_DICTIONARY),
                                 texture->GetFlags(), texture->GetName() ? texture->GetName() : ""});
}

void cTextureHandleRecord::KeepReferencesOutsideShaders(const cTextureManager& manager)
{
    for (tEntry& entry : m_entries)
    {
        const cTexture* texture = manager.GetTexture(entry.index);
        entry.references = texture ? texture->GetRef() : 0;
    }
}

void cTextureHandleRecord::Finish(cTextureManager& manager) const
{
    for (const tEntry& entry : m_entries)
        if (entry.file && entry.references == 0 && manager.GetTexture(entry.index))
            manager.DeleteTexture(entry.index);
}

void cTextureHandleRecord::Restore(cTextureManager& manager) const
{
    LoadFileTexturesAtTheirIndices(manager);
    for (const tEntry& entry : m_entries)
    {
        cTexture* texture = manager.GetTexture(entry.index);
        if (!texture) continue;
        while (texture->GetRef() < entry.references)
            texture->AddRef();
    }
}

// The manager puts a new texture at its first free position: walking the positions upwards and
// filling each free one (with the recorded file texture, or with a placeholder given back at the
// end) makes every file texture land at its own index.
void cTextureHandleRecord::LoadFileTexturesAtTheirIndices(cTextureManager& manager) const
{
    std::vector<int> placeholders;
    auto entry = m_entries.begin();
    const int last = m_entries.empty() ? -1 : m_entries.back().index;
    for (int position = 0; position <= last; ++position)
    {
        while (entry != m_entries.end() && entry->index < position)
            ++entry;
        if (manager.GetTexture(position)) continue;
        const bool recordedFile = entry != m_entries.end() && entry->index == position && entry->file;
        if (recordedFile)
        {
            manager.LoadTexture(TEXTURE_SOURCE_FILE, entry->flags, entry->name.c_str(), nullptr, -1, -1, 0);
            continue;
        }
        char name[48];
        std::snprintf(name, sizeof name, "<reset placeholder %d>", position);
        placeholders.push_back(manager.LoadTexture(TEXTURE_SOURCE_EMPTY, 0, name, nullptr, 1, 1, 0));
    }
    for (int position : placeholders)
        if (position >= 0) manager.DeleteTexture(position);
}
