// Definition pass: every class, state, function, variable, parameter, constant and instance
// block gets its definition record; class and block bodies are put in declaration order.
#include "quorblet/xsc_format.h"
#include "script/compiler/compiler_types.h"
#include "script/compiler/semantic.h"

#include <cstring>

namespace
{
// Walks the syntax tree once and hangs a definition record on each declaration it meets.
// DefineNode creates the record for a node and then goes down into its children, so a child can
// rely on parent->def, or on parent->instanceIndex for nested instance blocks. The records also
// enter the lists of m_unit or of their owner, and their index is the position there. SortMembers
// reorders a body before its children are visited, which puts variables ahead of functions and
// states. The first negative result stops the whole pass.
bool IsClassOrState(const cGlDef* def)
{
    return def && (def->kind == DEF_CLASS || def->kind == DEF_STATE);
}

// Names the language defines; a global instance's name is a string and may be longer.
bool DefinesName(int op)
{
    switch (op)
    {
    case TN_CLASS:
    case TN_CLASS_DECL:
    case TN_STATE:
    case TN_FUNCTION:
    case TN_FUNCTION_ALT:
    case TN_LATENT_FUNCTION:
    case TN_PARAM:
    case TN_REF_PARAM:
    case TN_VAR:
    case TN_VAR_ARRAY:
    case TN_VAR_MANAGED:
    case TN_VAR_INSTANCE:
    case TN_CONST:
    case TN_CONST_NEG:
    case TN_CONST_ARRAY:
        return true;
    default:
        return false;
    }
}

// Returns the first record with that name number, or null; callers use it both to find duplicates
// and to look up base states.
cGlDef* FindNamed(const std::vector<cGlDef*>& list, int name)
{
    for (cGlDef* def : list)
    {
        if (def->name == name) return def;
    }
    return nullptr;
}
} // namespace

int cScrSemantics::DefineList(cTreeNod* list)
{
    // Reading next after DefineNode is fine because a node's own call relinks its children, not
    // the list the node stands in.
    for (cTreeNod* node = list; node; node = node->next)
    {
        const int result = DefineNode(node);
        if (result < 0) return result;
    }
    return 0;
}

int cScrSemantics::DefineNode(cTreeNod* node)
{
    // The loader takes no longer name: refused here rather than written.
    if (DefinesName(node->op) && node->name >= 0 && std::strlen(m_unit.Identifier(node->name)) > kXscMaxName)
        return m_unit.Report(node, DIAG_NAME_TOO_LONG, node->name);
    int result = 0;
    switch (node->op)
    {
    case TN_CLASS:
        result = DefineClass(node);
        break;
    case TN_CLASS_DECL:
        // A forward declaration creates a record without a node, which DefineClass later
        // recognises and completes. If the class is already known, nothing is created and
        // NODE_FORWARD stays unset.
        if (m_unit.FindClassIndex(node->name) < 0)
        {
            cGlDef* def = m_unit.NewDef(DEF_CLASS, node->name, nullptr);
            def->file = node->file;
            def->index = static_cast<int>(m_unit.classes.size());
            m_unit.classes.push_back(def);
            node->state |= NODE_FORWARD;
        }
        break;
    case TN_STATE:
        result = DefineState(node);
        break;
    case TN_FUNCTION:
    case TN_FUNCTION_ALT:
    case TN_LATENT_FUNCTION:
        result = DefineFunction(node);
        break;
    case TN_PARAM:
    case TN_REF_PARAM:
        result = DefineParameter(node);
        break;
    case TN_VAR:
    case TN_VAR_ARRAY:
    case TN_VAR_MANAGED:
    case TN_VAR_INSTANCE:
        result = DefineVariable(node);
        break;
    case TN_BLOCK:
        // Has to happen before the loop below walks the block, so that its variables are numbered
        // in the new order.
        SortMembers(node, 1);
        break;
    case TN_NEW:
        result = DefineInstance(node);
        break;
    case TN_CONST:
    case TN_CONST_NEG:
    case TN_CONST_ARRAY:
        result = DefineConstant(node);
        break;
    case TN_CONST_ELEM:
    case TN_CONST_ELEM_NEG:
        result = DefineConstantElement(node);
        break;
    default:
        break;
    }
    if (result < 0) return result;
    // Children come after the node's own record: parameters need the function's record, and
    // constant elements need the array's offset to be taken first.
    for (int i = 1; i <= kNodeChildren; ++i)
    {
        result = DefineList(node->Child(i));
        if (result < 0) return result;
    }
    return 0;
}

int cScrSemantics::DefineClass(cTreeNod* node)
{
    // A record that already has a node is a full definition, so a second one is an error. A record
    // without a node is a forward declaration and is filled in here.
    cGlDef* existing = m_unit.FindClass(node->name);
    if (m_unit.FindImportClass(node->name) >= 0 || (existing && existing->node) ||
        m_unit.IsGlobalFunction(node->name))
        return m_unit.Report(node, DIAG_CLASS_DEFINED, node->name);
    int base = -1;
    int baseKind = 0;
    if (node->name2 >= 0)
    {
        // Engine classes are searched first, then script classes. The two have separate numbering,
        // so base means nothing without baseKind.
        base = m_unit.FindImportClass(node->name2);
        baseKind = BASE_ENGINE;
        if (base < 0)
        {
            base = m_unit.FindClassIndex(node->name2);
            baseKind = BASE_SCRIPT;
        }
        // A script base must have been defined or forward declared earlier in the walk.
        if (base < 0) return m_unit.Report(node, DIAG_BASE_CLASS, node->name2);
    }
    cGlDef* def = existing;
    // A forward-declared class keeps its record and index: one announced as the third class stays
    // at index 2 wherever its body appears.
    if (!def)
    {
        def = m_unit.NewDef(DEF_CLASS, node->name, node);
        def->index = static_cast<int>(m_unit.classes.size());
        m_unit.classes.push_back(def);
    }
    def->node = node;
    def->file = node->file;
    def->base = base;
    def->baseKind = baseKind;
    if (baseKind == BASE_ENGINE) def->flags |= DEF_ENGINE_BASED;
    node->def = def;
    SortMembers(node, 1);
    return 0;
}

int cScrSemantics::DefineState(cTreeNod* node)
{
    const cTreeNod* parent = node->parent;
    // The class must already carry its record, which holds because DefineClass runs before its
    // children are visited.
    if (!parent || parent->op != TN_CLASS || !parent->def)
        return m_unit.Report(node, DIAG_STATE_SCOPE, node->name);
    if (m_unit.NameTaken(node->name)) return m_unit.Report(node, DIAG_STATE_DEFINED, node->name);
    cGlDef* cls = parent->def;
    // Only states already in the list are found, so a base state has to be written before the
    // states built on it. SortMembers keeps the states in source order.
    if (node->name2 >= 0 && !FindNamed(cls->states, node->name2))
        return m_unit.Report(node, DIAG_BASE_STATE, node->name2);
    cGlDef* def = m_unit.NewDef(DEF_STATE, node->name, node);
    def->type = SCR_TYPE_ANY_CLASS;
    // For a state, base holds the name number of the base state, not an index as it does for
    // classes.
    def->base = node->name2;
    def->owner = cls;
    node->def = def;
    // A state of the same name is replaced in place and hands over its index, so the numbers of
    // the other states don't move.
    for (cGlDef*& state : cls->states)
    {
        if (state->name == node->name)
        {
            def->index = state->index;
            state = def;
            return 0;
        }
    }
    def->index = static_cast<int>(cls->states.size());
    cls->states.push_back(def);
    return 0;
}

int cScrSemantics::DefineFunction(cTreeNod* node)
{
    cGlDef* def = m_unit.NewDef(DEF_FUNCTION, node->name, node);
    def->type = node->name2;
    if (node->op == TN_LATENT_FUNCTION) def->flags |= DEF_LATENT;
    node->def = def;
    // A function without a parent is global and goes into the unit's list, with offset equal to
    // index. The others belong to the class or state they are written in and count from 0 there.
    if (!node->parent)
    {
        def->index = static_cast<int>(m_unit.functions.size());
        def->offset = def->index;
        m_unit.functions.push_back(def);
        return 0;
    }
    cGlDef* owner = node->parent->def;
    if (!owner) return m_unit.Report(node, DIAG_LOCAL_INFO, node->name);
    if (owner->kind == DEF_STATE) def->flags |= DEF_STATE_FUNCTION;
    def->owner = owner;
    def->index = static_cast<int>(owner->functions.size());
    owner->functions.push_back(def);
    return 0;
}

int cScrSemantics::DefineParameter(cTreeNod* node)
{
    const cTreeNod* parent = node->parent;
    if (!parent || !parent->IsFunction()) return m_unit.Report(node, DIAG_PARAM_SCOPE, node->name);
    cGlDef* function = parent->def;
    if (!function) return m_unit.Report(node, DIAG_LOCAL_INFO, node->name);
    // Two parameters of one name would make the second unreachable.
    if (m_unit.NameTaken(node->name) || FindNamed(function->variables, node->name))
        return m_unit.Report(node, DIAG_VARIABLE_DEFINED, node->name);
    const bool reference = node->op == TN_REF_PARAM;
    cGlDef* def = m_unit.NewDef(reference ? DEF_REF_PARAMETER : DEF_PARAMETER, node->name, node);
    // A class-typed reference parameter gets its class type when classes are resolved.
    def->type = node->check & CHK_CLASS_TYPE ? SCR_TYPE_CLASS_DECL : node->name2;
    def->owner = function;
    node->def = def;
    function->variables.push_back(def);
    // A negative type marks a reference parameter: one of type T is stored as -T. A class-typed
    // parameter is stored with the marker code at this point.
    function->paramTypes.push_back(reference ? -def->type : def->type);
    return 0;
}

int cScrSemantics::DefineVariable(cTreeNod* node)
{
    cTreeNod* parent = node->parent;
    if (!parent) return m_unit.Report(node, DIAG_SCOPE, node->name);
    // A block or loop gets its scope record when its first variable is met, so a scope without
    // variables has none. The name -1 marks it as unnamed.
    if (!parent->def)
    {
        parent->def = m_unit.NewDef(DEF_SCOPE, -1, parent);
        parent->def->owner = EnclosingDef(parent->parent, 0);
    }
    cGlDef* scope = parent->def;
    // The same name twice in one scope: the second declaration would silently shadow the first.
    if (m_unit.NameTaken(node->name) || FindNamed(scope->variables, node->name))
        return m_unit.Report(node, DIAG_VARIABLE_DEFINED, node->name);
    // Both of these forms give a managed record; the plain and array forms give an ordinary one.
    const bool managed = node->op == TN_VAR_MANAGED || node->op == TN_VAR_INSTANCE;
    cGlDef* def = m_unit.NewDef(managed ? DEF_MANAGED : DEF_VARIABLE, node->name, node);
    def->type = node->check & CHK_CLASS_TYPE ? SCR_TYPE_CLASS_DECL : node->name2;
    if (node->state & NODE_EDITOR) def->flags |= DEF_EDITOR;
    if (node->op == TN_VAR_ARRAY)
    {
        const cTreeNod* size = node->Child(1);
        if (!size) return m_unit.Report(node, DIAG_CHILD1, node->name);
        // For an int literal, name is the number, so a size of 8 gives base 8. A size of another
        // kind gives 1.
        def->base = size->op == TN_CONST_INT ? size->name : 1;
    }
    // Set for variables of classes and states, not for those of functions and blocks.
    if (IsClassOrState(scope)) def->flags |= DEF_MEMBER;
    def->owner = scope;
    // Counts everything already in the scope's list; with two entries there, the new variable gets
    // index 2.
    def->index = static_cast<int>(scope->variables.size());
    node->def = def;
    scope->variables.push_back(def);
    return 0;
}

int cScrSemantics::DefineInstance(cTreeNod* node)
{
    if (m_unit.NameTaken(node->name)) return m_unit.Report(node, DIAG_VARIABLE_DEFINED, node->name);
    cGlDef* def = m_unit.NewDef(DEF_INSTANCE, node->name, node);
    node->def = def;
    tInstanceRecord record;
    // The record holds string-table numbers rather than identifier numbers; the search starts at
    // the first string of the file the block is written in.
    const int firstString = m_unit.files[node->file].firstString;
    record.className = m_unit.strings.FindFrom(m_unit.Identifier(node->name2), firstString);
    record.instanceName = m_unit.strings.FindFrom(m_unit.Identifier(node->name), firstString);
    record.file = node->file;
    // A nested block finds its parent's number already set, because the parent is defined before
    // its children.
    if (node->parent && node->parent->op == TN_NEW) record.enclosing = node->parent->instanceIndex;
    // Taken before the push, so it is the record's own position; EvaluateField uses it to add
    // fields.
    node->instanceIndex = static_cast<int>(m_unit.instances.size());
    def->index = node->instanceIndex;
    m_unit.instances.push_back(record);
    return 0;
}

int cScrSemantics::DefineConstant(cTreeNod* node)
{
    if (m_unit.NameTaken(node->name) || m_unit.FindConstant(node->name))
        return m_unit.Report(node, DIAG_VARIABLE_DEFINED, node->name);
    cGlDef* def = m_unit.NewDef(DEF_CONSTANT, node->name, node);
    def->type = node->name2;
    def->index = static_cast<int>(m_unit.constants.size());
    // The offset is the next free value word. With 5 words stored, a scalar takes word 5, and an
    // array of 3 takes words 5 to 7.
    def->offset = static_cast<int>(m_unit.constantValues.size());
    node->def = def;
    m_unit.constants.push_back(def);
    // An array stores no words itself. Its elements are its children, visited straight after this
    // call, and each appends one.
    if (node->op == TN_CONST_ARRAY)
    {
        const cTreeNod* size = node->Child(1);
        def->base = size && size->op == TN_CONST_INT ? size->name : 0;
        return 0;
    }
    // A scalar keeps its value word at its offset.
    uint32_t value = 0;
    // Child 1 must be present, as ConstantWord reads it without a check.
    const int result = ConstantWord(node, node->Child(1), node->op == TN_CONST_NEG, def->type, &value);
    if (result < 0) return result;
    m_unit.constantValues.push_back(value);
    return 0;
}

int cScrSemantics::DefineConstantElement(cTreeNod* node)
{
    // The word takes the array's type, not the literal's. It lands at the array's offset plus the
    // element's position because nothing else is appended between the array and its elements.
    const int type = node->parent ? node->parent->name2 : SCR_TYPE_INT;
    uint32_t value = 0;
    const int result = ConstantWord(node, node->Child(1), node->op == TN_CONST_ELEM_NEG, type, &value);
    if (result < 0) return result;
    m_unit.constantValues.push_back(value);
    return 0;
}

int cScrSemantics::ConstantWord(const cTreeNod* node, const cTreeNod* literal, bool negative, int type,
                                uint32_t* value)
{
    // The word is stored in the constant's own type, so that every use reads what was written.
    const bool number = literal->op == TN_CONST_INT || literal->op == TN_CONST_FLOAT;
    if (type == SCR_TYPE_STRING)
    {
        // A string constant needs a string literal, and a minus sign in front of it is refused.
        if (literal->op != TN_CONST_STRING || negative) return m_unit.Report(node, DIAG_TYPES);
        *value = static_cast<uint32_t>(literal->name);
        return 0;
    }
    if (!number || (type != SCR_TYPE_INT && type != SCR_TYPE_FLOAT && type != SCR_TYPE_BOOL))
        return m_unit.Report(node, DIAG_TYPES);
    // Used for float constants alone. Whole numbers above 2^24 may be rounded here: 16777217
    // becomes 16777216.
    const float real =
        literal->op == TN_CONST_FLOAT ? literal->floatValue : static_cast<float>(literal->name);
    if (type == SCR_TYPE_FLOAT)
    {
        const float stored = negative ? -real : real;
        std::memcpy(value, &stored, sizeof stored);
        return 0;
    }
    // An int literal is taken directly rather than through the float above, so no digits are lost.
    // A float literal is truncated before the sign is applied: -2.9 gives 2, then -2.
    int whole = literal->name;
    if (literal->op == TN_CONST_FLOAT && !ScrFloatToInt(literal->floatValue, &whole))
        return m_unit.Report(node, DIAG_TYPES);
    *value = negative ? 0u - static_cast<uint32_t>(whole) : static_cast<uint32_t>(whole);
    return 0;
}

// Reorders a child list into variables, then other nodes, then states, keeping the source order
// within each group. Function f, state S, variable a, function g becomes a, f, g, S.
void cScrSemantics::SortMembers(cTreeNod* owner, int child)
{
    cTreeNod* list = owner->Child(child);
    if (!list) return;
    std::vector<cTreeNod*> variables, others, states;
    for (cTreeNod* node = list; node; node = node->next)
    {
        if (node->IsVariable())
            variables.push_back(node);
        else if (node->op == TN_STATE)
            states.push_back(node);
        else
            others.push_back(node);
    }
    variables.insert(variables.end(), others.begin(), others.end());
    variables.insert(variables.end(), states.begin(), states.end());
    for (size_t i = 0; i < variables.size(); ++i)
    {
        variables[i]->prev = i > 0 ? variables[i - 1] : nullptr;
        variables[i]->next = i + 1 < variables.size() ? variables[i + 1] : nullptr;
        // Clears the pointer of the former head. In a list of two or more, the new head alone
        // points to the tail; a single node has null.
        variables[i]->last = nullptr;
    }
    if (variables.size() > 1) variables.front()->last = variables.back();
    // Child() counts from 1 while the array counts from 0. The front exists because an empty list
    // returned early.
    owner->child[child - 1] = variables.front();
}
