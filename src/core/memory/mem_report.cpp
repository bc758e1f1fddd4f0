// Frame lines of the allocator statistics tables.
#include "core/memory/mem_report.h"

#include "quorblet/debug_system.h"

namespace mem_report
{
namespace
{
constexpr int kTableWidth = 107; // characters between the two '+' of a frame line

void Line(char fill)
{
    char line[kTableWidth + 4];
    line[0] = '+';
    for (int i = 1; i <= kTableWidth; ++i)
        line[i] = fill;
    line[kTableWidth + 1] = '+';
    line[kTableWidth + 2] = '\n';
    line[kTableWidth + 3] = '\0';
    cDebugSystem::SendToLog(kChannel, "%s", line);
}
} // namespace

void Border()
{
    Line('=');
}

void Rule()
{
    Line('-');
}
} // namespace mem_report
