// Float assignments of frame words and constants as one program (vm_float_program.h).
#include "script/vm/vm_float_program.h"

#include "script/vm/vm_fast_path.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace
{
using namespace vm_fast;
using tStep = tScrFloatProgram::tStep;

// Frame words this far out are left to the other forms (the reach must not wrap).
constexpr uint32_t kMostFrameWords = 1u << 24;
// An assignment the other forms take in fewer ops is left to them: their handlers know the shape.
constexpr int kFewestOpsReplaced = 3;

// x (Operation) y rounded to a float.
template <int Operation> [[gnu::always_inline]] inline float Computed(float x, float y)
{
    if constexpr (Operation == OP_ADD)
        return x + y;
    else if constexpr (Operation == OP_SUB)
        return x - y;
    else if constexpr (Operation == OP_MUL)
        return x * y;
    else
        return x / y;
}

// An operand: frame word k, or the constant k itself.
template <bool Constant> [[gnu::always_inline]] inline float OperandOf(const uint32_t* words, uint32_t k)
{
    return std::bit_cast<float>(Constant ? k : words[k]);
}

template <int Mode, int Inner, int Operation, bool XConstant, bool YConstant>
float StepRun(const tStep* step, const uint32_t* words, float* saved, float running)
{
    using Program = tScrFloatProgram;
    if constexpr (Mode == Program::SAVED_LEFT)
        running = Computed<Operation>(*--saved, running);
    else
    {
        float term = OperandOf<XConstant>(words, step->x);
        if constexpr (Inner != OP_MOV) term = Computed<Inner>(term, OperandOf<YConstant>(words, step->y));
        if constexpr (Mode == Program::TERM_RIGHT)
            running = Computed<Operation>(running, term);
        else if constexpr (Mode == Program::TERM_LEFT)
            running = Computed<Operation>(term, running);
        else
        {
            if constexpr (Mode == Program::SAVE_AND_START) *saved++ = running;
            running = term;
        }
    }
    ++step;
    [[clang::musttail]] return step->run(step, words, saved, running);
}
float EndRun(const tStep*, const uint32_t*, float*, float running)
{
    return running;
}

// Every step's function, by mode, inner operation (OP_MOV to OP_DIV), operation (OP_ADD to
// OP_DIV) and whether x and y are constants.
constexpr int kInners = OP_DIV + 1, kOperations = OP_DIV, kOperandKinds = 4;
constexpr int kStepKinds = (tScrFloatProgram::SAVED_LEFT + 1) * kInners * kOperations * kOperandKinds;
template <size_t... I>
constexpr std::array<tScrFloatProgram::tRun, sizeof...(I)> StepRuns(std::index_sequence<I...>)
{
    return {&StepRun<I / (kInners * kOperations * kOperandKinds), I / (kOperations * kOperandKinds) % kInners,
                     I / kOperandKinds % kOperations + OP_ADD, (I & 2) != 0, (I & 1) != 0>...};
}
constexpr std::array<tScrFloatProgram::tRun, kStepKinds> kStepRuns =
    StepRuns(std::make_index_sequence<kStepKinds>());

// The program built from the instructions one after the other. Their stack is followed as items:
// a value (a constant or a frame word), a term of two values not yet computed, the running value,
// or one saved.
class cProgramBuilder
{
public:
    // Takes one single form; false when it cannot be part of the program.
    bool Take(const tScrFastOp& single)
    {
        if (single.kind == PUSH && single.ka == IN_FRAME && single.a < kMostFrameWords)
            return Push(Load(single.a));
        if (single.kind == PUSH && single.ka == CONSTANT) return Push({ITEM_VALUE, {true, single.a}});
        if (single.kind == ARITH_FLOAT && single.pops == 2 && IsComputed(single.sub) && m_items.size() >= 2)
        {
            --m_words;
            Combine(single.sub);
            return m_fits;
        }
        return false;
    }

    // The program that stores the value taken so far with `store`; none when it does not fit.
    std::unique_ptr<tScrFloatProgram> Stored(const tScrFastOp& store)
    {
        if (store.kind != STORE_FLOAT || store.pops != 1 || store.kd != IN_FRAME ||
            store.d >= kMostFrameWords || m_items.size() != 1)
            return nullptr;
        const bool plain = store.sub == OP_MOV && store.ka == ON_STACK;
        const bool compound =
            IsComputed(store.sub) && store.ka == IN_FRAME && store.a == store.d && store.kb == ON_STACK;
        if (plain && m_items.back().kind == ITEM_VALUE) return nullptr; // a copy: the copy forms take it
        if (!plain && !compound) return nullptr;
        if (compound)
        {
            m_items.insert(m_items.begin(), Load(store.d));
            Combine(store.sub);
        }
        if (m_items.back().kind == ITEM_TERM) Start(m_items.back());
        if (!m_fits) return nullptr;
        m_program->steps[m_stepCount] = {EndRun, 0, 0};
        m_program->slot = store.d;
        return std::move(m_program);
    }

private:
    struct tValue
    {
        bool constant = true;
        uint32_t k = 0;
    };
    enum eItem : uint8_t
    {
        ITEM_VALUE,
        ITEM_TERM,
        ITEM_RUNNING,
        ITEM_SAVED,
    };
    struct tItem
    {
        eItem kind;
        tValue x = {}, y = {};
        uint8_t inner = OP_MOV;
    };

    static bool IsComputed(uint8_t operation)
    {
        return operation == OP_ADD || operation == OP_SUB || operation == OP_MUL || operation == OP_DIV;
    }
    static bool IsOperand(const tItem& item) { return item.kind == ITEM_VALUE || item.kind == ITEM_TERM; }

    bool Push(const tItem& item)
    {
        m_items.push_back(item);
        m_program->depth = std::max(m_program->depth, ++m_words);
        return m_fits;
    }
    tItem Load(uint32_t word)
    {
        m_program->reach = std::max(m_program->reach, word + 1);
        return {ITEM_VALUE, {false, word}};
    }

    // The top two items combined into one.
    void Combine(uint8_t operation)
    {
        using Program = tScrFloatProgram;
        const tItem right = m_items.back();
        m_items.pop_back();
        const tItem left = m_items.back();
        m_items.pop_back();
        if (left.kind == ITEM_VALUE && right.kind == ITEM_VALUE)
        {
            m_items.push_back({ITEM_TERM, left.x, right.x, operation});
            return;
        }
        // The running value is above every saved one: a saved left has the running value right.
        if (left.kind == ITEM_RUNNING)
            Emit(Program::TERM_RIGHT, operation, right);
        else if (right.kind == ITEM_RUNNING)
            Emit(IsOperand(left) ? Program::TERM_LEFT : Program::SAVED_LEFT, operation, left);
        else
        {
            Start(left);
            Emit(Program::TERM_RIGHT, operation, right);
        }
        m_items.push_back({ITEM_RUNNING});
    }
    // Starts the running value with an operand, saving the one there is.
    void Start(const tItem& operand)
    {
        const auto running = std::find_if(m_items.begin(), m_items.end(),
                                          [](const tItem& item) { return item.kind == ITEM_RUNNING; });
        const bool saves = running != m_items.end();
        if (saves) running->kind = ITEM_SAVED;
        Emit(saves ? tScrFloatProgram::SAVE_AND_START : tScrFloatProgram::START, OP_ADD, operand);
    }
    // A step of its mode and operation on an operand (a start's operation is none: any will do).
    void Emit(int mode, uint8_t operation, const tItem& operand)
    {
        if (m_stepCount == tScrFloatProgram::kMostSteps)
        {
            m_fits = false;
            return;
        }
        const bool term = operand.kind == ITEM_TERM;
        const tValue x = operand.x, y = term ? operand.y : operand.x;
        const int inner = term ? operand.inner : OP_MOV;
        const int kind = ((mode * kInners + inner) * kOperations + operation - OP_ADD) * kOperandKinds +
                         x.constant * 2 + y.constant;
        m_program->steps[m_stepCount++] = {kStepRuns[kind], x.k, y.k};
    }

    std::unique_ptr<tScrFloatProgram> m_program = std::make_unique<tScrFloatProgram>();
    int m_stepCount = 0;
    std::vector<tItem> m_items;
    uint32_t m_words = 0; // the words the instructions have pushed
    bool m_fits = true;
};

// The program of the float assignment whose value's instructions start at `first`, and the
// instructions it covers; null when there is none.
std::unique_ptr<tScrFloatProgram> FloatAssignmentAt(const std::vector<tScrFastOp>& singles, int first,
                                                    int& length)
{
    cProgramBuilder builder;
    const int count = static_cast<int>(singles.size());
    int at = first;
    while (at < count && builder.Take(singles[at]))
        ++at;
    if (at == first || at == count) return nullptr;
    length = at + 1 - first;
    return builder.Stored(singles[at]);
}
} // namespace

void vm_fast::FuseFloatAssignment(const std::vector<tScrFastOp>& singles, std::vector<tScrFastOp>& fast,
                                  int first)
{
    int length = 0;
    std::unique_ptr<tScrFloatProgram> program = FloatAssignmentAt(singles, first, length);
    if (!program || length > UINT8_MAX) return;
    // The ops the run takes over these instructions now: they must end with the store.
    int ops = 0, at = first;
    while (at < first + length)
    {
        at += std::max<int>(fast[at].length, 1);
        ++ops;
    }
    if (at != first + length || ops < kFewestOpsReplaced) return;
    tScrFastOp op = singles[first];
    op.kind = STORE_FLOAT;
    op.sub = kFloatProgramSub;
    op.ka = op.kb = CONSTANT;
    op.kd = IN_FRAME;
    op.d = program->slot;
    op.pops = 0;
    op.length = static_cast<uint8_t>(length);
    op.cost = op.length;
    op.floatProgram = std::move(program);
    fast[first] = op;
}
