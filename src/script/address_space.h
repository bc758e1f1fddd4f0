// An address space of spots (stack words or engine bytes) handed out in runs of whole pages.
// A page is free, owned by a range, or dead: its range has died and some word may still name it.
// Dead pages come back only through a sweep, which frees those that no word was found to name.
#pragma once

#include <cstdint>
#include <vector>

class cAddressSpace
{
public:
    static constexpr uint32_t kPageSpots = 256;

    explicit cAddressSpace(uint32_t spots) : m_spots(spots), m_limitPages(spots / kPageSpots) {}

    // The first spot of a run of at least `spots` free spots, now owned by `range` (nonzero);
    // -1 when no free run is left (a sweep may make one).
    int64_t Take(uint32_t spots, uint32_t range);
    // The run's pages die: they name no range and are not handed out before a sweep frees them.
    void Kill(uint32_t firstSpot, uint32_t spots);
    // The range owning the spot; 0 for a free or dead page and for a spot outside the space.
    uint32_t RangeAt(uint32_t spot) const
    {
        const uint32_t page = spot / kPageSpots;
        const uint32_t entry = page < m_pages.size() ? m_pages[page] : kFreePage;
        return entry == kDeadPage ? 0 : entry;
    }

    // A sweep: Pin every spot a word names, then Free the dead pages left unpinned.
    void BeginSweep();
    void Pin(uint32_t spot);
    void EndSweep();

    // Caps where new runs are placed (whole pages, at most the space); runs placed stay.
    void Limit(uint32_t spots);
    int DeadPages() const { return m_dead; }

private:
    static constexpr uint32_t kFreePage = 0;
    static constexpr uint32_t kDeadPage = 0xFFFFFFFFu;

    bool IsFree(uint32_t page) const { return page >= m_pages.size() || m_pages[page] == kFreePage; }
    void Mark(uint32_t firstPage, uint32_t pages, uint32_t entry);

    uint32_t m_spots;
    uint32_t m_limitPages;
    std::vector<uint32_t> m_pages; // up to the highest page ever taken; beyond it all are free
    std::vector<bool> m_pinned;    // during a sweep
    uint32_t m_cursor = 0;         // next-fit: where the next search starts
    int m_dead = 0;
};
