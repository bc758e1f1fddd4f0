// The grass mask file: a version word, the full heights of the four grass types and a run-length
// coded matrix of type sets and height levels. Its name comes from the map, so it must stay a
// relative path inside the game's read-only file system.
#include "quorblet/debug_system.h"
#include "quorblet/file.h"
#include "quorblet/file_manager.h"
#include "quorblet/rle_matrix.h"
#include "quorblet/terrain_grass.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace
{
constexpr size_t kTypeHeightBytes = 4 * 4;
constexpr int64_t kMaxMaskBytes = 64 << 20;

// Relative, without a drive and without a ".." step out of the mounted folders.
bool InsideGameFiles(std::string_view name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string_view::npos)
        return false;
    size_t start = 0;
    while (start <= name.size())
    {
        const size_t end = std::min(name.find_first_of("/\\", start), name.size());
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

bool ReadWhole(cFile* file, std::vector<uint8_t>& bytes)
{
    const int64_t size = file->GetSize();
    if (size < 0 || size > kMaxMaskBytes) return false;
    bytes.resize(size_t(size));
    return file->Read(bytes.data(), size) == size;
}
} // namespace

int cTerrainGrass::LoadMask()
{
    const char* name = m_settings.maskName;
    if (!InsideGameFiles(name))
    {
        cDebugSystem::SendToLog(0, "Terrain grass mask file %s refused: not a path inside the game's files\n",
                                name);
        return 0;
    }
    cFile* file = fileManager ? fileManager->Open(name, FILE_MODE_READ) : nullptr;
    if (!file)
    {
        cDebugSystem::SendToLog(0, "Terrain grass mask file %s couldn't be loaded\n", name);
        return 0;
    }
    std::vector<uint8_t> bytes;
    const bool read = ReadWhole(file, bytes);
    fileManager->Close(file);
    uint16_t version = 0;
    if (read && bytes.size() >= sizeof version) std::memcpy(&version, bytes.data(), sizeof version);
    if (version != GRASS_MASK_VERSION)
    {
        cDebugSystem::SendToLog(
            0, "Invalid grass file version '%s'. File Version: %d.%d. Current Version %d.%d\n", name,
            version >> 8, version & 0xFF, 2, 1);
        return 0;
    }
    return LoadGrassMap(bytes.data() + sizeof version, bytes.size() - sizeof version);
}

int cTerrainGrass::LoadGrassMap(const uint8_t* bytes, size_t size)
{
    if (size < kTypeHeightBytes || !m_mask->Load(bytes + kTypeHeightBytes, size - kTypeHeightBytes))
    {
        cDebugSystem::SendToLog(0, "Terrain grass mask file %s is damaged\n", m_settings.maskName);
        return 0;
    }
    std::memcpy(m_typeHeights, bytes, sizeof m_typeHeights);
    m_maskWidth = m_mask->GetWidth();
    m_maskHeight = m_mask->GetHeight();
    for (int i = 0; i < 4; ++i)
    {
        if (m_typeHeights[i] == 0.0f) m_typeHeights[i] = m_settings.bladeHeight;
        m_typeHeightSteps[i] = m_typeHeights[i] * 0.06666667f;
    }
    return 1;
}
