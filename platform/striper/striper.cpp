// The Striper: greedy strips over a 16-bit triangle list, connected into as few runs as 16-bit
// counts allow when asked.
#include "striper/striper.h"

#include "striper/strip_builder.h"
#include "striper/striper_faces.h"

#include <cstddef>
#include <cstdint>

namespace
{
using tStrips = std::vector<std::vector<uint16_t>>;

// Indices a connection adds before the next strip: its two repeated ones, and one-sided one more
// after a run of odd length so that the next strip starts at an even position.
uint32_t JoinCost(std::size_t runLength, bool oneSided)
{
    return 2 + (oneSided && runLength % 2 != 0 ? 1 : 0);
}

// Each run is strips appended with repeated indices in between, as long as it stays within a
// 16-bit count.
tStrips Connect(const tStrips& strips, bool oneSided)
{
    tStrips runs;
    for (const std::vector<uint16_t>& strip : strips)
    {
        if (runs.empty() || runs.back().size() + JoinCost(runs.back().size(), oneSided) + strip.size() >
                                striper::MAX_STRIP_INDICES)
        {
            runs.push_back(strip);
            continue;
        }
        std::vector<uint16_t>& run = runs.back();
        const uint16_t last = run.back();
        if (JoinCost(run.size(), oneSided) == 3) run.push_back(last);
        run.insert(run.end(), {last, strip.front()});
        run.insert(run.end(), strip.begin(), strip.end());
    }
    return runs;
}
} // namespace

bool Striper::Init(STRIPERCREATE& create)
{
    m_faces.clear();
    m_stripLengths.clear();
    m_stripRuns.clear();
    if (create.NbFaces == 0 || !create.WFaces || !create.AskForWords) return false;
    m_faces.assign(create.WFaces, create.WFaces + 3 * std::size_t(create.NbFaces));
    m_oneSided = create.OneSided;
    m_sgiAlgorithm = create.SGIAlgorithm;
    m_connectAllStrips = create.ConnectAllStrips;
    return true;
}

bool Striper::Compute(STRIPERRESULT& result)
{
    if (m_faces.empty()) return false;
    const auto faces = striper::BuildFaces(m_faces.data(), uint32_t(m_faces.size() / 3), m_oneSided);
    tStrips strips = striper::BuildStrips(faces, m_oneSided, m_sgiAlgorithm);
    if (m_connectAllStrips) strips = Connect(strips, m_oneSided);
    m_stripLengths.clear();
    m_stripRuns.clear();
    for (const std::vector<uint16_t>& strip : strips)
    {
        m_stripLengths.push_back(uint32_t(strip.size()));
        m_stripRuns.insert(m_stripRuns.end(), strip.begin(), strip.end());
    }
    result.NbStrips = uint32_t(m_stripLengths.size());
    result.StripLengths = m_stripLengths.data();
    result.StripRuns = m_stripRuns.data();
    result.AskForWords = true;
    return true;
}
