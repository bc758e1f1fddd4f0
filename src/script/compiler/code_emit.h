// cScrEmitter: turns the checked syntax tree into one list of intermediate instructions. Global
// functions, their locals and parameters, statements and value expressions are emitted; a node
// the emitter has no sound code for fails the compile with a diagnostic instead of emitting
// something that would corrupt the stacks.
#pragma once

#include "script/compiler/int_code.h"

#include <unordered_map>

class cScrUnit;
struct cGlDef;
struct cTreeNod;

class cScrEmitter
{
public:
    cScrEmitter(cScrUnit& unit, cIntCodePool& pool) : m_unit(unit), m_pool(pool) {}

    // The whole project's list; 0, or the first negative diagnostic code.
    int EmitProject(tCodeSeq* out);
    // The entry instruction of a global function (made on first use: calls may come first).
    tIntCode* Entry(const cGlDef* function);

private:
    int List(cTreeNod* list, tCodeSeq* out);
    int Node(cTreeNod* node, tCodeSeq* out);
    int Statement(cTreeNod* node, tCodeSeq* out);
    int Expression(cTreeNod* node, tCodeSeq* out);
    int Function(cTreeNod* node, tCodeSeq* out);
    int Loop(cTreeNod* node, tCodeSeq* out);
    int Switch(cTreeNod* node, tCodeSeq* out);
    int Case(cTreeNod* node, int selectorType, tCodeSeq* out);
    int Return(cTreeNod* node, tCodeSeq* out);
    int Variable(cTreeNod* node, tCodeSeq* out);
    int Name(cTreeNod* node, tCodeSeq* out);
    int IndexedName(cTreeNod* node, tCodeSeq* out);
    int Call(cTreeNod* node, tCodeSeq* out);
    int NumberToText(cTreeNod* node, tCodeSeq* out);
    int Builtin(cTreeNod* node, tCodeSeq* out);
    int Children(cTreeNod* node, int count, tCodeSeq* out);

    tIntCode* Op(int group, int op, uint32_t operand = 0, tIntCode* target = nullptr);
    tIntCode* Label();
    // The label before a clause's statement, shared by the clauses that fall into it.
    tIntCode* StatementLabel(const cTreeNod* statement);
    int Unsupported(const cTreeNod* node);
    // Number of enclosing loops and switches.
    static int LoopDepth(const cTreeNod* node);

    cScrUnit& m_unit;
    cIntCodePool& m_pool;
    std::unordered_map<const cGlDef*, tIntCode*> m_entries;
    std::unordered_map<const cTreeNod*, tIntCode*> m_statementLabels;
};
