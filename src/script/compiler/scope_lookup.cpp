// Name resolution: from a node outward through blocks, functions, states and classes (with
// what inheritance merged in and the engine base's exports), then the global names.
#include "script/compiler/compiler_types.h"
#include "script/compiler/semantic.h"

namespace
{
// Fields, locals and any other kind not listed count as plain script variables.
int VariableKind(const cGlDef* def)
{
    switch (def->kind)
    {
    case DEF_PARAMETER:
        return RES_PARAMETER;
    case DEF_REF_PARAMETER:
        return RES_REF_PARAMETER;
    case DEF_MANAGED:
        return RES_MANAGED;
    default:
        return RES_SCRIPT_VARIABLE;
    }
}

// A variable declared with a class gives that class's type number, so a member lookup on it can go
// straight on.
int VariableType(const cGlDef* def)
{
    return def->type == SCR_TYPE_CLASS_DECL ? def->classType : def->type;
}

// Looks in this one scope and leaves out untouched on a miss, so callers can try one scope after
// another with the same result object.
bool FindVariable(const cGlDef* scope, int name, tScrResolved* out)
{
    for (cGlDef* variable : scope->variables)
    {
        if (variable->name == name)
        {
            *out = tScrResolved{VariableKind(variable), variable, nullptr, variable->index,
                                VariableType(variable)};
            return true;
        }
    }
    return false;
}

// The index given back is the position in this scope's list, not the function's own index, since a
// merged list may hold functions that were defined in another class.
bool FindFunction(const cGlDef* scope, int name, int kind, tScrResolved* out)
{
    for (size_t i = 0; i < scope->functions.size(); ++i)
    {
        cGlDef* function = scope->functions[i];
        if (function->name == name)
        {
            *out = tScrResolved{kind, function, nullptr, static_cast<int>(i), function->type};
            return true;
        }
    }
    return false;
}
} // namespace

// The search begins at the node itself, and kind 0 accepts the nearest definition of any kind.
cGlDef* cScrSemantics::EnclosingDef(const cTreeNod* node, int kind) const
{
    for (; node; node = node->parent)
    {
        if (node->def && (kind == 0 || node->def->kind == kind)) return node->def;
    }
    return nullptr;
}

// Goes by the node's own kind, not by its definition, so the result is null if the function node
// has no definition yet.
cGlDef* cScrSemantics::EnclosingFunction(const cTreeNod* node) const
{
    for (; node; node = node->parent)
    {
        if (node->IsFunction()) return node->def;
    }
    return nullptr;
}

cGlDef* cScrSemantics::EnclosingClass(const cTreeNod* node) const
{
    return EnclosingDef(node, DEF_CLASS);
}

int cScrSemantics::KeyType(int type) const
{
    // Engine keys name classes by their import index.
    return ScrIsClassType(type) && type < kScrEngineClassBase ? ScrEngineClassType(type) : type;
}

// Null for plain types, engine classes and numbers past the class list, so callers must test the
// result.
const cGlDef* cScrSemantics::ScriptClassOfType(int type) const
{
    if (!ScrIsClassType(type) || ScrIsEngineClassType(type)) return nullptr;
    return type < static_cast<int>(m_unit.classes.size()) ? m_unit.classes[type] : nullptr;
}

// An imported class wins over a script class of the same name here, whereas ResolveGlobal asks for
// the script class first. A negative result means neither exists.
int cScrSemantics::ClassTypeByName(int name) const
{
    const int import = m_unit.FindImportClass(name);
    if (import >= 0) return ScrEngineClassType(import);
    return m_unit.FindClassIndex(name);
}

// Follows script bases down to the engine class beneath them. The -1 for a class without one can
// be passed straight to ResolveInEngineClass, whose range test turns it into a failed lookup.
int cScrSemantics::EngineRootOf(const cGlDef* cls) const
{
    // Bounded: a chain of forward declarations could loop.
    for (size_t steps = 0; cls && steps <= m_unit.classes.size(); ++steps)
    {
        if (cls->baseKind == BASE_ENGINE) return cls->base;
        if (cls->baseKind != BASE_SCRIPT) return -1;
        cls = m_unit.classes[cls->base];
    }
    return -1;
}

// Searches the class and then its bases, so a derived export hides one of the same name below it.
// Within one class, variables come before functions. The step limit ends the walk even if the base
// links form a ring.
bool cScrSemantics::ResolveInEngineClass(int importIndex, const char* name, tScrResolved* out) const
{
    const cScrImports& imports = m_unit.imports;
    for (int steps = 0;
         importIndex >= 0 && importIndex < imports.ClassCount() && steps <= imports.ClassCount(); ++steps)
    {
        const tImpClass& cls = imports.Class(importIndex);
        for (const tImpKey& key : cls.variables)
        {
            if (key.name == name)
            {
                *out = tScrResolved{RES_ENGINE_VARIABLE, nullptr, &key, importIndex, KeyType(key.type)};
                return true;
            }
        }
        for (size_t i = 0; i < cls.functions.size(); ++i)
        {
            if (cls.functions[i].name == name)
            {
                const tImpKey& key = cls.functions[i];
                *out = tScrResolved{RES_ENGINE_FUNCTION, nullptr, &key, importIndex, KeyType(key.type)};
                return true;
            }
        }
        importIndex = imports.BaseOf(importIndex);
    }
    return false;
}

bool cScrSemantics::ResolveInScriptClass(const cGlDef* cls, int name, tScrResolved* out) const
{
    // Variables of the class and of its script bases, its (merged) functions and states, then
    // the engine base's exports.
    const cGlDef* current = cls;
    // Variables are searched up the whole script chain, nearest class first. Functions need no
    // such walk, as the class's own list already includes the inherited ones. A variable of a base
    // class therefore hides a function of the class itself.
    for (size_t steps = 0; current && steps <= m_unit.classes.size(); ++steps)
    {
        if (FindVariable(current, name, out)) return true;
        if (current->baseKind != BASE_SCRIPT) break;
        current = m_unit.classes[current->base];
    }
    if (FindFunction(cls, name, RES_MEMBER_FUNCTION, out)) return true;
    for (cGlDef* state : cls->states)
    {
        if (state->name == name)
        {
            *out = tScrResolved{RES_STATE, state, nullptr, state->index, SCR_TYPE_ANY_CLASS};
            return true;
        }
    }
    return ResolveInEngineClass(EngineRootOf(cls), m_unit.Identifier(name), out);
}

// Looks at the given class and its bases only, with no fallback to global names. A type that is
// not a class gives false.
bool cScrSemantics::ResolveInClass(int classType, int name, tScrResolved* out) const
{
    if (ScrIsEngineClassType(classType))
        return ResolveInEngineClass(classType - kScrEngineClassBase, m_unit.Identifier(name), out);
    const cGlDef* cls = ScriptClassOfType(classType);
    return cls && ResolveInScriptClass(cls, name, out);
}

// Each parent step widens the scope, so a block's variable hides a parameter, and a state's
// function hides the class's function of the same name. Global names are reached only when no
// enclosing definition matches.
bool cScrSemantics::ResolveInScopes(const cTreeNod* node, int name, tScrResolved* out) const
{
    for (const cTreeNod* scope = node; scope; scope = scope->parent)
    {
        const cGlDef* def = scope->def;
        if (!def) continue;
        switch (def->kind)
        {
        case DEF_SCOPE:
        case DEF_FUNCTION:
            if (FindVariable(def, name, out)) return true;
            break;
        case DEF_STATE:
            if (FindFunction(def, name, RES_MEMBER_FUNCTION, out)) return true;
            break;
        case DEF_CLASS:
            if (ResolveInScriptClass(def, name, out)) return true;
            break;
        default:
            break;
        }
    }
    return ResolveGlobal(name, out);
}

// The order decides which name wins: script functions, script constants, script classes, engine
// classes, engine functions, then engine variables and constants.
bool cScrSemantics::ResolveGlobal(int name, tScrResolved* out) const
{
    for (cGlDef* function : m_unit.functions)
    {
        if (function->name == name)
        {
            *out = tScrResolved{RES_GLOBAL_FUNCTION, function, nullptr, function->index, function->type};
            return true;
        }
    }
    if (cGlDef* constant = m_unit.FindConstant(name))
    {
        *out = tScrResolved{RES_SCRIPT_CONSTANT, constant, nullptr, constant->index, constant->type};
        return true;
    }
    const int scriptClass = m_unit.FindClassIndex(name);
    if (scriptClass >= 0)
    {
        *out = tScrResolved{RES_SCRIPT_CLASS, m_unit.classes[scriptClass], nullptr, scriptClass, scriptClass};
        return true;
    }
    const char* text = m_unit.Identifier(name);
    const int engineClass = m_unit.imports.FindClass(text);
    // An engine class and a static engine function share the same result kind. The null export key
    // is what tells a class apart.
    if (engineClass >= 0)
    {
        *out =
            tScrResolved{RES_ENGINE_GLOBAL, nullptr, nullptr, engineClass, ScrEngineClassType(engineClass)};
        return true;
    }
    const std::vector<tImpKey>& functions = m_unit.imports.StaticFunctions();
    for (size_t i = 0; i < functions.size(); ++i)
    {
        if (functions[i].name == text)
        {
            *out = tScrResolved{RES_ENGINE_GLOBAL, nullptr, &functions[i], static_cast<int>(i),
                                KeyType(functions[i].type)};
            return true;
        }
    }
    const std::vector<tImpKey>& variables = m_unit.imports.StaticVariables();
    for (size_t i = 0; i < variables.size(); ++i)
    {
        if (variables[i].name == text)
        {
            // Constants are split from variables by the import kind, while the index counts
            // through the one list that holds both.
            const int kind =
                variables[i].kind == IMP_CONSTANT ? RES_ENGINE_CONSTANT : RES_ENGINE_STATIC_VARIABLE;
            *out =
                tScrResolved{kind, nullptr, &variables[i], static_cast<int>(i), KeyType(variables[i].type)};
            return true;
        }
    }
    return false;
}

// Writes all five fields, null pointers included, so nothing from an earlier resolution of the
// node remains.
void cScrSemantics::Apply(const tScrResolved& resolved, cTreeNod* node)
{
    node->resolveKind = resolved.kind;
    node->resolvedDef = resolved.def;
    node->resolvedExport = resolved.key;
    node->resolvedIndex = resolved.index;
    node->resultType = resolved.type;
}
