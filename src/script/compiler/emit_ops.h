// Operation numbers and small type helpers shared by the parts of the code emitter.
#pragma once

#include "quorblet/script_instruction.h"
#include "quorblet/script_types.h"
#include "script/compiler/compiler_types.h"
#include "script/compiler/gl_def.h"
#include "script/compiler/tree_node.h"

namespace emit
{
// Group 0.
enum : int
{
    kJmp = 1,
    kJmpFalse = 2,
    kJmpTrue = 3,
    kMoveResults = 4,
    kRetDrop = 5,
    kPushClass = 6,
    kPushConst = 7,
    kDrop = 9,
    kNewLocal = 10,
    kNewEngineLocal = 11,
    kNewMember = 12,
    kNewEngineMember = 13,
    kNewManagedLocal = 14,
    kNewManagedEngineLocal = 15,
    kNewManagedMember = 16,
    kNewManagedEngineMember = 17,
    kClearRefLocal = 18,
    kClearRefLocal2 = 19,
    kClearRefMember = 20,
    kClearRefMember2 = 21,
    kDeclStrMember = 27,
    kDeclStrLocal = 26,
    kJmpAlt = 33,
    kJmpGlobal = 34,
    kCallVirtualByClass = 35,
    kCallVirtual = 36,
    kReturnFromObject = 37,
    kCallObject = 38,
    kCallConstructor = 39,
    kEngCallRef = 40,
    kEngCall = 42,
    kEngCallLatent = 44,
    kEngCallSelf = 46,
    kEngCallStatic = 48,
    kNop = 50,
    kEnterScopeSaveFrame = 51,
    kLeaveScopeRestoreFrame = 52,
    kEnterScope = 53,
    kLeaveScope = 54,
    kEnterFrame = 57,
    kPushReturn = 58,
    kReturn = 59,
    kPushObjectPos = 60,
    kPopObjectPos = 61,
    kObjectFromLocal = 62,
    kObjectFromMember = 63,
    kObjectFromRef = 64,
    kGotoState = 76,
    kClearRef = 77,
    kRefIndex = 78,
    kSetRef = 79,
    kSetTarget = 80,
    kCopyToCall = 70,
    kCopyFromCall = 71,
    kDropCall = 72,
    kTrace = 67,
    kFormat = 68,
    kDeclStrArrayLocal = 81,
    kDeclStrArrayMember = 82,
    kBindEngineLocal = 101,
    kBindEngineMember = 102,
    kBreakpoint = 85,
};
// Group 1.
enum : int
{
    kMatIncRef = 0,
    kMatDecRef = 1,
    kMatAnd = 2,
    kMatOr = 3,
    kMatShl = 4,
    kMatShr = 5,
    kMatXor = 6,
    kMatAdd = 7,
    kMatSub = 16,
    kMatMul = 25,
    kMatDiv = 34,
    kMatModInt = 43,
    kMatNeg = 44,
    kMatNot = 53,
};
// Group 2.
enum : int
{
    kBinEq = 0,
    kBinSimilar = 9,
    kBinNe = 18,
    kBinGe = 27,
    kBinLe = 36,
    kBinLt = 45,
    kBinGt = 54,
    kBinLogNot = 63,
    kBinLogOr = 64,
    kBinLogAnd = 65,
};
// Group 3.
enum : int
{
    kAssSet = 0,
    kAssAdd = 10,
    kAssSub = 19,
    kAssMul = 28,
    kAssDiv = 37,
    kAssModInt = 46,
    kAssAnd = 55,
    kAssXor = 56,
    kAssOr = 57,
    kAssShl = 58,
    kAssShr = 59,
    kAssFloatToInt = 60,
    kAssIntToFloat = 61,
};
// Group 4.
enum : int
{
    kSltAddrEngMember = 0,
    kSltAddrLocal = 1,
    kSltAddrMember = 2,
    kSltAddrStatic = 7,
    kSltLocalWord = 8,
    kSltMemberWord = 9,
    kSltEngMember = 12,
    kSltMember = 21,
    kSltLocal = 30,
    kSltLocal2 = 39,
    kSltStatic = 48,
    kSltLocalPtr = 57,
    kSltMemberPtr = 66,
    kSltAddrStackPtrOffset = 76,
    kSltAddrObjEngMember = 79,
    kSltAddrObjMember = 80,
    kSltObjMember = 81,
    kSltObjEngMember = 90,
    kSltStackPtrOffset = 108,
    kSltAddrElement = 117,
    kSltElement = 118,
};
// Group 6.
enum : int
{
    kExtCall = 0,
};
// Group 5.
enum : int
{
    kFncAbs = 0,
    kFncAtan = 3,
    kFncCos = 6,
    kFncExp = 9,
    kFncLog = 12,
    kFncStrLen = 15,
    kFncRand = 16,
    kFncSin = 17,
    kFncSqrt = 20,
    kFncTan = 23,
    kFncMax = 26,
    kFncMin = 35,
    kFncClampFloat = 44,
    kFncStrUpr = 45,
    kFncStrLeft = 46,
    kFncStrMid = 47,
    kFncStrFrom = 48,
    kFncStrRight = 49,
    kFncStrFind = 50,
    kFncAtoi = 51,
    kFncAtof = 52,
    kFncStrReserve = 53,
    kFncIntToStr = 54,
    kFncFloatToStr = 55,
};

inline bool IsIntLike(int type)
{
    return type == SCR_TYPE_INT || type == SCR_TYPE_BOOL || type == SCR_TYPE_CHAR || type == SCR_TYPE_SHORT;
}

// The variant a value of this type loads with; -1 for types without a one-word-family load.
inline int TypeVariant(int type)
{
    if (IsIntLike(type)) return SCR_VAR_INT;
    switch (type)
    {
    case SCR_TYPE_FLOAT:
        return SCR_VAR_FLOAT;
    case SCR_TYPE_STRING:
        return SCR_VAR_STR;
    case SCR_TYPE_VECT2:
        return SCR_VAR_VECT2;
    case SCR_TYPE_VECT3:
        return SCR_VAR_VECT3;
    default:
        return -1;
    }
}

// Variants the machine has an operation for; 5 and 6 (char and string mixed) have none.
inline bool MachineVariant(int variant)
{
    return (variant >= SCR_VAR_INT && variant <= SCR_VAR_STR) || variant == SCR_VAR_VECT2 ||
           variant == SCR_VAR_VECT3;
}

// Type of what a child list leaves: conversions the checks inserted follow the value.
inline int ListType(const cTreeNod* list)
{
    if (!list) return SCR_TYPE_VOID;
    const cTreeNod* value = list->last ? list->last : list;
    // A constant the checks widened pushes float bits.
    if (value->op == TN_CONST_INT && value->variant == SCR_VAR_FLOAT_INT) return SCR_TYPE_FLOAT;
    return value->resultType;
}

inline int Words(int bytes)
{
    return (bytes + 3) / 4;
}

} // namespace emit
