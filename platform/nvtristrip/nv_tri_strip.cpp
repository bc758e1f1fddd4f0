// The cache-aware stripifier: the faces of each group ordered for a FIFO vertex cache of the set
// size, then chained into one strip that keeps every triangle's winding, joined by degenerate
// triangles where the chain breaks.
#include "nvtristrip/nv_tri_strip.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <vector>

namespace
{
unsigned int g_cacheSize = 16;
// A strip needs at most five indices a triangle, so a group of this many triangles never passes
// the 65,535 indices a 16-bit count holds.
constexpr unsigned int TRIANGLES_PER_GROUP = 65535 / 5;

// The face records of one generation, freed when it ends.
class cFaces
{
public:
    explicit cFaces(const unsigned short* indices, unsigned int numIndices)
    {
        for (unsigned int i = 0; i + 2 < numIndices; i += 3)
        {
            const int v0 = indices[i], v1 = indices[i + 1], v2 = indices[i + 2];
            if (v0 != v1 && v1 != v2 && v0 != v2) m_faces.push_back(NewNvFaceInfo(v0, v1, v2));
        }
    }
    ~cFaces()
    {
        for (NvFaceInfo* face : m_faces)
            DeleteNvFaceInfo(face);
    }
    cFaces(const cFaces&) = delete;
    cFaces& operator=(const cFaces&) = delete;

    size_t Count() const { return m_faces.size(); }
    NvFaceInfo& operator[](size_t i) { return *m_faces[i]; }

private:
    std::vector<NvFaceInfo*> m_faces;
};

// The strip of faces [first, first + count), ordered for the cache.
void StripGroup(cFaces& faces, size_t first, size_t count, int groupId, PrimitiveGroup& group)
{
    std::vector<unsigned int> list;
    list.reserve(3 * count);
    for (size_t i = first; i < first + count; ++i)
    {
        faces[i].m_stripId = groupId;
        list.insert(list.end(), {unsigned(faces[i].m_v0), unsigned(faces[i].m_v1), unsigned(faces[i].m_v2)});
    }
    const size_t vertexCount = *std::max_element(list.begin(), list.end()) + 1;
    std::vector<unsigned int> ordered(list);
    if (g_cacheSize > 0)
        meshopt_optimizeVertexCacheFifo(ordered.data(), list.data(), list.size(), vertexCount, g_cacheSize);
    std::vector<unsigned int> strip(meshopt_stripifyBound(ordered.size()));
    strip.resize(meshopt_stripify(strip.data(), ordered.data(), ordered.size(), vertexCount, 0));
    group.type = PT_STRIP;
    group.numIndices = static_cast<unsigned int>(strip.size());
    group.indices = new unsigned short[strip.size()];
    std::copy(strip.begin(), strip.end(), group.indices);
}
} // namespace

void SetCacheSize(unsigned int cacheSize)
{
    g_cacheSize = cacheSize;
}

bool GenerateStrips(const unsigned short* indices, unsigned int numIndices, PrimitiveGroup** primGroups,
                    unsigned short* numGroups)
{
    if (!primGroups || !numGroups || (numIndices > 0 && !indices) || numIndices % 3 != 0) return false;
    cFaces faces(indices, numIndices);
    const size_t groupCount = (faces.Count() + TRIANGLES_PER_GROUP - 1) / TRIANGLES_PER_GROUP;
    if (groupCount > 0xFFFF) return false;
    auto* groups = new PrimitiveGroup[groupCount];
    for (size_t g = 0; g < groupCount; ++g)
    {
        const size_t first = g * TRIANGLES_PER_GROUP;
        StripGroup(faces, first, std::min<size_t>(TRIANGLES_PER_GROUP, faces.Count() - first), int(g),
                   groups[g]);
    }
    *primGroups = groups;
    *numGroups = static_cast<unsigned short>(groupCount);
    return true;
}

void DeleteStrips(PrimitiveGroup*& primGroups)
{
    delete[] primGroups;
    primGroups = nullptr;
    NvFaceInfoCleanUp();
}
