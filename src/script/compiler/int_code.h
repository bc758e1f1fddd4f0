// tIntCode: the compiler's intermediate instruction. Emission strings them into singly linked
// lists; finishing resolves the pseudo-instructions and writes the 8-byte instructions.
#pragma once

#include "script/instruction_set.h"

#include <cstdint>
#include <deque>

struct cGlDef;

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

    // Empty instructions, labels and markers: nothing of them survives finishing. (The other
    // pseudo-instructions carry operands and become machine instructions.)
    bool IsPseudo() const { return group == SCR_GROUP_IC && op < IC_PUSH_STRING; }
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
