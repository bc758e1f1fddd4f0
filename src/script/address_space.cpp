// cAddressSpace: next-fit runs of pages, dead pages and the sweep that frees them.
#include "script/address_space.h"

#include <algorithm>

// Each page has one entry, which Take sets to the owning range, Kill to dead and a sweep back to
// free. Take searches from the cursor behind the last run and then once from page 0. A sweep is
// BeginSweep, a Pin for each spot still named, then EndSweep.
int64_t cAddressSpace::Take(uint32_t spots, uint32_t range)
{
    const uint32_t pages = std::max(1u, (spots + kPageSpots - 1) / kPageSpots);
    // From the cursor to the end of the space, then once more from the start.
    for (const uint32_t start : {m_cursor, 0u})
    {
        uint32_t run = 0;
        for (uint32_t page = start; page < m_limitPages; ++page)
        {
            run = IsFree(page) ? run + 1 : 0;
            if (run < pages) continue;
            const uint32_t first = page + 1 - pages;
            Mark(first, pages, range);
            m_cursor = page + 1;
            return int64_t{first} * kPageSpots;
        }
        if (start == 0) break;
    }
    return -1;
}

void cAddressSpace::Kill(uint32_t firstSpot, uint32_t spots)
{
    // Must round as Take does, or pages would be left owned: 257 spots make 2 pages, and 0 spots
    // still make 1.
    const uint32_t pages = std::max(1u, (spots + kPageSpots - 1) / kPageSpots);
    Mark(firstSpot / kPageSpots, pages, kDeadPage);
    m_dead += static_cast<int>(pages);
}

void cAddressSpace::Mark(uint32_t firstPage, uint32_t pages, uint32_t entry)
{
    if (m_pages.size() < firstPage + pages) m_pages.resize(firstPage + pages, kFreePage);
    std::fill_n(m_pages.begin() + firstPage, pages, entry);
}

void cAddressSpace::BeginSweep()
{
    m_pinned.assign(m_pages.size(), false);
}

void cAddressSpace::Pin(uint32_t spot)
{
    const uint32_t page = spot / kPageSpots;
    if (page < m_pinned.size() && m_pages[page] == kDeadPage) m_pinned[page] = true;
}

void cAddressSpace::EndSweep()
{
    for (size_t page = 0; page < m_pages.size(); ++page)
    {
        if (m_pages[page] != kDeadPage || m_pinned[page]) continue;
        m_pages[page] = kFreePage;
        --m_dead;
    }
    m_pinned.clear();
    // Freed pages may lie before the cursor, so the next search starts at page 0.
    m_cursor = 0;
}

void cAddressSpace::Limit(uint32_t spots)
{
    // 0 lifts the cap, and 1000 spots round down to 3 pages.
    m_limitPages = std::min(m_spots, spots ? spots : m_spots) / kPageSpots;
    m_cursor = 0;
}
