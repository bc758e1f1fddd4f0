// Every script instruction: its group, its number and its name, written down once for the
// compiler, the finisher, the project loader, the machine and the tests.
//
// A family of value variants (SCR_VAR_*) is listed by its first number; a variant is the family
// plus the variant (MAT_ADD + SCR_VAR_FLOAT). Compiled projects store these numbers: they never
// change.
#pragma once

#include "quorblet/script_instruction.h"

#include <cstdint>

// X(group, name, number)
#define SCR_INSTRUCTIONS(X)                                                                                  \
    X(SYS, NOP, 0)                                                                                           \
    X(SYS, JMP, 1)                                                                                           \
    X(SYS, JMP_FALSE, 2)                                                                                     \
    X(SYS, JMP_TRUE, 3)                                                                                      \
    X(SYS, MOVE_RESULTS, 4)                                                                                  \
    X(SYS, RET_DROP, 5)                                                                                      \
    X(SYS, PUSH_CLASS, 6)                                                                                    \
    X(SYS, PUSH_CONST, 7)                                                                                    \
    X(SYS, DROP_WORD, 8)                                                                                     \
    X(SYS, DISCARD_RESULT, 9) /* what an expression statement leaves */                                      \
    X(SYS, NEW_LOCAL, 10)                                                                                    \
    X(SYS, NEW_ENGINE_LOCAL, 11)                                                                             \
    X(SYS, NEW_MEMBER, 12)                                                                                   \
    X(SYS, NEW_ENGINE_MEMBER, 13)                                                                            \
    X(SYS, NEW_MANAGED_LOCAL, 14)                                                                            \
    X(SYS, NEW_MANAGED_ENGINE_LOCAL, 15)                                                                     \
    X(SYS, NEW_MANAGED_MEMBER, 16)                                                                           \
    X(SYS, NEW_MANAGED_ENGINE_MEMBER, 17)                                                                    \
    X(SYS, CLEAR_REF_LOCAL, 18)                                                                              \
    X(SYS, CLEAR_REF_LOCAL_2, 19)                                                                            \
    X(SYS, CLEAR_REF_MEMBER, 20)                                                                             \
    X(SYS, CLEAR_REF_MEMBER_2, 21)                                                                           \
    X(SYS, DECL_STR_LOCAL, 26)                                                                               \
    X(SYS, DECL_STR_MEMBER, 27)                                                                              \
    X(SYS, JMP_ALT, 33) /* a call's jump into its own file */                                                \
    X(SYS, JMP_GLOBAL, 34)                                                                                   \
    X(SYS, CALL_VIRTUAL_BY_CLASS, 35)                                                                        \
    X(SYS, CALL_VIRTUAL, 36)                                                                                 \
    X(SYS, RETURN_FROM_OBJECT, 37)                                                                           \
    X(SYS, CALL_OBJECT, 38)                                                                                  \
    X(SYS, CALL_CONSTRUCTOR, 39)                                                                             \
    /* engine calls: each has a second number (+1) for a function that returns a float */                    \
    X(SYS, ENG_CALL_REF, 40)                                                                                 \
    X(SYS, ENG_CALL, 42)                                                                                     \
    X(SYS, ENG_CALL_LATENT, 44)                                                                              \
    X(SYS, ENG_CALL_SELF, 46)                                                                                \
    X(SYS, ENG_CALL_STATIC, 48)                                                                              \
    X(SYS, NOP_FILLER, 50) /* the fixed prologue's fillers and empty statements */                           \
    X(SYS, ENTER_SCOPE_SAVE_FRAME, 51)                                                                       \
    X(SYS, LEAVE_SCOPE_RESTORE_FRAME, 52)                                                                    \
    X(SYS, ENTER_SCOPE, 53)                                                                                  \
    X(SYS, LEAVE_SCOPE, 54)                                                                                  \
    X(SYS, PUSH_FRAME, 55)                                                                                   \
    X(SYS, POP_FRAME, 56)                                                                                    \
    X(SYS, ENTER_FRAME, 57)                                                                                  \
    X(SYS, PUSH_RETURN, 58)                                                                                  \
    X(SYS, RETURN, 59)                                                                                       \
    X(SYS, PUSH_OBJECT_POS, 60)                                                                              \
    X(SYS, POP_OBJECT_POS, 61)                                                                               \
    X(SYS, OBJECT_FROM_LOCAL, 62)                                                                            \
    X(SYS, OBJECT_FROM_MEMBER, 63)                                                                           \
    X(SYS, OBJECT_FROM_REF, 64)                                                                              \
    X(SYS, BREAK, 65)                                                                                        \
    X(SYS, CONTINUE, 66)                                                                                     \
    X(SYS, TRACE, 67)                                                                                        \
    X(SYS, FORMAT, 68)                                                                                       \
    X(SYS, PUSH_STRING, 69)                                                                                  \
    X(SYS, COPY_TO_CALL, 70)                                                                                 \
    X(SYS, COPY_FROM_CALL, 71)                                                                               \
    X(SYS, DROP_CALL, 72)                                                                                    \
    X(SYS, RESUME_CREATOR, 73)                                                                               \
    X(SYS, RESUME_CREATOR_EXIT, 74)                                                                          \
    X(SYS, FLOAT_TO_DOUBLE, 75)                                                                              \
    X(SYS, GOTO_STATE, 76)                                                                                   \
    X(SYS, CLEAR_REF, 77)                                                                                    \
    X(SYS, REF_INDEX, 78)                                                                                    \
    X(SYS, SET_REF, 79)                                                                                      \
    X(SYS, SET_TARGET, 80)                                                                                   \
    X(SYS, DECL_STR_ARRAY_LOCAL, 81)                                                                         \
    X(SYS, DECL_STR_ARRAY_MEMBER, 82)                                                                        \
    X(SYS, PUSH_GLOBAL_STRING, 83)                                                                           \
    X(SYS, PUSH_GLOBAL_CONST, 84)                                                                            \
    X(SYS, BREAKPOINT, 85)                                                                                   \
    X(SYS, BIND_ENGINE_LOCAL, 101)                                                                           \
    X(SYS, BIND_ENGINE_MEMBER, 102)                                                                          \
    X(SYS, FRAME_OBJECT_LOCAL, 103) /* a frame's object gets a handle for its scope's life */                \
    X(MAT, INC_REF, 0)                                                                                       \
    X(MAT, DEC_REF, 1)                                                                                       \
    X(MAT, AND, 2)                                                                                           \
    X(MAT, OR, 3)                                                                                            \
    X(MAT, SHL, 4)                                                                                           \
    X(MAT, SHR, 5)                                                                                           \
    X(MAT, XOR, 6)                                                                                           \
    X(MAT, ADD, 7)                                                                                           \
    X(MAT, SUB, 16)                                                                                          \
    X(MAT, MUL, 25)                                                                                          \
    X(MAT, DIV, 34)                                                                                          \
    X(MAT, MOD_INT, 43)                                                                                      \
    X(MAT, NEG, 44)                                                                                          \
    X(MAT, NOT, 53)                                                                                          \
    X(BIN, EQ, 0)                                                                                            \
    X(BIN, SIMILAR, 9)                                                                                       \
    X(BIN, NE, 18)                                                                                           \
    X(BIN, GE, 27)                                                                                           \
    X(BIN, LE, 36)                                                                                           \
    X(BIN, LT, 45)                                                                                           \
    X(BIN, GT, 54)                                                                                           \
    X(BIN, LOG_NOT, 63)                                                                                      \
    X(BIN, LOG_OR, 64)                                                                                       \
    X(BIN, LOG_AND, 65)                                                                                      \
    X(ASS, SET, 0)                                                                                           \
    X(ASS, COPY_BLOCK, 9)                                                                                    \
    X(ASS, ADD, 10)                                                                                          \
    X(ASS, SUB, 19)                                                                                          \
    X(ASS, MUL, 28)                                                                                          \
    X(ASS, DIV, 37)                                                                                          \
    X(ASS, MOD_INT, 46)                                                                                      \
    X(ASS, AND, 55)                                                                                          \
    X(ASS, XOR, 56)                                                                                          \
    X(ASS, OR, 57)                                                                                           \
    X(ASS, SHL, 58)                                                                                          \
    X(ASS, SHR, 59)                                                                                          \
    X(ASS, FLOAT_TO_INT, 60)                                                                                 \
    X(ASS, INT_TO_FLOAT, 61)                                                                                 \
    X(SLT, ADDR_ENG_MEMBER, 0)                                                                               \
    X(SLT, ADDR_LOCAL, 1)                                                                                    \
    X(SLT, ADDR_MEMBER, 2)                                                                                   \
    X(SLT, ADDR_STATIC, 7)                                                                                   \
    X(SLT, LOCAL_WORD, 8)                                                                                    \
    X(SLT, MEMBER_WORD, 9)                                                                                   \
    X(SLT, ADDR_LOCAL_OBJECT, 10)                                                                            \
    X(SLT, ADDR_MEMBER_OBJECT, 11)                                                                           \
    X(SLT, ENG_MEMBER, 12)                                                                                   \
    X(SLT, MEMBER, 21)                                                                                       \
    X(SLT, LOCAL, 30)                                                                                        \
    X(SLT, LOCAL_2, 39)                                                                                      \
    X(SLT, STATIC, 48)                                                                                       \
    X(SLT, LOCAL_PTR, 57)                                                                                    \
    X(SLT, MEMBER_PTR, 66)                                                                                   \
    X(SLT, ADDR_PTR_OFFSET, 75)                                                                              \
    X(SLT, ADDR_STACK_PTR_OFFSET, 76)                                                                        \
    X(SLT, ADDR_OBJ_ENG_MEMBER, 79)                                                                          \
    X(SLT, ADDR_OBJ_MEMBER, 80)                                                                              \
    X(SLT, OBJ_MEMBER, 81)                                                                                   \
    X(SLT, OBJ_ENG_MEMBER, 90)                                                                               \
    X(SLT, PTR_OFFSET, 99)                                                                                   \
    X(SLT, STACK_PTR_OFFSET, 108)                                                                            \
    X(SLT, ADDR_ELEMENT, 117)                                                                                \
    X(SLT, ELEMENT, 118)                                                                                     \
    /* 119 to 130 name what they reach; the loader resolves their names */                                   \
    X(SLT, ADDR_GLOBAL_OBJECT, 119)                                                                          \
    X(SLT, GLOBAL_OBJECT_WORD, 120)                                                                          \
    X(SLT, GLOBAL_BY_NAME, 121)                                                                              \
    X(SLT, ELEMENT_BY_NAME, 122)                                                                             \
    X(SLT, ELEMENT_BY_NAME_2, 123)                                                                           \
    X(SLT, MEMBER_BY_NAME_WORD, 124)                                                                         \
    X(SLT, MEMBER_BY_NAME_INT, 125)                                                                          \
    X(SLT, MEMBER_BY_NAME_FLOAT, 126)                                                                        \
    X(SLT, MEMBER_BY_NAME_STR, 127)                                                                          \
    X(SLT, MEMBER_BY_NAME_VECT2, 128)                                                                        \
    X(SLT, MEMBER_BY_NAME_VECT3, 129)                                                                        \
    X(SLT, CALL_BY_NAME, 130)                                                                                \
    X(FNC, ABS, 0)                                                                                           \
    X(FNC, ATAN, 3)                                                                                          \
    X(FNC, COS, 6)                                                                                           \
    X(FNC, EXP, 9)                                                                                           \
    X(FNC, LOG, 12)                                                                                          \
    X(FNC, STR_LEN, 15)                                                                                      \
    X(FNC, RAND, 16)                                                                                         \
    X(FNC, SIN, 17)                                                                                          \
    X(FNC, SQRT, 20)                                                                                         \
    X(FNC, TAN, 23)                                                                                          \
    X(FNC, MAX, 26)                                                                                          \
    X(FNC, MIN, 35)                                                                                          \
    X(FNC, CLAMP_FLOAT, 44)                                                                                  \
    X(FNC, STR_UPR, 45)                                                                                      \
    X(FNC, STR_LEFT, 46)                                                                                     \
    X(FNC, STR_MID, 47)                                                                                      \
    X(FNC, STR_FROM, 48)                                                                                     \
    X(FNC, STR_RIGHT, 49)                                                                                    \
    X(FNC, STR_FIND, 50)                                                                                     \
    X(FNC, ATOI, 51)                                                                                         \
    X(FNC, ATOF, 52)                                                                                         \
    X(FNC, STR_RESERVE, 53)                                                                                  \
    X(FNC, INT_TO_STR, 54)                                                                                   \
    X(FNC, FLOAT_TO_STR, 55)                                                                                 \
    X(EXT, CALL, 0)                                                                                          \
    /* the compiler's pseudo-instructions: finishing replaces or drops every one of them */                  \
    X(IC, EMPTY, 0)                                                                                          \
    X(IC, LABEL, 1)                                                                                          \
    X(IC, END_LABEL, 2) /* operand: depth of its breakable block */                                          \
    X(IC, LOOP_START, 3)                                                                                     \
    X(IC, BREAK, 4)                /* operand: depth of the breakable block it leaves */                     \
    X(IC, CONTINUE, 5)             /* to the innermost loop-start marker */                                  \
    X(IC, PUSH_STRING, 6)          /* operand: the unit's string index */                                    \
    X(IC, PUSH_CONSTANT_STRING, 7) /* operand: the unit's index of the array's first value */                \
    X(IC, PUSH_CONSTANT_ELEMENT, 8)                                                                          \
    /* lookups by name (operand: the unit's string index), in the order of SLT 119 to 130 */                 \
    X(IC, GLOBAL_OBJECT_ADDRESS, 16)                                                                         \
    X(IC, GLOBAL_OBJECT_WORD, 17)                                                                            \
    X(IC, GLOBAL_BY_NAME, 18)                                                                                \
    X(IC, ELEMENT_BY_NAME, 19)                                                                               \
    X(IC, MEMBER_BY_NAME_WORD, 21) /* 21 to 26: as word, int, float, string, tVect2, tVect3 */               \
    X(IC, CALL_BY_NAME, 27)

// The compiler's own group: the machine never decodes it (any group above SCR_GROUP_EXT stops a
// run), so no pseudo-instruction can pass for a machine one.
inline constexpr int SCR_GROUP_IC = 0xC0;

// Plain int constants, not enumerators: variants are sums with SCR_VAR_*.
#define SCR_INSTRUCTION_CONSTANT(group, name, number) inline constexpr int group##_##name = number;
SCR_INSTRUCTIONS(SCR_INSTRUCTION_CONSTANT)
#undef SCR_INSTRUCTION_CONSTANT

// Ranges of group 0 named by their ends.
inline constexpr int SYS_ENG_CALL_FIRST = SYS_ENG_CALL_REF;
// The + 1 takes in the float form of the last family: SYS_ENG_CALL_STATIC is 48, so the range runs
// from 40 to 49 and SYS_NOP_FILLER, 50, is the first number outside it. The odd numbers in the
// range have no names of their own. Counted from the first, an odd distance means a float result,
// and half the distance gives the kind: 43 is 3 away, so it is the float form of SYS_ENG_CALL. The
// range holds for group 0 alone, as 44 is also MAT_NEG. An engine call added behind the static one
// must move this end.
inline constexpr int SYS_ENG_CALL_LAST = SYS_ENG_CALL_STATIC + 1;
// From here on (but for the numbers above) group 0 has no meaning: the machine warns and goes on.
inline constexpr int SYS_FIRST_UNIMPLEMENTED = 86;

// One row of the name table. It takes group and number together to tell an instruction, because
// numbers start again in each group: 0 is SYS_NOP, MAT_INC_REF, BIN_EQ and more. The rows are
// filled by position from the braces in SCR_INSTRUCTION_NAME, so the fields must keep this order.
struct tScrInstructionName
{
    // One unsigned byte is enough for the highest value used here, SCR_GROUP_IC with 0xC0, or 192.
    // A signed byte would end at 127. Because the table is filled with constants in braces, a
    // group above 255 would be a narrowing error and stop the build instead of being cut short.
    uint8_t group;
    // For a family this is its first number, not that of a variant. The highest in the list is
    // SLT_CALL_BY_NAME with 130, so this byte has to be unsigned as well. The build refuses a
    // first number above 255, but it can't see the variants: a family of nine starting at 250
    // would be accepted here although its last variant is 258.
    uint8_t number;
    // Points to a string literal, so it lives as long as the program and must not be freed. The
    // macro joins three pieces, "MAT" "_" "ADD", into "MAT_ADD", the same spelling as the
    // constant, so a name found in a listing can be searched for in the sources. The name has no
    // part for a variant.
    const char* name;
};

// The same list expanded a second time, so constants and names can't drift apart, and a new entry
// needs no change here. SCR_GROUP_##group needs a constant for each group, which is why
// SCR_GROUP_IC is declared above. The rows of a group stand together with rising numbers. Variants
// have no rows: an exact search for MAT 8 finds nothing, as MAT_ADD is 7 and MAT_SUB is 16. Taking
// the nearest lower row instead gives MAT_ADD, but it would also give SYS 22, which isn't in the
// list, the name of SYS_CLEAR_REF_MEMBER_2.
inline constexpr tScrInstructionName kScrInstructionNames[] = {
#define SCR_INSTRUCTION_NAME(group, name, number) {SCR_GROUP_##group, number, #group "_" #name},
    SCR_INSTRUCTIONS(SCR_INSTRUCTION_NAME)
#undef SCR_INSTRUCTION_NAME
};

// Tests for one exact number, not for a family. To find a variant the caller passes the sum, such
// as MAT_ADD + SCR_VAR_FLOAT; the bare MAT_ADD matches the number 7 and none of the other numbers
// up to MAT_SUB. Group and number are both plain ints, so the compiler doesn't notice when they
// are swapped or when a constant is paired with the wrong group. Being constexpr, it can also be
// used in compile-time checks.
constexpr bool IsScrInstruction(const tScrInstruction& instruction, int group, int number)
{
    // Both halves are needed, since the constants carry no group: 7 is SYS_PUSH_CONST, MAT_ADD,
    // SLT_ADDR_STATIC and IC_PUSH_CONSTANT_STRING alike.
    return instruction.group == group && instruction.op == number;
}

// Group 0 instructions whose operand is a class index (the loader relinks it by name).
constexpr bool ScrSysTakesClass(int op)
{
    // The caller must have made sure of group 0, as the number alone says too little: 6 is
    // SYS_PUSH_CLASS here but MAT_XOR in another group. The numbers are named one by one because
    // they don't form a range: between 10 and 17 the even ones take a class, while the odd ones,
    // the engine forms such as SYS_NEW_ENGINE_LOCAL, give false. A new instruction with a class
    // index as its operand has to be added here too, otherwise the index would keep the value it
    // had when the project was compiled, which may mean another class after loading.
    return op == SYS_PUSH_CLASS || op == SYS_NEW_LOCAL || op == SYS_NEW_MEMBER ||
           op == SYS_NEW_MANAGED_LOCAL || op == SYS_NEW_MANAGED_MEMBER || op == SYS_CALL_CONSTRUCTOR;
}
