// Checked reads of values out of items whose types come from a file.
#include "quorblet/data_item.h"

namespace
{
// Reads one value by field and row, giving 0, 0.0 or null when the item is missing or its type
// does not match. A custom item's field picks a sub-item; other items answer to field 0 alone. The
// type test must come before each static cast.
const cDataItem* Field(const cDataItem* item, int field)
{
    if (!item) return nullptr;
    if (item->GetType() == cDataItem::CUSTOM)
        return static_cast<const cDataItemCustom*>(item)->GetSubItem(field);
    return field == 0 ? item : nullptr;
}
} // namespace

float DataItemFloat(const cDataItem* item, int field, int row)
{
    const cDataItem* values = Field(item, field);
    return values && values->GetType() == cDataItem::FLOAT
               ? static_cast<const cDataItemFloat*>(values)->Get(row)
               : 0.0f;
}

int DataItemInt(const cDataItem* item, int field, int row)
{
    const cDataItem* values = Field(item, field);
    return values && values->GetType() == cDataItem::INT ? static_cast<const cDataItemInt*>(values)->Get(row)
                                                         : 0;
}

const char* DataItemText(const cDataItem* item, int field, int row)
{
    const cDataItem* values = Field(item, field);
    // Both types are read through cDataItemLiteral, so the cast holds only while the string class
    // derives from it.
    const bool text =
        values && (values->GetType() == cDataItem::LITERAL || values->GetType() == cDataItem::STRING);
    return text ? static_cast<const cDataItemLiteral*>(values)->Get(row) : nullptr;
}
