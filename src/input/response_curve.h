// The controllers' response curve: a dead zone, then |x|^1.2 over -1000 ... 1000.
#pragma once

#include <array>

class cResponseCurve
{
public:
    static constexpr int RANGE = 1000;

    // Fills the table; until then every value reads 0.
    void Fill();
    // Raw axis value r (-1000 ... 1000) with dead zone z: 0 inside (-z, z); otherwise r moved toward
    // 0 by z, rescaled to the full range and shaped by the table.
    int Respond(int raw, int deadZone) const;

private:
    std::array<int, 2 * RANGE + 1> m_table{};
};
