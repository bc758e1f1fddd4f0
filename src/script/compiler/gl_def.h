// cGlDef: the compiler's definition record of a class, state, function, variable, parameter,
// constant, local scope or instance. Records are owned by the compilation (cScrUnit).
#pragma once

#include <vector>

struct cTreeNod;

enum eDefKind : int
{
    DEF_CLASS = 1,
    DEF_STATE = 2,
    DEF_FUNCTION = 3,
    DEF_VARIABLE = 4,
    DEF_PARAMETER = 5,
    DEF_REF_PARAMETER = 6,
    DEF_MANAGED = 7, // managed or instance variable
    DEF_CONSTANT = 8,
    DEF_SCOPE = 9,
    DEF_INSTANCE = 10,
};

enum : int
{
    DEF_ENGINE_FLAG1 = 0x1,
    DEF_ENGINE_BASED = 0x2, // based directly on an engine class, or a variable of engine class type
    DEF_LATENT = 0x4,
    DEF_STATE_CHANGING = 0x8,
    DEF_MEMBER = 0x10,
    DEF_OTHER_FILE = 0x20,
    DEF_BASE_CLASS = 0x40, // derives from cBaseClass: managed objects allowed
    DEF_STATE_FUNCTION = 0x200,
    DEF_EDITOR = 0x400,
    DEF_FRAME_OBJECT = 0x800, // a plain object in a frame, passed as an `object` value somewhere
};

enum : int
{
    BASE_SCRIPT = 2,
    BASE_ENGINE = 3,
};

struct cGlDef
{
    int name = -1; // identifier index; -1 for a local scope
    int base = -1; // class: base index; state: base state identifier; array: element count
    int kind = 0;
    int size = 0;       // class: object bytes; function: frame bytes
    int paramBytes = 0; // function: bytes its parameters take at the start of its frame
    int baseKind = 0;
    int flags = 0;
    int type = 0;                // variable, parameter, constant: type code; function: return type
    std::vector<int> paramTypes; // reference parameters negated
    int file = 0;
    std::vector<cGlDef*> states;
    std::vector<cGlDef*> functions; // own and, after inheritance, merged base functions
    std::vector<cGlDef*> variables; // functions: parameters first, then locals
    cGlDef* owner = nullptr;
    cTreeNod* node = nullptr;
    int index = -1;
    int offset = 0;
    int resolvedBase = -1;
    int classType = -1; // class-typed variable: the class type code once resolved

    int ParamCount() const { return static_cast<int>(paramTypes.size()); }
};
