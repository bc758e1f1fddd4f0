// cScrEmitter: turns the checked syntax tree into one list of intermediate instructions: global
// functions, classes (construction code, member functions, states), statements and expressions.
// Function tables are not built here: Entry and Constructor give the instructions they point at.
// A node the emitter has no sound code for fails the compile with a diagnostic instead of
// emitting something that would corrupt the stacks.
#pragma once

#include "script/compiler/int_code.h"

#include <unordered_map>
#include <vector>

class cScrUnit;

// One entry of a function table: the instruction it starts at (null: none) and the frame size.
struct tTableEntry
{
    tIntCode* start = nullptr;
    int frameWords = 0;
};
struct cGlDef;
struct cTreeNod;

class cScrEmitter
{
public:
    cScrEmitter(cScrUnit& unit, cIntCodePool& pool) : m_unit(unit), m_pool(pool) {}

    // The whole project's list; 0, or the first negative diagnostic code.
    int EmitProject(tCodeSeq* out);
    // The same, one list per source file (`files` holds one entry per file of the unit).
    int EmitFiles(std::vector<tCodeSeq>* files);
    // The entry instruction of a function (made on first use: calls may come first).
    tIntCode* Entry(const cGlDef* function);
    // The first instruction of a class's construction code.
    tIntCode* Constructor(const cGlDef* cls);
    // A class's function table (state null) or one of its states': entry 0 is the construction
    // code of a class and empty for a state, entry i + 1 is function i. An inherited state takes
    // the class's overrides of the class functions it holds.
    std::vector<tTableEntry> FunctionTable(const cGlDef* cls, const cGlDef* state);

private:
    int List(cTreeNod* list, tCodeSeq* out);
    int Node(cTreeNod* node, tCodeSeq* out);
    int Statement(cTreeNod* node, tCodeSeq* out);
    int Expression(cTreeNod* node, tCodeSeq* out);
    // `x = x op e` of ints with e a constant or a variable, emitted as `x op= e`: the form the
    // machine runs in place. 1 when emitted, 0 when the assignment has another shape.
    int CompoundAssignment(cTreeNod* node, tCodeSeq* out);
    int Function(cTreeNod* node, tCodeSeq* out);
    int Class(cTreeNod* node, tCodeSeq* out);
    int BaseConstruction(const cGlDef* cls, tCodeSeq* out);
    int Members(cTreeNod* members, bool variables, tCodeSeq* out);
    int Loop(cTreeNod* node, tCodeSeq* out);
    int Switch(cTreeNod* node, tCodeSeq* out);
    int Case(cTreeNod* node, int selectorType, tCodeSeq* out);
    int Return(cTreeNod* node, tCodeSeq* out);
    int Variable(cTreeNod* node, tCodeSeq* out);
    int ObjectVariable(cTreeNod* node, const cGlDef* def, tCodeSeq* out);
    // The value or (address) the place of a name.
    int Name(cTreeNod* node, bool address, tCodeSeq* out);
    int IndexedName(cTreeNod* node, tCodeSeq* out);
    // Names found at run time: `::name`, and the variables of `object` values.
    int NameByName(cTreeNod* node, tCodeSeq* out);
    int MemberByName(cTreeNod* node, bool address, tCodeSeq* out);
    // The string of a node's name among its file's strings; -1 when it is not there.
    int NameString(const cTreeNod* node);
    // The word of an expression of type object.
    int ObjectWord(cTreeNod* node, tCodeSeq* out);
    void ClearLocals(const cGlDef* function, tCodeSeq* out);
    // What isvalid compares with null: word 0 of an instance or managed variable, else the value.
    int ValidityWord(cTreeNod* node, tCodeSeq* out);
    // The engine object of an object named through `::`.
    int GlobalObjectWord(const cTreeNod* object, tCodeSeq* out);
    int Member(cTreeNod* node, bool address, tCodeSeq* out);
    int IndexedMember(cTreeNod* node, tCodeSeq* out);
    // The address of a place: a name, a member or an element.
    int Address(cTreeNod* node, tCodeSeq* out);
    // Moves the object position onto the object an expression names; false when it names none
    // the machine can reach that way.
    bool ObjectPosition(const cTreeNod* object, tCodeSeq* out);
    int Call(cTreeNod* node, tCodeSeq* out);
    int GlobalCall(cTreeNod* node, const cGlDef* function, tCodeSeq* out);
    int MemberCall(cTreeNod* node, tCodeSeq* out);
    int ByNameCall(cTreeNod* node, tCodeSeq* out);
    int GlobalObjectCall(cTreeNod* node, tCodeSeq* out);
    int ObjectCall(cTreeNod* node, const cGlDef* function, uint32_t position, const tCodeSeq& move,
                   tCodeSeq* out);
    int EngineCall(cTreeNod* node, tCodeSeq* out);
    int SetState(cTreeNod* node, tCodeSeq* out);
    int NumberToText(cTreeNod* node, tCodeSeq* out);
    int Builtin(cTreeNod* node, tCodeSeq* out);
    int Children(cTreeNod* node, int count, tCodeSeq* out);

    tIntCode* Op(int group, int op, uint32_t operand = 0, tIntCode* target = nullptr);
    tIntCode* Label();
    // The label before a clause's statement, shared by the clauses that fall into it.
    tIntCode* StatementLabel(const cTreeNod* statement);
    void Continue(const cTreeNod* from, uint32_t words, tCodeSeq* out);
    int Unsupported(const cTreeNod* node);
    // Number of enclosing loops and switches.
    static int LoopDepth(const cTreeNod* node);
    // Whether a block must open a scope of its own: it declares variables, makes strings (whose
    // temporaries the scope releases) or leaves through return, break or continue (whose unwind
    // counts include it).
    static bool NeedsScope(const cTreeNod* list);

    cScrUnit& m_unit;
    cIntCodePool& m_pool;
    std::unordered_map<const cGlDef*, tIntCode*> m_entries;
    std::unordered_map<const cGlDef*, tIntCode*> m_constructors;
    std::unordered_map<const cTreeNod*, tIntCode*> m_statementLabels;
    // Per switch with a continue inside: where that continue leaves the switch.
    std::unordered_map<const cTreeNod*, tIntCode*> m_continueExits;
};
