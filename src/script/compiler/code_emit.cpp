/*
 * Walks the syntax tree and turns it into sequences of intermediate ops for the script machine. A
 * node passes from Node to Statement to Expression to Builtin, each handing on the operators it
 * does not know, and List and Children lead back into Node for the parts below. Ops are made in
 * m_pool and take effect only once appended to a tCodeSeq, so a jump can name a label that is
 * placed later. Maps keyed by tree node or definition keep the function entries, statement labels
 * and continue exits that several places share. The tree must already carry result types,
 * variants, resolved definitions and unwind words, which are read here and not worked out. A
 * negative result is an error and is passed up, with the ops appended so far left in the sequence.
 */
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
    // When true, Expression checks the node's variant and adds it to base; when false, base is
    // emitted as it stands and the variant is not looked at.
    bool typed;
};

// Covers the operators with two operands. False leaves *family unset and tells Expression to try
// Builtin instead, so a new binary operator needs a case here.
bool OperatorFamily(int op, tFamily* family)
{
    switch (op)
    {
    case TN_ADD:
        *family = {SCR_GROUP_MAT, MAT_ADD, true};
        return true;
    case TN_SUB:
        *family = {SCR_GROUP_MAT, MAT_SUB, true};
        return true;
    case TN_MUL:
        *family = {SCR_GROUP_MAT, MAT_MUL, true};
        return true;
    case TN_DIV:
        *family = {SCR_GROUP_MAT, MAT_DIV, true};
        return true;
    // The remainder, bit, shift and logical operators are untyped: each has a single machine form,
    // and Expression skips its variant checks for them.
    case TN_MOD:
        *family = {SCR_GROUP_MAT, MAT_MOD_INT, false};
        return true;
    case TN_BIT_AND:
        *family = {SCR_GROUP_MAT, MAT_AND, false};
        return true;
    case TN_BIT_OR:
        *family = {SCR_GROUP_MAT, MAT_OR, false};
        return true;
    case TN_SHL:
        *family = {SCR_GROUP_MAT, MAT_SHL, false};
        return true;
    case TN_SHR:
        *family = {SCR_GROUP_MAT, MAT_SHR, false};
        return true;
    case TN_XOR:
        *family = {SCR_GROUP_MAT, MAT_XOR, false};
        return true;
    case TN_EQ:
        *family = {SCR_GROUP_BIN, BIN_EQ, true};
        return true;
    case TN_SIMILAR:
        *family = {SCR_GROUP_BIN, BIN_SIMILAR, true};
        return true;
    case TN_NE:
        *family = {SCR_GROUP_BIN, BIN_NE, true};
        return true;
    case TN_GE:
        *family = {SCR_GROUP_BIN, BIN_GE, true};
        return true;
    case TN_LE:
        *family = {SCR_GROUP_BIN, BIN_LE, true};
        return true;
    case TN_LT:
        *family = {SCR_GROUP_BIN, BIN_LT, true};
        return true;
    case TN_GT:
        *family = {SCR_GROUP_BIN, BIN_GT, true};
        return true;
    case TN_AND:
        *family = {SCR_GROUP_BIN, BIN_LOG_AND, false};
        return true;
    case TN_OR:
        *family = {SCR_GROUP_BIN, BIN_LOG_OR, false};
        return true;
    case TN_ASSIGN:
        *family = {SCR_GROUP_ASS, ASS_SET, true};
        return true;
    case TN_ADD_ASSIGN:
        *family = {SCR_GROUP_ASS, ASS_ADD, true};
        return true;
    case TN_SUB_ASSIGN:
        *family = {SCR_GROUP_ASS, ASS_SUB, true};
        return true;
    case TN_MUL_ASSIGN:
        *family = {SCR_GROUP_ASS, ASS_MUL, true};
        return true;
    case TN_DIV_ASSIGN:
        *family = {SCR_GROUP_ASS, ASS_DIV, true};
        return true;
    case TN_MOD_ASSIGN:
        *family = {SCR_GROUP_ASS, ASS_MOD_INT, false};
        return true;
    case TN_AND_ASSIGN:
        *family = {SCR_GROUP_ASS, ASS_AND, false};
        return true;
    case TN_XOR_ASSIGN:
        *family = {SCR_GROUP_ASS, ASS_XOR, false};
        return true;
    case TN_OR_ASSIGN:
        *family = {SCR_GROUP_ASS, ASS_OR, false};
        return true;
    case TN_SHL_ASSIGN:
        *family = {SCR_GROUP_ASS, ASS_SHL, false};
        return true;
    case TN_SHR_ASSIGN:
        *family = {SCR_GROUP_ASS, ASS_SHR, false};
        return true;
    default:
        return false;
    }
}

// Families whose string member does nothing in the machine: refused rather than emitted.
bool HasStringMember(const tFamily& family)
{
    // True lets a string variant through in Expression: the BIN comparisons, plain assignment and
    // add-assign. The MAT group falls to false, so a TN_ADD with the string variant ends in
    // DIAG_TYPES.
    if (family.group == SCR_GROUP_BIN) return true;
    return family.group == SCR_GROUP_ASS && (family.base == ASS_SET || family.base == ASS_ADD);
}

// Vectors have no ordering comparisons.
bool HasVectorMember(const tFamily& family)
{
    // Relies on the numbering of the BIN codes: equality forms must lie below BIN_GE and ordering
    // forms at or above it. Renumbering them would change which vector comparisons are accepted.
    return !(family.group == SCR_GROUP_BIN && family.base >= BIN_GE);
}
} // namespace

// Creates the op without appending it. Callers may hold the pointer as a jump target and append it
// later, as Loop does with its end label.
tIntCode* cScrEmitter::Op(int group, int op, uint32_t operand, tIntCode* target)
{
    return m_pool.New(group, op, operand, target);
}

tIntCode* cScrEmitter::Label()
{
    return Op(SCR_GROUP_IC, IC_LABEL);
}

int cScrEmitter::Unsupported(const cTreeNod* node)
{
    return m_unit.Report(node, -111);
}

// Counts the loops and switches around the node, not the node itself, so a loop at the top of a
// function has depth 0. Break and the end labels must both use this count to meet.
int cScrEmitter::LoopDepth(const cTreeNod* node)
{
    int depth = 0;
    for (const cTreeNod* scope = node->parent; scope; scope = scope->parent)
        if (scope->IsLoop() || scope->IsSwitch()) ++depth;
    return depth;
}

tIntCode* cScrEmitter::StatementLabel(const cTreeNod* statement)
{
    // Keyed by the statement node, so whoever asks first creates the label and later callers get
    // the same one. That lets a case without a statement jump to a label that a later clause
    // places.
    tIntCode*& label = m_statementLabels[statement];
    if (!label) label = Label();
    return label;
}

tIntCode* cScrEmitter::Entry(const cGlDef* function)
{
    // One entry op per function, created on first request, whether that comes before or after the
    // body is emitted. Function appends this same op, so references taken earlier lead to the
    // body.
    tIntCode*& entry = m_entries[function];
    if (!entry)
    {
        entry = Op(SCR_GROUP_IC, IC_EMPTY);
        entry->def = const_cast<cGlDef*>(function);
    }
    return entry;
}

// Puts the whole tree into one sequence, where EmitFiles gives each source file its own.
int cScrEmitter::EmitProject(tCodeSeq* out)
{
    return List(m_unit.root, out);
}

int cScrEmitter::EmitFiles(std::vector<tCodeSeq>* files)
{
    // Drops whatever the vector held and makes one empty sequence per file, so the index in the
    // result is the file number of the nodes.
    files->assign(m_unit.files.size(), tCodeSeq{});
    for (cTreeNod* node = m_unit.root; node; node = node->next)
    {
        // The file number is used as an index two lines below, so a negative or too large one is
        // reported before that.
        if (node->file < 0 || node->file >= static_cast<int>(files->size())) return Unsupported(node);
        m_pool.SetPosition(node->file, node->line);
        const int result = Node(node, &(*files)[node->file]);
        if (result < 0) return result;
    }
    return 0;
}

// Emits the node and the siblings after it, in order, up to the first error. A null list emits
// nothing and gives 0, which lets callers pass optional parts such as a missing else without a
// test.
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

// Child slots count from 1. An empty slot is an empty list and adds no op.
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
        out->Append(Op(SCR_GROUP_IC, IC_EMPTY, static_cast<uint32_t>(node->name)));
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
    // The definition is needed for the entry op, the latent flag and the frame size, so a function
    // node without one is refused before anything is appended.
    if (!node->def) return Unsupported(node);
    out->Append(Entry(node->def));
    if (node->def->flags & DEF_LATENT) ClearLocals(node->def, out);
    // Must agree with Return, which always unwinds the function's own scope: a body with a return
    // statement has to get one here. NeedsScope ensures that by listing TN_RETURN.
    const bool scoped = NeedsScope(node->Child(2));
    if (scoped) out->Append(Op(SCR_GROUP_SYS, SYS_ENTER_SCOPE));
    const int result = Children(node, 2, out);
    if (result < 0) return result;
    if (scoped) out->Append(Op(SCR_GROUP_SYS, SYS_LEAVE_SCOPE));
    // Appended even when the body ends in a return statement; control that runs off the end of the
    // body needs it.
    out->Append(Op(SCR_GROUP_SYS, SYS_RETURN));
    return 0;
}

// A latent routine's frame lies where the object's earlier routines left their words, and it lives
// on across frames: its locals start as zero words, as the object's variables do.
void cScrEmitter::ClearLocals(const cGlDef* function, tCodeSeq* out)
{
    // Starts after the parameters, which already hold the caller's arguments. With 2 parameter
    // words in a frame of 5, words 2, 3 and 4 are cleared.
    for (int word = Words(function->paramBytes); word < Words(function->size); ++word)
    {
        // Address first, then value, then the assignment: the same operand order that an
        // assignment in the script produces.
        out->Append(Op(SCR_GROUP_SLT, SLT_ADDR_LOCAL, static_cast<uint32_t>(word)));
        out->Append(Op(SCR_GROUP_SYS, SYS_PUSH_CONST, 0));
        out->Append(Op(SCR_GROUP_ASS, ASS_SET + SCR_VAR_INT));
    }
}

int cScrEmitter::Statement(cTreeNod* node, tCodeSeq* out)
{
    int result = 0;
    switch (node->op)
    {
    case TN_BLOCK:
        // An empty block still yields a placeholder op, so it contributes something to the
        // sequence without opening a scope.
        if (!node->Child(1))
        {
            out->Append(Op(SCR_GROUP_IC, IC_EMPTY));
            return 0;
        }
        if (!NeedsScope(node->Child(1))) return List(node->Child(1), out);
        out->Append(Op(SCR_GROUP_SYS, SYS_ENTER_SCOPE));
        result = List(node->Child(1), out);
        out->Append(Op(SCR_GROUP_SYS, SYS_LEAVE_SCOPE));
        return result;
    case TN_IF:
    case TN_COND:
    {
        tIntCode* otherwise = Label();
        tIntCode* end = Label();
        if ((result = List(node->Child(1), out)) < 0) return result;
        // The layout is test, jump if false to otherwise, first branch, jump to end, otherwise,
        // second branch, end. Without a third child both labels fall at the same place, so the
        // jump over the second branch is left out.
        out->Append(Op(SCR_GROUP_SYS, SYS_JMP_FALSE, 0, otherwise));
        if ((result = List(node->Child(2), out)) < 0) return result;
        if (node->Child(3)) out->Append(Op(SCR_GROUP_SYS, SYS_JMP, 0, end));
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
        // The label that cases jump to has already been placed by Switch, just before this call.
        return List(node->Child(1), out);
    case TN_BREAK:
        // The words of the scopes between the break and its loop or switch are pushed first, for
        // the break op to drop.
        out->Append(Op(SCR_GROUP_SYS, SYS_PUSH_CONST, static_cast<uint32_t>(node->unwindWords)));
        // The operand is the depth of the construct being left. For a break in a switch inside one
        // while loop, LoopDepth is 2 and the operand 1; the switch itself has depth 1 and puts
        // that number on its end label.
        out->Append(Op(SCR_GROUP_IC, IC_BREAK, static_cast<uint32_t>(LoopDepth(node) - 1)));
        return 0;
    case TN_CONTINUE:
        Continue(node, static_cast<uint32_t>(node->unwindWords), out);
        return 0;
    case TN_RETURN:
        return Return(node, out);
    case TN_BREAKPOINT:
        out->Append(Op(SCR_GROUP_SYS, SYS_BREAKPOINT));
        return 0;
    case TN_DISCARD:
        out->Append(Op(SCR_GROUP_SYS, SYS_DISCARD_RESULT));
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
        // TN_FLOAT_ARG nodes sit in the argument list but emit only a placeholder and push
        // nothing. Four nodes with one of them among them give an operand of 3; counting it would
        // make the machine take a word too many.
        for (const cTreeNod* argument = node->Child(1); argument; argument = argument->next)
            words += argument->op != TN_FLOAT_ARG;
        out->Append(Op(SCR_GROUP_SYS, node->op == TN_TRACE ? SYS_TRACE : SYS_FORMAT, words));
        return result;
    }
    case TN_INVALIDATE:
    case TN_GETIDX:
    case TN_SETTARGET:
    case TN_SETIDX:
    {
        // These operations work on the reference variable itself, so its address is emitted and
        // not its value. Only TN_SETIDX has a second operand, the index, which goes on top of the
        // address.
        int result = Address(node->Child(1), out);
        if (result >= 0 && node->op == TN_SETIDX) result = List(node->Child(2), out);
        out->Append(Op(SCR_GROUP_SYS, node->op == TN_INVALIDATE ? SYS_CLEAR_REF
                                      : node->op == TN_GETIDX   ? SYS_REF_INDEX
                                      : node->op == TN_SETIDX   ? SYS_SET_REF
                                                                : SYS_SET_TARGET));
        return result;
    }
    case TN_ISVALID:
    {
        // The zero is pushed below the validity word and the two are compared for inequality, so a
        // word of 0 gives false and another value true.
        out->Append(Op(SCR_GROUP_SYS, SYS_PUSH_CONST, 0));
        const int result = node->Child(1) ? ValidityWord(node->Child(1), out) : Unsupported(node);
        out->Append(Op(SCR_GROUP_BIN, BIN_NE));
        return result;
    }
    case TN_NEW:
    {
        // Instance blocks are data: their fields were evaluated by the checks.
        const bool nested = node->parent && node->parent->op == TN_NEW;
        out->Append(nested ? Op(SCR_GROUP_IC, IC_EMPTY) : Op(SCR_GROUP_SYS, SYS_NOP_FILLER));
        return 0;
    }
    case TN_NEW_FIELD:
    case TN_NEW_FIELD_ALT:
    case TN_CONST_ELEM:
    case TN_CONST_ELEM_NEG:
        out->Append(Op(SCR_GROUP_IC, IC_EMPTY));
        return 0;
    default:
        return Expression(node, out);
    }
}

// Markers stand after the scope entry so a continue does not enter the scope once more; a do
// loop's continue goes to its condition (the marker's target).
int cScrEmitter::Loop(cTreeNod* node, tCodeSeq* out)
{
    // Taken from outside the loop, so it equals the operand of a break that belongs directly to
    // this loop.
    const uint32_t depth = static_cast<uint32_t>(LoopDepth(node));
    tIntCode* marker = Op(SCR_GROUP_IC, IC_LOOP_START);
    tIntCode* end = Op(SCR_GROUP_IC, IC_END_LABEL, depth);
    tIntCode* condition = Label();
    int result = 0;
    if (node->op == TN_DO)
    {
        tIntCode* body = Label();
        // Without this target a continue would go back to the marker and run the body again with
        // no test.
        marker->target = condition;
        // Loops open their scope without asking NeedsScope, and the matching leave at the end is
        // just as unconditional.
        out->Append(Op(SCR_GROUP_SYS, SYS_ENTER_SCOPE));
        out->Append(marker);
        out->Append(body);
        if ((result = List(node->Child(1), out)) < 0) return result;
        out->Append(condition);
        if ((result = List(node->Child(2), out)) < 0) return result;
        // Jumps to body, behind the scope entry and the marker, so a new turn does not open a
        // second scope.
        out->Append(Op(SCR_GROUP_SYS, SYS_JMP_TRUE, 0, body));
    }
    else
    {
        // A for keeps its start in child 1, test in 2, step in 3 and body in 4; a while has its
        // test in 1 and body in 2.
        cTreeNod* test = node->Child(node->op == TN_FOR ? 2 : 1);
        cTreeNod* body = node->Child(node->op == TN_FOR ? 4 : 2);
        tIntCode* step = Label();
        // The start part runs once, before the loop's scope is opened, and lies outside the jump
        // back.
        if (node->op == TN_FOR && (result = List(node->Child(1), out)) < 0) return result;
        out->Append(Op(SCR_GROUP_SYS, SYS_ENTER_SCOPE));
        // A continue in a for must still run the step. In a loop over i below 3, a continue at i =
        // 1 goes to the step, makes i 2 and then tests; skipping the step would repeat i = 1
        // forever.
        if (node->op == TN_FOR) marker->target = step;
        out->Append(marker);
        out->Append(condition);
        if ((result = List(test, out)) < 0) return result;
        out->Append(Op(SCR_GROUP_SYS, SYS_JMP_FALSE, 0, end));
        if ((result = List(body, out)) < 0) return result;
        out->Append(step);
        if (node->op == TN_FOR && (result = List(node->Child(3), out)) < 0) return result;
        out->Append(Op(SCR_GROUP_SYS, SYS_JMP, 0, condition));
    }
    // The end label stands before the scope is left, so a failed test closes the scope that was
    // opened ahead of the marker.
    out->Append(end);
    out->Append(Op(SCR_GROUP_SYS, SYS_LEAVE_SCOPE));
    return 0;
}

int cScrEmitter::Switch(cTreeNod* node, tCodeSeq* out)
{
    int result = 0;
    out->Append(Op(SCR_GROUP_SYS, SYS_ENTER_SCOPE));
    if ((result = List(node->Child(1), out)) < 0) return result;
    // The selector is evaluated once and a copy is parked on the call side. Case fetches it again
    // for each label, and SYS_DROP_CALL removes it at the end.
    out->Append(Op(SCR_GROUP_SYS, SYS_COPY_TO_CALL));
    out->Append(Op(SCR_GROUP_IC, IC_LOOP_START));
    const int selectorType = ListType(node->Child(1));
    for (cTreeNod* clause = node->Child(2); clause; clause = clause->next)
    {
        m_pool.SetPosition(clause->file, clause->line);
        // A case without a statement may have chosen the default's statement as its target, so the
        // shared label goes in front of it. For ordinary cases, Case places the label.
        if (clause->op == TN_DEFAULT) out->Append(StatementLabel(clause->Child(1)));
        if ((result = clause->op == TN_CASE ? Case(clause, selectorType, out) : Statement(clause, out)) < 0)
            return result;
    }
    out->Append(Op(SCR_GROUP_IC, IC_END_LABEL, static_cast<uint32_t>(LoopDepth(node))));
    out->Append(Op(SCR_GROUP_SYS, SYS_DROP_CALL));
    out->Append(Op(SCR_GROUP_SYS, SYS_LEAVE_SCOPE));
    // Looked up after the clauses are emitted, since it is the continues inside them that create
    // the entry. No entry means no continue crosses this switch and no exit code is needed.
    const auto exit = m_continueExits.find(node);
    if (exit == m_continueExits.end()) return 0;
    // Reached only by the continues inside: the switch is left as its end leaves it (selector
    // copy, scope and data top), then the continue goes on from the switch's own place.
    tIntCode* after = Label();
    // The normal end of the switch must jump over the exit code, or it would drop the selector
    // copy and scope a second time and then continue the loop.
    out->Append(Op(SCR_GROUP_SYS, SYS_JMP, 0, after));
    out->Append(exit->second);
    out->Append(Op(SCR_GROUP_SYS, SYS_DROP_CALL));
    out->Append(Op(SCR_GROUP_SYS, SYS_LEAVE_SCOPE));
    // Continues from the switch's own position, so nested switches chain. With two switches in a
    // loop, the inner exit breaks to the outer exit, and that one emits IC_CONTINUE. The outer
    // switch makes its lookup later and so finds the entry created here.
    Continue(node, static_cast<uint32_t>(node->unwindWords), out);
    out->Append(after);
    return 0;
}

// A continue goes to the next turn of the innermost loop. A switch on the way is no continue
// target: the continue drops the scopes up to it and leaves it at its exit, which goes on.
void cScrEmitter::Continue(const cTreeNod* from, uint32_t words, tCodeSeq* out)
{
    // The search starts at the parent, so when Switch passes itself it finds the next loop or
    // switch outside and not itself again.
    const cTreeNod* breakable = from->parent;
    while (breakable && !breakable->IsLoop() && !breakable->IsSwitch())
        breakable = breakable->parent;
    out->Append(Op(SCR_GROUP_SYS, SYS_PUSH_CONST, words));
    if (!breakable || breakable->IsLoop())
    {
        out->Append(Op(SCR_GROUP_IC, IC_CONTINUE));
        return;
    }
    // The continues in one switch share this label; Switch places it after its clauses.
    tIntCode*& exit = m_continueExits[breakable];
    if (!exit) exit = Label();
    out->Append(Op(SCR_GROUP_SYS, SYS_BREAK, 0, exit));
}

// Each label of "case a or b" is compared with the selector copy on its own; a match jumps to
// the clause's statement, or, for a clause without one, to the next clause that has one.
int cScrEmitter::Case(cTreeNod* node, int selectorType, tCodeSeq* out)
{
    // For "case 1: case 2: f();" the first clause has no statement, so the search moves on to the
    // second and both jump to the label of f(). The statement is in child 2 of a case but in child
    // 1 of a default.
    cTreeNod* statementClause = node;
    while (statementClause && !statementClause->Child(statementClause->op == TN_CASE ? 2 : 1))
        statementClause = statementClause->next;
    if (!statementClause) return m_unit.Report(node, DIAG_BREAKABLE);
    cTreeNod* statement = statementClause->Child(statementClause->op == TN_CASE ? 2 : 1);
    tIntCode* statementLabel = StatementLabel(statement);

    int result = 0;
    for (cTreeNod* label = node->Child(1); label; label = label->next)
    {
        // The selector and label types together choose the comparison form. Vector variants and
        // those the machine does not have are refused.
        const int variant = ScrConvert(selectorType, label->resultType, true).code;
        if (!MachineVariant(variant) || variant >= SCR_VAR_VECT2) return m_unit.Report(node, DIAG_CASE_LABEL);
        out->Append(Op(SCR_GROUP_SYS, SYS_COPY_FROM_CALL));
        // List would follow the sibling links and push the remaining labels too, so the link is
        // cut for the call. It is restored before the result is checked, which keeps the tree
        // whole on an error as well.
        cTreeNod* next = label->next;
        label->next = nullptr; // one label at a time
        result = List(label, out);
        label->next = next;
        if (result < 0) return result;
        out->Append(Op(SCR_GROUP_BIN, BIN_EQ + variant));
        out->Append(Op(SCR_GROUP_SYS, SYS_JMP_TRUE, 0, statementLabel));
    }
    // Only the clause that owns the statement places its label. When none of its labels matched,
    // the jump to skip passes over the statement.
    if (node->Child(2))
    {
        tIntCode* skip = Label();
        out->Append(Op(SCR_GROUP_SYS, SYS_JMP, 0, skip));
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
    // With no results to move, one op drops the inner scopes and the function's own scope
    // together.
    if (!node->Child(1))
    {
        out->Append(Op(SCR_GROUP_SYS, SYS_RET_DROP, unwind));
        return 0;
    }
    // The results are the words above the innermost scope's saved top: at a statement that is the
    // frame's top, unless a switch holds its selector there; then the return opens a scope of its
    // own.
    bool inSwitch = false;
    // The search ends at the function node, so a switch counts only when it encloses the return
    // within this function.
    for (const cTreeNod* scope = node->parent; scope && !scope->IsFunction(); scope = scope->parent)
        inSwitch |= scope->IsSwitch();
    if (inSwitch) out->Append(Op(SCR_GROUP_SYS, SYS_ENTER_SCOPE));
    const int result = List(node->Child(1), out);
    // The operand leaves out the innermost scope, whose saved top marks where the results begin.
    // Outside a switch that scope is already in unwind, so its words come off. Inside one it is
    // the scope just opened, which unwind does not contain, so the full value stands.
    out->Append(Op(SCR_GROUP_SYS, SYS_MOVE_RESULTS, inSwitch ? unwind : unwind - kScrScopeWords));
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
    // The conversion works on the number on top of the stack, so it must come before the third
    // argument is evaluated. An itoa of a float gets ASS_FLOAT_TO_INT, an ftoa of an int
    // ASS_INT_TO_FLOAT.
    if (toFloat && IsIntLike(valueType)) out->Append(Op(SCR_GROUP_ASS, ASS_INT_TO_FLOAT));
    if (!toFloat && valueType == SCR_TYPE_FLOAT) out->Append(Op(SCR_GROUP_ASS, ASS_FLOAT_TO_INT));
    if (cTreeNod* extra = node->Child(3))
    {
        if (TypeVariant(ListType(extra)) < 0 || TypeVariant(ListType(extra)) >= SCR_VAR_VECT2)
            return m_unit.Report(node, DIAG_TYPES);
        if ((result = List(extra, out)) < 0) return result;
        out->Append(Op(SCR_GROUP_SYS, SYS_DISCARD_RESULT));
    }
    out->Append(Op(SCR_GROUP_FNC, toFloat ? FNC_FLOAT_TO_STR : FNC_INT_TO_STR));
    return 0;
}

int cScrEmitter::Builtin(cTreeNod* node, tCodeSeq* out)
{
    // Arguments go out first, in order, and the function op follows. Functions with fewer than
    // three simply have empty slots.
    const int result = Children(node, 3, out);
    if (result < 0) return result;
    const int first = ListType(node->Child(1));
    const int second = ListType(node->Child(2));
    const bool wantFloat = node->resultType == SCR_TYPE_FLOAT;
    int base = -1;
    switch (node->op)
    {
    case TN_ABS:
        base = FNC_ABS;
        break;
    case TN_ATAN:
        base = FNC_ATAN;
        break;
    case TN_COS:
        base = FNC_COS;
        break;
    case TN_EXP:
        base = FNC_EXP;
        break;
    case TN_LOG:
        base = FNC_LOG;
        break;
    case TN_SIN:
        base = FNC_SIN;
        break;
    case TN_SQRT:
        base = FNC_SQRT;
        break;
    case TN_TAN:
        base = FNC_TAN;
        break;
    case TN_MIN:
    case TN_MAX:
    {
        // Int and int stay int; any float makes the machine's result float.
        const int variant =
            first == SCR_TYPE_FLOAT ? (second == SCR_TYPE_FLOAT ? 1 : 2) : (second == SCR_TYPE_FLOAT ? 3 : 0);
        // The four forms must be numbered in a row: int and int 0, two floats 1, float and int 2,
        // int and float 3. For min(2, 1.5) the variant is 3 and the result a float, which is
        // turned back when the node wants an int.
        out->Append(Op(SCR_GROUP_FNC, (node->op == TN_MIN ? FNC_MIN : FNC_MAX) + variant));
        if (variant != 0 && !wantFloat) out->Append(Op(SCR_GROUP_ASS, ASS_FLOAT_TO_INT));
        if (variant == 0 && wantFloat) out->Append(Op(SCR_GROUP_ASS, ASS_INT_TO_FLOAT));
        return 0;
    }
    case TN_CLAMP:
        out->Append(Op(SCR_GROUP_FNC, FNC_CLAMP_FLOAT));
        return 0;
    case TN_CAPS:
        out->Append(Op(SCR_GROUP_FNC, FNC_STR_UPR));
        return 0;
    case TN_LEN:
        out->Append(Op(SCR_GROUP_FNC, FNC_STR_LEN));
        return 0;
    case TN_ATOI:
        out->Append(Op(SCR_GROUP_FNC, FNC_ATOI));
        return 0;
    case TN_ATOF:
        out->Append(Op(SCR_GROUP_FNC, FNC_ATOF));
        return 0;
    case TN_LEFT:
        out->Append(Op(SCR_GROUP_FNC, FNC_STR_LEFT));
        return 0;
    case TN_RIGHT:
        out->Append(Op(SCR_GROUP_FNC, FNC_STR_RIGHT));
        return 0;
    case TN_STRIN:
        out->Append(Op(SCR_GROUP_FNC, FNC_STR_FIND));
        return 0;
    case TN_MID:
        // Without a length argument a separate form is used, as the machine op would otherwise
        // expect a word that nobody pushed.
        out->Append(Op(SCR_GROUP_FNC, node->Child(3) ? FNC_STR_MID : FNC_STR_FROM));
        return 0;
    case TN_RAND:
        out->Append(Op(SCR_GROUP_FNC, FNC_RAND));
        return 0;
    case TN_ALLOC:
        out->Append(Op(SCR_GROUP_FNC, FNC_STR_RESERVE));
        return 0;
    default:
        return Unsupported(node);
    }
    // One-argument numeric functions: the argument's kind picks the form; abs of an int stays an
    // int unless a float is wanted.
    const bool intArgument = IsIntLike(first);
    const bool floatResult = node->op != TN_ABS || !intArgument || wantFloat;
    // Variant 0 takes and gives an int, 1 takes a float, 2 takes an int and gives a float. So
    // abs(-3) wanted as int is variant 0, and sqrt(9) wanted as int is variant 2 followed by
    // ASS_FLOAT_TO_INT.
    const int variant = !intArgument ? 1 : (floatResult ? 2 : 0);
    out->Append(Op(SCR_GROUP_FNC, base + variant));
    if (floatResult && !wantFloat) out->Append(Op(SCR_GROUP_ASS, ASS_FLOAT_TO_INT));
    return 0;
}

// Searches the siblings and their whole subtrees, so a variable in an inner block also gives the
// outer blocks a scope. Because break, continue and return are listed, each block around one of
// them opens its scope whatever else it holds, and the unwinding can count on it.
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
    // The test on next makes sure that the name stands alone, with no further node in its list,
    // such as a conversion, working on it.
    return node && !node->next && node->op == TN_NAME && node->resolvedDef && IsIntLike(node->resultType) &&
           (node->resolveKind == RES_SCRIPT_VARIABLE || node->resolveKind == RES_PARAMETER);
}
} // namespace

// Turns "x = x + y" into "x += y" for int variables. Returns 1 when emitted, 0 when the pattern
// does not fit and a negative error otherwise. The pattern checks come before the first op,
// because after a 0 Expression emits the plain assignment into the same sequence.
int cScrEmitter::CompoundAssignment(cTreeNod* node, tCodeSeq* out)
{
    const cTreeNod* target = node->Child(1);
    const cTreeNod* value = node->Child(2);
    if (node->variant != SCR_VAR_INT || !IsIntVariable(target) || !value || value->next ||
        value->variant != SCR_VAR_INT)
        return 0;
    const int operation = value->op == TN_ADD   ? ASS_ADD
                          : value->op == TN_SUB ? ASS_SUB
                          : value->op == TN_MUL ? ASS_MUL
                                                : -1;
    const cTreeNod* left = value->Child(1);
    cTreeNod* right = value->Child(2);
    // The right operand is read after the variable: only one that nothing can change meanwhile.
    const bool plainRight =
        right && !right->next &&
        ((right->op == TN_CONST_INT && right->variant != SCR_VAR_FLOAT_INT) || IsIntVariable(right));
    // The variable must be the left operand. "x = x - 3" fits, while "x = 3 - x" does not and
    // keeps its plain form, since a compound subtraction would swap the operands.
    if (operation < 0 || !IsIntVariable(left) || left->resolvedDef != target->resolvedDef ||
        left->resolveKind != target->resolveKind || !plainRight)
        return 0;
    // The variable goes out once, from the assignment's left side, and the copy inside the value
    // is skipped. "x = x - 3" becomes x, 3, then ASS_SUB with the int variant.
    int result = List(node->Child(1), out);
    if (result >= 0) result = List(right, out);
    if (result < 0) return result;
    out->Append(Op(SCR_GROUP_ASS, operation + SCR_VAR_INT));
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
        // An int constant in a float operation is converted here and needs no op at run time: 3 is
        // pushed as the bits of 3.0f, 0x40400000.
        const bool asFloat = node->variant == SCR_VAR_FLOAT_INT;
        out->Append(Op(SCR_GROUP_SYS, SYS_PUSH_CONST,
                       asFloat ? std::bit_cast<uint32_t>(static_cast<float>(node->name)) : value));
        return 0;
    }
    case TN_CONST_FLOAT:
        out->Append(Op(SCR_GROUP_SYS, SYS_PUSH_CONST, std::bit_cast<uint32_t>(node->floatValue)));
        return 0;
    case TN_CONST_VECT2:
    case TN_CONST_VECT3:
        // Vectors are pushed component by component from index 0, so the last component ends on
        // top.
        for (int i = 0; i < (node->op == TN_CONST_VECT3 ? 3 : 2); ++i)
            out->Append(Op(SCR_GROUP_SYS, SYS_PUSH_CONST, std::bit_cast<uint32_t>(node->vector[i])));
        return 0;
    case TN_CONST_STRING:
        out->Append(Op(SCR_GROUP_IC, IC_PUSH_STRING, static_cast<uint32_t>(node->name)));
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
        tIntCode* push = Op(SCR_GROUP_SYS, SYS_PUSH_CLASS, static_cast<uint32_t>(cls->index));
        push->def = const_cast<cGlDef*>(cls);
        push->file = cls->file;
        out->Append(push);
        return 0;
    }
    case TN_CALL:
        return Call(node, out);
    case TN_TO_INT:
        // The conversion nodes emit no child. They work on the value that the nodes before them in
        // the same list have left.
        out->Append(Op(SCR_GROUP_ASS, ASS_FLOAT_TO_INT));
        return 0;
    case TN_TO_FLOAT:
        out->Append(Op(SCR_GROUP_ASS, ASS_INT_TO_FLOAT));
        return 0;
    case TN_TO_OBJECT:
        // Word 0 of an object variable is its engine object: the handle an object value is.
        out->Append(Op(SCR_GROUP_SLT, SLT_STACK_PTR_OFFSET + SCR_VAR_INT, 0));
        return 0;
    case TN_FLOAT_ARG:
        out->Append(Op(SCR_GROUP_IC, IC_EMPTY));
        return 0;
    case TN_INC:
    case TN_DEC:
    {
        // The machine's increment works on an int in place.
        if (!node->Child(1) || !IsIntLike(ListType(node->Child(1)))) return m_unit.Report(node, DIAG_TYPES);
        const int result = List(node->Child(1), out);
        out->Append(Op(SCR_GROUP_MAT, node->op == TN_INC ? MAT_INC_REF : MAT_DEC_REF));
        return result;
    }
    case TN_NEG:
    case TN_BIT_NOT:
    case TN_NOT:
    {
        const int result = List(node->Child(1), out);
        if (result < 0) return result;
        const int variant = TypeVariant(ListType(node->Child(1)));
        // Only negation has typed forms, so only it needs a usable variant. The other two emit one
        // fixed op and ignore it.
        if (node->op == TN_NEG && (variant < 0 || variant == SCR_VAR_STR))
            return m_unit.Report(node, DIAG_TYPES);
        out->Append(node->op == TN_NEG   ? Op(SCR_GROUP_MAT, MAT_NEG + variant)
                    : node->op == TN_NOT ? Op(SCR_GROUP_BIN, BIN_LOG_NOT)
                                         : Op(SCR_GROUP_MAT, MAT_NOT));
        return 0;
    }
    default:
        break;
    }
    tFamily family;
    // An operator outside the binary table must be a built-in function; Builtin reports it when it
    // is not one either.
    if (!OperatorFamily(node->op, &family)) return Builtin(node, out);
    for (int i = 1; i <= 2; ++i)
    {
        // An assignment or ++ used as a value pushes nothing.
        const cTreeNod* operand = node->Child(i);
        // Both operands must exist, and the right one must have a value type. Checked before
        // anything is emitted, since the op would otherwise find too few words.
        if (!operand || (i == 2 && !ScrIsValueType(ListType(operand))))
            return m_unit.Report(node, DIAG_TYPES);
    }
    int operation = family.base;
    if (family.typed)
    {
        const int variant = node->variant;
        // The table gives the family and the node the member, so the pair is checked here. A
        // string passes for == as BIN_EQ + SCR_VAR_STR but not for subtraction, and a vector
        // passes for == but not for <.
        const bool refused = !MachineVariant(variant) ||
                             (variant == SCR_VAR_STR && !HasStringMember(family)) ||
                             (variant >= SCR_VAR_VECT2 && !HasVectorMember(family));
        if (refused || ScrIsClassType(ListType(node->Child(1)))) return m_unit.Report(node, DIAG_TYPES);
        operation += variant;
    }
    // Left operand first, then right, then the op; for assignments that puts the target below the
    // value.
    const int result = Children(node, 2, out);
    if (result < 0) return result;
    out->Append(Op(family.group, operation));
    return 0;
}
