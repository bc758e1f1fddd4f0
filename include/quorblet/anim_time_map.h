// tTimeMap: maps a clip phase to a key index and fraction in constant time through a table of
// s entries over the phase, each the key position (index plus fraction) scaled to 16 bits.
#pragma once

#include <cstdint>

struct tTimeMap
{
    int m_nLastKey = 0; // key count - 1
    int m_nReserved = 0;
    int m_nSize = 0;
    uint16_t* m_pTable = nullptr;

    // For n keys and s entries: the given table, or s zeroed entries taken from the canvas block;
    // 0 when the block has no room.
    int SetSize(int n, int s, uint16_t* table);
    // Entry i holds key position k + f.
    void SetValue(int i, int k, float f);
    // The key and fraction at the phase (held to [0, 1]).
    void MapTime(float phase, int& index, float& fraction) const;
};
