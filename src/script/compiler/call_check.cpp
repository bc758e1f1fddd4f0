// Calls: overload resolution, argument conversions, latent and state-changing callees, and the
// result of a call statement that nobody uses.
#include "script/compiler/compiler_types.h"
#include "script/compiler/semantic.h"

#include "quorblet/script_export.h"

#include <algorithm>
#include <cstring>

namespace
{
// The EXT_GLOBAL form shares these ops but is resolved by CheckGlobalName, so it does not count as
// access through an object.
bool IsDotMember(const cTreeNod* node)
{
    return (node->op == TN_MEMBER || node->op == TN_MEMBER_INDEX) && !(node->extra & EXT_GLOBAL);
}

// Reads resultType, so the arguments must already be checked; CheckNode sees to that by visiting
// children before the call itself. The result is a snapshot, which conversion nodes added later do
// not disturb.
std::vector<int> ArgumentTypes(const cTreeNod* arguments)
{
    std::vector<int> types;
    for (const cTreeNod* argument = arguments; argument; argument = argument->next)
        types.push_back(argument->resultType);
    return types;
}
} // namespace

// Brings script and engine functions to one form: the plain type and a reference flag. Both store
// a reference parameter as a negated type, so one of type 4 is held as -4 and comes out as {4,
// true}.
std::vector<cScrSemantics::tParam> cScrSemantics::ParamsOf(const tCandidate& candidate) const
{
    std::vector<tParam> params;
    if (candidate.def)
    {
        const cGlDef& function = *candidate.def;
        for (size_t i = 0; i < function.paramTypes.size(); ++i)
        {
            // The flag comes from the parameter's definition, not from the sign: script class
            // types are indices into the class list, and class 0 negated is still 0. This relies
            // on variables listing the parameters first, in the order of paramTypes.
            const bool reference =
                i < function.variables.size() && function.variables[i]->kind == DEF_REF_PARAMETER;
            params.push_back({reference ? -function.paramTypes[i] : function.paramTypes[i], reference});
        }
        return params;
    }
    for (int type : candidate.key->params)
        params.push_back({KeyType(type < 0 ? -type : type), type < 0});
    return params;
}

// The counts must be equal, so a call cannot leave out an argument; two empty lists match. Without
// exact, any conversion from argument to parameter that ScrConvert gives a non-negative code is
// enough.
bool cScrSemantics::MatchParams(const tCandidate& candidate, const std::vector<int>& arguments,
                                bool exact) const
{
    const std::vector<tParam> params = ParamsOf(candidate);
    if (params.size() != arguments.size()) return false;
    for (size_t i = 0; i < params.size(); ++i)
    {
        const int param = params[i].type;
        if (exact ? param != arguments[i] : ScrConvert(param, arguments[i], false).code < 0) return false;
    }
    return true;
}

// Appends in list order. PickCandidate takes the first candidate that fits, so the order of the
// functions, and of the calls to the two collectors, decides between overloads.
void cScrSemantics::CollectScriptCandidates(const std::vector<cGlDef*>& functions, int name,
                                            std::vector<tCandidate>* out) const
{
    for (cGlDef* function : functions)
    {
        if (function->name == name) out->push_back(tCandidate{function, nullptr});
    }
}

// Goes from the given class to its bases, so a derived class's functions come before inherited
// ones. A negative index, as EngineRootOf gives for a class without an engine root, adds nothing.
void cScrSemantics::CollectEngineCandidates(int importIndex, const char* name,
                                            std::vector<tCandidate>* out) const
{
    const cScrImports& imports = m_unit.imports;
    // The step count ends the walk if the base chain is a cycle: with 3 classes at most 4 visits
    // are made. A sound chain leaves earlier, at an index out of range.
    for (int steps = 0;
         importIndex >= 0 && importIndex < imports.ClassCount() && steps <= imports.ClassCount(); ++steps)
    {
        for (const tImpKey& key : imports.Class(importIndex).functions)
        {
            if (key.name == name) out->push_back(tCandidate{nullptr, &key});
        }
        importIndex = imports.BaseOf(importIndex);
    }
}

// The first fit wins; there is no ranking of conversions. For f(1), an enclosing state's f(float)
// is taken ahead of its class's f(int), because the state is reached first and int converts to
// float. Changing the order of the sources below changes which function existing scripts call.
bool cScrSemantics::PickCandidate(cTreeNod* call, cTreeNod* nameNode, const std::vector<int>& arguments,
                                  tCandidate* out)
{
    const int name = nameNode->name;
    const char* text = m_unit.Identifier(name);
    std::vector<tCandidate> candidates;
    if (IsDotMember(nameNode))
    {
        // The object's type was stored when the name node's children were checked. A script class
        // offers its own functions before those of its engine root, so a fitting script function
        // hides an engine one. If no branch applies, the list stays empty and the call is refused.
        const int objectType = nameNode->childTypes[0];
        if (ScrIsEngineClassType(objectType))
            CollectEngineCandidates(objectType - kScrEngineClassBase, text, &candidates);
        else if (const cGlDef* cls = ScriptClassOfType(objectType))
        {
            CollectScriptCandidates(cls->functions, name, &candidates);
            CollectEngineCandidates(EngineRootOf(cls), text, &candidates);
        }
        else if (nameNode->Child(1)->resolveKind == RES_STATE && nameNode->Child(1)->resolvedDef)
        {
            // A state named as the object: its functions.
            CollectScriptCandidates(nameNode->Child(1)->resolvedDef->functions, name, &candidates);
        }
    }
    else
    {
        for (const cTreeNod* scope = call; scope; scope = scope->parent)
        {
            const cGlDef* def = scope->def;
            if (def && (def->kind == DEF_STATE || def->kind == DEF_CLASS))
                CollectScriptCandidates(def->functions, name, &candidates);
        }
        for (const tCandidate& candidate : candidates)
        {
            if (MatchParams(candidate, arguments, false))
            {
                *out = candidate;
                return true;
            }
        }
        // None of these fitted, so they are dropped instead of being tested again by the final
        // loop.
        candidates.clear();
        // Global functions must match the argument types exactly.
        for (cGlDef* function : m_unit.functions)
        {
            if (function->name == name && MatchParams(tCandidate{function, nullptr}, arguments, true))
            {
                *out = tCandidate{function, nullptr};
                return true;
            }
        }
        CollectEngineCandidates(EngineRootOf(EnclosingClass(call)), text, &candidates);
        for (const tImpKey& key : m_unit.imports.StaticFunctions())
        {
            if (key.name == text) candidates.push_back(tCandidate{nullptr, &key});
        }
    }
    for (const tCandidate& candidate : candidates)
    {
        if (MatchParams(candidate, arguments, false))
        {
            *out = candidate;
            return true;
        }
    }
    return false;
}

// Call it only with a candidate that MatchParams accepted: params[i] is read without a range check
// and relies on the equal counts. Returns 0, or the code of the first argument that cannot be
// passed.
int cScrSemantics::ConvertArguments(cTreeNod* call, const tCandidate& candidate)
{
    const std::vector<tParam> params = ParamsOf(candidate);
    std::vector<cTreeNod*> arguments;
    // The arguments are gathered before the loop because InsertAfter adds nodes to this same
    // sibling list. Walking it live would count the inserted nodes as arguments and shift the
    // parameters against them.
    for (cTreeNod* argument = call->Child(2); argument; argument = argument->next)
        arguments.push_back(argument);
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        cTreeNod* argument = arguments[i];
        const bool reference = params[i].reference;
        const int param = params[i].type;
        const int code = ScrConvert(param, argument->resultType, false).code;
        if (param == SCR_TYPE_ANY_CLASS)
        {
            // The class travels with the object.
            const int type = argument->resultType;
            if (!ScrIsClassType(type)) return m_unit.Report(argument, DIAG_LOCAL_INFO);
            // One number carries both kinds of class: engine classes go negative. Engine class 5
            // has type kScrEngineClassBase + 5 and becomes -5, while script class 3 stays 3.
            const int classIndex = ScrIsEngineClassType(type) ? -(type - kScrEngineClassBase) : type;
            cTreeNod* classRef = m_unit.tree.NewNode(checks::kNone, TN_CLASS_REF, SCR_TYPE_ANY_CLASS,
                                                     classIndex, -1, argument->line, argument->file);
            classRef->resultType = SCR_TYPE_ANY_CLASS;
            classRef->resolvedIndex = classIndex;
            argument->InsertAfter(classRef);
            argument->state |= NODE_ADDRESS;
            continue;
        }
        if (reference) argument->state |= NODE_ADDRESS;
        if (param == SCR_TYPE_OBJECT && !reference && ScrIsClassType(argument->resultType))
        {
            // Loaded by its address like every class-typed name; the parameter takes its handle.
            cTreeNod* handle = m_unit.tree.NewNode(checks::kNone, TN_TO_OBJECT, SCR_TYPE_OBJECT, -1, -1,
                                                   argument->line, argument->file);
            handle->resultType = SCR_TYPE_OBJECT;
            argument->InsertAfter(handle);
            MarkFrameObject(argument);
            continue;
        }
        if (code == CONV_INT || code == CONV_FLOAT || code == CONV_STRING) continue;
        // MatchParams accepts every non-negative code, but only int and float have a conversion
        // node here. Other codes are refused, and no further candidate is tried.
        if (code != CONV_INT_TO_FLOAT && code != CONV_FLOAT_TO_INT) return m_unit.Report(call, DIAG_TYPES);
        const bool toFloat = code == CONV_INT_TO_FLOAT;
        cTreeNod* conversion = m_unit.tree.NewNode(checks::kNone, toFloat ? TN_TO_FLOAT : TN_TO_INT,
                                                   toFloat ? SCR_TYPE_FLOAT : SCR_TYPE_INT, -1, -1,
                                                   argument->line, argument->file);
        conversion->resultType = toFloat ? SCR_TYPE_FLOAT : SCR_TYPE_INT;
        argument->InsertAfter(conversion);
    }
    return 0;
}

// A plain object in a frame has no engine object of its own: it gets one when declared.
void cScrSemantics::MarkFrameObject(const cTreeNod* argument)
{
    cGlDef* def = argument->resolvedDef;
    const cGlDef* cls = ScriptClassOfType(argument->resultType);
    // Only a plain name of a local variable is marked; parameters, members and classes with an
    // engine root are left alone. The flag sits on the definition, so one such use settles it for
    // the whole variable.
    if (argument->op != TN_NAME || argument->resolveKind != RES_SCRIPT_VARIABLE || !def || !cls) return;
    if (def->kind == DEF_VARIABLE && !(def->flags & DEF_MEMBER) && EngineRootOf(cls) < 0)
        def->flags |= DEF_FRAME_OBJECT;
}

// Follows Child(1) from the called name towards the leftmost object, so in a.b.f() one managed
// link is enough. Each node is tested before its op ends the walk, which lets the leftmost name
// count too.
bool cScrSemantics::HasManagedObject(const cTreeNod* nameNode) const
{
    for (const cTreeNod* node = nameNode; node; node = node->Child(1))
    {
        if (node->resolveKind == RES_MANAGED) return true;
        if (node->op != TN_MEMBER && node->op != TN_MEMBER_INDEX) break;
    }
    return false;
}

// "Update" is accepted by name, without the flag. Other functions need DEF_LATENT, so
// DetermineLatentFunctions has to run before calls are checked. Code outside a function is not a
// latent context.
bool cScrSemantics::IsLatentContext(const cTreeNod* node) const
{
    const cGlDef* function = EnclosingFunction(node);
    if (!function) return false;
    return (function->flags & DEF_LATENT) || std::strcmp(m_unit.Identifier(function->name), "Update") == 0;
}

int cScrSemantics::CheckCall(cTreeNod* node)
{
    cTreeNod* nameNode = node->Child(1);
    if (!nameNode || (nameNode->name < 0 && nameNode->resolveKind != RES_BY_NAME))
        return m_unit.Report(node, DIAG_CHILD1);
    // The callee is unknown at compile time, so overloads, argument conversions and latency are
    // not checked here. If the result goes unused, CheckDiscard catches up on part of this by
    // looking at the functions of that name.
    if (nameNode->resolveKind == RES_BY_NAME || nameNode->resolveKind == RES_GLOBAL_NAME)
    {
        // Resolved by name at run time: objects go by address.
        for (cTreeNod* argument = node->Child(2); argument; argument = argument->next)
        {
            if (ScrIsClassType(argument->resultType)) argument->state |= NODE_ADDRESS;
        }
        Apply(tScrResolved{RES_BY_NAME, nullptr, nullptr, -1, SCR_TYPE_OBJECT}, node);
        return 0;
    }
    const std::vector<int> arguments = ArgumentTypes(node->Child(2));
    tCandidate picked;
    if (!PickCandidate(node, nameNode, arguments, &picked))
        return m_unit.Report(node, DIAG_CALL, nameNode->name);
    tScrResolved resolved;
    if (picked.def)
    {
        const bool global = picked.def->owner == nullptr;
        resolved = tScrResolved{global ? RES_GLOBAL_FUNCTION : RES_MEMBER_FUNCTION, picked.def, nullptr,
                                global ? picked.def->index : picked.def->resolvedBase, picked.def->type};
    }
    else
    {
        const bool isStatic = picked.key->owner < 0;
        resolved = tScrResolved{isStatic ? RES_ENGINE_GLOBAL : RES_ENGINE_FUNCTION, nullptr, picked.key,
                                picked.key->index, KeyType(picked.key->type)};
        if (picked.key->flags & kExportFloatOnly) node->state |= NODE_FLOAT_ONLY;
    }
    Apply(resolved, node);
    // CheckName resolved this node by name alone, which may have found another overload, so the
    // chosen function is applied here as well as on the call.
    Apply(resolved, nameNode);
    const int converted = ConvertArguments(node, picked);
    if (converted < 0) return converted;
    const bool latent = picked.def ? (picked.def->flags & DEF_LATENT) != 0 : picked.key->latent != 0;
    if (latent && !IsLatentContext(node)) return m_unit.Report(node, DIAG_LATENT_CALL, nameNode->name);
    // Only recorded now: the callee may be marked as state-changing later, when its own body is
    // checked. ApplyStateChanging judges the list once it is complete.
    if (picked.def)
        m_stateCalls.push_back(tStateCall{node, EnclosingFunction(node), picked.def, IsDotMember(nameNode),
                                          HasManagedObject(nameNode)});
    return 0;
}

int cScrSemantics::CheckDiscard(cTreeNod* node)
{
    const int type = node->resultType;
    if (type == SCR_TYPE_VOID) return 0;
    // With a known callee the result type is known too, and it is handed to the discard node.
    if (node->resolveKind != RES_BY_NAME)
    {
        // The unused result is dropped after the statement; this never fails the compile.
        cTreeNod* discard = m_unit.tree.NewNode(checks::kNone, TN_DISCARD, SCR_TYPE_STATEMENT, type, -1,
                                                node->line, node->file);
        discard->resultType = SCR_TYPE_STATEMENT;
        node->InsertAfter(discard);
        return 0;
    }
    // A call resolved at run time: every function of that name must be void, else the result
    // size is unknown.
    const cTreeNod* nameNode = node->Child(1);
    const char* text = m_unit.Identifier(nameNode->name);
    bool found = false;
    bool nonVoid = false;
    bool latent = false;
    bool notLatent = false;
    for (const cGlDef* cls : m_unit.classes)
    {
        for (const cGlDef* function : cls->functions)
        {
            if (function->name != nameNode->name) continue;
            found = true;
            nonVoid |= function->type != SCR_TYPE_VOID;
            latent |= (function->flags & DEF_LATENT) != 0;
            notLatent |= (function->flags & DEF_LATENT) == 0;
        }
    }
    for (int i = 0; i < m_unit.imports.ClassCount(); ++i)
    {
        for (const tImpKey& key : m_unit.imports.Class(i).functions)
        {
            if (key.name != text) continue;
            found = true;
            nonVoid |= key.type != SCR_TYPE_VOID;
            latent |= key.latent != 0;
            notLatent |= key.latent == 0;
        }
    }
    // Only a missing name or a non-void function fails the node. The codes of the two latent
    // diagnostics below are not passed on, so a void name that is latent in one class and not in
    // another is reported and still returns 0.
    if (!found || nonVoid) return m_unit.Report(node, DIAG_UNKNOWN_RETURN, nameNode->name);
    // The call is made without knowing which of them answers.
    if (latent && notLatent) m_unit.Report(node, DIAG_LATENT_UNKNOWN, nameNode->name);
    if (latent && !IsLatentContext(node)) m_unit.Report(node, DIAG_LATENT_OUTSIDE_UPDATE, nameNode->name);
    return 0;
}

void cScrSemantics::ResolveDeclaredClasses()
{
    // Class-typed declarations know their class before any use is checked, whatever the order.
    for (cGlDef& def : m_unit.Definitions())
    {
        if (def.type != SCR_TYPE_CLASS_DECL || !def.node) continue;
        def.classType = ClassTypeByName(def.node->name2);
        // An unknown class leaves a negative classType here and is reported by CheckDeclaredClass.
        // Only reference parameters also need their owner's signature updated.
        if (def.kind != DEF_REF_PARAMETER || !def.owner || def.classType < 0) continue;
        for (size_t i = 0; i < def.owner->variables.size() && i < def.owner->paramTypes.size(); ++i)
        {
            // The slot is found by the identity of the definition. A second parameter that refers
            // to class 4 sets paramTypes[1] to -4, which ParamsOf turns back into 4.
            if (def.owner->variables[i] == &def) def.owner->paramTypes[i] = -def.classType;
        }
    }
}

void cScrSemantics::DetermineLatentFunctions()
{
    // Latent status comes from declarations only, so it is known before any call is checked.
    for (cGlDef& def : m_unit.Definitions())
    {
        if (def.kind != DEF_FUNCTION || (def.flags & DEF_LATENT)) continue;
        // Another function in the owner's list with the same name and parameter types passes its
        // latent flag on. Parameterless functions are left out here, but can still become latent
        // through the engine match below.
        if (def.owner && def.ParamCount() > 0)
        {
            for (const cGlDef* other : def.owner->functions)
            {
                if (other != &def && other->name == def.name && (other->flags & DEF_LATENT) &&
                    other->paramTypes == def.paramTypes)
                    def.flags |= DEF_LATENT;
            }
        }
        // A state's function is compared with the engine root of the class that owns the state,
        // since the state has no root of its own.
        const cGlDef* cls = def.owner && def.owner->kind == DEF_STATE ? def.owner->owner : def.owner;
        if (!cls || cls->kind != DEF_CLASS) continue;
        std::vector<tCandidate> engine;
        CollectEngineCandidates(EngineRootOf(cls), m_unit.Identifier(def.name), &engine);
        for (const tCandidate& candidate : engine)
        {
            if (candidate.key->latent && MatchParams(candidate, def.paramTypes, false))
                def.flags |= DEF_LATENT;
        }
    }
}

// Run it after all calls are checked. Flags are only ever added, so the loop must end. If A calls
// B, B calls C and C changes state, with the calls recorded in that order, the first pass marks B,
// the second A, and the third finds nothing new.
int cScrSemantics::ApplyStateChanging()
{
    // A caller of a state-changing function changes states too, wherever the two stand.
    for (bool changed = true; changed;)
    {
        changed = false;
        for (const tStateCall& call : m_stateCalls)
        {
            if ((call.callee->flags & DEF_STATE_CHANGING) && call.caller &&
                !(call.caller->flags & DEF_STATE_CHANGING))
            {
                call.caller->flags |= DEF_STATE_CHANGING;
                changed = true;
            }
        }
    }
    int result = 0;
    for (const tStateCall& call : m_stateCalls)
    {
        // A state-changing function may be called without an object or through a managed one. Each
        // offending call is reported, and the lowest code is returned.
        if ((call.callee->flags & DEF_STATE_CHANGING) && call.throughObject && !call.managed)
            result = std::min(result, m_unit.Report(call.call, DIAG_STATE_CHANGING, call.callee->name));
    }
    return result;
}
