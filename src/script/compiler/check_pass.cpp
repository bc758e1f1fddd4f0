// Check pass: children first, then the node's own checks in the order of its check bits, then
// its result type. The left operand decides an operator's type; conversions become variants.
#include "script/compiler/compiler_types.h"
#include "script/compiler/semantic.h"

#include <algorithm>
#include <cstring>

namespace
{
// A strict list: bool and float are refused as an index, not converted.
bool IsIndexType(int type)
{
    return type == SCR_TYPE_INT || type == SCR_TYPE_CHAR || type == SCR_TYPE_SHORT;
}

// Decides what CheckTarget accepts as the target of a write. RES_BY_NAME has to count, because
// what it stands for is unknown until run time.
bool IsVariableKind(int kind)
{
    switch (kind)
    {
    case RES_ENGINE_VARIABLE:
    case RES_SCRIPT_VARIABLE:
    case RES_PARAMETER:
    case RES_REF_PARAMETER:
    case RES_ENGINE_STATIC_VARIABLE:
    case RES_MANAGED:
    case RES_GLOBAL_NAME:
    case RES_BY_NAME:
        return true;
    default:
        return false;
    }
}

// Nodes the check pass inserts carry their type already and are not checked again.
bool IsInserted(const cTreeNod* node)
{
    // An op that a check inserts into the tree must be listed here. CheckDiscard, for one, adds
    // its node right after the one being checked, so CheckList meets it next and would otherwise
    // run CheckNode on it.
    switch (node->op)
    {
    case TN_CLASS_REF:
    case TN_FLOAT_ARG:
    case TN_DISCARD:
    case TN_TO_INT:
    case TN_TO_FLOAT:
    case TN_TO_OBJECT:
        return true;
    default:
        return false;
    }
}

// The same test as IsDotMember in call_check.cpp; the two must stay in step, or names and calls
// would disagree about what has an object.
bool IsInstanceMember(const cTreeNod* node)
{
    return (node->op == TN_MEMBER || node->op == TN_MEMBER_INDEX) && !(node->extra & EXT_GLOBAL);
}

// Gives the type of a child, counted from 1, while node->Child(n) gives the child itself.
// CheckNode fills only the slots of children that exist, so test for the child first where it is
// optional.
int Child(const cTreeNod* node, int n)
{
    return node->childTypes[n - 1];
}
} // namespace

// Goes on after an error so that every sibling gets its diagnostics, then returns the lowest code:
// results 3, -7 and -2 give -7. Without errors the list has the type of its first node, so a
// parent's childTypes says nothing about later siblings.
int cScrSemantics::CheckList(cTreeNod* list)
{
    int worst = 0;
    // Stays in place when the list is empty or starts with an inserted node; being negative, it
    // reads as an error to the caller.
    int first = -51;
    for (cTreeNod* node = list; node; node = node->next)
    {
        if (IsInserted(node)) continue;
        const int result = CheckNode(node);
        if (result < 0) worst = std::min(worst, result);
        if (node == list) first = result;
    }
    return worst < 0 ? worst : first;
}

int cScrSemantics::CheckNode(cTreeNod* node)
{
    // Instance-block fields are constants evaluated at compile time.
    if (node->op == TN_NEW_FIELD || node->op == TN_NEW_FIELD_ALT) return EvaluateField(node);
    int worst = 0;
    for (int i = 1; i <= kNodeChildren; ++i)
    {
        if (!node->Child(i)) continue;
        node->childTypes[i - 1] = CheckList(node->Child(i));
        worst = std::min(worst, node->childTypes[i - 1]);
    }
    // The node's own checks read the children's types, so they are skipped once a child has
    // failed. All children have been visited by then, and their errors reported.
    if (worst < 0) return worst;
    const int result = CheckOwn(node);
    if (result < 0) return result;
    // CheckOwn must come first, since it stores the resolved type that ResultType returns for
    // names and calls. A negative result is kept as the type and reaches the parent as an error.
    return node->resultType = ResultType(node);
}

// Asks whether source can become target, and reports on the node if not. The conversion code goes
// to variant only on success, so a failed check leaves the old value.
int cScrSemantics::Compatible(cTreeNod* node, int target, int source, bool twoWay, int* variant)
{
    const tScrConversion conversion = ScrConvert(target, source, twoWay);
    if (conversion.code < 0) return m_unit.Report(node, DIAG_TYPES);
    if (variant) *variant = conversion.code;
    return 0;
}

// The order matters: names and calls are resolved before the operand checks, and the variant is
// stored before CheckMachineOperation reads it. The first failure ends the checks of this node.
int cScrSemantics::CheckOwn(cTreeNod* node)
{
    const uint32_t check = node->check;
    const uint32_t extra = node->extra;
    const bool twoWay = (check & CHK_TWO_WAY) != 0;
    int result = 0;
    // Keeps the first negative code and tells whether checking may go on. Callers test the check
    // bit first, so a check whose bit is clear is not run at all.
    auto step = [&result](int code)
    {
        if (result >= 0 && code < 0) result = code;
        return result >= 0;
    };
    if ((check & CHK_CLASS_TYPE) && !step(CheckDeclaredClass(node))) return result;
    if ((extra & EXT_SUPER) && !step(CheckSuper(node))) return result;
    if ((extra & EXT_GLOBAL) && !step(CheckGlobalName(node))) return result;
    if ((check & CHK_NAME) && !step(CheckName(node))) return result;
    if ((check & CHK_CALL) && !step(CheckCall(node))) return result;
    if ((check & CHK_FUNCTION) && !step(CheckFunction(node))) return result;
    if ((check & CHK_CHILD1_INDEX) && !IsIndexType(Child(node, 1))) return m_unit.Report(node, DIAG_INDEX);
    if ((check & CHK_CHILD2_INDEX) && !IsIndexType(Child(node, 2))) return m_unit.Report(node, DIAG_INDEX);
    if ((check & CHK_RETURN) && !step(CheckReturn(node))) return result;
    if ((check & CHK_CHILD1_BOOL) && !step(Compatible(node, SCR_TYPE_BOOL, Child(node, 1), false)))
        return result;
    if ((check & CHK_CHILD2_BOOL) && !step(Compatible(node, SCR_TYPE_BOOL, Child(node, 2), false)))
        return result;
    if ((check & CHK_SWITCH) && !step(CheckSwitch(node))) return result;
    if (check & CHK_TRACE)
    {
        if (!node->Child(1)) return m_unit.Report(node, DIAG_CHILD1);
        if (!step(Compatible(node, SCR_TYPE_STRING, Child(node, 1), false))) return result;
        // The values to print are siblings of the text in the first child's list, so they start at
        // its next node.
        if (!step(CheckFloatArguments(node, node->Child(1)->next))) return result;
    }
    if (check & CHK_MEMBER)
    {
        const cTreeNod* object = node->Child(1);
        if (!object) return m_unit.Report(node, DIAG_CHILD1);
        // CheckCall applies the function to the call node as well as to its name, so this refuses
        // f().x along with f.x. A call resolved at run time has another kind and passes.
        const int kind = object->resolveKind;
        if (kind == RES_ENGINE_FUNCTION || kind == RES_MEMBER_FUNCTION || kind == RES_GLOBAL_FUNCTION)
            return m_unit.Report(node, DIAG_LEFT_MEMBER, node->name);
    }
    // The right operand is converted to the type of the left one, and the code is kept as the
    // node's variant.
    if ((check & CHK_CHILD1_CHILD2) &&
        !step(Compatible(node, Child(node, 1), Child(node, 2), twoWay, &node->variant)))
        return result;
    if (check & CHK_CHILD1_FLOAT)
    {
        int variant = 0;
        if (!step(Compatible(node, SCR_TYPE_FLOAT, Child(node, 1), false, &variant))) return result;
        // A node has a single variant. If the operand pair was compared above, its code stays and
        // this one is dropped.
        if (!(check & CHK_CHILD1_CHILD2)) node->variant = variant;
    }
    // Refuses whatever could be converted to a string, not just strings themselves.
    if ((check & CHK_NOT_STRING) && ScrConvert(SCR_TYPE_STRING, Child(node, 1), false).code >= 0)
        return m_unit.Report(node, DIAG_TYPES);
    if ((check & CHK_TARGET) && !step(CheckTarget(node))) return result;
    if ((check & CHK_CHILD1_INT) && !step(Compatible(node, SCR_TYPE_INT, Child(node, 1), false)))
        return result;
    if ((check & CHK_MANAGED) && !step(CheckManaged(node))) return result;
    if ((check & CHK_CHILD2_INT) && !step(Compatible(node, SCR_TYPE_INT, Child(node, 2), false)))
        return result;
    if ((extra & EXT_CHILD3_INT) && !step(Compatible(node, SCR_TYPE_INT, Child(node, 3), false)))
        return result;
    if ((check & CHK_CHILD1_STRING) && !step(Compatible(node, SCR_TYPE_STRING, Child(node, 1), false)))
        return result;
    if (check & CHK_ALL_FLOAT)
    {
        for (int i = 1; i <= kNodeChildren; ++i)
        {
            cTreeNod* child = node->Child(i);
            // Each child keeps its own variant, because one may be an int that needs converting
            // while the next is already a float.
            if (child && !step(Compatible(node, SCR_TYPE_FLOAT, Child(node, i), false, &child->variant)))
                return result;
        }
    }
    if (check & CHK_ALL_STRING)
    {
        for (int i = 1; i <= kNodeChildren; ++i)
        {
            if (node->Child(i) && !step(Compatible(node, SCR_TYPE_STRING, Child(node, i), false)))
                return result;
        }
    }
    if (check & CHK_CHILD2_CHILD3)
    {
        int variant = 0;
        if (!step(Compatible(node, Child(node, 2), Child(node, 3), false, &variant))) return result;
        // As with the float check, the code of the first pair takes precedence over this one.
        if (!(check & CHK_CHILD1_CHILD2)) node->variant = variant;
    }
    if (check & CHK_BREAKABLE)
    {
        const cTreeNod* scope = node->parent;
        // The nearest loop or switch is enough. The search stops at the function, so it cannot
        // leave the body the statement stands in.
        while (scope && !scope->IsLoop() && !scope->IsSwitch() && !scope->IsFunction())
            scope = scope->parent;
        if (!scope || scope->IsFunction()) return m_unit.Report(node, DIAG_BREAKABLE);
    }
    if ((check & CHK_NOT_CLASS) && ScrIsClassType(Child(node, 1))) return m_unit.Report(node, DIAG_TYPES);
    if ((check & CHK_SETSTATE) && !step(CheckSetState(node))) return result;
    if (check & CHK_CLASS_ARG)
    {
        if (!step(Compatible(node, SCR_TYPE_ANY_CLASS, Child(node, 1), false))) return result;
        node->Child(1)->state |= NODE_ADDRESS;
    }
    if (extra & EXT_FORMAT)
    {
        cTreeNod* first = node->Child(1);
        if (!first || !first->next) return m_unit.Report(node, DIAG_CHILD2);
        // The format string is the second node in the list of child 1. Its type is read from the
        // node because childTypes holds only the type of the first.
        if (!step(Compatible(node, SCR_TYPE_STRING, first->next->resultType, false))) return result;
        if (!step(CheckFloatArguments(node, first->next->next))) return result;
    }
    if ((extra & EXT_DISCARD) && !step(CheckDiscard(node))) return result;
    if ((extra & EXT_CHILD2_FLOAT) &&
        !step(Compatible(node, SCR_TYPE_FLOAT, Child(node, 2), false, &node->Child(2)->variant)))
        return result;
    if (extra & EXT_BASE_CLASS)
    {
        const cGlDef* cls = EnclosingClass(node);
        if (!cls || !m_unit.imports.DerivesFromBase(EngineRootOf(cls)))
            return m_unit.Report(node, DIAG_BASE_OBJECT);
    }
    // Kept last because it judges, and for some ops replaces, the variant stored by the steps
    // above.
    return CheckMachineOperation(node);
}

// Repeats the lookup of ResolveDeclaredClasses, this time reporting an unknown class, and notes on
// the definition where the class comes from. A type that is not an engine class is used directly
// as an index into m_unit.classes.
int cScrSemantics::CheckDeclaredClass(cTreeNod* node)
{
    const int type = ClassTypeByName(node->name2);
    if (type < 0) return m_unit.Report(node, DIAG_CLASS_TYPE, node->name2);
    cGlDef* def = node->def;
    if (!def) return m_unit.Report(node, DIAG_LOCAL_INFO, node->name);
    if (ScrIsEngineClassType(type))
        def->flags |= DEF_ENGINE_BASED;
    else if (m_unit.classes[type]->file != node->file)
        def->flags |= DEF_OTHER_FILE;
    def->classType = type;
    return 0;
}

int cScrSemantics::CheckSuper(cTreeNod* node)
{
    // Inside a state that extends another, super is the base state; elsewhere the class's base.
    const cGlDef* state = EnclosingDef(node, DEF_STATE);
    const cGlDef* cls = EnclosingClass(node);
    if (state && state->base >= 0 && cls)
    {
        // A state's base is a name, looked up among the states of the same class. The state itself
        // is skipped, so one that extends its own name does not find itself. If nothing matches,
        // super falls back to the class's base.
        for (cGlDef* candidate : cls->states)
        {
            if (candidate->name == state->base && candidate != state)
            {
                Apply(tScrResolved{RES_STATE, candidate, nullptr, candidate->index, SCR_TYPE_ANY_CLASS},
                      node);
                return 0;
            }
        }
    }
    if (!cls || cls->base < 0) return m_unit.Report(node, DIAG_ID_NOT_FOUND);
    if (cls->baseKind == BASE_ENGINE)
        Apply(
            tScrResolved{RES_ENGINE_CLASS_MEMBER, nullptr, nullptr, cls->base, ScrEngineClassType(cls->base)},
            node);
    else
        Apply(tScrResolved{RES_SCRIPT_CLASS, m_unit.classes[cls->base], nullptr, cls->base, cls->base}, node);
    return 0;
}

int cScrSemantics::CheckGlobalName(cTreeNod* node)
{
    tScrResolved resolved;
    if (ResolveGlobal(node->name, &resolved))
    {
        // The kind found is overwritten, so CheckCall sends a call of this name down its run-time
        // path. A global that is not found is no error either: it becomes RES_BY_NAME.
        resolved.kind = RES_GLOBAL_NAME;
        Apply(resolved, node);
    }
    else
    {
        Apply(tScrResolved{RES_BY_NAME, nullptr, nullptr, -1, SCR_TYPE_OBJECT}, node);
    }
    return 0;
}

// Resolves by name alone, without arguments. Through an untyped object the name is left for run
// time; through a class or state it must exist there; without an object the enclosing scopes are
// searched. For calls, CheckCall later picks the overload.
int cScrSemantics::CheckName(cTreeNod* node)
{
    tScrResolved resolved;
    if (IsInstanceMember(node))
    {
        const int objectType = Child(node, 1);
        if (objectType == SCR_TYPE_OBJECT)
        {
            Apply(tScrResolved{RES_BY_NAME, nullptr, nullptr, -1, SCR_TYPE_OBJECT}, node);
            return 0;
        }
        const cTreeNod* object = node->Child(1);
        if (object->resolveKind == RES_STATE && object->resolvedDef)
        {
            // A function of a state named as the object (super inside a derived state).
            const std::vector<cGlDef*>& functions = object->resolvedDef->functions;
            const auto found =
                std::find_if(functions.begin(), functions.end(),
                             [node](const cGlDef* function) { return function->name == node->name; });
            if (found == functions.end()) return m_unit.Report(node, DIAG_LEFT_MEMBER, node->name);
            Apply(tScrResolved{RES_MEMBER_FUNCTION, *found, nullptr, (*found)->resolvedBase, (*found)->type},
                  node);
            return 0;
        }
        if (!ScrIsClassType(objectType) || !ResolveInClass(objectType, node->name, &resolved))
            return m_unit.Report(node, DIAG_LEFT_MEMBER, node->name);
        Apply(resolved, node);
        return 0;
    }
    if (!ResolveInScopes(node, node->name, &resolved))
        return m_unit.Report(node, DIAG_ID_NOT_FOUND, node->name);
    // A state's name is accepted only inside a state.
    if (resolved.kind == RES_STATE && !EnclosingDef(node, DEF_STATE))
        return m_unit.Report(node, DIAG_STATE_CALL, node->name);
    Apply(resolved, node);
    return 0;
}

int cScrSemantics::CheckFunction(cTreeNod* node)
{
    cGlDef* function = node->def;
    if (!function) return m_unit.Report(node, DIAG_LOCAL_INFO, node->name);
    if ((function->flags & DEF_LATENT) && !EnclosingClass(node))
        return m_unit.Report(node, DIAG_LATENT_SCOPE, node->name);
    // Parameterless functions are never compared, so two of one name may coexist.
    const std::vector<cGlDef*>& siblings = function->owner ? function->owner->functions : m_unit.functions;
    for (const cGlDef* other : siblings)
    {
        // Stops at the function itself, so it is compared with earlier ones only and a duplicate
        // pair is reported once, at the later function. Entries with another owner are not
        // duplicates.
        if (other == function) break;
        if (other->owner == function->owner && other->name == function->name && function->ParamCount() > 0 &&
            other->paramTypes == function->paramTypes)
            return m_unit.Report(node, DIAG_OVERRIDE_FUNCTION, node->name);
    }
    if (function->type == SCR_TYPE_VOID) return 0;
    const cTreeNod* body = node->Child(2);
    if (!body) return m_unit.Report(node, DIAG_CHILD2, node->name);
    // A return anywhere in the body counts.
    std::vector<const cTreeNod*> pending = {body};
    // Each entry is the head of a sibling list: the inner loop follows next and pushes the
    // children for later. The explicit stack avoids recursion in deeply nested bodies.
    while (!pending.empty())
    {
        const cTreeNod* item = pending.back();
        pending.pop_back();
        for (; item; item = item->next)
        {
            if (item->op == TN_RETURN) return 0;
            for (int i = 1; i <= kNodeChildren; ++i)
            {
                if (item->Child(i)) pending.push_back(item->Child(i));
            }
        }
    }
    return m_unit.Report(node, DIAG_RETURN_MISSING, node->name);
}

int cScrSemantics::CheckReturn(cTreeNod* node)
{
    const cGlDef* function = EnclosingFunction(node);
    if (!function) return m_unit.Report(node, DIAG_NO_RETURNING_FUNCTION);
    const bool hasValue = node->Child(1) != nullptr;
    if (function->type == SCR_TYPE_VOID)
        return hasValue ? m_unit.Report(node, DIAG_VOID_RETURN, function->name) : 0;
    // A non-void function returning nothing would leave its caller without a result.
    if (!hasValue) return m_unit.Report(node, DIAG_TYPES, function->name);
    // The value is converted to the function's type, not the other way round: an int returned from
    // a float function stores the int-to-float code as the variant.
    return Compatible(node, function->type, Child(node, 1), false, &node->variant);
}

// The labels are converted to the selector's type. A second default is reported at that clause,
// and clauses that are neither case nor default are passed over.
int cScrSemantics::CheckSwitch(cTreeNod* node)
{
    const int selector = Child(node, 1);
    if (!ScrIsValueType(selector) || selector == SCR_TYPE_VOID)
        return m_unit.Report(node, DIAG_CASE_SELECTOR);
    int defaults = 0;
    for (cTreeNod* clause = node->Child(2); clause; clause = clause->next)
    {
        if (clause->op == TN_DEFAULT)
        {
            if (++defaults > 1) return m_unit.Report(clause, DIAG_DEFAULTS);
            continue;
        }
        if (clause->op != TN_CASE) continue;
        // Every label of "case a or b" must fit the selector, not only the first.
        for (const cTreeNod* label = clause->Child(1); label; label = label->next)
        {
            const tScrConversion conversion = ScrConvert(selector, label->resultType, false);
            if (conversion.code < 0) return m_unit.Report(clause, DIAG_CASE_LABEL);
            clause->variant = conversion.code;
        }
    }
    return 0;
}

// Adds a TN_FLOAT_ARG node after each float; arguments of other types go through unchanged. The
// list is copied first, without inserted nodes, so a new node is not taken for an argument.
int cScrSemantics::CheckFloatArguments(cTreeNod* node, cTreeNod* first)
{
    std::vector<cTreeNod*> arguments;
    for (cTreeNod* argument = first; argument; argument = argument->next)
    {
        if (!IsInserted(argument)) arguments.push_back(argument);
    }
    for (cTreeNod* argument : arguments)
    {
        // A statement (an assignment, x++) used as an argument pushes no value.
        if (!ScrIsValueType(argument->resultType) && !ScrIsClassType(argument->resultType))
            return m_unit.Report(node, DIAG_TYPES);
        if (argument->resultType != SCR_TYPE_FLOAT) continue;
        cTreeNod* widen = m_unit.tree.NewNode(checks::kNone, TN_FLOAT_ARG, SCR_TYPE_FLOAT, -1, -1,
                                              argument->line, argument->file);
        widen->resultType = SCR_TYPE_FLOAT;
        argument->InsertAfter(widen);
    }
    return 0;
}

// The target is marked to be loaded by address, since the operation has to write to it and not
// just read its value.
int cScrSemantics::CheckTarget(cTreeNod* node)
{
    cTreeNod* target = node->Child(1);
    if (!target) return m_unit.Report(node, DIAG_CHILD1);
    if (!IsVariableKind(target->resolveKind)) return m_unit.Report(target, DIAG_NOT_VARIABLE, target->name);
    target->state |= NODE_ADDRESS;
    return 0;
}

// Finds the import class behind the declared type: for an engine class the type minus
// kScrEngineClassBase, for a script class its engine root. The declaration is refused unless that
// class derives from the import base.
int cScrSemantics::CheckManaged(cTreeNod* node)
{
    cGlDef* def = node->def;
    const int type = def ? def->classType : -1;
    int root = -1;
    if (ScrIsEngineClassType(type))
        root = type - kScrEngineClassBase;
    else if (const cGlDef* cls = ScriptClassOfType(type))
        root = EngineRootOf(cls);
    if (!m_unit.imports.DerivesFromBase(root)) return m_unit.Report(node, DIAG_MANAGE, node->name);
    def->flags |= DEF_BASE_CLASS;
    return 0;
}

int cScrSemantics::CheckSetState(cTreeNod* node)
{
    // Set before the state is looked up, and the starting point for ApplyStateChanging: callers of
    // this function get the flag from there. Outside a function there is nothing to mark.
    if (cGlDef* function = EnclosingFunction(node)) function->flags |= DEF_STATE_CHANGING;
    const cGlDef* cls = EnclosingClass(node);
    if (cls)
    {
        // Only the states of the enclosing class are candidates, so a state of another class is
        // reported as unknown.
        for (cGlDef* state : cls->states)
        {
            if (state->name == node->name)
            {
                Apply(tScrResolved{RES_STATE_OF_CLASS, state, nullptr, state->index, SCR_TYPE_ANY_CLASS},
                      node);
                return 0;
            }
        }
    }
    return m_unit.Report(node, DIAG_LEFT_MEMBER, node->name);
}

int cScrSemantics::CheckMachineOperation(cTreeNod* node)
{
    // Type combinations the machine has no instruction for would compile to nothing and leave
    // the stacks wrong: refuse them here.
    const int variant = node->variant;
    const bool textual =
        variant == CONV_STRING || variant == CONV_CHAR_TO_STRING || variant == CONV_STRING_TO_CHAR;
    const bool mixedText = variant == CONV_CHAR_TO_STRING || variant == CONV_STRING_TO_CHAR;
    const bool vector = variant == CONV_VECT2 || variant == CONV_VECT3;
    switch (node->op)
    {
    case TN_ADD:
    case TN_SUB:
    case TN_MUL:
    case TN_DIV:
    case TN_MIN:
    case TN_MAX:
    case TN_SUB_ASSIGN:
    case TN_MUL_ASSIGN:
    case TN_DIV_ASSIGN:
        // Strings have no arithmetic, not even with TN_ADD. Vectors may be added, subtracted,
        // multiplied and divided, but have no minimum or maximum.
        if (textual) return m_unit.Report(node, DIAG_TYPES);
        if (vector && (node->op == TN_MIN || node->op == TN_MAX)) return m_unit.Report(node, DIAG_TYPES);
        break;
    case TN_MOD:
    case TN_MOD_ASSIGN:
    case TN_BIT_AND:
    case TN_BIT_OR:
    case TN_XOR:
    case TN_SHL:
    case TN_SHR:
    case TN_AND_ASSIGN:
    case TN_XOR_ASSIGN:
    case TN_OR_ASSIGN:
    case TN_SHL_ASSIGN:
    case TN_SHR_ASSIGN:
        // Integer-only instructions.
        if (variant != CONV_INT || Child(node, 1) == SCR_TYPE_STRING) return m_unit.Report(node, DIAG_TYPES);
        break;
    case TN_ASSIGN:
    case TN_ADD_ASSIGN:
    case TN_EQ:
    case TN_SIMILAR:
    case TN_NE:
        // Two strings may be assigned, appended or tested for equality; a string with a char may
        // not.
        if (mixedText) return m_unit.Report(node, DIAG_TYPES);
        break;
    case TN_GE:
    case TN_LE:
    case TN_LT:
    case TN_GT:
        // Two strings can be ordered, vectors cannot.
        if (mixedText || vector) return m_unit.Report(node, DIAG_TYPES);
        break;
    case TN_INC:
    case TN_DEC:
        // The increment adds 1 to a whole int in place.
        if (Child(node, 1) != SCR_TYPE_INT && Child(node, 1) != SCR_TYPE_BOOL)
            return m_unit.Report(node, DIAG_TYPES);
        break;
    case TN_BIT_NOT:
        if (Child(node, 1) == SCR_TYPE_FLOAT) return m_unit.Report(node, DIAG_TYPES);
        break;
    case TN_ABS:
    case TN_NEG:
        // The int forms keep an int an int.
        if (Child(node, 1) != SCR_TYPE_FLOAT) node->variant = CONV_INT;
        break;
    default:
        break;
    }
    return 0;
}

// Some ops have a fixed rule; the others go by declType. It relies on the types and resolutions
// that the children and CheckOwn have already stored.
int cScrSemantics::ResultType(cTreeNod* node)
{
    switch (node->op)
    {
    case TN_ATAN:
    case TN_COS:
    case TN_EXP:
    case TN_LOG:
        // These always push a float.
        return SCR_TYPE_FLOAT;
    case TN_MIN:
    case TN_MAX:
        // Mixed int and float compare as floats and push a float.
        if (Child(node, 1) == SCR_TYPE_FLOAT || Child(node, 2) == SCR_TYPE_FLOAT) return SCR_TYPE_FLOAT;
        return Child(node, 1);
    default:
        break;
    }
    switch (node->declType)
    {
    case SCR_TYPE_OPERATOR:
    case SCR_TYPE_CASE:
        // A missing operand gives a diagnostic code in place of a type, and the caller handles it
        // like any failed check.
        return node->Child(1) ? Child(node, 1) : DIAG_CHILD1_RESULT;
    case SCR_TYPE_COND:
        return node->Child(2) ? Child(node, 2) : DIAG_CHILD2_RESULT;
    case SCR_TYPE_NAME:
    case SCR_TYPE_MEMBER:
    case SCR_TYPE_CALL:
        return node->resultType;
    case SCR_TYPE_OBJECT:
        // Keeps a type set during resolution, and falls back to the untyped object when there is
        // none.
        return node->resultType >= 0 ? node->resultType : SCR_TYPE_OBJECT;
    case SCR_TYPE_DECLARATION:
    case SCR_TYPE_CLASS_DECL:
        // A variable of class type takes the class found for its definition. For other
        // declarations name2 is itself the type.
        if (node->def && node->def->type == SCR_TYPE_CLASS_DECL) return node->def->classType;
        return node->name2;
    default:
        return node->declType;
    }
}
