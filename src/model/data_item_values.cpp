// The value items: dates, integers, floats, literals and strings, and their text forms.
#include "quorblet/data_item.h"

#include "data_item_time.h"
#include "quorblet/data_item_file.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace
{
// Moves item values to and from text: each LoadItem scans through the file object and hands the
// result to Set, and each SaveItem writes what Get returns. A Set that refuses a value is turned
// into an error naming the item by Stored. The number scanners return 0 on failure, so the loaders
// that use them ask Failed() before storing.
int Stored(cDataItemFile& file, const cDataItem& item, int stored)
{
    if (!stored) file.Trace(cDataItemFile::TRACE_ERROR, "too many values in item '%s'", item.GetName());
    return stored;
}
} // namespace

// --- dates ---

int cDataItemDate::SetNow(int index)
{
    return Set(static_cast<long>(std::time(nullptr)), index);
}

// All six numbers must be present: "2020/1/2" yields three and returns 0 with the item untouched.
int cDataItemDate::SetString(const char* text, int index)
{
    tDataItemDateFields fields{};
    long time = 0;
    if (!text || std::sscanf(text, "%d/%d/%d %d:%d:%d", &fields.year, &fields.month, &fields.day,
                             &fields.hour, &fields.minute, &fields.second) != 6)
        return 0;
    return DataItemFieldsToTime(fields, time) && Set(time, index);
}

// The text lives in one static buffer shared by all date items, so the next call overwrites it;
// copy it to keep two dates at once.
const char* cDataItemDate::GetString(int index) const
{
    static char text[32];
    const tDataItemDateFields f = DataItemTimeToFields(Get(index));
    std::snprintf(text, sizeof(text), "%4d/%02d/%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour,
                  f.minute, f.second);
    return text;
}

// A failed ScanInt gives 0 and later scans do nothing, so one Failed() test after the last field
// covers them all.
int cDataItemDate::LoadItem(cDataItemFile& file, int index)
{
    tDataItemDateFields f{};
    f.year = file.ScanInt();
    if (!file.CheckToken("/")) return 0;
    // The padded months that GetString writes read back correctly, because ScanInt takes 08 as
    // decimal 8.
    f.month = file.ScanInt();
    if (!file.CheckToken("/")) return 0;
    f.day = file.ScanInt();
    f.hour = file.ScanInt();
    if (!file.CheckToken(":")) return 0;
    f.minute = file.ScanInt();
    if (!file.CheckToken(":")) return 0;
    f.second = file.ScanInt();
    if (file.Failed()) return 0;
    long time = 0;
    if (!DataItemFieldsToTime(f, time))
        return file.Trace(cDataItemFile::TRACE_ERROR, "invalid date %d/%d/%d %d:%d:%d", f.year, f.month,
                          f.day, f.hour, f.minute, f.second),
               0;
    return Stored(file, *this, Set(time, index));
}

int cDataItemDate::SaveItem(cDataItemFile& file, int index) const
{
    file.Printf("%s", GetString(index));
    return 1;
}

// --- integers and floats ---

int cDataItemInt::LoadItem(cDataItemFile& file, int index)
{
    const int value = file.ScanInt();
    // The order matters: Set runs only after a good scan, so the 0 of a failed one never replaces
    // a value.
    return !file.Failed() && Stored(file, *this, Set(value, index));
}

int cDataItemInt::SaveItem(cDataItemFile& file, int index) const
{
    file.Printf("%d", Get(index));
    return 1;
}

int cDataItemFloat::LoadItem(cDataItemFile& file, int index)
{
    const float value = file.ScanFloat();
    return !file.Failed() && Stored(file, *this, Set(value, index));
}

// The text has six decimals, so a value may come back rounded: 0.1234567 is written as 0.123457.
int cDataItemFloat::SaveItem(cDataItemFile& file, int index) const
{
    const float value = Get(index);
    // Infinity and NaN would be printed as words, which ScanFloat cannot read.
    if (!std::isfinite(value))
        return file.Trace(cDataItemFile::TRACE_ERROR, "invalid float in item '%s'", GetName()), 0;
    // Tiny values, a negative zero among them, are written as zero.
    file.Printf("%f", std::fabs(value) < 1e-6f ? 0.0 : static_cast<double>(value));
    return 1;
}

// --- texts ---

int cDataItemLiteral::LoadItem(cDataItemFile& file, int index)
{
    const char* token = file.ScanToken();
    if (!token)
    {
        // ScanToken reports no error at the end of the text, so it is done here; an earlier
        // failure already has its message.
        if (!file.Failed()) file.Trace(cDataItemFile::TRACE_ERROR, "premature EOF in item '%s'", GetName());
        return 0;
    }
    // What could not be written back is not read either.
    return file.CheckLiteral(token) && Stored(file, *this, Set(token, index));
}

int cDataItemLiteral::SaveItem(cDataItemFile& file, int index) const
{
    const char* text = Get(index);
    // Also stops a null text, so Printf below gets a real one.
    if (!file.CheckLiteral(text)) return 0;
    file.Printf("%s", text);
    return 1;
}

int cDataItemString::LoadItem(cDataItemFile& file, int index)
{
    const char* text = file.ScanString();
    if (!text)
    {
        if (!file.Failed()) file.Trace(cDataItemFile::TRACE_ERROR, "premature EOF in item '%s'", GetName());
        return 0;
    }
    return Stored(file, *this, Set(text, index));
}

int cDataItemString::SaveItem(cDataItemFile& file, int index) const
{
    // A null text is saved as "", so it loads as an empty string rather than as null.
    const char* text = Get(index) ? Get(index) : "";
    if (!file.CheckString(text)) return 0;
    file.PrintString(text);
    return 1;
}
