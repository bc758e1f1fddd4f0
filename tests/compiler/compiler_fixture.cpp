/*
 * Writes an export table as raw bytes, imports it into a new front end, compiles test sources
 * against it and searches the outcome. The table is imported before any source is added, and the
 * sources are analysed together once all have been parsed. The search functions then walk the
 * checked tree or the definitions and return null when nothing matches.
 */
#include "compiler_fixture.h"

#include "quorblet/script_types.h"

#include <cstring>
#include <functional>

namespace test
{
namespace
{
// Appends fields in call order and checks nothing: the counts given in a header must match the
// entries written after it.
class cTableWriter
{
public:
    cTableWriter& U32(uint32_t value)
    {
        // Lowest byte first: 300 becomes 44, 1, 0, 0. A base of -1 is written as four 255 bytes.
        for (int shift = 0; shift < 32; shift += 8)
            m_bytes.push_back(static_cast<uint8_t>(value >> shift));
        return *this;
    }
    cTableWriter& Text(const std::string& text)
    {
        // No terminator is written; the length stands earlier in the record.
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        return *this;
    }
    cTableWriter& Class(const std::string& name, int functions, int variables, int size, int base)
    {
        return U32(functions).U32(variables).U32(name.size()).U32(size).U32(0).U32(base).Text(name);
    }
    cTableWriter& Var(const std::string& name, int type, int offset, std::vector<uint32_t> values = {})
    {
        U32(type).U32(name.size()).U32(offset).U32(0).U32(values.size()).Text(name);
        for (uint32_t value : values)
            U32(value);
        return *this;
    }
    cTableWriter& Fnc(const std::string& name, int type, int flags, int index, int latent,
                      std::vector<int> params)
    {
        U32(params.size()).U32(type).U32(name.size()).U32(flags).U32(index).U32(0).U32(latent).Text(name);
        for (int param : params)
            U32(param);
        return *this;
    }
    std::vector<uint8_t> Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// Visits a node, then its children, then its next sibling. A true result ends only the current
// list, so a visitor must go on returning true once it has found its node; the outer lists then
// end at their next visit.
void Walk(cTreeNod* list, const std::function<bool(cTreeNod*)>& visit)
{
    for (cTreeNod* node = list; node; node = node->next)
    {
        if (visit(node)) return;
        for (int i = 1; i <= kNodeChildren; ++i)
            Walk(node->Child(i), visit);
    }
}
} // namespace

std::vector<uint8_t> TestExportTable()
{
    cTableWriter table;
    table.U32(2);
    table.Class("cBaseClass", 2, 0, 64, -1)
        .Fnc("Update", SCR_TYPE_VOID, 0, 0, 0, {})
        .Fnc("Draw", SCR_TYPE_VOID, 1, 1, 0, {});
    // Base 0 is the index of cBaseClass, whose 64 bytes come first, so the variables start at
    // offset 64.
    table.Class("cActor", 4, 3, 128, 0)
        .Var("health", SCR_TYPE_FLOAT, 64)
        .Var("ammo", SCR_TYPE_INT, 68)
        .Var("flags", SCR_TYPE_SHORT, 72)
        .Fnc("Move", SCR_TYPE_VOID, 0x100, 0, 0, {SCR_TYPE_FLOAT, SCR_TYPE_FLOAT, SCR_TYPE_FLOAT})
        .Fnc("Sleep", SCR_TYPE_VOID, 0, 1, 1, {SCR_TYPE_FLOAT})
        .Fnc("GetHealth", SCR_TYPE_FLOAT, 0, 2, 0, {})
        .Fnc("Fire", SCR_TYPE_INT, 0, 3, 0, {SCR_TYPE_INT});
    table.Class("cWidget", 0, 1, 16, -1).Var("width", SCR_TYPE_INT, 0);
    // The function count comes first, although the variables are written before the functions.
    table.U32(3).U32(2);
    table.Var("gravity", SCR_TYPE_FLOAT, 0).Var("MAX_HP", SCR_TYPE_INT, 1, {100});
    table.Fnc("Print", SCR_TYPE_VOID, 0, 0, 0, {SCR_TYPE_STRING})
        .Fnc("Random", SCR_TYPE_INT, 0, 1, 0, {SCR_TYPE_INT});
    table.Fnc("GetInstance", SCR_TYPE_VOID, 0, 2, 0, {SCR_TYPE_INT, SCR_TYPE_ANY_CLASS});
    return table.Bytes();
}

std::unique_ptr<cScrFrontEnd> NewFrontEnd()
{
    auto frontEnd = std::make_unique<cScrFrontEnd>();
    const std::vector<uint8_t> table = TestExportTable();
    frontEnd->ImportExportTable(table.data(), table.size());
    return frontEnd;
}

std::string tCompiled::FirstDiagnostic() const
{
    const std::vector<std::string>& lines = frontEnd->Diagnostics();
    return lines.empty() ? std::string() : lines.front();
}

tCompiled CompileFiles(const std::vector<std::pair<std::string, std::string>>& files)
{
    tCompiled compiled;
    compiled.frontEnd = NewFrontEnd();
    compiled.parsed = true;
    for (const auto& [name, text] : files)
        compiled.parsed &= compiled.frontEnd->AddSource(name.c_str(), text.data(), text.size());
    // Analyse runs only if every file parsed; otherwise the result is -52.
    compiled.result = compiled.parsed ? compiled.frontEnd->Analyse() : -52;
    return compiled;
}

tCompiled Compile(const std::string& source)
{
    return CompileFiles({{"test", source}});
}

cTreeNod* FindNode(cTreeNod* list, int op, int nth)
{
    cTreeNod* found = nullptr;
    Walk(list,
         [&](cTreeNod* node)
         {
             // The count drops only on a matching op, so nth = 1 skips one match and takes the
             // second. After a find it is -1 and cannot match again.
             if (node->op == op && nth-- == 0) found = node;
             return found != nullptr;
         });
    return found;
}

cTreeNod* FindName(const cScrUnit& unit, cTreeNod* list, const char* name, int nth)
{
    cTreeNod* found = nullptr;
    Walk(list,
         [&](cTreeNod* node)
         {
             // The op is tested first because name is not an identifier on every node: TN_DISCARD
             // keeps a type there.
             const bool isName = node->op == TN_NAME || node->op == TN_NAME_INDEX || node->op == TN_MEMBER ||
                                 node->op == TN_MEMBER_INDEX;
             if (isName && std::strcmp(unit.Identifier(node->name), name) == 0 && nth-- == 0) found = node;
             return found != nullptr;
         });
    return found;
}

const cGlDef* FindDef(cScrUnit& unit, const char* name, int kind)
{
    for (const cGlDef& def : unit.Definitions())
    {
        // A negative name is ruled out before it is looked up as an identifier.
        if (def.kind == kind && def.name >= 0 && std::strcmp(unit.Identifier(def.name), name) == 0)
            return &def;
    }
    return nullptr;
}
} // namespace test
