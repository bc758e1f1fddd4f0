// Shared pieces of the allocators' logging: their channel and the frame of the statistics tables.
#pragma once

#include "quorblet/log_channels.h"

#include <initializer_list>

namespace mem_report
{
// Memory reports and allocator errors go to channel 1.
constexpr int kChannel = LOG_CHANNEL_MEMORY;

// "+====...====+" above and below a table.
void Border();
// "+----...----+" under the header and above the totals.
void Rule();

// Tables list the allocators without blocks first, then those with blocks, each group in list order.
template <class List, class HasBlocks, class Print>
void ForEachEmptyFirst(const List& list, HasBlocks hasBlocks, Print print)
{
    for (const bool withBlocks : {false, true})
        list.ForEach(
            [&](const auto& allocator)
            {
                if (hasBlocks(allocator) == withBlocks) print(allocator);
            });
}
} // namespace mem_report
