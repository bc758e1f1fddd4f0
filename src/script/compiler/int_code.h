// tIntCode: the compiler's intermediate instruction. Emission strings them into singly linked
// lists; finishing resolves the pseudo-instructions and writes the 8-byte instructions.
#pragma once

#include <cstdint>
#include <deque>

struct cGlDef;

// Group 0 operations that exist only between emission and finishing.
enum eIntCodeOp : uint8_t
{
    IC_EMPTY = 0,
    IC_PUSH_STRING = 86,
    // Lookups by name (operand: string index of the name), in the order of their machine forms.
    IC_GLOBAL_OBJECT_ADDRESS = 87, // the variables of the object of that name
    IC_GLOBAL_OBJECT_WORD = 88,    // word 0 of them: its engine object
    IC_GLOBAL_BY_NAME = 89,        // an element of the globals container
    IC_ELEMENT_BY_NAME = 90,       // of the popped object: its element, else its variable's address
    IC_MEMBER_BY_NAME_WORD = 92,   // 92 to 97: a variable's value, as word, int, float, string ...
    IC_CALL_BY_NAME = 98,          // the popped object's function
    IC_PUSH_CONSTANT_STRING = 99,  // operand: index of the array's first value
    IC_PUSH_CONSTANT_ELEMENT = 100,
    IC_BREAK = 103,    // operand: depth of the breakable block it leaves
    IC_CONTINUE = 104, // jumps to the innermost loop-start marker
    IC_LABEL = 105,
    IC_END_LABEL = 106, // operand: depth of its breakable block
    IC_LOOP_START = 107,
};

struct tIntCode
{
    uint32_t operand = 0;
    uint8_t group = 0;
    uint8_t op = 0;
    cGlDef* def = nullptr;
    int file = -1;
    int debugFile = -1;
    int line = -1;
    int index = -1;
    tIntCode* next = nullptr;
    tIntCode* target = nullptr;

    // Empty instructions, labels and markers: nothing of them survives finishing.
    bool IsPseudo() const { return group == 0 && (op == IC_EMPTY || op > 102); }
};

// A run of instructions: head to tail through next. Empty when head is null.
struct tCodeSeq
{
    tIntCode* head = nullptr;
    tIntCode* tail = nullptr;

    bool Empty() const { return head == nullptr; }
    // Links `other` behind this run.
    void Append(const tCodeSeq& other)
    {
        if (other.Empty()) return;
        if (Empty())
            head = other.head;
        else
            tail->next = other.head;
        tail = other.tail;
    }
    void Append(tIntCode* code) { Append(tCodeSeq{code, code}); }
};

// Owner of every instruction of one compilation; records are never freed one by one.
class cIntCodePool
{
public:
    tIntCode* New(int group, int op, uint32_t operand = 0, tIntCode* target = nullptr)
    {
        tIntCode& code = m_codes.emplace_back();
        code.group = static_cast<uint8_t>(group);
        code.op = static_cast<uint8_t>(op);
        code.operand = operand;
        code.target = target;
        code.debugFile = m_file;
        code.line = m_line;
        return &code;
    }
    // Source position stamped on the instructions made from now on.
    void SetPosition(int file, int line)
    {
        m_file = file;
        m_line = line;
    }

private:
    std::deque<tIntCode> m_codes;
    int m_file = -1;
    int m_line = -1;
};
