// Local standard time both ways: a fixed offset, so the conversion has an exact inverse.
#include "data_item_time.h"

#include <climits>
#include <ctime>

namespace
{
// Shifts a time by the zone's standard offset and leaves the calendar work to gmtime_r and timegm,
// which know no summer time. Both directions use the same offset, added one way and subtracted the
// other. DataItemFieldsToTime writes its result only on success.
long StandardOffset()
{
    tzset();
    return -timezone; // seconds east of UTC, summer time left out
}
} // namespace

tDataItemDateFields DataItemTimeToFields(long time)
{
    const time_t local = static_cast<time_t>(time) + StandardOffset();
    tm fields{};
    gmtime_r(&local, &fields);
    return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
            fields.tm_hour,        fields.tm_min,     fields.tm_sec};
}

int DataItemFieldsToTime(const tDataItemDateFields& fields, long& time)
{
    if (fields.year < 1800 || fields.year > 2200 || fields.month < 1 || fields.month > 12 || fields.day < 1 ||
        fields.day > 31 || fields.hour < 0 || fields.hour > 23 || fields.minute < 0 || fields.minute > 59 ||
        fields.second < 0 || fields.second > 60)
        return 0;
    tm broken{};
    broken.tm_year = fields.year - 1900;
    broken.tm_mon = fields.month - 1;
    broken.tm_mday = fields.day;
    broken.tm_hour = fields.hour;
    broken.tm_min = fields.minute;
    broken.tm_sec = fields.second;
    const long long seconds = static_cast<long long>(timegm(&broken)) - StandardOffset();
    // Needed besides the year check: 2100 passes that, but its seconds since 1970 exceed INT_MAX,
    // which is reached in January 2038.
    if (seconds < INT_MIN || seconds > INT_MAX) return 0;
    time = static_cast<long>(seconds);
    return 1;
}
