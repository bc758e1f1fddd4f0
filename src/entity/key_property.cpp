// Key properties: parsing value texts and printing the level editor's declaration lines.
#include "quorblet/entity_keys.h"

#include "entity_text.h"
#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"

#include <cstring>

namespace
{
// A value that does not parse keeps what was read; the rest stays zero.
void ReportBadValue(const char* key, const char* value, const char* expected)
{
    // Reporting does not stop the caller: each Read still returns its result after this call.
    cDebugSystem::SendToLog(LOG_CHANNEL_RUNTIME, "Key '%s': value '%s' is not %s; the default is used\n", key,
                            value, expected);
}

// Null and "" count as "no value given", so the Read methods return zeros for them without a log
// line.
bool Empty(const char* value)
{
    return !value || !*value;
}

std::string Format(const char* format, auto... values)
{
    // snprintf cuts a result longer than 127 characters, so free text such as item names is
    // appended outside this helper.
    char text[128];
    std::snprintf(text, sizeof(text), format, values...);
    return text;
}

tKeyItemList* CopyList(const tKeyItemList* list)
{
    tKeyItemList* head = nullptr;
    // tail points at the link to fill next, first head and then the next field of the newest node,
    // so the copy keeps the source order without a special case for the first item.
    tKeyItemList** tail = &head;
    for (; list; list = list->next)
    {
        *tail = NewItemListElement(list->value, list->text, nullptr);
        tail = &(*tail)->next;
    }
    return head;
}

// Empties the list and leaves the caller's pointer null, because it is taken by reference;
// operator= and the destructor rely on this to free the nodes and their texts.
void DeleteList(tKeyItemList*& list)
{
    while (list)
    {
        // The link has to be read before the node is deleted. The text goes back through
        // FreeEntityBlock because NewItemListElement made it with CopyEntityText, while the node
        // itself came from new.
        tKeyItemList* next = list->next;
        FreeEntityBlock(list->text);
        delete list;
        list = next;
    }
}

int ReadInt(const char* key, const char* value)
{
    int result = 0;
    // sscanf stops at the first character that does not fit, so "12abc" gives 12 and "3.7" gives 3
    // without a report. "abc" converts nothing, is reported and gives 0.
    if (!Empty(value) && std::sscanf(value, "%d", &result) != 1) ReportBadValue(key, value, "a whole number");
    return result;
}
} // namespace

void cKeyProperty::Save(FILE* file)
{
    if (!file) return;
    // Writes one declaration line. The derived class supplies the last argument through
    // GetPropertyData, whose temporary string lives until fprintf returns. Name and description
    // are printed unescaped, so a quote in them would end the string early.
    std::fprintf(file, "\t%s(id, \"%s\", \"%s\", %s)\n", GetPropertyType(), m_szName, m_szDescription,
                 GetPropertyData().c_str());
}

cKeyIntProperty::cKeyIntProperty(const char* name, const char* description, int value)
    : cKeyProperty(name, description), m_nValue(value)
{
    m_szType = "declare_property";
}

std::string cKeyIntProperty::GetPropertyData() const
{
    return Format("%d", m_nValue);
}

int cKeyIntProperty::Read(const char* value) const
{
    // The stored m_nValue plays no part in reading; it is the default that GetPropertyData prints
    // for the editor.
    return ReadInt(m_szName, value);
}

cKeyFloatProperty::cKeyFloatProperty(const char* name, const char* description, float value)
    : cKeyProperty(name, description), m_fValue(value)
{
    m_szType = "declare_property";
}

std::string cKeyFloatProperty::GetPropertyData() const
{
    return Format("%f", double(m_fValue));
}

float cKeyFloatProperty::Read(const char* value) const
{
    float result = 0.0f;
    if (!Empty(value) && std::sscanf(value, "%f", &result) != 1) ReportBadValue(m_szName, value, "a number");
    return result;
}

cKeyVectorProperty::cKeyVectorProperty(const char* name, const char* description, const tVect3& value)
    : cKeyProperty(name, description), m_vValue(value)
{
    m_szType = "declare_vector_property";
}

std::string cKeyVectorProperty::GetPropertyData() const
{
    // Two decimals are kept, so a default of 0.125 loses its last digit in the exported line,
    // while Read accepts full float precision.
    return Format("{%.2f, %.2f, %.2f}", double(m_vValue.x), double(m_vValue.y), double(m_vValue.z));
}

tVect3 cKeyVectorProperty::Read(const char* value) const
{
    tVect3 result = nullVect;
    // The components are filled from left to right: "1 2" is reported and gives {1, 2, 0}. The
    // numbers are separated by blanks here, not by the commas that GetPropertyData prints.
    if (!Empty(value) && std::sscanf(value, "%f %f %f", &result.x, &result.y, &result.z) != 3)
        ReportBadValue(m_szName, value, "three numbers");
    return result;
}

cKeyDirectionProperty::cKeyDirectionProperty(const char* name, const char* description, const tVect3& value)
    : cKeyVectorProperty(name, description, value)
{
    // The base constructor has already set its own type, so this assignment in the body replaces
    // it; parsing and printing stay those of the vector.
    m_szType = "declare_orientation_property";
}

// Keeps the pointer and not a copy, so the text must outlive the property, as a string literal
// does.
cKeyStringProperty::cKeyStringProperty(const char* name, const char* description, const char* value)
    : cKeyProperty(name, description), m_szValue(value)
{
    m_szType = "declare_property";
}

std::string cKeyStringProperty::GetPropertyData() const
{
    return std::string("\"") + (m_szValue ? m_szValue : "") + "\"";
}

// The result is a fresh copy that the caller must release with FreeEntityBlock, as HandleKey does.
// Null stays null, while an empty value is still copied.
char* cKeyStringProperty::Read(const char* value) const
{
    return value ? CopyEntityText(value) : nullptr;
}

cKeyFileNameProperty::cKeyFileNameProperty(const char* name, const char* description, const char* value)
    : cKeyStringProperty(name, description, value)
{
    m_szType = "declare_filename_property";
}

// Puts a new item in front of next, so nested calls build a list in reading order. The text is
// copied, and null is replaced by "".
tKeyItemList* NewItemListElement(int value, const char* text, tKeyItemList* next)
{
    return new tKeyItemList{CopyEntityText(text ? text : ""), value, next};
}

// Takes over the list: the destructor frees it, so the caller must neither free it nor give it to
// a second property.
cKeyChoiceProperty::cKeyChoiceProperty(const char* name, const char* description, int value,
                                       tKeyItemList* list)
    : cKeyProperty(name, description), m_nValue(value), m_pList(list)
{
    m_szType = "declare_choice_property";
}

cKeyChoiceProperty::~cKeyChoiceProperty()
{
    DeleteList(m_pList);
}

// The list is copied deeply because both objects free their own in the destructor; a shared
// pointer would be freed twice.
cKeyChoiceProperty::cKeyChoiceProperty(const cKeyChoiceProperty& other)
    : cKeyProperty(other), m_nValue(other.m_nValue), m_pList(CopyList(other.m_pList))
{
}

cKeyChoiceProperty& cKeyChoiceProperty::operator=(const cKeyChoiceProperty& other)
{
    // Without this test a self-assignment would free the list below and then copy from the freed
    // nodes.
    if (this == &other) return *this;
    cKeyProperty::operator=(other);
    m_nValue = other.m_nValue;
    DeleteList(m_pList);
    m_pList = CopyList(other.m_pList);
    return *this;
}

std::string cKeyChoiceProperty::GetPropertyData() const
{
    if (!m_pList) return Format("%d", m_nValue);
    std::string text = Format("%d,\n", m_nValue);
    // Each item goes on its own line as value and quoted text, with a comma after all but the
    // last. A default of 2 with items 1 "low" and 2 "high" prints 2, then 1, "low", then 2,
    // "high".
    for (const tKeyItemList* item = m_pList; item; item = item->next)
        text += std::string("\t\t\t") + Format("%d", item->value) + ", \"" + item->text +
                (item->next ? "\",\n" : "\"");
    return text;
}

int cKeyChoiceProperty::Read(const char* value) const
{
    return ReadInt(m_szName, value);
}

// Hands the list on to the base class, which owns it. Reading is inherited too, so a set of flags
// is given as one decimal number: flags 1 and 4 together are "5".
cKeyFlagsProperty::cKeyFlagsProperty(const char* name, const char* description, int value, tKeyItemList* list)
    : cKeyChoiceProperty(name, description, value, list)
{
    m_szType = "declare_flags_property";
}

cKeyColorProperty::cKeyColorProperty(const char* name, const char* description, uint32_t value)
    : cKeyProperty(name, description), m_nValue(value)
{
    m_szType = "declare_color_property";
}

std::string cKeyColorProperty::GetPropertyData() const
{
    // Unpacks from the top byte down, alpha first: 0xFF204080 prints as {255, 32, 64, 128}. The
    // order must match Read.
    return Format("{%d, %d, %d, %d}", int(m_nValue >> 24), int((m_nValue >> 16) & 0xFF),
                  int((m_nValue >> 8) & 0xFF), int(m_nValue & 0xFF));
}

uint32_t cKeyColorProperty::Read(const char* value) const
{
    // Channels start at zero, so a short value such as "10 20" is reported and still packs to
    // 0x0A140000.
    int channels[4] = {0, 0, 0, 0};
    if (!Empty(value) &&
        std::sscanf(value, "%d %d %d %d", &channels[0], &channels[1], &channels[2], &channels[3]) != 4)
        ReportBadValue(m_szName, value, "four channels A R G B");
    uint32_t packed = 0;
    // Each step moves the earlier channels up one byte, so the first number ends in the top byte.
    // The mask keeps a channel from spilling into its neighbours: 256 becomes 0 and -1 becomes
    // 255.
    for (int channel : channels)
        packed = packed << 8 | (uint32_t(channel) & 0xFF);
    return packed;
}
