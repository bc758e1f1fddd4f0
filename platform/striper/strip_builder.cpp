// Greedy strip growth of the Striper: least connected faces first, so that few are left stranded.
#include "striper/strip_builder.h"

#include <functional>
#include <queue>
#include <utility>

namespace striper
{
namespace
{
// Turns linked faces into vertex strips that together use each face once. A heap hands out start
// faces, Grow walks from face to face across the edge of the last two indices, and Take marks the
// finished strip's faces as used and lowers the counts beside it. Grow only stamps faces in
// m_trial, so several tries can run from one start before Take settles the result in m_used. A
// strip must be taken before the next start is asked for, because the heap has already given up
// that entry.
struct tStrip
{
    std::vector<uint16_t> indices;
    std::vector<uint32_t> faces;
};

// Direction counts: a face 0 1 2 has 0-1, 1-2 and 2-0 but not 1-0.
bool HasDirectedEdge(const tFace& face, uint16_t from, uint16_t to)
{
    for (uint32_t k = 0; k < 3; ++k)
        if (face.v[k] == from && face.v[(k + 1) % 3] == to) return true;
    return false;
}

// The corner whose edge joins a and b, or 3.
uint32_t EdgeCorner(const tFace& face, uint16_t a, uint16_t b)
{
    for (uint32_t k = 0; k < 3; ++k)
    {
        const uint16_t from = face.v[k], to = face.v[(k + 1) % 3];
        if ((from == a && to == b) || (from == b && to == a)) return k;
    }
    return 3;
}

// BuildFaces drops faces with repeated vertices, so a face holding both a and b has exactly one
// other vertex.
uint16_t ThirdVertex(const tFace& face, uint16_t a, uint16_t b)
{
    for (uint16_t v : face.v)
        if (v != a && v != b) return v;
    return face.v[0];
}

class cStripBuilder
{
public:
    cStripBuilder(const std::vector<tFace>& faces, bool oneSided, bool sgi)
        : m_faces(faces), m_oneSided(oneSided), m_sgi(sgi), m_used(faces.size(), 0), m_trial(faces.size(), 0),
          m_freeNeighbours(faces.size(), 0)
    {
        for (uint32_t f = 0; f < faces.size(); ++f)
        {
            for (uint32_t n : faces[f].neighbour)
                m_freeNeighbours[f] += n != NO_FACE ? 1 : 0;
            m_starts.push({m_freeNeighbours[f], f});
        }
    }

    std::vector<std::vector<uint16_t>> Build()
    {
        std::vector<std::vector<uint16_t>> strips;
        for (uint32_t start = NextStart(); start != NO_FACE; start = NextStart())
        {
            tStrip strip = m_sgi ? Grow(start, SgiRotation(start)) : Longest(start);
            Take(strip.faces);
            strips.push_back(std::move(strip.indices));
        }
        return strips;
    }

private:
    bool IsFree(uint32_t face) const { return face != NO_FACE && !m_used[face] && m_trial[face] != m_stamp; }

    // Heap entries are not updated in place. Take pushes a fresh one, and an old one is dropped
    // here once its face is used or its count no longer matches. Equal counts give the lower face
    // index first.
    uint32_t NextStart()
    {
        while (!m_starts.empty())
        {
            const auto [count, face] = m_starts.top();
            m_starts.pop();
            if (!m_used[face] && count == m_freeNeighbours[face]) return face;
        }
        return NO_FACE;
    }

    // The rotation whose first step leads to the free neighbour with the fewest free neighbours.
    uint32_t SgiRotation(uint32_t start) const
    {
        uint32_t best = 0;
        // Above the three neighbours a face can have, so any free one beats it.
        uint32_t bestCount = 4;
        for (uint32_t r = 0; r < 3; ++r)
        {
            // Rotation r ends the first triangle on v[r + 1] and v[r + 2], so the strip leaves by
            // corner r + 1.
            const uint32_t next = m_faces[start].neighbour[(r + 1) % 3];
            if (IsFree(next) && m_freeNeighbours[next] < bestCount)
            {
                best = r;
                bestCount = m_freeNeighbours[next];
            }
        }
        return best;
    }

    tStrip Longest(uint32_t start)
    {
        tStrip best = Grow(start, 0);
        for (uint32_t r = 1; r < 3; ++r)
        {
            tStrip strip = Grow(start, r);
            // Only a longer strip replaces the best, so ties keep the lower rotation.
            if (strip.faces.size() > best.faces.size()) best = std::move(strip);
        }
        return best;
    }

    // The strip from start, its first triangle rotated by r, grown as far as it goes.
    tStrip Grow(uint32_t start, uint32_t r)
    {
        // A new stamp releases the faces of the previous try without clearing m_trial.
        ++m_stamp;
        const tFace& first = m_faces[start];
        tStrip strip{{first.v[r], first.v[(r + 1) % 3], first.v[(r + 2) % 3]}, {start}};
        m_trial[start] = m_stamp;
        uint32_t face = start;
        while (strip.indices.size() < MAX_STRIP_INDICES)
        {
            const uint16_t p = strip.indices[strip.indices.size() - 2];
            const uint16_t q = strip.indices.back();
            const uint32_t corner = EdgeCorner(m_faces[face], p, q);
            const uint32_t next = corner < 3 ? m_faces[face].neighbour[corner] : NO_FACE;
            if (!IsFree(next)) break;
            // Triangles at odd positions of a strip are read with reversed winding. After 0 1 2
            // the next position is 1, so the next face must run 2 to 1: face 2 1 3 fits and the
            // strip becomes 0 1 2 3.
            const bool evenPosition = strip.faces.size() % 2 == 0;
            if (m_oneSided && !HasDirectedEdge(m_faces[next], evenPosition ? p : q, evenPosition ? q : p))
                break;
            strip.indices.push_back(ThirdVertex(m_faces[next], p, q));
            strip.faces.push_back(next);
            m_trial[next] = m_stamp;
            face = next;
        }
        return strip;
    }

    void Take(const std::vector<uint32_t>& faces)
    {
        // The whole strip is marked before any count changes, so the loop below does not queue its
        // own faces again.
        for (uint32_t f : faces)
            m_used[f] = 1;
        for (uint32_t f : faces)
        {
            for (uint32_t n : m_faces[f].neighbour)
            {
                if (n == NO_FACE || m_used[n]) continue;
                for (uint32_t back : m_faces[n].neighbour)
                    m_freeNeighbours[n] -= back == f ? 1 : 0;
                m_starts.push({m_freeNeighbours[n], n});
            }
        }
    }

    // A reference, so the face list must outlive the builder.
    const std::vector<tFace>& m_faces;
    const bool m_oneSided;
    const bool m_sgi;
    std::vector<uint8_t> m_used;
    std::vector<uint32_t> m_trial; // the stamp of the try that holds the face
    uint32_t m_stamp = 0;
    std::vector<uint32_t> m_freeNeighbours;
    std::priority_queue<std::pair<uint32_t, uint32_t>, std::vector<std::pair<uint32_t, uint32_t>>,
                        std::greater<>>
        m_starts;
};
} // namespace

std::vector<std::vector<uint16_t>> BuildStrips(const std::vector<tFace>& faces, bool oneSided, bool sgi)
{
    return cStripBuilder(faces, oneSided, sgi).Build();
}
} // namespace striper
