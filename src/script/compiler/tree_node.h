// cTreeNod: one node of the script compiler's syntax tree. The parser builds them; the semantic
// passes attach definitions, resolved names and result types; emission will hang code on them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct cGlDef;
struct tImpKey;

// Node operations.
enum eTreeOp : int
{
    TN_CLASS = 1,
    TN_IF = 2,
    TN_STATE = 3,
    TN_FUNCTION = 4,
    TN_CLASS_REF = 5,
    TN_ASSIGN = 7,
    TN_BREAK = 8,
    TN_CONTINUE = 9,
    TN_RETURN = 10,
    TN_DO = 11,
    TN_FOR = 12,
    TN_SWITCH = 13,
    TN_SWITCH_STR = 14,
    TN_CASE = 15,
    TN_DEFAULT = 16,
    TN_TRACE = 17,
    TN_EMPTY = 18,
    TN_WHILE = 19,
    TN_CALL = 20,
    TN_NAME = 21,
    TN_NAME_INDEX = 22,
    TN_MEMBER = 23,
    TN_MEMBER_INDEX = 24,
    TN_DEC = 25,
    TN_INC = 26,
    TN_ADD_ASSIGN = 27,
    TN_SUB_ASSIGN,
    TN_MUL_ASSIGN,
    TN_DIV_ASSIGN,
    TN_MOD_ASSIGN,
    TN_AND_ASSIGN,
    TN_XOR_ASSIGN,
    TN_OR_ASSIGN,
    TN_SHL_ASSIGN,
    TN_SHR_ASSIGN = 36,
    TN_EQ = 37,
    TN_SIMILAR,
    TN_NE,
    TN_GE,
    TN_LE,
    TN_BIT_AND = 42,
    TN_BIT_OR,
    TN_SHL,
    TN_SHR,
    TN_ADD = 46,
    TN_MIN = 47,
    TN_NEG = 48,
    TN_MUL,
    TN_DIV,
    TN_MOD,
    TN_LT,
    TN_GT,
    TN_NOT,
    TN_AND,
    TN_OR,
    TN_XOR,
    TN_BIT_NOT = 58,
    TN_COND = 59,
    TN_CONST_INT = 60,
    TN_CONST_FLOAT,
    TN_CONST_VECT2,
    TN_CONST_VECT3,
    TN_CONST_STRING = 64,
    TN_PARAM = 71,
    TN_VAR = 72,
    TN_VAR_ARRAY = 73,
    TN_CLASS_DECL = 74,
    TN_FILE_START = 75,
    TN_PRIVATE = 76,
    TN_PUBLIC = 77,
    TN_FUNCTION_ALT = 78,
    TN_INCLUDE = 79,
    TN_INVALIDATE = 80,
    TN_BLOCK = 81,
    TN_REF_PARAM = 82,
    TN_ABS = 83,
    TN_ATAN,
    TN_CAPS,
    TN_CLAMP,
    TN_COS,
    TN_EXP,
    TN_LOG,
    TN_LEN,
    TN_LEFT,
    TN_MID,
    TN_SUB,
    TN_MAX,
    TN_RAND,
    TN_RIGHT,
    TN_SIN,
    TN_SQRT,
    TN_STRIN,
    TN_TAN = 100,
    TN_VAR_MANAGED = 101,
    TN_FLOAT_ARG = 102,
    TN_LATENT_FUNCTION = 103,
    TN_SETSTATE = 104,
    TN_VAR_INSTANCE = 105,
    TN_ISVALID = 106,
    TN_GETIDX,
    TN_SETIDX,
    TN_SPRINTF,
    TN_SSCANF,
    TN_ATOI,
    TN_ATOF = 112,
    TN_ALLOC = 113,
    TN_DISCARD = 114,
    TN_NEW = 115,
    TN_NEW_FIELD = 116,
    TN_NEW_FIELD_ALT = 117,
    TN_CONST = 118,
    TN_CONST_NEG,
    TN_CONST_ARRAY,
    TN_CONST_ELEM,
    TN_CONST_ELEM_NEG = 122,
    TN_ITOA = 123,
    TN_FTOA = 124,
    TN_TO_INT = 125,
    TN_TO_FLOAT = 126,
    TN_SETTARGET = 127,
    TN_BREAKPOINT = 128,
    TN_TO_OBJECT = 129, // inserted: an object taken by address passes as its handle
};

// Check bits: which checks the semantic pass runs on a node, in the order it runs them.
enum : uint32_t
{
    CHK_NAME = 0x2,
    CHK_FUNCTION = 0x4,
    CHK_CHILD1_DECL = 0x8,
    CHK_CHILD1_INDEX = 0x10,
    CHK_CHILD2_DECL = 0x20,
    CHK_RETURN = 0x40,
    CHK_CHILD1_BOOL = 0x80,
    CHK_CHILD2_BOOL = 0x100,
    CHK_SWITCH = 0x200,
    CHK_TRACE = 0x400,
    CHK_CALL = 0x800,
    CHK_MEMBER = 0x1000,
    CHK_CHILD2_INDEX = 0x2000,
    CHK_CHILD1_CHILD2 = 0x4000,
    CHK_CHILD1_FLOAT = 0x8000,
    CHK_TARGET = 0x10000,
    CHK_CHILD1_INT = 0x20000,
    CHK_CHILD2_CHILD3 = 0x80000,
    CHK_CLASS_TYPE = 0x100000,
    CHK_BREAKABLE = 0x200000,
    CHK_TWO_WAY = 0x400000,
    CHK_CLASS_ARG = 0x800000,
    CHK_NOT_STRING = 0x1000000,
    CHK_CHILD1_STRING = 0x2000000,
    CHK_CHILD2_INT = 0x4000000,
    CHK_ALL_STRING = 0x8000000,
    CHK_ALL_FLOAT = 0x10000000,
    CHK_MANAGED = 0x20000000,
    CHK_NOT_CLASS = 0x40000000,
    CHK_SETSTATE = 0x80000000,
};

// Extra bits.
enum : uint32_t
{
    EXT_FORMAT = 0x2,     // sprintf, sscanf
    EXT_DISCARD = 0x4,    // call statement whose result is unused
    EXT_BASE_CLASS = 0x8, // must lie inside a cBaseClass-derived class
    EXT_SUPER = 0x10,
    EXT_GLOBAL = 0x20,
    EXT_CHILD2_FLOAT = 0x40,
    EXT_CHILD3_INT = 0x80,
};

// The checks and extra bits of a node, named by what the parser (or a pass) builds with them.
struct tNodeChecks
{
    uint32_t check = 0;
    uint32_t extra = 0;
};

namespace checks
{
constexpr tNodeChecks kNone{};
constexpr tNodeChecks kFunction{CHK_FUNCTION};
constexpr tNodeChecks kCall{CHK_CALL};
constexpr tNodeChecks kArrayDecl{CHK_CHILD1_INDEX};
constexpr tNodeChecks kReturn{CHK_RETURN};
constexpr tNodeChecks kDoOrFor{CHK_CHILD2_BOOL};   // the condition is child 2
constexpr tNodeChecks kCondition{CHK_CHILD1_BOOL}; // if, while, !
constexpr tNodeChecks kSwitch{CHK_SWITCH};
constexpr tNodeChecks kTrace{CHK_TRACE};
constexpr tNodeChecks kName{CHK_NAME};
constexpr tNodeChecks kNameIndex{CHK_NAME | CHK_CHILD1_INDEX};
constexpr tNodeChecks kMember{CHK_NAME | CHK_MEMBER};
constexpr tNodeChecks kMemberIndex{CHK_NAME | CHK_MEMBER | CHK_CHILD2_INDEX};
constexpr tNodeChecks kOperator{CHK_CHILD1_CHILD2 | CHK_TWO_WAY |
                                CHK_NOT_CLASS};           // arithmetic, comparisons, min, max
constexpr tNodeChecks kStep{CHK_TARGET | CHK_CHILD1_INT}; // ++ --
constexpr tNodeChecks kFloatFunction{CHK_CHILD1_FLOAT};   // also unary minus
constexpr tNodeChecks kConditional{CHK_CHILD1_BOOL | CHK_CHILD2_CHILD3};
constexpr tNodeChecks kArithmeticAssign{CHK_CHILD1_CHILD2 | CHK_TARGET | CHK_NOT_STRING | CHK_NOT_CLASS};
constexpr tNodeChecks kIntegerAssign{CHK_CHILD1_CHILD2 | CHK_TARGET | CHK_CHILD1_INT};
constexpr tNodeChecks kIntegerOperator{CHK_CHILD1_CHILD2 | CHK_TWO_WAY};
constexpr tNodeChecks kLogical{CHK_CHILD1_BOOL | CHK_CHILD1_CHILD2 | CHK_TWO_WAY};
constexpr tNodeChecks kClassType{CHK_CLASS_TYPE}; // new, a reference parameter of a class
constexpr tNodeChecks kBreak{CHK_BREAKABLE};
constexpr tNodeChecks kIntegerOperand{CHK_CHILD1_INT};
constexpr tNodeChecks kStringFunction{CHK_CHILD1_STRING};
constexpr tNodeChecks kStringIntIntFunction{CHK_CHILD1_STRING | CHK_CHILD2_INT | CHK_CHILD2_CHILD3};
constexpr tNodeChecks kAddAssign{CHK_CHILD1_CHILD2 | CHK_TARGET | CHK_NOT_CLASS}; // strings may be appended
constexpr tNodeChecks kFloatArguments{CHK_ALL_FLOAT};
constexpr tNodeChecks kStringIntFunction{CHK_CHILD1_STRING | CHK_CHILD2_INT};
constexpr tNodeChecks kStringArguments{CHK_ALL_STRING};
constexpr tNodeChecks kManagedVariable{CHK_CLASS_TYPE | CHK_MANAGED};
constexpr tNodeChecks kAssign{CHK_CHILD1_CHILD2 | CHK_TARGET};
constexpr tNodeChecks kSetState{CHK_SETSTATE};
constexpr tNodeChecks kClassArgument{CHK_CLASS_ARG};
constexpr tNodeChecks kSetIndex{CHK_CLASS_ARG | CHK_CHILD2_INT, EXT_BASE_CLASS};
constexpr tNodeChecks kFormat{CHK_CHILD1_STRING, EXT_FORMAT}; // sprintf, sscanf
constexpr tNodeChecks kInBaseClass{0, EXT_BASE_CLASS};
constexpr tNodeChecks kSuper{0, EXT_SUPER};
constexpr tNodeChecks kGlobal{0, EXT_GLOBAL};
constexpr tNodeChecks kAlloc{CHK_CHILD1_STRING | CHK_CHILD2_INT | CHK_TARGET};
constexpr tNodeChecks kFloatToText{CHK_CHILD1_STRING | CHK_TARGET, EXT_CHILD2_FLOAT | EXT_CHILD3_INT};
} // namespace checks

// State bits.
enum : uint16_t
{
    NODE_INHERITED = 0x2,
    NODE_INHERITING = 0x4,
    NODE_ADDRESS = 0x8,
    NODE_REFERENCE = 0x40,
    NODE_FORWARD = 0x80,
    NODE_FLOAT_ONLY = 0x100,
    NODE_EDITOR = 0x200,
};

// Resolution kinds of a name.
enum eResolveKind : int
{
    RES_NONE = 0,
    RES_STATE_OF_CLASS = 1,
    RES_ENGINE_CLASS_MEMBER = 2,
    RES_SCRIPT_CLASS = 3,
    RES_ENGINE_VARIABLE = 4,
    RES_SCRIPT_VARIABLE = 5,
    RES_ENGINE_FUNCTION = 6,
    RES_MEMBER_FUNCTION = 7,
    RES_STATE = 8,
    RES_GLOBAL_FUNCTION = 9,
    RES_PARAMETER = 10,
    RES_REF_PARAMETER = 11,
    RES_ENGINE_GLOBAL = 12,
    RES_ENGINE_STATIC_VARIABLE = 13,
    RES_MANAGED = 14,
    RES_ENGINE_CONSTANT = 15,
    RES_GLOBAL_NAME = 16,
    RES_BY_NAME = 17,
    RES_SCRIPT_CONSTANT = 18,
};

constexpr int kNodeChildren = 5;

// One node. Children are sibling lists; the first node of a list points at the list's last node.
// Nodes are owned by the cScrTree that made them and never freed one by one.
struct cTreeNod
{
    int line = 0;
    int op = 0;
    int declType = 0;
    int resultType = -1;
    int name = -1;
    int name2 = -1;
    uint32_t check = 0;
    uint32_t extra = 0;
    uint16_t state = 0;
    float floatValue = 0.0f;
    float vector[3] = {0.0f, 0.0f, 0.0f};
    int childTypes[kNodeChildren] = {-51, -51, -51, -51, -51};
    cTreeNod* child[kNodeChildren] = {};
    cTreeNod* next = nullptr;
    cTreeNod* prev = nullptr;
    cTreeNod* parent = nullptr;
    cTreeNod* last = nullptr;
    int variant = 0;
    int instanceIndex = -1;
    cGlDef* def = nullptr; // the definition this node makes or opens
    int frameOffset = 0;
    int unwindWords = 0;
    int file = 0;
    int resolveKind = 1;
    int resolvedIndex = -1;
    cGlDef* resolvedDef = nullptr;
    const tImpKey* resolvedExport = nullptr;
    int height = 1; // longest path to a leaf; bounds the depth of every recursive pass

    cTreeNod* Child(int n) const { return child[n - 1]; }
    // Links the list after this list's last node; the new nodes take this list's parent.
    void Append(cTreeNod* list);
    // Puts the node right after this one in its list.
    void InsertAfter(cTreeNod* node);
    // Number of nodes in the list starting here.
    int ListLength() const;
    bool IsFunction() const { return op == TN_FUNCTION || op == TN_FUNCTION_ALT || op == TN_LATENT_FUNCTION; }
    bool IsVariable() const
    {
        return op == TN_VAR || op == TN_VAR_ARRAY || op == TN_VAR_MANAGED || op == TN_VAR_INSTANCE;
    }
    bool IsLoop() const { return op == TN_DO || op == TN_FOR || op == TN_WHILE; }
    bool IsSwitch() const { return op == TN_SWITCH || op == TN_SWITCH_STR; }
};

// Owner of every node of one compilation; NewNode sets the node's checks and the children's
// parent links.
class cScrTree
{
public:
    cTreeNod* NewNode(const tNodeChecks& checks, int op, int declType, int name, int name2, int line,
                      int file, cTreeNod* c1 = nullptr, cTreeNod* c2 = nullptr, cTreeNod* c3 = nullptr,
                      cTreeNod* c4 = nullptr, cTreeNod* c5 = nullptr);
    void SetChild(cTreeNod* node, int n, cTreeNod* list);
    size_t Count() const { return m_count; }

private:
    // Nodes come in blocks: a project makes hundreds of thousands of them.
    static constexpr size_t kBlockNodes = 256;
    std::vector<std::unique_ptr<cTreeNod[]>> m_blocks;
    size_t m_count = 0;
};
