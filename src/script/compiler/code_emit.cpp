#include "script/compiler/code_emit.h"

#include "quorblet/script_instruction.h"
#include "script/compiler/compile_unit.h"
#include "script/compiler/compiler_types.h"
#include "script/compiler/emit_ops.h"

#include <bit>

namespace
{
using namespace emit;

// Family bases of the typed operators: group and number; -1 when the operator is not typed.
struct tFamily
{
    int group;
    int base;
    bool typed;
};

bool OperatorFamily(int op, tFamily* family)
{
    switch (op)
    {
    case TN_ADD:
        *family = {1, kMatAdd, true};
        return true;
    case TN_SUB:
        *family = {1, kMatSub, true};
        return true;
    case TN_MUL:
        *family = {1, kMatMul, true};
        return true;
    case TN_DIV:
        *family = {1, kMatDiv, true};
        return true;
    case TN_MOD:
        *family = {1, kMatModInt, false};
        return true;
    case TN_BIT_AND:
        *family = {1, kMatAnd, false};
        return true;
    case TN_BIT_OR:
        *family = {1, kMatOr, false};
        return true;
    case TN_SHL:
        *family = {1, kMatShl, false};
        return true;
    case TN_SHR:
        *family = {1, kMatShr, false};
        return true;
    case TN_XOR:
        *family = {1, kMatXor, false};
        return true;
    case TN_EQ:
        *family = {2, kBinEq, true};
        return true;
    case TN_SIMILAR:
        *family = {2, kBinSimilar, true};
        return true;
    case TN_NE:
        *family = {2, kBinNe, true};
        return true;
    case TN_GE:
        *family = {2, kBinGe, true};
        return true;
    case TN_LE:
        *family = {2, kBinLe, true};
        return true;
    case TN_LT:
        *family = {2, kBinLt, true};
        return true;
    case TN_GT:
        *family = {2, kBinGt, true};
        return true;
    case TN_AND:
        *family = {2, kBinLogAnd, false};
        return true;
    case TN_OR:
        *family = {2, kBinLogOr, false};
        return true;
    case TN_ASSIGN:
        *family = {3, kAssSet, true};
        return true;
    case TN_ADD_ASSIGN:
        *family = {3, kAssAdd, true};
        return true;
    case TN_SUB_ASSIGN:
        *family = {3, kAssSub, true};
        return true;
    case TN_MUL_ASSIGN:
        *family = {3, kAssMul, true};
        return true;
    case TN_DIV_ASSIGN:
        *family = {3, kAssDiv, true};
        return true;
    case TN_MOD_ASSIGN:
        *family = {3, kAssModInt, false};
        return true;
    case TN_AND_ASSIGN:
        *family = {3, kAssAnd, false};
        return true;
    case TN_XOR_ASSIGN:
        *family = {3, kAssXor, false};
        return true;
    case TN_OR_ASSIGN:
        *family = {3, kAssOr, false};
        return true;
    case TN_SHL_ASSIGN:
        *family = {3, kAssShl, false};
        return true;
    case TN_SHR_ASSIGN:
        *family = {3, kAssShr, false};
        return true;
    default:
        return false;
    }
}

// Families whose string member does nothing in the machine: refused rather than emitted.
bool HasStringMember(const tFamily& family)
{
    if (family.group == 2) return true;
    return family.group == 3 && (family.base == kAssSet || family.base == kAssAdd);
}

// Vectors have no ordering comparisons.
bool HasVectorMember(const tFamily& family)
{
    return !(family.group == 2 && family.base >= kBinGe);
}
} // namespace

tIntCode* cScrEmitter::Op(int group, int op, uint32_t operand, tIntCode* target)
{
    return m_pool.New(group, op, operand, target);
}

tIntCode* cScrEmitter::Label()
{
    return Op(0, IC_LABEL);
}

int cScrEmitter::Unsupported(const cTreeNod* node)
{
    return m_unit.Report(node, -111);
}

int cScrEmitter::LoopDepth(const cTreeNod* node)
{
    int depth = 0;
    for (const cTreeNod* scope = node->parent; scope; scope = scope->parent)
        if (scope->IsLoop() || scope->IsSwitch()) ++depth;
    return depth;
}

tIntCode* cScrEmitter::StatementLabel(const cTreeNod* statement)
{
    tIntCode*& label = m_statementLabels[statement];
    if (!label) label = Label();
    return label;
}

tIntCode* cScrEmitter::Entry(const cGlDef* function)
{
    tIntCode*& entry = m_entries[function];
    if (!entry)
    {
        entry = Op(0, IC_EMPTY);
        entry->def = const_cast<cGlDef*>(function);
    }
    return entry;
}

int cScrEmitter::EmitProject(tCodeSeq* out)
{
    return List(m_unit.root, out);
}

int cScrEmitter::EmitFiles(std::vector<tCodeSeq>* files)
{
    files->assign(m_unit.files.size(), tCodeSeq{});
    for (cTreeNod* node = m_unit.root; node; node = node->next)
    {
        if (node->file < 0 || node->file >= static_cast<int>(files->size())) return Unsupported(node);
        m_pool.SetPosition(node->file, node->line);
        const int result = Node(node, &(*files)[node->file]);
        if (result < 0) return result;
    }
    return 0;
}

int cScrEmitter::List(cTreeNod* list, tCodeSeq* out)
{
    for (cTreeNod* node = list; node; node = node->next)
    {
        m_pool.SetPosition(node->file, node->line);
        const int result = Node(node, out);
        if (result < 0) return result;
    }
    return 0;
}

int cScrEmitter::Children(cTreeNod* node, int count, tCodeSeq* out)
{
    for (int i = 1; i <= count; ++i)
    {
        const int result = List(node->Child(i), out);
        if (result < 0) return result;
    }
    return 0;
}

int cScrEmitter::Node(cTreeNod* node, tCodeSeq* out)
{
    switch (node->op)
    {
    case TN_FUNCTION:
    case TN_FUNCTION_ALT:
    case TN_LATENT_FUNCTION:
        return Function(node, out);
    case TN_FILE_START:
    case TN_PRIVATE:
    case TN_PUBLIC:
    case TN_EMPTY:
    case TN_CLASS_DECL:
    case TN_SSCANF:
    case TN_CONST:
    case TN_CONST_NEG:
    case TN_CONST_ARRAY:
    case TN_INCLUDE:
    case TN_PARAM:
    case TN_REF_PARAM:
        // Nothing runs; sscanf's arguments are not evaluated.
        out->Append(Op(0, IC_EMPTY, static_cast<uint32_t>(node->name)));
        return 0;
    case TN_CLASS:
        return Class(node, out);
    case TN_STATE:
        return m_unit.Report(node, DIAG_STATE_SCOPE, node->name);
    default:
        return Statement(node, out);
    }
}

// A function opens its scope first, which its returns close (and a call can take along); the
// end of its body leaves the scope before returning. A body that needs no scope (no return
// statement, no variables, no strings) runs without one.
int cScrEmitter::Function(cTreeNod* node, tCodeSeq* out)
{
    if (!node->def) return Unsupported(node);
    out->Append(Entry(node->def));
    const bool scoped = NeedsScope(node->Child(2));
    if (scoped) out->Append(Op(0, kEnterScope));
    const int result = Children(node, 2, out);
    if (result < 0) return result;
    if (scoped) out->Append(Op(0, kLeaveScope));
    out->Append(Op(0, kReturn));
    return 0;
}

int cScrEmitter::Statement(cTreeNod* node, tCodeSeq* out)
{
    int result = 0;
    switch (node->op)
    {
    case TN_BLOCK:
        if (!node->Child(1))
        {
            out->Append(Op(0, IC_EMPTY));
            return 0;
        }
        if (!NeedsScope(node->Child(1))) return List(node->Child(1), out);
        out->Append(Op(0, kEnterScope));
        result = List(node->Child(1), out);
        out->Append(Op(0, kLeaveScope));
        return result;
    case TN_IF:
    case TN_COND:
    {
        tIntCode* otherwise = Label();
        tIntCode* end = Label();
        if ((result = List(node->Child(1), out)) < 0) return result;
        out->Append(Op(0, kJmpFalse, 0, otherwise));
        if ((result = List(node->Child(2), out)) < 0) return result;
        if (node->Child(3)) out->Append(Op(0, kJmp, 0, end));
        out->Append(otherwise);
        if ((result = List(node->Child(3), out)) < 0) return result;
        out->Append(end);
        return 0;
    }
    case TN_WHILE:
    case TN_DO:
    case TN_FOR:
        return Loop(node, out);
    case TN_SWITCH:
    case TN_SWITCH_STR:
        return Switch(node, out);
    case TN_DEFAULT:
        return List(node->Child(1), out);
    case TN_BREAK:
        out->Append(Op(0, kPushConst, static_cast<uint32_t>(node->unwindWords)));
        out->Append(Op(0, IC_BREAK, static_cast<uint32_t>(LoopDepth(node) - 1)));
        return 0;
    case TN_CONTINUE:
        out->Append(Op(0, kPushConst, static_cast<uint32_t>(node->unwindWords)));
        out->Append(Op(0, IC_CONTINUE));
        return 0;
    case TN_RETURN:
        return Return(node, out);
    case TN_BREAKPOINT:
        out->Append(Op(0, kBreakpoint));
        return 0;
    case TN_DISCARD:
        out->Append(Op(0, kDrop));
        return 0;
    case TN_VAR:
    case TN_VAR_ARRAY:
    case TN_VAR_MANAGED:
    case TN_VAR_INSTANCE:
        return Variable(node, out);
    case TN_ITOA:
    case TN_FTOA:
        return NumberToText(node, out);
    case TN_SETSTATE:
        return SetState(node, out);
    case TN_TRACE:
    case TN_SPRINTF:
    {
        // Every argument is one word, a float too: the machine's formatting reads each conversion's
        // argument from one word, so the checks' widening to a double is not emitted.
        const int result = List(node->Child(1), out);
        uint32_t words = 0;
        for (const cTreeNod* argument = node->Child(1); argument; argument = argument->next)
            words += argument->op != TN_FLOAT_ARG;
        out->Append(Op(0, node->op == TN_TRACE ? kTrace : kFormat, words));
        return result;
    }
    case TN_INVALIDATE:
    case TN_GETIDX:
    case TN_SETTARGET:
    case TN_SETIDX:
    {
        int result = Address(node->Child(1), out);
        if (result >= 0 && node->op == TN_SETIDX) result = List(node->Child(2), out);
        out->Append(Op(0, node->op == TN_INVALIDATE ? kClearRef
                          : node->op == TN_GETIDX   ? kRefIndex
                          : node->op == TN_SETIDX   ? kSetRef
                                                    : kSetTarget));
        return result;
    }
    case TN_ISVALID:
    {
        out->Append(Op(0, kPushConst, 0));
        const int result = List(node->Child(1), out);
        out->Append(Op(2, kBinNe));
        return result;
    }
    case TN_NEW:
    {
        // Instance blocks are data: their fields were evaluated by the checks.
        out->Append(Op(0, node->parent && node->parent->op == TN_NEW ? int{IC_EMPTY} : int{kNop}));
        return 0;
    }
    case TN_NEW_FIELD:
    case TN_NEW_FIELD_ALT:
    case TN_CONST_ELEM:
    case TN_CONST_ELEM_NEG:
        out->Append(Op(0, IC_EMPTY));
        return 0;
    default:
        return Expression(node, out);
    }
}

// Markers stand after the scope entry so a continue does not enter the scope once more; a do
// loop's continue goes to its condition (the marker's target).
int cScrEmitter::Loop(cTreeNod* node, tCodeSeq* out)
{
    const uint32_t depth = static_cast<uint32_t>(LoopDepth(node));
    tIntCode* marker = Op(0, IC_LOOP_START);
    tIntCode* end = Op(0, IC_END_LABEL, depth);
    tIntCode* condition = Label();
    int result = 0;
    if (node->op == TN_DO)
    {
        tIntCode* body = Label();
        marker->target = condition;
        out->Append(Op(0, kEnterScope));
        out->Append(marker);
        out->Append(body);
        if ((result = List(node->Child(1), out)) < 0) return result;
        out->Append(condition);
        if ((result = List(node->Child(2), out)) < 0) return result;
        out->Append(Op(0, kJmpTrue, 0, body));
    }
    else
    {
        cTreeNod* test = node->Child(node->op == TN_FOR ? 2 : 1);
        cTreeNod* body = node->Child(node->op == TN_FOR ? 4 : 2);
        tIntCode* step = Label();
        if (node->op == TN_FOR && (result = List(node->Child(1), out)) < 0) return result;
        out->Append(Op(0, kEnterScope));
        if (node->op == TN_FOR) marker->target = step;
        out->Append(marker);
        out->Append(condition);
        if ((result = List(test, out)) < 0) return result;
        out->Append(Op(0, kJmpFalse, 0, end));
        if ((result = List(body, out)) < 0) return result;
        out->Append(step);
        if (node->op == TN_FOR && (result = List(node->Child(3), out)) < 0) return result;
        out->Append(Op(0, kJmp, 0, condition));
    }
    out->Append(end);
    out->Append(Op(0, kLeaveScope));
    return 0;
}

int cScrEmitter::Switch(cTreeNod* node, tCodeSeq* out)
{
    int result = 0;
    out->Append(Op(0, kEnterScope));
    if ((result = List(node->Child(1), out)) < 0) return result;
    out->Append(Op(0, kCopyToCall));
    out->Append(Op(0, IC_LOOP_START));
    const int selectorType = ListType(node->Child(1));
    for (cTreeNod* clause = node->Child(2); clause; clause = clause->next)
    {
        m_pool.SetPosition(clause->file, clause->line);
        if (clause->op == TN_DEFAULT) out->Append(StatementLabel(clause->Child(1)));
        if ((result = clause->op == TN_CASE ? Case(clause, selectorType, out) : Statement(clause, out)) < 0)
            return result;
    }
    out->Append(Op(0, IC_END_LABEL, static_cast<uint32_t>(LoopDepth(node))));
    out->Append(Op(0, kDropCall));
    out->Append(Op(0, kLeaveScope));
    return 0;
}

// Each label of "case a or b" is compared with the selector copy on its own; a match jumps to
// the clause's statement, or, for a clause without one, to the next clause that has one.
int cScrEmitter::Case(cTreeNod* node, int selectorType, tCodeSeq* out)
{
    cTreeNod* statementClause = node;
    while (statementClause && !statementClause->Child(statementClause->op == TN_CASE ? 2 : 1))
        statementClause = statementClause->next;
    if (!statementClause) return m_unit.Report(node, DIAG_BREAKABLE);
    cTreeNod* statement = statementClause->Child(statementClause->op == TN_CASE ? 2 : 1);
    tIntCode* statementLabel = StatementLabel(statement);

    int result = 0;
    for (cTreeNod* label = node->Child(1); label; label = label->next)
    {
        const int variant = ScrConvert(selectorType, label->resultType, true).code;
        if (!MachineVariant(variant) || variant >= SCR_VAR_VECT2) return m_unit.Report(node, DIAG_CASE_LABEL);
        out->Append(Op(0, kCopyFromCall));
        cTreeNod* next = label->next;
        label->next = nullptr; // one label at a time
        result = List(label, out);
        label->next = next;
        if (result < 0) return result;
        out->Append(Op(2, kBinEq + variant));
        out->Append(Op(0, kJmpTrue, 0, statementLabel));
    }
    if (node->Child(2))
    {
        tIntCode* skip = Label();
        out->Append(Op(0, kJmp, 0, skip));
        out->Append(statementLabel);
        if ((result = List(statement, out)) < 0) return result;
        out->Append(skip);
    }
    return 0;
}

int cScrEmitter::Return(cTreeNod* node, tCodeSeq* out)
{
    // The scopes on the way out and the function's own scope.
    const uint32_t unwind = static_cast<uint32_t>(node->unwindWords + kScrScopeWords);
    if (!node->Child(1))
    {
        out->Append(Op(0, kRetDrop, unwind));
        return 0;
    }
    // The results are the words above the innermost scope's saved top: at a statement that is the
    // frame's top, unless a switch holds its selector there; then the return opens a scope of its
    // own.
    bool inSwitch = false;
    for (const cTreeNod* scope = node->parent; scope && !scope->IsFunction(); scope = scope->parent)
        inSwitch |= scope->IsSwitch();
    if (inSwitch) out->Append(Op(0, kEnterScope));
    const int result = List(node->Child(1), out);
    out->Append(Op(0, kMoveResults, inSwitch ? unwind : unwind - kScrScopeWords));
    return result;
}

// The machine's forms take the string variable and the number; a third argument is still
// evaluated for its effects and dropped, and the number is converted to the form's kind.
int cScrEmitter::NumberToText(cTreeNod* node, tCodeSeq* out)
{
    if (!node->Child(1) || ListType(node->Child(1)) != SCR_TYPE_STRING)
        return m_unit.Report(node, DIAG_TYPES);
    node->Child(1)->state |= NODE_ADDRESS; // the text is written into the variable
    int result = Children(node, 2, out);
    if (result < 0) return result;
    const bool toFloat = node->op == TN_FTOA;
    const int valueType = ListType(node->Child(2));
    if (toFloat && IsIntLike(valueType)) out->Append(Op(3, kAssIntToFloat));
    if (!toFloat && valueType == SCR_TYPE_FLOAT) out->Append(Op(3, kAssFloatToInt));
    if (cTreeNod* extra = node->Child(3))
    {
        if (TypeVariant(ListType(extra)) < 0 || TypeVariant(ListType(extra)) >= SCR_VAR_VECT2)
            return m_unit.Report(node, DIAG_TYPES);
        if ((result = List(extra, out)) < 0) return result;
        out->Append(Op(0, kDrop));
    }
    out->Append(Op(5, toFloat ? kFncFloatToStr : kFncIntToStr));
    return 0;
}

int cScrEmitter::Builtin(cTreeNod* node, tCodeSeq* out)
{
    const int result = Children(node, 3, out);
    if (result < 0) return result;
    const int first = ListType(node->Child(1));
    const int second = ListType(node->Child(2));
    const bool wantFloat = node->resultType == SCR_TYPE_FLOAT;
    int base = -1;
    switch (node->op)
    {
    case TN_ABS:
        base = kFncAbs;
        break;
    case TN_ATAN:
        base = kFncAtan;
        break;
    case TN_COS:
        base = kFncCos;
        break;
    case TN_EXP:
        base = kFncExp;
        break;
    case TN_LOG:
        base = kFncLog;
        break;
    case TN_SIN:
        base = kFncSin;
        break;
    case TN_SQRT:
        base = kFncSqrt;
        break;
    case TN_TAN:
        base = kFncTan;
        break;
    case TN_MIN:
    case TN_MAX:
    {
        // Int and int stay int; any float makes the machine's result float.
        const int variant =
            first == SCR_TYPE_FLOAT ? (second == SCR_TYPE_FLOAT ? 1 : 2) : (second == SCR_TYPE_FLOAT ? 3 : 0);
        out->Append(Op(5, (node->op == TN_MIN ? kFncMin : kFncMax) + variant));
        if (variant != 0 && !wantFloat) out->Append(Op(3, kAssFloatToInt));
        if (variant == 0 && wantFloat) out->Append(Op(3, kAssIntToFloat));
        return 0;
    }
    case TN_CLAMP:
        out->Append(Op(5, kFncClampFloat));
        return 0;
    case TN_CAPS:
        out->Append(Op(5, kFncStrUpr));
        return 0;
    case TN_LEN:
        out->Append(Op(5, kFncStrLen));
        return 0;
    case TN_ATOI:
        out->Append(Op(5, kFncAtoi));
        return 0;
    case TN_ATOF:
        out->Append(Op(5, kFncAtof));
        return 0;
    case TN_LEFT:
        out->Append(Op(5, kFncStrLeft));
        return 0;
    case TN_RIGHT:
        out->Append(Op(5, kFncStrRight));
        return 0;
    case TN_STRIN:
        out->Append(Op(5, kFncStrFind));
        return 0;
    case TN_MID:
        out->Append(Op(5, node->Child(3) ? kFncStrMid : kFncStrFrom));
        return 0;
    case TN_RAND:
        out->Append(Op(5, kFncRand));
        return 0;
    case TN_ALLOC:
        out->Append(Op(5, kFncStrReserve));
        return 0;
    default:
        return Unsupported(node);
    }
    // One-argument numeric functions: the argument's kind picks the form; abs of an int stays an
    // int unless a float is wanted.
    const bool intArgument = IsIntLike(first);
    const bool floatResult = node->op != TN_ABS || !intArgument || wantFloat;
    const int variant = !intArgument ? 1 : (floatResult ? 2 : 0);
    out->Append(Op(5, base + variant));
    if (floatResult && !wantFloat) out->Append(Op(3, kAssFloatToInt));
    return 0;
}

bool cScrEmitter::NeedsScope(const cTreeNod* list)
{
    for (const cTreeNod* node = list; node; node = node->next)
    {
        switch (node->op)
        {
        case TN_VAR:
        case TN_VAR_ARRAY:
        case TN_VAR_MANAGED:
        case TN_VAR_INSTANCE:
        case TN_RETURN:
        case TN_BREAK:
        case TN_CONTINUE:
        case TN_SWITCH:
        case TN_SWITCH_STR:
            return true;
        default:
            break;
        }
        if (node->resultType == SCR_TYPE_STRING) return true;
        for (int i = 1; i <= kNodeChildren; ++i)
            if (NeedsScope(node->Child(i))) return true;
    }
    return false;
}

namespace
{
// A plain int variable of the script: a local, parameter or member, no element of an array.
bool IsIntVariable(const cTreeNod* node)
{
    return node && !node->next && node->op == TN_NAME && node->resolvedDef && IsIntLike(node->resultType) &&
           (node->resolveKind == RES_SCRIPT_VARIABLE || node->resolveKind == RES_PARAMETER);
}
} // namespace

int cScrEmitter::CompoundAssignment(cTreeNod* node, tCodeSeq* out)
{
    const cTreeNod* target = node->Child(1);
    const cTreeNod* value = node->Child(2);
    if (node->variant != SCR_VAR_INT || !IsIntVariable(target) || !value || value->next ||
        value->variant != SCR_VAR_INT)
        return 0;
    const int operation = value->op == TN_ADD   ? kAssAdd
                          : value->op == TN_SUB ? kAssSub
                          : value->op == TN_MUL ? kAssMul
                                                : -1;
    const cTreeNod* left = value->Child(1);
    cTreeNod* right = value->Child(2);
    // The right operand is read after the variable: only one that nothing can change meanwhile.
    const bool plainRight =
        right && !right->next &&
        ((right->op == TN_CONST_INT && right->variant != SCR_VAR_FLOAT_INT) || IsIntVariable(right));
    if (operation < 0 || !IsIntVariable(left) || left->resolvedDef != target->resolvedDef ||
        left->resolveKind != target->resolveKind || !plainRight)
        return 0;
    int result = List(node->Child(1), out);
    if (result >= 0) result = List(right, out);
    if (result < 0) return result;
    out->Append(Op(3, operation + SCR_VAR_INT));
    return 1;
}

int cScrEmitter::Expression(cTreeNod* node, tCodeSeq* out)
{
    if (node->op == TN_ASSIGN)
        if (const int compound = CompoundAssignment(node, out); compound != 0)
            return compound < 0 ? compound : 0;
    switch (node->op)
    {
    case TN_CONST_INT:
    {
        const uint32_t value = static_cast<uint32_t>(node->name);
        const bool asFloat = node->variant == SCR_VAR_FLOAT_INT;
        out->Append(
            Op(0, kPushConst, asFloat ? std::bit_cast<uint32_t>(static_cast<float>(node->name)) : value));
        return 0;
    }
    case TN_CONST_FLOAT:
        out->Append(Op(0, kPushConst, std::bit_cast<uint32_t>(node->floatValue)));
        return 0;
    case TN_CONST_VECT2:
    case TN_CONST_VECT3:
        for (int i = 0; i < (node->op == TN_CONST_VECT3 ? 3 : 2); ++i)
            out->Append(Op(0, kPushConst, std::bit_cast<uint32_t>(node->vector[i])));
        return 0;
    case TN_CONST_STRING:
        out->Append(Op(0, IC_PUSH_STRING, static_cast<uint32_t>(node->name)));
        return 0;
    case TN_NAME:
        return Name(node, false, out);
    case TN_NAME_INDEX:
        return IndexedName(node, out);
    case TN_MEMBER:
        return Member(node, false, out);
    case TN_MEMBER_INDEX:
        return IndexedMember(node, out);
    case TN_CLASS_REF:
    {
        const cGlDef* cls = node->resolvedDef;
        if (!cls || cls->kind != DEF_CLASS) return Unsupported(node);
        tIntCode* push = Op(0, kPushClass, static_cast<uint32_t>(cls->index));
        push->def = const_cast<cGlDef*>(cls);
        push->file = cls->file;
        out->Append(push);
        return 0;
    }
    case TN_CALL:
        return Call(node, out);
    case TN_TO_INT:
        out->Append(Op(3, kAssFloatToInt));
        return 0;
    case TN_TO_FLOAT:
        out->Append(Op(3, kAssIntToFloat));
        return 0;
    case TN_FLOAT_ARG:
        out->Append(Op(0, IC_EMPTY));
        return 0;
    case TN_INC:
    case TN_DEC:
    {
        // The machine's increment works on an int in place.
        if (!node->Child(1) || !IsIntLike(ListType(node->Child(1)))) return m_unit.Report(node, DIAG_TYPES);
        const int result = List(node->Child(1), out);
        out->Append(Op(1, node->op == TN_INC ? kMatIncRef : kMatDecRef));
        return result;
    }
    case TN_NEG:
    case TN_BIT_NOT:
    case TN_NOT:
    {
        const int result = List(node->Child(1), out);
        if (result < 0) return result;
        const int variant = TypeVariant(ListType(node->Child(1)));
        if (node->op == TN_NEG && (variant < 0 || variant == SCR_VAR_STR))
            return m_unit.Report(node, DIAG_TYPES);
        out->Append(node->op == TN_NEG   ? Op(1, kMatNeg + variant)
                    : node->op == TN_NOT ? Op(2, kBinLogNot)
                                         : Op(1, kMatNot));
        return 0;
    }
    default:
        break;
    }
    tFamily family;
    if (!OperatorFamily(node->op, &family)) return Builtin(node, out);
    for (int i = 1; i <= 2; ++i)
    {
        // An assignment or ++ used as a value pushes nothing.
        const cTreeNod* operand = node->Child(i);
        if (!operand || (i == 2 && !ScrIsValueType(ListType(operand))))
            return m_unit.Report(node, DIAG_TYPES);
    }
    int operation = family.base;
    if (family.typed)
    {
        const int variant = node->variant;
        const bool refused = !MachineVariant(variant) ||
                             (variant == SCR_VAR_STR && !HasStringMember(family)) ||
                             (variant >= SCR_VAR_VECT2 && !HasVectorMember(family));
        if (refused || ScrIsClassType(ListType(node->Child(1)))) return m_unit.Report(node, DIAG_TYPES);
        operation += variant;
    }
    const int result = Children(node, 2, out);
    if (result < 0) return result;
    out->Append(Op(family.group, operation));
    return 0;
}
