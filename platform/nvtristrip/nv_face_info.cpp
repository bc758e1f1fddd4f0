// Face records of the cache-aware stripifier, tracked in a set of live faces so that whatever a
// generation leaves behind is freed with the strips.
#include "nvtristrip/nv_tri_strip.h"

#include <unordered_set>

namespace
{
// Made on first use, gone after NvFaceInfoCleanUp.
std::unordered_set<NvFaceInfo*>* g_pLiveFaces = nullptr;
} // namespace

NvFaceInfo* NewNvFaceInfo(int v0, int v1, int v2)
{
    if (!g_pLiveFaces) g_pLiveFaces = new std::unordered_set<NvFaceInfo*>;
    auto* face = new NvFaceInfo{v0, v1, v2, -1, -1, -1};
    g_pLiveFaces->insert(face);
    return face;
}

void DeleteNvFaceInfo(NvFaceInfo* face)
{
    if (g_pLiveFaces) g_pLiveFaces->erase(face);
    delete face;
}

void NvFaceInfoCleanUp()
{
    if (!g_pLiveFaces) return;
    for (NvFaceInfo* face : *g_pLiveFaces)
        delete face;
    delete g_pLiveFaces;
    g_pLiveFaces = nullptr;
}
