// Reader of the export table: u32 class count N, the cBaseClass record, N class records, u32
// static function count F, u32 static variable count V, V variable keys, F function keys. Every
// count and length is checked against the bytes left before anything is read or reserved.
#include "script/compiler/import_table.h"

#include "quorblet/debug_system.h"
#include "quorblet/script_export.h"
#include "quorblet/script_types.h"

#include <algorithm>
#include <cstring>

namespace
{
// Each size covers only the fixed words of a record, here six of 4 bytes. Names, parameters and
// values come on top, so these are lower bounds for Fits.
constexpr size_t kClassHeaderBytes = 24;    // functions, variables, name length, size, reserved, base id
constexpr size_t kVariableHeaderBytes = 20; // type, name length, offset, reserved, count
constexpr size_t kFunctionHeaderBytes = 28; // params, type, name length, flags, index, reserved, latent

// Bounded little-endian reader; every read fails once the data runs short.
class cReader
{
public:
    cReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool U32(uint32_t* out)
    {
        // m_pos never passes m_size, so the subtraction cannot wrap. A failed read leaves the
        // position where it was.
        if (m_size - m_pos < 4) return false;
        // Put together byte by byte, so neither the alignment of the data nor the host's byte
        // order matters. The top byte is widened to unsigned first, because shifting it into the
        // sign bit of an int would overflow.
        const uint8_t* p = m_data + m_pos;
        *out = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
        m_pos += 4;
        return true;
    }
    bool I32(int* out)
    {
        uint32_t value = 0;
        if (!U32(&value)) return false;
        *out = static_cast<int>(value);
        return true;
    }
    bool Text(uint32_t length, std::string* out)
    {
        // Compared with the bytes left rather than by adding length to m_pos, so a huge length
        // cannot overflow the sum.
        if (m_size - m_pos < length) return false;
        out->assign(reinterpret_cast<const char*>(m_data + m_pos), length);
        m_pos += length;
        return true;
    }
    // Whether count records of at least recordBytes each can still follow.
    bool Fits(uint32_t count, size_t recordBytes) const { return count <= (m_size - m_pos) / recordBytes; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// The sign of count picks the kind of key: 3 makes a constant followed by three value words, -3 a
// variable with an editorCount of 3, and 0 a plain variable. Only constants have words after the
// name.
bool ReadVariable(cReader& in, int owner, tImpKey* key)
{
    uint32_t type = 0, length = 0, reserved = 0;
    int count = 0;
    if (!in.U32(&type) || !in.U32(&length) || !in.I32(&key->index) || !in.U32(&reserved) || !in.I32(&count) ||
        !in.Text(length, &key->name))
        return false;
    key->type = static_cast<int>(type);
    key->owner = owner;
    key->kind = count > 0 ? IMP_CONSTANT : IMP_VARIABLE;
    key->editorCount = count < 0 ? -count : 0;
    if (count <= 0) return true;
    // Must come before the resize, or a damaged count could ask for a huge allocation.
    if (!in.Fits(static_cast<uint32_t>(count), 4)) return false;
    key->values.resize(static_cast<size_t>(count));
    for (uint32_t& value : key->values)
    {
        if (!in.U32(&value)) return false;
    }
    return true;
}

bool ReadFunction(cReader& in, int owner, tImpKey* key)
{
    uint32_t count = 0, type = 0, length = 0, flags = 0, reserved = 0, latent = 0;
    if (!in.U32(&count) || !in.U32(&type) || !in.U32(&length) || !in.U32(&flags) || !in.I32(&key->index) ||
        !in.U32(&reserved) || !in.U32(&latent) || !in.Text(length, &key->name))
        return false;
    // Bounds the resize below; the parameter words themselves are still checked one at a time as
    // they are read.
    if (count > static_cast<uint32_t>(kExportMaxParams)) return false;
    key->kind = IMP_FUNCTION;
    key->type = static_cast<int>(type);
    key->flags = static_cast<int>(flags);
    key->latent = latent != 0;
    key->owner = owner;
    key->params.resize(count);
    for (int& param : key->params)
    {
        if (!in.I32(&param)) return false;
    }
    return true;
}

// Fills a list of count keys with the given reader. The Fits check bounds the allocation by the
// data left, but each reader still checks its own fields, since names and values reach beyond the
// header size. A failure leaves the list partly filled, and Read then clears everything.
bool ReadKeys(cReader& in, uint32_t count, size_t headerBytes, int owner, std::vector<tImpKey>* keys,
              bool (*read)(cReader&, int, tImpKey*))
{
    if (!in.Fits(count, headerBytes)) return false;
    keys->resize(count);
    for (tImpKey& key : *keys)
    {
        if (!read(in, owner, &key)) return false;
    }
    return true;
}

bool ReadClass(cReader& in, int owner, tImpClass* record)
{
    uint32_t functions = 0, variables = 0, length = 0, size = 0, reserved = 0;
    if (!in.U32(&functions) || !in.U32(&variables) || !in.U32(&length) || !in.U32(&size) ||
        !in.U32(&reserved) || !in.I32(&record->baseId) || !in.Text(length, &record->name))
        return false;
    record->size = static_cast<int>(size);
    record->reserved = static_cast<int>(reserved);
    // The header counts functions before variables, but the variable keys come first in the data.
    // The order of these two calls therefore has to stay.
    return ReadKeys(in, variables, kVariableHeaderBytes, owner, &record->variables, ReadVariable) &&
           ReadKeys(in, functions, kFunctionHeaderBytes, owner, &record->functions, ReadFunction);
}
} // namespace

void cScrImports::Clear()
{
    m_classes.clear();
    m_staticVariables.clear();
    m_staticFunctions.clear();
    m_coreFunctions = -1;
}

bool cScrImports::Read(const uint8_t* data, size_t size)
{
    Clear();
    cReader in(data, size);
    uint32_t classCount = 0;
    bool ok = in.U32(&classCount) && in.Fits(classCount, kClassHeaderBytes);
    // The stored count leaves out the cBaseClass record, so a count of 2 gives three records.
    // cBaseClass takes index 0, which DerivesFromBase relies on, and there is at least one record
    // even when the count is 0.
    if (ok) m_classes.resize(static_cast<size_t>(classCount) + 1);
    for (size_t i = 0; ok && i < m_classes.size(); ++i)
        ok = ReadClass(in, static_cast<int>(i), &m_classes[i]);
    uint32_t functions = 0, variables = 0;
    // Static keys follow the same pattern as class keys: function count first, variable keys
    // first. They get -1 as owner because no class holds them.
    ok = ok && in.U32(&functions) && in.U32(&variables) &&
         ReadKeys(in, variables, kVariableHeaderBytes, -1, &m_staticVariables, ReadVariable) &&
         ReadKeys(in, functions, kFunctionHeaderBytes, -1, &m_staticFunctions, ReadFunction);
    // Base ids must name an earlier or later class of this table.
    for (size_t i = 0; ok && i < m_classes.size(); ++i)
        ok = m_classes[i].baseId >= -1 && m_classes[i].baseId < static_cast<int>(m_classes.size()) &&
             m_classes[i].baseId != static_cast<int>(i);
    // Failures of all the steps above end here, and clearing keeps a partly read table from being
    // used.
    if (!ok)
    {
        cDebugSystem::SendToLog(kScriptChannel, "Export table truncated or damaged\n");
        Clear();
        return false;
    }
    int highest = -1;
    // Only the bits under kExportCoreIdMask form the id. A highest id of 41 gives a count of 42,
    // and a cBaseClass without functions gives 0, distinct from the -1 that stands before an
    // import.
    for (const tImpKey& key : m_classes[0].functions)
        highest = std::max(highest, key.flags & kExportCoreIdMask);
    m_coreFunctions = highest + 1;
    return true;
}

int cScrImports::FindClass(const char* name) const
{
    for (size_t i = 0; i < m_classes.size(); ++i)
    {
        if (m_classes[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

int cScrImports::BaseOf(int classIndex) const
{
    if (classIndex < 0 || classIndex >= ClassCount()) return -1;
    return m_classes[classIndex].baseId;
}

const tImpKey* cScrImports::FindMemberVariable(int classIndex, const char* name) const
{
    // A bounded walk: a damaged table could hold a base cycle.
    for (int steps = 0; classIndex >= 0 && classIndex < ClassCount() && steps <= ClassCount(); ++steps)
    {
        // A class's own keys are searched before those of its base, so a name used in both
        // resolves to the derived class. The returned pointer leads into the table and does not
        // outlive a Clear or another Read.
        for (const tImpKey& key : m_classes[classIndex].variables)
        {
            if (key.name == name) return &key;
        }
        classIndex = BaseOf(classIndex);
    }
    return nullptr;
}

bool cScrImports::DerivesFromBase(int classIndex) const
{
    // Reaching index 0 settles the answer. Otherwise the walk ends at a base of -1 or, in a cycle,
    // when the step limit runs out.
    for (int steps = 0; classIndex >= 0 && classIndex < ClassCount() && steps <= ClassCount(); ++steps)
    {
        if (classIndex == 0) return true;
        classIndex = BaseOf(classIndex);
    }
    return false;
}

tImpClass& cScrImports::AddClass(const std::string& name, int size, int baseId)
{
    // The new class gets the index ClassCount() had before the call. The returned reference holds
    // only until the next AddClass, which may move the records.
    m_classes.push_back(tImpClass{name, size, 0, baseId, {}, {}});
    return m_classes.back();
}

tImpKey& cScrImports::AddStatic(tImpKey key)
{
    // Every kind other than IMP_FUNCTION goes to the variable list, constants included. The
    // returned reference is valid until that list grows again.
    std::vector<tImpKey>& list = key.kind == IMP_FUNCTION ? m_staticFunctions : m_staticVariables;
    key.owner = -1;
    list.push_back(std::move(key));
    return list.back();
}
