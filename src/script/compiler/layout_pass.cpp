// Class sizes, member offsets, frame offsets of locals and the call-stack words that break,
// continue and return leave behind.
#include "script/compiler/compiler_types.h"
#include "script/compiler/semantic.h"

#include <algorithm>

namespace
{
// A class object starts with two words of its own after the base's data; a class without a base
// still keeps clear of the three words every object starts with (engine object, function table,
// object index).
constexpr int kObjectHeaderBytes = 8;
constexpr int kObjectReferenceBytes = 12;
constexpr int kManagedBytes = 12;
constexpr int kReferenceBytes = 4;
// Call-stack words a block or loop pushes, and a switch (scope and selector copy).
constexpr int kScopeWords = kScrScopeWords;
constexpr int kSwitchWords = kScrScopeWords + 1;

int AlignUp4(int size)
{
    return (size + 3) & ~3;
}

// Bytes of the words a function of this result type leaves.
int ResultBytes(int type)
{
    return ScrIsClassType(type) ? kReferenceBytes : AlignUp4(ScrBasicTypeSize(type));
}
} // namespace

int cScrSemantics::VariableSize(const cGlDef* variable) const
{
    if (variable->kind == DEF_MANAGED) return kManagedBytes;
    if (variable->kind == DEF_REF_PARAMETER) return kReferenceBytes;
    int size = 0;
    if (variable->type == SCR_TYPE_CLASS_DECL)
    {
        const int type = variable->classType;
        if (ScrIsEngineClassType(type))
            size = m_unit.imports.Class(type - kScrEngineClassBase).size;
        else if (const cGlDef* cls = ScriptClassOfType(type))
            size = cls->size;
    }
    else
    {
        size = ScrBasicTypeSize(variable->type);
    }
    return size * std::max(1, variable->base);
}

int cScrSemantics::SizePass()
{
    std::vector<cGlDef*>& classes = m_unit.classes;
    for (cGlDef* cls : classes)
        cls->size = 0;
    for (bool completed = true; completed;)
    {
        completed = false;
        for (cGlDef* cls : classes)
        {
            if (cls->size != 0) continue;
            int size = 0;
            if (cls->baseKind == BASE_ENGINE)
                size = m_unit.imports.Class(cls->base).size;
            else if (cls->baseKind == BASE_SCRIPT)
            {
                size = classes[cls->base]->size;
                if (size == 0) continue;
            }
            size = std::max(AlignUp4(size) + kObjectHeaderBytes, kObjectReferenceBytes);
            bool pending = false;
            for (cGlDef* member : cls->variables)
            {
                // A member holding a whole script object waits for that class's size.
                const cGlDef* memberClass = member->type == SCR_TYPE_CLASS_DECL && member->kind != DEF_MANAGED
                                                ? ScriptClassOfType(member->classType)
                                                : nullptr;
                if (memberClass && memberClass->size == 0)
                {
                    pending = true;
                    break;
                }
                member->offset = size;
                size += VariableSize(member);
            }
            if (pending) continue;
            cls->size = size;
            completed = true;
        }
    }
    for (cGlDef* cls : classes)
    {
        if (cls->size == 0)
            return m_unit.diagnostics.Report(-1, DIAG_CLASS_SIZE, 0, m_unit.Identifier(cls->name));
    }
    for (tInstanceRecord& instance : m_unit.instances)
    {
        for (tInstanceField& field : instance.fields)
        {
            if (field.member) field.offset = field.member->offset;
        }
    }
    return 0;
}

int cScrSemantics::OffsetList(cTreeNod* list, int* offset, int* largest)
{
    for (cTreeNod* node = list; node; node = node->next)
    {
        const int result = OffsetNode(node, offset, largest);
        if (result < 0) return result;
    }
    return 0;
}

int cScrSemantics::OffsetNode(cTreeNod* node, int* offset, int* largest)
{
    if (node->IsFunction())
    {
        int frame = 0;
        int frameLargest = 0;
        for (int i = 1; i <= kNodeChildren; ++i)
        {
            cTreeNod* list = node->Child(i);
            // The machine copies a function's result over the first words of its frame before the
            // frame's strings are released: locals start after the result's words.
            const bool parameters = list && (list->op == TN_PARAM || list->op == TN_REF_PARAM);
            if (list && !parameters && node->def) frame = std::max(frame, ResultBytes(node->def->type));
            const int result = OffsetList(list, &frame, &frameLargest);
            if (result < 0) return result;
            if (parameters && node->def) node->def->paramBytes = frame;
        }
        if (node->def) node->def->size = frameLargest;
        return 0;
    }
    const bool local = node->def && !(node->def->flags & DEF_MEMBER) &&
                       (node->def->kind == DEF_VARIABLE || node->def->kind == DEF_MANAGED ||
                        node->def->kind == DEF_PARAMETER || node->def->kind == DEF_REF_PARAMETER);
    if (local && offset)
    {
        node->def->offset = *offset;
        node->frameOffset = *offset;
        *offset += VariableSize(node->def);
        *largest = std::max(*largest, *offset);
    }
    if (node->op == TN_BREAK || node->op == TN_CONTINUE || node->op == TN_RETURN)
    {
        const int words = UnwindWords(node);
        if (words < 0) return words;
        node->unwindWords = words;
    }
    // A continue inside a switch goes on from the switch's place once it has left the switch.
    if (node->IsSwitch()) node->unwindWords = BlockWordsToBreakable(node);
    // A block's locals live until the block ends; later blocks reuse the space.
    const int saved = offset ? *offset : 0;
    for (int i = 1; i <= kNodeChildren; ++i)
    {
        const int result = OffsetList(node->Child(i), offset, largest);
        if (result < 0) return result;
    }
    if (offset && node->op == TN_BLOCK) *offset = saved;
    return 0;
}

// The words of the blocks between a node and the innermost loop or switch around it; -1 when none
// is around it in its function.
int cScrSemantics::BlockWordsToBreakable(const cTreeNod* node)
{
    int words = 0;
    for (const cTreeNod* scope = node->parent; scope && !scope->IsFunction(); scope = scope->parent)
    {
        if (scope->IsLoop() || scope->IsSwitch()) return words;
        if (scope->op == TN_BLOCK) words += kScopeWords;
    }
    return -1;
}

bool cScrSemantics::InLoop(const cTreeNod* node)
{
    for (const cTreeNod* scope = node->parent; scope && !scope->IsFunction(); scope = scope->parent)
        if (scope->IsLoop()) return true;
    return false;
}

int cScrSemantics::UnwindWords(cTreeNod* node)
{
    if (node->op == TN_CONTINUE && !InLoop(node)) return m_unit.Report(node, DIAG_CONTINUE);
    if (node->op != TN_RETURN)
    {
        const int words = BlockWordsToBreakable(node);
        return words >= 0 ? words : m_unit.Report(node, DIAG_BREAKABLE);
    }
    int words = 0;
    // A return drops exactly what the scopes on its way pushed.
    for (const cTreeNod* scope = node->parent; scope; scope = scope->parent)
    {
        if (scope->IsFunction()) return words;
        if (scope->op == TN_BLOCK || scope->IsLoop())
            words += kScopeWords;
        else if (scope->IsSwitch())
            words += kSwitchWords;
    }
    return m_unit.Report(node, DIAG_NO_RETURNING_FUNCTION);
}

int cScrSemantics::OffsetPass()
{
    int none = 0;
    for (cTreeNod* node = m_unit.root; node; node = node->next)
    {
        const int result = OffsetNode(node, nullptr, &none);
        if (result < 0) return result;
    }
    return 0;
}
