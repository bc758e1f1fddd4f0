// The one conversion between stored times and the date text of data-item files: local standard
// time, the zone's offset without summer time, both ways, so every time reads back exactly.
#pragma once

struct tDataItemDateFields
{
    int year, month, day, hour, minute, second;
};

tDataItemDateFields DataItemTimeToFields(long time);
// 0 when a field is out of its range or the time does not fit 32 bits.
int DataItemFieldsToTime(const tDataItemDateFields& fields, long& time);
