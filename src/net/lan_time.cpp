// The LAN transport's tick: the engine's system timer unless a stand-in is installed.
#include "net/lan_time.h"

#include "quorblet/clock.h"

namespace
{
uint32_t (*g_timeSource)() = nullptr;
}

uint32_t LanTimeMs()
{
    return g_timeSource ? g_timeSource() : SystemTimeMs();
}

void SetLanTimeSource(uint32_t (*source)())
{
    g_timeSource = source;
}
