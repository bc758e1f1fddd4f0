// The definition pool: declarations of keys and their types, items made from them, and the
// definition-pool file.
#include "quorblet/data_item_def_pool.h"

#include "quorblet/data_item_file.h"
#include "quorblet/model_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
// Keeps a bounded table of keys with their allowed types, and builds empty items from it for the
// readers and writers of data files. A key with one type yields a plain item, and one with several
// yields a custom item with a column per type. The table can itself be stored as a data file,
// where each declaration is a "type" item whose user name is the key and whose values are type
// words. That file is handled by a cDataItemFile with its own pool, which must be declared before
// anything is loaded or created.
constexpr const char* POOL_ROOT_KEY = "defpool";
constexpr const char* POOL_TYPE_KEY = "type";

void DeclarePoolFile(cDataItemFile& file)
{
    file.DeclareHeader();
    file.GetDefPool().AddItemDef(POOL_TYPE_KEY, cDataItem::LITERAL, cDataItem::UNKNOWN);
}
} // namespace

// Names that agree in their first NAME_SIZE - 1 characters count as the same key. A null name
// gives -1.
int cDataItemDefPool::FindDef(const char* name) const
{
    for (int i = 0; name && i < m_nDefs; ++i)
        if (std::strncmp(m_defs[i].szName, name, cDataItem::NAME_SIZE - 1) == 0) return i;
    return -1;
}

// Returns the index of a new declaration that has no types yet. A duplicate is fatal here, while a
// full table is only logged and gives -1.
int cDataItemDefPool::AddItemDef(const char* name)
{
    if (FindDef(name) >= 0)
    {
        QB_FATAL(MESHMAN_CHANNEL, "Item '%s' already declared\n", name);
        return -1;
    }
    if (m_nDefs >= MAX_DEFS)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Too many item declarations, '%s' left out\n", name);
        return -1;
    }
    tDataItemDef& def = m_defs[m_nDefs];
    def = {};
    std::snprintf(def.szName, sizeof(def.szName), "%s", name ? name : "");
    return m_nDefs++;
}

int cDataItemDefPool::AcceptsType(const tDataItemDef& def, cDataItem::Type type)
{
    if (def.nTypes >= tDataItemDef::MAX_TYPES) return 0;
    // A node stands alone; a row holds value types only.
    if (type == cDataItem::NODE) return def.nTypes == 0;
    // Relies on DATE to LITERAL being contiguous in the enum, which keeps out CUSTOM and UNKNOWN.
    // DATE then STRING is accepted; DATE then NODE is not.
    return type >= cDataItem::DATE && type <= cDataItem::LITERAL &&
           (def.nTypes == 0 || def.types[0] != cDataItem::NODE);
}

int cDataItemDefPool::AddItemDefCustomType(int index, cDataItem::Type type)
{
    if (index < 0 || index >= m_nDefs || !AcceptsType(m_defs[index], type))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Type %d cannot be added to item declaration %d\n", type,
                                index);
        return 0;
    }
    tDataItemDef& def = m_defs[index];
    def.types[def.nTypes++] = type;
    return 1;
}

// The type list must end with UNKNOWN, since nothing else stops the reading of arguments. A key
// that exists already counts as success and its types are not compared, so the same declarations
// can be made repeatedly. If a type is refused, the declaration stays with those added before it.
int cDataItemDefPool::AddItemDef(const char* name, int type, ...)
{
    if (FindDef(name) >= 0) return 1;
    const int index = AddItemDef(name);
    if (index < 0) return 0;
    int added = 1;
    va_list types;
    va_start(types, type);
    for (; type != cDataItem::UNKNOWN && added; type = va_arg(types, int))
    {
        QB_ASSERT(cDataItem::IsTypeValid(type));
        added = AddItemDefCustomType(index, static_cast<cDataItem::Type>(type));
    }
    va_end(types);
    return added;
}

// The caller owns the result, which is null for an undeclared key or one without types. A key
// "author" declared as DATE and STRING gives a custom item with sub-items "author:0" and
// "author:1".
cDataItem* cDataItemDefPool::CreateItem(const char* name) const
{
    const int index = FindDef(name);
    if (index < 0 || m_defs[index].nTypes == 0) return nullptr;
    const tDataItemDef& def = m_defs[index];
    if (def.nTypes == 1) return CreateItem(def.szName, def.types[0]);
    auto* custom = new cDataItemCustom(def.szName);
    custom->SetSubItemCount(def.nTypes);
    for (int j = 0; j < def.nTypes; ++j)
    {
        // The 16 extra bytes leave room for the colon and the index after a key of full length.
        char subName[cDataItem::NAME_SIZE + 16];
        std::snprintf(subName, sizeof(subName), "%s:%d", def.szName, j);
        custom->SetSubItem(CreateItem(subName, def.types[j]), j);
    }
    return custom;
}

cDataItem* cDataItemDefPool::CreateItem(const char* name, cDataItem::Type type)
{
    switch (type)
    {
    case cDataItem::NODE:
        return new cDataItemNode(name);
    case cDataItem::DATE:
        return new cDataItemDate(name);
    case cDataItem::INT:
        return new cDataItemInt(name);
    case cDataItem::FLOAT:
        return new cDataItemFloat(name);
    case cDataItem::STRING:
        return new cDataItemString(name);
    case cDataItem::LITERAL:
        return new cDataItemLiteral(name);
    case cDataItem::CUSTOM:
        return new cDataItemCustom(name);
    default:
        return nullptr;
    }
}

// Takes the pointer by reference so that the caller's copy is cleared too; null is accepted.
void cDataItemDefPool::DestroyItem(cDataItem*& item)
{
    delete item;
    item = nullptr;
}

// --- the definition-pool file ---

int cDataItemDefPool::Save(const char* path) const
{
    cDataItemFile file;
    DeclarePoolFile(file);
    // Creates the root node, so it has to run before the declarations are added below.
    file.LoadHeader(path, cDataItemFile::GetProcessCommandLine(), POOL_ROOT_KEY);
    for (int i = 0; i < m_nDefs; ++i)
    {
        // The item comes from the file's pool, not from this one. The cast holds because
        // DeclarePoolFile declared the key with LITERAL as its single type.
        auto* item = static_cast<cDataItemLiteral*>(file.GetDefPool().CreateItem(POOL_TYPE_KEY));
        item->SetUserName(m_defs[i].szName);
        for (int j = 0; j < m_defs[i].nTypes; ++j)
            item->Set(cDataItem::GetTypeName(m_defs[i].types[j]), j);
        file.GetDataRoot()->Add(item);
    }
    return file.Save(path);
}

int cDataItemDefPool::Load(const char* path)
{
    cDataItemFile file;
    DeclarePoolFile(file);
    // A file that cannot be opened gives 0, but one that opens and does not parse is already fatal
    // inside Load.
    if (!file.Load(path)) return 0;
    if (!AddDefsFrom(file)) QB_FATAL(MESHMAN_CHANNEL, "cannot continue\n");
    return 1;
}

// Unlike Load, bad text is reported by the return value and is not fatal in this path.
int cDataItemDefPool::LoadText(const char* name, const char* text, unsigned size)
{
    cDataItemFile file;
    DeclarePoolFile(file);
    return file.LoadText(name, text, size) && AddDefsFrom(file);
}

int cDataItemDefPool::DefFromItem(cDataItemFile& file, const cDataItem& item, tDataItemDef& def)
{
    def = {};
    // snprintf would cut an overlong name, possibly into another key, so the length is checked
    // first.
    if (!item.GetUserName()[0] || std::strlen(item.GetUserName()) >= sizeof(def.szName))
        return file.Trace(cDataItemFile::TRACE_ERROR, "invalid declaration name '%s'", item.GetUserName()), 0;
    std::snprintf(def.szName, sizeof(def.szName), "%s", item.GetUserName());
    const auto& words = static_cast<const cDataItemLiteral&>(item);
    for (int j = 0; j < words.GetItemCount(); ++j)
    {
        const cDataItem::Type type = cDataItem::GetTypeCode(words.Get(j));
        // The test sees the types gathered so far, so a file obeys the same rules as
        // AddItemDefCustomType. A misspelt word becomes UNKNOWN and is refused.
        if (!AcceptsType(def, type))
            return file.Trace(cDataItemFile::TRACE_ERROR, "invalid type '%s' of '%s'", words.Get(j),
                              def.szName),
                   0;
        def.types[def.nTypes++] = type;
    }
    return 1;
}

int cDataItemDefPool::AddDefsFrom(cDataItemFile& file)
{
    const cDataItemNode* root = file.GetDataRoot();
    // Declarations are gathered here and copied to the pool only after the whole file has passed,
    // so an error leaves the pool unchanged.
    tDataItemDef defs[MAX_DEFS];
    int count = 0;
    for (int i = 0; root && i < root->GetItemCount(); ++i)
    {
        const cDataItem* item = root->Get(i);
        // Header items such as "author" share the root and are passed over. This test also makes
        // the literal cast in DefFromItem valid.
        if (!item || std::strcmp(item->GetName(), POOL_TYPE_KEY) != 0) continue;
        if (m_nDefs + count >= MAX_DEFS)
            return file.Trace(cDataItemFile::TRACE_ERROR, "more than %d declarations", MAX_DEFS), 0;
        tDataItemDef& def = defs[count];
        if (!DefFromItem(file, *item, def)) return 0;
        bool declared = FindDef(def.szName) >= 0;
        // FindDef knows just the pool, so a key repeated within this file must be looked for among
        // those gathered.
        for (int j = 0; j < count; ++j)
            declared = declared || std::strcmp(defs[j].szName, def.szName) == 0;
        if (declared)
            return file.Trace(cDataItemFile::TRACE_ERROR, "item '%s' already declared", def.szName), 0;
        ++count;
    }
    for (int i = 0; i < count; ++i)
        m_defs[m_nDefs++] = defs[i];
    return 1;
}
