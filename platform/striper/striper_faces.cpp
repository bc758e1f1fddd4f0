// Faces of the Striper: every directed edge sorted by its two vertex indices, so that the faces
// on one edge lie side by side.
#include "striper/striper_faces.h"

#include <algorithm>

namespace striper
{
namespace
{
struct tEdgeUse
{
    uint32_t key; // lower vertex index in the high half, higher in the low half
    uint32_t face;
    uint8_t corner; // the edge runs from v[corner] to v[(corner + 1) % 3]
    bool forward;   // from the lower to the higher vertex
};

bool SameVertices(const tFace& a, const tFace& b)
{
    return std::is_permutation(a.v.begin(), a.v.end(), b.v.begin());
}

std::vector<tEdgeUse> SortedEdges(const std::vector<tFace>& faces)
{
    std::vector<tEdgeUse> edges;
    edges.reserve(3 * faces.size());
    for (uint32_t f = 0; f < faces.size(); ++f)
    {
        for (uint8_t k = 0; k < 3; ++k)
        {
            const uint16_t from = faces[f].v[k];
            const uint16_t to = faces[f].v[(k + 1) % 3];
            const uint32_t key = (uint32_t{std::min(from, to)} << 16) | std::max(from, to);
            edges.push_back(tEdgeUse{key, f, k, from < to});
        }
    }
    std::sort(edges.begin(), edges.end(),
              [](const tEdgeUse& a, const tEdgeUse& b)
              { return a.key != b.key ? a.key < b.key : a.face < b.face; });
    return edges;
}

// Pairs every use of one edge with the first other use that fits it.
void LinkEdge(std::vector<tFace>& faces, const tEdgeUse* first, const tEdgeUse* end, bool oneSided)
{
    for (const tEdgeUse* a = first; a != end; ++a)
    {
        for (const tEdgeUse* b = first; b != end; ++b)
        {
            if (b->face == a->face || (oneSided && b->forward == a->forward)) continue;
            if (SameVertices(faces[a->face], faces[b->face])) continue;
            faces[a->face].neighbour[a->corner] = b->face;
            break;
        }
    }
}
} // namespace

std::vector<tFace> BuildFaces(const uint16_t* indices, uint32_t faceCount, bool oneSided)
{
    std::vector<tFace> faces;
    for (uint32_t i = 0; i < faceCount; ++i)
    {
        const uint16_t* t = indices + 3 * i;
        if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2])
            faces.push_back(tFace{{t[0], t[1], t[2]}, {NO_FACE, NO_FACE, NO_FACE}});
    }
    const std::vector<tEdgeUse> edges = SortedEdges(faces);
    for (size_t first = 0, next = 0; first < edges.size(); first = next)
    {
        next = first + 1;
        while (next < edges.size() && edges[next].key == edges[first].key)
            ++next;
        LinkEdge(faces, edges.data() + first, edges.data() + next, oneSided);
    }
    return faces;
}
} // namespace striper
