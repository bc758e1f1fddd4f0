// The item base: names, type codes and the properties and block of the text form.
#include "quorblet/data_item.h"

#include "quorblet/data_item_file.h"

#include <cstring>

// Turns an item to and from its text form: a key, optional properties in round brackets, then a
// braced block of values. Load and Save fix this outer shape, and the item's own LoadItem and
// SaveItem handle the single values. Reading goes through LoadProps, which stops just past the
// opening brace, then takes values until the closing brace. Errors are traced on the file, whose
// failure flag ends the work, and the calls return 0. The table here maps type words to codes in
// both directions.
const cDataItem::TypeInfo cDataItem::g_arrTypeInfo[8] = {
    {"NODE", NODE},     {"DATE", DATE},       {"INT", INT},       {"FLOAT", FLOAT},
    {"STRING", STRING}, {"LITERAL", LITERAL}, {"CUSTOM", CUSTOM}, {"UNKNOWN", UNKNOWN},
};

namespace
{
void CopyCut(char* field, int size, const char* text)
{
    // A null text gives an empty field. strncpy adds no terminator when the text fills the field,
    // so the last byte is set by hand; size must be at least 1.
    std::strncpy(field, text ? text : "", static_cast<size_t>(size) - 1);
    field[size - 1] = 0;
}
} // namespace

cDataItem::cDataItem(const char* name)
{
    CopyCut(m_szName, NAME_SIZE, name);
}

void cDataItem::SetUserName(const char* userName)
{
    CopyCut(m_szUserName, USER_NAME_SIZE, userName);
}

// An unlisted word and a null name both give UNKNOWN, so a caller cannot tell them from the word
// "UNKNOWN" itself.
cDataItem::Type cDataItem::GetTypeCode(const char* name)
{
    for (const TypeInfo& info : g_arrTypeInfo)
        if (name && std::strcmp(info.name, name) == 0) return info.code;
    return UNKNOWN;
}

const char* cDataItem::GetTypeName(int code)
{
    for (const TypeInfo& info : g_arrTypeInfo)
        if (info.code == code) return info.name;
    return nullptr;
}

// The range test depends on the enum order, with UNKNOWN lowest and CUSTOM highest. UNKNOWN itself
// passes.
int cDataItem::IsTypeValid(int code)
{
    return code >= UNKNOWN && code <= CUSTOM;
}

int cDataItem::Load(cDataItemFile& file)
{
    if (!LoadProps(file)) return 0;
    int count = 0;
    for (;;)
    {
        const char* token = file.ScanToken();
        if (!token)
        {
            // The scanner also returns null after an error it has already traced; the end of the
            // text is reported only when no error came first.
            if (!file.Failed())
                file.Trace(cDataItemFile::TRACE_ERROR, "premature EOF in item '%s'", m_szName);
            return 0;
        }
        if (std::strcmp(token, "}") == 0) break;
        // LoadItem scans its value from the start, so the token read to look for the closing brace
        // has to go back first.
        file.PutBackToken();
        if (count >= tDataItemArray<int>::MAX_COUNT)
            return file.Trace(cDataItemFile::TRACE_ERROR, "too many values in item '%s'", m_szName), 0;
        if (!LoadItem(file, count++)) return 0;
    }
    // The values found decide the final count, not the count property: after count:5 and three
    // values the item is set to 3.
    return count == GetItemCount() || SetItemCount(count);
}

int cDataItem::Save(cDataItemFile& file) const
{
    QB_ASSERT(m_szName[0] != 0);
    file.Printf("%s", m_szName);
    if (!SaveProps(file)) return 0;
    const int multiLine = IsMultiBlock();
    file.BeginBlock(multiLine);
    // A failed write ends the loop early, and the return below reports it through the same flag.
    for (int i = 0; i < GetItemCount() && !file.Failed(); ++i)
    {
        if (!SaveItem(file, i)) return 0;
        if (multiLine)
            file.NextLine();
        else
            file.Printf(" ");
    }
    file.EndBlock(multiLine);
    return !file.Failed();
}

int cDataItem::LoadProps(cDataItemFile& file)
{
    const char* token = file.ScanToken();
    if (!token)
    {
        // Null here is either the end of the text or a scan error that was already traced.
        if (!file.Failed())
            file.Trace(cDataItemFile::TRACE_ERROR, "premature EOF while expecting '{' or '('");
        return 0;
    }
    if (std::strcmp(token, "{") == 0) return 1;
    if (std::strcmp(token, "(") != 0)
        return file.Trace(cDataItemFile::TRACE_ERROR, "expected '{' or '(' but found '%s'", token), 0;
    int widthSeen = 0;
    for (;;)
    {
        token = file.ScanToken();
        if (!token)
        {
            if (!file.Failed()) file.Trace(cDataItemFile::TRACE_ERROR, "premature EOF while expecting ')'");
            return 0;
        }
        // Commas are skipped wherever they stand between properties, so they separate but are not
        // required.
        if (std::strcmp(token, ",") == 0) continue;
        // This path, like the one without properties, ends just after the opening brace, where
        // Load expects to start.
        if (std::strcmp(token, ")") == 0) return file.CheckToken("{");
        if (!LoadProp(file, token, widthSeen)) return 0;
    }
}

int cDataItem::LoadProp(cDataItemFile& file, const char* word, int& widthSeen)
{
    char prop[8] = {};
    if (std::strcmp(word, "name") && std::strcmp(word, "count") && std::strcmp(word, "width"))
        return file.Trace(cDataItemFile::TRACE_ERROR, "invalid item '%s' parameter '%s'\n", m_szName, word),
               0;
    // The word is copied before the next scan, so the tests below do not depend on the token's
    // storage. The three accepted words fit in 8 bytes and differ in their first letter, which is
    // all that is compared later.
    CopyCut(prop, sizeof(prop), word);
    if (!file.CheckToken(":")) return 0;
    if (prop[0] == 'n')
    {
        const char* userName = file.ScanString();
        if (!userName)
        {
            if (!file.Failed())
                file.Trace(cDataItemFile::TRACE_ERROR, "premature EOF in item '%s'", m_szName);
            return 0;
        }
        // SetUserName would cut a long name silently, so it is refused here instead.
        if (std::strlen(userName) >= USER_NAME_SIZE)
            return file.Trace(cDataItemFile::TRACE_ERROR, "name '%s' too long", userName), 0;
        SetUserName(userName);
        return 1;
    }
    const int value = file.ScanInt();
    if (file.Failed()) return 0;
    if (prop[0] == 'c')
    {
        // Only a reservation: a count the rest of the text cannot fill would only waste memory.
        if (value < 1)
            file.Trace(cDataItemFile::TRACE_WARNING, "invalid item count %d ignored", value);
        else if (static_cast<unsigned long long>(value) * RowSize() > file.GetRemaining())
            file.Trace(cDataItemFile::TRACE_WARNING, "item count %d beyond the text ignored", value);
        else if (!SetItemCount(value))
            return file.Trace(cDataItemFile::TRACE_ERROR, "invalid item count %d", value), 0;
        return 1;
    }
    if (value < 1)
    {
        file.Trace(cDataItemFile::TRACE_WARNING, "invalid custom width %d ignored", value);
        return 1;
    }
    // The first valid width finds 0 and goes on; a second one finds 1 and is refused. Widths below
    // 1 were ignored above and do not count.
    if (widthSeen++) return file.Trace(cDataItemFile::TRACE_ERROR, "custom width given twice"), 0;
    // A custom width creates that many columns, so it is bounded by the bytes left before SetWidth
    // acts on it.
    if (GetType() == CUSTOM && static_cast<unsigned long long>(value) > file.GetRemaining())
        return file.Trace(cDataItemFile::TRACE_ERROR, "custom width %d beyond the text", value), 0;
    if (!SetWidth(value)) return file.Trace(cDataItemFile::TRACE_ERROR, "invalid custom width %d", value), 0;
    return 1;
}

// Gives the number of values in one row, for the reservation test in LoadProp: with 3 sub-items,
// count:100 stands for 300 values and is ignored when 250 bytes remain.
int cDataItem::RowSize() const
{
    return GetType() == CUSTOM ? static_cast<const cDataItemCustom*>(this)->GetSubItemCount() : 1;
}

int cDataItem::SaveProps(cDataItemFile& file) const
{
    // The separator doubles as a flag: it stays " (" until a property is written, then becomes ",
    // ", and the closing bracket is printed only in that second state.
    const char* separator = " (";
    if (m_szUserName[0])
    {
        if (!file.CheckString(m_szUserName)) return 0;
        file.Printf("%sname:", separator);
        file.PrintString(m_szUserName);
        separator = ", ";
    }
    // A count of 0 or 1 is left out, which loses nothing because Load counts the values itself.
    if (GetItemCount() > 1)
    {
        file.Printf("%scount:%d", separator, GetItemCount());
        separator = ", ";
    }
    if (GetWidth() > 1)
    {
        file.Printf("%swidth:%d", separator, GetWidth());
        separator = ", ";
    }
    if (separator[0] == ',') file.Printf(")");
    return 1;
}
