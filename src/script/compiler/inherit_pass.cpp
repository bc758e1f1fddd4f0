// Inheritance pass: classes take over their script base's functions and states, states take
// over their class's or base state's functions. An own function with the name and compatible
// parameters of an inherited one takes its place.
#include "script/compiler/compiler_types.h"
#include "script/compiler/semantic.h"

namespace
{
// Parameters need not be identical: a pair matches when ScrConvert gives a code that is not
// negative for going from the inherited type to the own one. Return types are not compared.
bool SameSignature(const cGlDef* inherited, const cGlDef* own)
{
    if (inherited->name != own->name || inherited->ParamCount() != own->ParamCount()) return false;
    for (int i = 0; i < own->ParamCount(); ++i)
    {
        if (ScrConvert(inherited->paramTypes[i], own->paramTypes[i], false).code < 0) return false;
    }
    return true;
}
} // namespace

int cScrSemantics::InheritList(cTreeNod* list)
{
    // A node is handled before its children, so a class has its merged function list by the time
    // the states nested below it copy from it.
    for (cTreeNod* node = list; node; node = node->next)
    {
        int result = 0;
        if (node->op == TN_CLASS)
            result = InheritClass(node);
        else if (node->op == TN_STATE)
            result = InheritState(node);
        if (result < 0) return result;
        for (int i = 1; i <= kNodeChildren && result >= 0; ++i)
            result = InheritList(node->Child(i));
        if (result < 0) return result;
    }
    return 0;
}

// Starts from the inherited list and lets own functions replace entries in place, so an override
// keeps the inherited position. With A and B inherited and own functions B and C, the result is A,
// own B, C, and C gets position 2.
void cScrSemantics::MergeFunctions(cGlDef* def, const std::vector<cGlDef*>& inherited)
{
    std::vector<cGlDef*> merged = inherited;
    for (cGlDef* own : def->functions)
    {
        // Entries owned by another definition are not this one's to override with.
        if (own->owner != def) continue;
        bool overrides = false;
        for (cGlDef*& slot : merged)
        {
            if (!overrides && SameSignature(slot, own))
            {
                slot = own;
                overrides = true;
            }
        }
        if (!overrides) merged.push_back(own);
    }
    for (size_t i = 0; i < merged.size(); ++i)
    {
        // Inherited records are shared with the base, so only own ones have their position
        // written.
        if (merged[i]->owner == def) merged[i]->resolvedBase = static_cast<int>(i);
    }
    def->functions = merged;
}

int cScrSemantics::InheritClass(cTreeNod* node)
{
    cGlDef* cls = node->def;
    if (!cls || (node->state & NODE_INHERITED) || cls->baseKind != BASE_SCRIPT) return 0;
    if (node->state & NODE_INHERITING) return 0; // a class cycle; the size pass reports it
    cGlDef* base = m_unit.classes[cls->base];
    // The base is completed first, so that its lists already contain what it inherits itself.
    if (base->node && base->node != node && !(base->node->state & NODE_INHERITED))
    {
        node->state |= NODE_INHERITING;
        const int result = InheritClass(base->node);
        node->state &= ~NODE_INHERITING;
        if (result < 0) return result;
    }
    if (base->file != cls->file) cls->flags |= DEF_OTHER_FILE;
    MergeFunctions(cls, base->functions);
    // States follow the same rule as functions but match by name alone: an own state takes the
    // inherited one's slot, and new ones go to the end.
    std::vector<cGlDef*> states = base->states;
    for (cGlDef* own : cls->states)
    {
        bool replaced = false;
        for (cGlDef*& slot : states)
        {
            if (slot->name == own->name)
            {
                slot = own;
                replaced = true;
            }
        }
        if (!replaced) states.push_back(own);
    }
    cls->states = states;
    node->state |= NODE_INHERITED;
    return 0;
}

int cScrSemantics::InheritState(cTreeNod* node)
{
    cGlDef* state = node->def;
    cGlDef* cls = state ? state->owner : nullptr;
    if (!state || !cls) return m_unit.Report(node, DIAG_LOCAL_INFO, node->name);
    if (node->state & NODE_INHERITED) return 0;
    // Without a named base state, the state builds on its class's functions.
    if (node->name2 < 0)
    {
        MergeFunctions(state, cls->functions);
        node->state |= NODE_INHERITED;
        return 0;
    }
    cGlDef* base = nullptr;
    // The class's list may already include states from its script base, so a state can also build
    // on one of those.
    for (cGlDef* candidate : cls->states)
    {
        if (candidate->name == node->name2 && candidate != state) base = candidate;
    }
    if (!base || !base->node) return m_unit.Report(node, DIAG_BASE_STATE, node->name2);
    // If A builds on B and B on A, handling A marks it and moves on to B, which finds A marked and
    // reports the cycle instead of recursing forever.
    if (base->node->state & NODE_INHERITING) return m_unit.Report(node, DIAG_CYCLIC, node->name);
    if (!(base->node->state & NODE_INHERITED))
    {
        node->state |= NODE_INHERITING;
        const int result = InheritState(base->node);
        // Cleared before the result is checked, so an error does not leave the mark behind.
        node->state &= ~NODE_INHERITING;
        if (result < 0) return result;
    }
    MergeFunctions(state, base->functions);
    node->state |= NODE_INHERITED;
    return 0;
}
