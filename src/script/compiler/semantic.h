// cScrSemantics: the passes that run over the whole tree after parsing: definitions,
// inheritance, checks (names, types, conversions, overloads), class sizes and frame offsets.
// Each returns 0 or the most negative diagnostic code it met.
#pragma once

#include "script/compiler/compile_unit.h"

#include <cstdint>
#include <vector>

// What a name resolved to.
struct tScrResolved
{
    int kind = RES_NONE;
    cGlDef* def = nullptr;
    const tImpKey* key = nullptr;
    int index = -1;
    int type = -1;
};

class cScrSemantics
{
public:
    explicit cScrSemantics(cScrUnit& unit) : m_unit(unit) {}

    int DefinePass();
    int InheritPass();
    int CheckPass();
    int SizePass();
    int OffsetPass();
    // All five in order, stopping at the first failing pass.
    int Run();

private:
    // --- definitions ---
    int DefineList(cTreeNod* list);
    int DefineNode(cTreeNod* node);
    int DefineClass(cTreeNod* node);
    int DefineState(cTreeNod* node);
    int DefineFunction(cTreeNod* node);
    int DefineParameter(cTreeNod* node);
    int DefineVariable(cTreeNod* node);
    int DefineInstance(cTreeNod* node);
    int DefineConstant(cTreeNod* node);
    int DefineConstantElement(cTreeNod* node);
    int ConstantWord(const cTreeNod* node, const cTreeNod* literal, bool negative, int type, uint32_t* value);
    void SortMembers(cTreeNod* owner, int child);

    // --- inheritance ---
    int InheritList(cTreeNod* list);
    int InheritClass(cTreeNod* node);
    int InheritState(cTreeNod* node);
    void MergeFunctions(cGlDef* def, const std::vector<cGlDef*>& inherited);

    // --- lookups ---
    cGlDef* EnclosingDef(const cTreeNod* node, int kind) const;
    cGlDef* EnclosingFunction(const cTreeNod* node) const;
    cGlDef* EnclosingClass(const cTreeNod* node) const;
    bool ResolveInScopes(const cTreeNod* node, int name, tScrResolved* out) const;
    bool ResolveInClass(int classType, int name, tScrResolved* out) const;
    bool ResolveInScriptClass(const cGlDef* cls, int name, tScrResolved* out) const;
    bool ResolveInEngineClass(int importIndex, const char* name, tScrResolved* out) const;
    bool ResolveGlobal(int name, tScrResolved* out) const;
    int ClassTypeByName(int name) const;
    int EngineRootOf(const cGlDef* cls) const;
    int KeyType(int type) const;
    const cGlDef* ScriptClassOfType(int type) const;
    void MarkFrameObject(const cTreeNod* argument);

    // --- checks ---
    int CheckList(cTreeNod* list);
    int CheckNode(cTreeNod* node);
    int CheckOwn(cTreeNod* node);
    int CheckDeclaredClass(cTreeNod* node);
    int CheckSuper(cTreeNod* node);
    int CheckGlobalName(cTreeNod* node);
    int CheckName(cTreeNod* node);
    int CheckCall(cTreeNod* node);
    int CheckFunction(cTreeNod* node);
    int CheckReturn(cTreeNod* node);
    int CheckSwitch(cTreeNod* node);
    int CheckFloatArguments(cTreeNod* node, cTreeNod* first);
    int CheckTarget(cTreeNod* node);
    int CheckManaged(cTreeNod* node);
    int CheckSetState(cTreeNod* node);
    int CheckDiscard(cTreeNod* node);
    int CheckMachineOperation(cTreeNod* node);
    int Compatible(cTreeNod* node, int target, int source, bool twoWay, int* variant = nullptr);
    int ResultType(cTreeNod* node);
    void Apply(const tScrResolved& resolved, cTreeNod* node);

    // --- calls ---
    struct tCandidate
    {
        cGlDef* def = nullptr;
        const tImpKey* key = nullptr;
    };
    struct tParam
    {
        int type = 0;
        bool reference = false;
    };
    // A candidate's parameters as plain types: a script function's class types are script classes,
    // an engine key's are imported classes; references are known by the parameter's kind, since a
    // negated class 0 is still 0.
    std::vector<tParam> ParamsOf(const tCandidate& candidate) const;
    bool MatchParams(const tCandidate& candidate, const std::vector<int>& arguments, bool exact) const;
    void CollectScriptCandidates(const std::vector<cGlDef*>& functions, int name,
                                 std::vector<tCandidate>* out) const;
    void CollectEngineCandidates(int importIndex, const char* name, std::vector<tCandidate>* out) const;
    bool PickCandidate(cTreeNod* call, cTreeNod* nameNode, const std::vector<int>& arguments,
                       tCandidate* out);
    int ConvertArguments(cTreeNod* call, const tCandidate& candidate);
    bool HasManagedObject(const cTreeNod* nameNode) const;
    bool IsLatentContext(const cTreeNod* node) const;
    void DetermineLatentFunctions();
    void ResolveDeclaredClasses();
    int ApplyStateChanging();

    // --- layout ---
    int VariableSize(const cGlDef* variable) const;
    int OffsetList(cTreeNod* list, int* offset, int* largest);
    int OffsetNode(cTreeNod* node, int* offset, int* largest);
    int UnwindWords(cTreeNod* node);
    static int BlockWordsToBreakable(const cTreeNod* node);
    static bool InLoop(const cTreeNod* node);

    // --- instance fields ---
    int EvaluateField(cTreeNod* field);
    int Evaluate(cTreeNod* node, int* type, uint32_t* value);

    // A call of a state-changing candidate, settled after every function is checked.
    struct tStateCall
    {
        cTreeNod* call;
        cGlDef* caller;
        cGlDef* callee;
        bool throughObject;
        bool managed;
    };

    cScrUnit& m_unit;
    std::vector<tStateCall> m_stateCalls;
};
