// Code emission of classes, states, names, member access and calls.
#include "script/compiler/code_emit.h"
#include "script/compiler/compile_unit.h"
#include "script/compiler/emit_ops.h"

#include <bit>

using namespace emit;

namespace
{
bool IsMember(const cGlDef* def)
{
    return def && (def->flags & DEF_MEMBER);
}

uint32_t WordOffset(int bytes)
{
    return static_cast<uint32_t>(bytes / 4);
}

// The engine forms take every parameter in the float buffer when all of them are floats.
int FloatForm(const std::vector<int>& params)
{
    if (params.empty()) return 0;
    for (int type : params)
        if (type != SCR_TYPE_FLOAT) return 0;
    return 1;
}

// Entry of a function in its owner's table (its base's functions come first, in their order).
uint32_t TablePosition(const cGlDef* function)
{
    const std::vector<cGlDef*>& functions = function->owner->functions;
    for (size_t i = 0; i < functions.size(); ++i)
        if (functions[i] == function) return static_cast<uint32_t>(i + 1);
    return 0;
}

// Data-stack words of values of these types.
int ValueWords(const std::vector<int>& types)
{
    int words = 0;
    for (int type : types)
        words += type == SCR_TYPE_VOID ? 0 : type == SCR_TYPE_VECT3 ? 3 : type == SCR_TYPE_VECT2 ? 2 : 1;
    return words;
}

bool IsVector(int type)
{
    return type == SCR_TYPE_VECT2 || type == SCR_TYPE_VECT3;
}

// A value found by name is one word; where a vector's two or three words are expected, the
// stacks would come out short.
bool ConsumedAsVector(const cTreeNod* node)
{
    const cTreeNod* parent = node->parent;
    if (!parent) return false;
    if (IsVector(parent->resultType) || (parent->Child(1) && IsVector(parent->Child(1)->resultType)))
        return true;
    if (parent->op != TN_RETURN) return false;
    for (const cTreeNod* scope = parent; scope; scope = scope->parent)
        if (scope->IsFunction()) return scope->def && IsVector(scope->def->type);
    return false;
}

const cGlDef* EnclosingClassDef(const cTreeNod* node)
{
    for (const cTreeNod* scope = node; scope; scope = scope->parent)
        if (scope->op == TN_CLASS) return scope->def;
    return nullptr;
}
} // namespace

tIntCode* cScrEmitter::Constructor(const cGlDef* cls)
{
    tIntCode*& entry = m_constructors[cls];
    if (!entry)
    {
        entry = Op(SCR_GROUP_IC, IC_EMPTY);
        entry->def = const_cast<cGlDef*>(cls);
    }
    return entry;
}

std::vector<tTableEntry> cScrEmitter::FunctionTable(const cGlDef* cls, const cGlDef* state)
{
    std::vector<tTableEntry> table;
    table.push_back(state ? tTableEntry{} : tTableEntry{Constructor(cls), 0});
    const std::vector<cGlDef*>& functions = state ? state->functions : cls->functions;
    for (size_t i = 0; i < functions.size(); ++i)
    {
        const cGlDef* function = functions[i];
        const bool classFunction = function->owner && function->owner->kind == DEF_CLASS;
        if (state && classFunction && i < cls->functions.size()) function = cls->functions[i];
        table.push_back({Entry(function), Words(function->size)});
    }
    return table;
}

// Construction code: the base part, then every member variable's own code; then the functions
// and states, each a list of its own.
int cScrEmitter::Class(cTreeNod* node, tCodeSeq* out)
{
    cGlDef* cls = node->def;
    if (!cls) return m_unit.Report(node, DIAG_CHILD1, "class / state");
    // Objects of the class can be created when its engine root derives from cBaseClass.
    const cGlDef* root = cls;
    while (root->baseKind == BASE_SCRIPT)
        root = m_unit.classes[root->base];
    if (root->baseKind == BASE_ENGINE && m_unit.imports.DerivesFromBase(root->base))
        cls->flags |= DEF_ENGINE_FLAG1;
    out->Append(Constructor(cls));
    int result = BaseConstruction(cls, out);
    if (result < 0 || (result = Members(node->Child(1), true, out)) < 0) return result;
    out->Append(Op(SCR_GROUP_SYS, SYS_RETURN));
    return Members(node->Child(1), false, out);
}

int cScrEmitter::BaseConstruction(const cGlDef* cls, tCodeSeq* out)
{
    if (cls->baseKind == BASE_ENGINE)
    {
        out->Append(Op(SCR_GROUP_SYS, SYS_PUSH_CONST, 0));
        out->Append(Op(SCR_GROUP_SYS, SYS_NEW_ENGINE_MEMBER, static_cast<uint32_t>(cls->base)));
    }
    else if (cls->baseKind == BASE_SCRIPT)
    {
        const cGlDef* base = m_unit.classes[cls->base];
        tIntCode* call = Op(SCR_GROUP_SYS, SYS_CALL_CONSTRUCTOR, static_cast<uint32_t>(base->index));
        call->def = const_cast<cGlDef*>(base);
        call->file = base->file;
        out->Append(call);
    }
    return 0;
}

// Either the member variables (construction code) or the functions and states of a body.
int cScrEmitter::Members(cTreeNod* members, bool variables, tCodeSeq* out)
{
    for (cTreeNod* member = members; member; member = member->next)
    {
        m_pool.SetPosition(member->file, member->line);
        int result = 0;
        if (variables && member->IsVariable())
            result = Variable(member, out);
        else if (!variables && member->IsFunction())
            result = Function(member, out);
        else if (!variables && member->op == TN_STATE)
            result = member->def ? Members(member->Child(1), false, out)
                                 : m_unit.Report(member, DIAG_CHILD1, "class / state");
        if (result < 0) return result;
    }
    return 0;
}

// Construction of an object variable; an instance variable only gets an empty reference; a
// managed object is created by the class manager under the variable's name and bound to it.
int cScrEmitter::ObjectVariable(cTreeNod* node, const cGlDef* def, tCodeSeq* out)
{
    const bool member = IsMember(def);
    const bool instance = node->op == TN_VAR_INSTANCE;
    const bool managed = node->op == TN_VAR_MANAGED;
    const uint32_t offset = WordOffset(def->offset);
    // The scanner put the managed variable's name among the file's strings.
    const int name =
        managed ? m_unit.strings.FindFrom(m_unit.Identifier(def->name), m_unit.files[node->file].firstString)
                : -1;
    if (managed && name < 0) return Unsupported(node);
    if (ScrIsEngineClassType(def->classType))
    {
        const int op = instance  ? (member ? SYS_CLEAR_REF_MEMBER_2 : SYS_CLEAR_REF_LOCAL_2)
                       : managed ? (member ? SYS_NEW_MANAGED_ENGINE_MEMBER : SYS_NEW_MANAGED_ENGINE_LOCAL)
                                 : (member ? SYS_NEW_ENGINE_MEMBER : SYS_NEW_ENGINE_LOCAL);
        if (managed) out->Append(Op(SCR_GROUP_IC, IC_PUSH_STRING, static_cast<uint32_t>(name)));
        out->Append(Op(SCR_GROUP_SYS, SYS_PUSH_CONST, offset));
        out->Append(Op(SCR_GROUP_SYS, op, static_cast<uint32_t>(def->classType - kScrEngineClassBase)));
        return 0;
    }
    const cGlDef* cls = def->classType >= 0 && def->classType < static_cast<int>(m_unit.classes.size())
                            ? m_unit.classes[def->classType]
                            : nullptr;
    if (!cls) return Unsupported(node);
    const int op = instance  ? (member ? SYS_CLEAR_REF_MEMBER : SYS_CLEAR_REF_LOCAL)
                   : managed ? (member ? SYS_NEW_MANAGED_MEMBER : SYS_NEW_MANAGED_LOCAL)
                             : (member ? SYS_NEW_MEMBER : SYS_NEW_LOCAL);
    out->Append(Op(SCR_GROUP_SYS, SYS_PUSH_OBJECT_POS));
    if (managed) out->Append(Op(SCR_GROUP_IC, IC_PUSH_STRING, static_cast<uint32_t>(name)));
    out->Append(Op(SCR_GROUP_SYS, SYS_PUSH_CONST, offset));
    tIntCode* construct = Op(SCR_GROUP_SYS, op, static_cast<uint32_t>(cls->index));
    construct->def = const_cast<cGlDef*>(cls);
    construct->file = cls->file;
    out->Append(construct);
    if (managed)
        out->Append(Op(SCR_GROUP_SYS, member ? SYS_BIND_ENGINE_MEMBER : SYS_BIND_ENGINE_LOCAL, offset));
    if (def->flags & DEF_FRAME_OBJECT) out->Append(Op(SCR_GROUP_SYS, SYS_FRAME_OBJECT_LOCAL, offset));
    out->Append(Op(SCR_GROUP_SYS, SYS_POP_OBJECT_POS));
    return 0;
}

int cScrEmitter::Variable(cTreeNod* node, tCodeSeq* out)
{
    const cGlDef* def = node->def;
    if (!def) return Unsupported(node);
    const bool classTyped = ScrIsClassType(def->type) || def->classType >= 0;
    // Arrays of objects would need every element constructed; the machine has no such form.
    if (classTyped && node->op == TN_VAR_ARRAY) return m_unit.Report(node, DIAG_CLASS_TYPE);
    if (classTyped || node->op == TN_VAR_MANAGED || node->op == TN_VAR_INSTANCE)
        return ObjectVariable(node, def, out);
    const bool member = IsMember(def);
    const uint32_t offset = WordOffset(def->offset);
    if (def->type != SCR_TYPE_STRING)
    {
        out->Append(Op(SCR_GROUP_IC, IC_EMPTY, static_cast<uint32_t>(def->type)));
        return 0;
    }
    if (node->op == TN_VAR)
    {
        out->Append(Op(SCR_GROUP_SYS, member ? SYS_DECL_STR_MEMBER : SYS_DECL_STR_LOCAL, offset));
        return 0;
    }
    // Only the count: the declaration pops one word.
    out->Append(Op(SCR_GROUP_SYS, SYS_PUSH_CONST, static_cast<uint32_t>(def->base)));
    out->Append(Op(SCR_GROUP_SYS, member ? SYS_DECL_STR_ARRAY_MEMBER : SYS_DECL_STR_ARRAY_LOCAL, offset));
    return 0;
}

int cScrEmitter::Name(cTreeNod* node, bool address, tCodeSeq* out)
{
    const cGlDef* def = node->resolvedDef;
    const tImpKey* key = node->resolvedExport;
    if (node->resolveKind == RES_GLOBAL_NAME || node->resolveKind == RES_BY_NAME)
        return NameByName(node, out);
    address = address || (node->state & NODE_ADDRESS) || ScrIsClassType(node->resultType);
    const int variant = ValueVariant(node->resultType);
    if (!address && variant < 0) return Unsupported(node);
    int addressOp = -1;
    int valueOp = -1;
    uint32_t operand = 0;
    switch (node->resolveKind)
    {
    case RES_SCRIPT_VARIABLE:
        if (!def) return Unsupported(node);
        addressOp = IsMember(def) ? SLT_ADDR_MEMBER : SLT_ADDR_LOCAL;
        valueOp = IsMember(def) ? SLT_MEMBER : SLT_LOCAL;
        operand = WordOffset(def->offset);
        break;
    case RES_PARAMETER:
        if (!def) return Unsupported(node);
        addressOp = SLT_ADDR_LOCAL;
        valueOp = SLT_LOCAL_2;
        operand = WordOffset(def->offset);
        break;
    case RES_REF_PARAMETER:
        if (!def) return Unsupported(node);
        addressOp = SLT_LOCAL_WORD;
        valueOp = SLT_LOCAL_PTR;
        operand = WordOffset(def->offset);
        break;
    case RES_MANAGED:
        // The reference's own three words, which setidx, getidx and invalidate use; its value
        // is never loaded as one word (a class type is always taken by address).
        if (!def) return Unsupported(node);
        addressOp = IsMember(def) ? SLT_ADDR_MEMBER : SLT_ADDR_LOCAL;
        operand = WordOffset(def->offset);
        break;
    case RES_ENGINE_VARIABLE:
        if (!key) return Unsupported(node);
        addressOp = SLT_ADDR_ENG_MEMBER;
        valueOp = SLT_ENG_MEMBER;
        operand = WordOffset(key->index);
        break;
    case RES_ENGINE_STATIC_VARIABLE:
        if (!key) return Unsupported(node);
        addressOp = SLT_ADDR_STATIC;
        valueOp = SLT_STATIC;
        operand = static_cast<uint32_t>(key->index);
        break;
    case RES_ENGINE_CONSTANT:
        if (!key || key->values.empty() || address) return Unsupported(node);
        out->Append(Op(SCR_GROUP_SYS, SYS_PUSH_CONST, key->values[0]));
        return 0;
    case RES_SCRIPT_CONSTANT:
    {
        if (!def || address || def->offset >= static_cast<int>(m_unit.constantValues.size()))
            return Unsupported(node);
        const uint32_t value = m_unit.constantValues[def->offset];
        out->Append(def->type == SCR_TYPE_STRING ? Op(SCR_GROUP_IC, IC_PUSH_STRING, value)
                                                 : Op(SCR_GROUP_SYS, SYS_PUSH_CONST, value));
        return 0;
    }
    default:
        return Unsupported(node);
    }
    out->Append(address ? Op(SCR_GROUP_SLT, addressOp, operand)
                        : Op(SCR_GROUP_SLT, valueOp + variant, operand));
    return 0;
}

int cScrEmitter::NameString(const cTreeNod* node)
{
    return node->name < 0
               ? -1
               : m_unit.strings.FindFrom(m_unit.Identifier(node->name), m_unit.files[node->file].firstString);
}

// `::name`: an object found by its name at run time. A name the compiler knows (a class) stands
// for the object of that name, whose variables a member access then reads; any other name is
// an element of the globals container, a value of type object.
int cScrEmitter::NameByName(cTreeNod* node, tCodeSeq* out)
{
    const int name = NameString(node);
    if (name < 0) return Unsupported(node);
    if (node->resolveKind == RES_BY_NAME)
    {
        // No address: the container's elements are values.
        if ((node->state & NODE_ADDRESS) || ConsumedAsVector(node)) return Unsupported(node);
        out->Append(Op(SCR_GROUP_IC, IC_GLOBAL_BY_NAME, static_cast<uint32_t>(name)));
        return 0;
    }
    const cTreeNod* parent = node->parent;
    const bool object =
        parent && (parent->op == TN_MEMBER || parent->op == TN_MEMBER_INDEX) && parent->Child(1) == node;
    if (!object) return Unsupported(node);
    out->Append(Op(SCR_GROUP_IC, IC_GLOBAL_OBJECT_ADDRESS, static_cast<uint32_t>(name)));
    return 0;
}

// The word of an expression of type object: any value of that type (a variable, parameter or
// engine member holding it, a member of another object, an element, a call's result), or a name
// looked up at run time.
int cScrEmitter::ObjectWord(cTreeNod* node, tCodeSeq* out)
{
    if (node->resolveKind == RES_BY_NAME)
        return node->op == TN_MEMBER ? Member(node, false, out) : Name(node, false, out);
    if (node->resultType != SCR_TYPE_OBJECT) return Unsupported(node);
    // The object is only read here, whatever is done with its member.
    node->state &= ~NODE_ADDRESS;
    switch (node->op)
    {
    case TN_NAME:
        return Name(node, false, out);
    case TN_MEMBER:
        return Member(node, false, out);
    case TN_NAME_INDEX:
        return IndexedName(node, out);
    case TN_CALL:
        return Call(node, out);
    default:
        return Unsupported(node);
    }
}

int cScrEmitter::ValidityWord(cTreeNod* node, tCodeSeq* out)
{
    const cGlDef* def = node->resolvedDef;
    if (node->op != TN_NAME || node->resolveKind != RES_MANAGED || !def) return List(node, out);
    out->Append(Op(SCR_GROUP_SLT, IsMember(def) ? SLT_MEMBER_WORD : SLT_LOCAL_WORD, WordOffset(def->offset)));
    return 0;
}

// The engine object of an object found through `::`: word 0 of its variables.
int cScrEmitter::GlobalObjectWord(const cTreeNod* object, tCodeSeq* out)
{
    const int name = NameString(object);
    if (name < 0) return Unsupported(object);
    out->Append(Op(SCR_GROUP_IC, IC_GLOBAL_OBJECT_WORD, static_cast<uint32_t>(name)));
    return 0;
}

// The index list, the array's address, then the element: the machine takes the address from the
// top and the index below it.
int cScrEmitter::IndexedName(cTreeNod* node, tCodeSeq* out)
{
    const cGlDef* def = node->resolvedDef;
    const int variant = TypeVariant(node->resultType);
    if (node->resolveKind == RES_SCRIPT_CONSTANT && def && !(node->state & NODE_ADDRESS))
    {
        // The file's constants are numbered within the file: another file's array is out of reach.
        if (def->file != node->file) return Unsupported(node);
        // The machine pops the count and the index and pushes the constant at first + index; the
        // count also tells the loader how many string elements to relocate.
        const int result = List(node->Child(1), out);
        if (result < 0) return result;
        out->Append(Op(SCR_GROUP_SYS, SYS_PUSH_CONST, static_cast<uint32_t>(def->base)));
        out->Append(Op(SCR_GROUP_IC,
                       def->type == SCR_TYPE_STRING ? IC_PUSH_CONSTANT_STRING : IC_PUSH_CONSTANT_ELEMENT,
                       static_cast<uint32_t>(def->offset)));
        return 0;
    }
    if (node->resolveKind != RES_SCRIPT_VARIABLE || !def || variant < 0 || variant >= SCR_VAR_VECT2)
        return Unsupported(node);
    const int result = List(node->Child(1), out);
    if (result < 0) return result;
    out->Append(Op(SCR_GROUP_SLT, IsMember(def) ? SLT_ADDR_MEMBER : SLT_ADDR_LOCAL, WordOffset(def->offset)));
    const bool address = node->state & NODE_ADDRESS;
    out->Append(
        Op(SCR_GROUP_SLT, address ? SLT_ADDR_ELEMENT : SLT_ELEMENT, static_cast<uint32_t>(def->base)));
    return 0;
}

// A variable of an object held in a variable, parameter or member chain: the object's address,
// then the member at its offset.
int cScrEmitter::Member(cTreeNod* node, bool address, tCodeSeq* out)
{
    cTreeNod* object = node->Child(1);
    address = address || (node->state & NODE_ADDRESS) || ScrIsClassType(node->resultType);
    if (object && node->resolveKind == RES_BY_NAME) return MemberByName(node, address, out);
    const int variant = ValueVariant(node->resultType);
    if (!object || (!address && variant < 0)) return Unsupported(node);
    if (node->resolveKind == RES_STATE) return m_unit.Report(node, DIAG_STATE_CALL, node->name);
    int result = 0;
    if (node->resolveKind == RES_SCRIPT_VARIABLE && node->resolvedDef && object->resolveKind == RES_MANAGED &&
        object->op == TN_NAME && object->resolvedDef)
    {
        // Word 0 of a managed variable is the bound engine object; its record holds the variables.
        const cGlDef* holder = object->resolvedDef;
        out->Append(Op(SCR_GROUP_SLT, IsMember(holder) ? SLT_ADDR_MEMBER : SLT_ADDR_LOCAL,
                       WordOffset(holder->offset)));
        const uint32_t offset = WordOffset(node->resolvedDef->offset);
        out->Append(address ? Op(SCR_GROUP_SLT, SLT_ADDR_OBJ_MEMBER, offset)
                            : Op(SCR_GROUP_SLT, SLT_OBJ_MEMBER + variant, offset));
        return 0;
    }
    if (node->resolveKind == RES_SCRIPT_VARIABLE && node->resolvedDef)
    {
        if ((result = Address(object, out)) < 0) return result;
        const uint32_t offset = WordOffset(node->resolvedDef->offset);
        out->Append(address ? Op(SCR_GROUP_SLT, SLT_ADDR_STACK_PTR_OFFSET, offset)
                            : Op(SCR_GROUP_SLT, SLT_STACK_PTR_OFFSET + variant, offset));
        return 0;
    }
    // A global object's address is that of its variables, whose word 0 is its engine object.
    const bool objectHeld = object->resolveKind == RES_SCRIPT_VARIABLE ||
                            object->resolveKind == RES_REF_PARAMETER ||
                            object->resolveKind == RES_GLOBAL_NAME;
    if (node->resolveKind == RES_ENGINE_VARIABLE && node->resolvedExport && objectHeld)
    {
        if ((result = Address(object, out)) < 0) return result;
        const uint32_t offset = WordOffset(node->resolvedExport->index);
        out->Append(address ? Op(SCR_GROUP_SLT, SLT_ADDR_OBJ_ENG_MEMBER, offset)
                            : Op(SCR_GROUP_SLT, SLT_OBJ_ENG_MEMBER + variant, offset));
        return 0;
    }
    return Unsupported(node);
}

// A variable of an `object` value, found by its name at run time: its address when written,
// else its value converted to what the expression wants.
int cScrEmitter::MemberByName(cTreeNod* node, bool address, tCodeSeq* out)
{
    const int name = NameString(node);
    if (name < 0) return Unsupported(node);
    const int result = ObjectWord(node->Child(1), out);
    if (result < 0) return result;
    if (address)
    {
        out->Append(Op(SCR_GROUP_IC, IC_ELEMENT_BY_NAME, static_cast<uint32_t>(name)));
        return 0;
    }
    if (ConsumedAsVector(node)) return Unsupported(node);
    // Assigned to a variable: converted to the variable's type; elsewhere the word as it is.
    const cTreeNod* parent = node->parent;
    const int wanted = parent && parent->op == TN_ASSIGN && parent->Child(2) == node && parent->Child(1)
                           ? parent->Child(1)->resultType
                           : SCR_TYPE_OBJECT;
    int op = IC_MEMBER_BY_NAME_WORD;
    switch (wanted)
    {
    case SCR_TYPE_INT:
        op += 1;
        break;
    case SCR_TYPE_FLOAT:
        op += 2;
        break;
    case SCR_TYPE_STRING:
        op += 3;
        break;
    default:
        break;
    }
    out->Append(Op(SCR_GROUP_IC, op, static_cast<uint32_t>(name)));
    return 0;
}

// name.member[index]: the index list, the member array's address, then the element.
int cScrEmitter::IndexedMember(cTreeNod* node, tCodeSeq* out)
{
    const cGlDef* def = node->resolvedDef;
    const int variant = TypeVariant(node->resultType);
    if (node->resolveKind != RES_SCRIPT_VARIABLE || !def || !node->Child(1) || variant < 0 ||
        variant >= SCR_VAR_VECT2)
        return Unsupported(node);
    int result = List(node->Child(2), out);
    if (result < 0 || (result = Address(node->Child(1), out)) < 0) return result;
    out->Append(Op(SCR_GROUP_SLT, SLT_ADDR_STACK_PTR_OFFSET, WordOffset(def->offset)));
    const bool address = node->state & NODE_ADDRESS;
    out->Append(
        Op(SCR_GROUP_SLT, address ? SLT_ADDR_ELEMENT : SLT_ELEMENT, static_cast<uint32_t>(def->base)));
    return 0;
}

int cScrEmitter::Address(cTreeNod* node, tCodeSeq* out)
{
    m_pool.SetPosition(node->file, node->line);
    switch (node->op)
    {
    case TN_NAME:
        return Name(node, true, out);
    case TN_MEMBER:
        return Member(node, true, out);
    case TN_NAME_INDEX:
        node->state |= NODE_ADDRESS;
        return IndexedName(node, out);
    case TN_MEMBER_INDEX:
        node->state |= NODE_ADDRESS;
        return IndexedMember(node, out);
    default:
        return Unsupported(node);
    }
}

bool cScrEmitter::ObjectPosition(const cTreeNod* object, tCodeSeq* out)
{
    const cGlDef* def = object->resolvedDef;
    if (!def) return false;
    if (object->op == TN_NAME)
    {
        if (object->resolveKind == RES_REF_PARAMETER)
        {
            out->Append(Op(SCR_GROUP_SYS, SYS_OBJECT_FROM_REF, WordOffset(def->offset)));
            return true;
        }
        if (object->resolveKind != RES_SCRIPT_VARIABLE && object->resolveKind != RES_PARAMETER &&
            object->resolveKind != RES_MANAGED)
            return false;
        out->Append(Op(SCR_GROUP_SYS, IsMember(def) ? SYS_OBJECT_FROM_MEMBER : SYS_OBJECT_FROM_LOCAL,
                       WordOffset(def->offset)));
        return true;
    }
    // An object embedded in an object: its offset from the enclosing one.
    if (object->op != TN_MEMBER || object->resolveKind != RES_SCRIPT_VARIABLE || !object->Child(1) ||
        !ObjectPosition(object->Child(1), out))
        return false;
    out->Append(Op(SCR_GROUP_SYS, SYS_OBJECT_FROM_MEMBER, WordOffset(def->offset)));
    return true;
}

int cScrEmitter::Call(cTreeNod* node, tCodeSeq* out)
{
    cTreeNod* callee = node->Child(1);
    if (!callee) return Unsupported(node);
    switch (callee->resolveKind)
    {
    case RES_GLOBAL_FUNCTION:
        return callee->resolvedDef ? GlobalCall(node, callee->resolvedDef, out) : Unsupported(node);
    case RES_MEMBER_FUNCTION:
        return MemberCall(node, out);
    case RES_ENGINE_FUNCTION:
    case RES_ENGINE_GLOBAL:
        return EngineCall(node, out);
    case RES_BY_NAME:
        return ByNameCall(node, out);
    case RES_GLOBAL_NAME:
        // A script function of an object found by name at run time has no sound code: an error.
        return m_unit.Report(node, DIAG_CALL, callee->name);
    default:
        return Unsupported(node);
    }
}

// A call on an `object` value: the machine finds the function by name on the object at run time
// (an engine function, or a script function run in the object's own context).
int cScrEmitter::ByNameCall(cTreeNod* node, tCodeSeq* out)
{
    cTreeNod* callee = node->Child(1);
    cTreeNod* object = callee->op == TN_MEMBER ? callee->Child(1) : nullptr;
    // Member names are among the file's strings since parsing.
    const int name = NameString(callee);
    if (!object || name < 0) return m_unit.Report(node, DIAG_CALL, callee->name);
    int result = List(node->Child(2), out);
    if (result < 0 || (result = ObjectWord(object, out)) < 0) return result;
    out->Append(Op(SCR_GROUP_IC, IC_CALL_BY_NAME, static_cast<uint32_t>(name)));
    return 0;
}

// A function of an object named through `::`, found by its name on that object at run time:
// the arguments, the object's engine object, the call.
int cScrEmitter::GlobalObjectCall(cTreeNod* node, tCodeSeq* out)
{
    const cTreeNod* callee = node->Child(1);
    const int name = NameString(callee);
    if (name < 0) return Unsupported(node);
    int result = List(node->Child(2), out);
    if (result < 0 || (result = GlobalObjectWord(callee->Child(1), out)) < 0) return result;
    out->Append(Op(SCR_GROUP_IC, IC_CALL_BY_NAME, static_cast<uint32_t>(name)));
    return 0;
}

int cScrEmitter::GlobalCall(cTreeNod* node, const cGlDef* function, tCodeSeq* out)
{
    out->Append(Op(SCR_GROUP_SYS, SYS_ENTER_SCOPE_SAVE_FRAME));
    const int result = List(node->Child(2), out);
    if (result < 0) return result;
    out->Append(Op(SCR_GROUP_SYS, SYS_ENTER_FRAME, static_cast<uint32_t>(Words(function->size))));
    out->Append(Op(SCR_GROUP_SYS, SYS_PUSH_RETURN));
    // Another file's function is reached through a link the finishing step makes.
    const bool sameFile = function->file == node->file;
    tIntCode* jump =
        sameFile ? Op(SCR_GROUP_SYS, SYS_JMP_ALT, static_cast<uint32_t>(function->index), Entry(function))
                 : Op(SCR_GROUP_SYS, SYS_JMP_GLOBAL, static_cast<uint32_t>(function->index));
    jump->def = const_cast<cGlDef*>(function);
    jump->file = function->file;
    out->Append(jump);
    out->Append(Op(SCR_GROUP_SYS, SYS_LEAVE_SCOPE_RESTORE_FRAME));
    return 0;
}

// The arguments are evaluated with the caller's object position; the position moves onto the
// called object only right before the call, so no word of the object expression stays behind.
int cScrEmitter::MemberCall(cTreeNod* node, tCodeSeq* out)
{
    const cTreeNod* callee = node->Child(1);
    const cGlDef* function = callee->resolvedDef;
    if (!function || !function->owner) return Unsupported(node);
    const uint32_t position = TablePosition(function);
    if (position == 0) return Unsupported(node);
    const cTreeNod* object = callee->op == TN_MEMBER ? callee->Child(1) : nullptr;
    if (object && object->resolveKind == RES_GLOBAL_NAME) return GlobalObjectCall(node, out);
    const bool byClass = object && object->op == TN_NAME && object->resolveKind == RES_SCRIPT_CLASS;
    tCodeSeq move;
    if (object && !byClass && !ObjectPosition(object, &move)) return Unsupported(node);

    if (object && object->resolveKind == RES_MANAGED) return ObjectCall(node, function, position, move, out);
    out->Append(Op(SCR_GROUP_SYS, SYS_PUSH_OBJECT_POS));
    out->Append(Op(SCR_GROUP_SYS, SYS_ENTER_SCOPE_SAVE_FRAME));
    const int result = List(node->Child(2), out);
    if (result < 0) return result;
    if (byClass)
    {
        const cGlDef* cls = object->resolvedDef;
        if (!cls) return Unsupported(node);
        out->Append(Op(SCR_GROUP_SYS, SYS_PUSH_RETURN));
        tIntCode* push = Op(SCR_GROUP_SYS, SYS_PUSH_CLASS, static_cast<uint32_t>(cls->index));
        push->def = const_cast<cGlDef*>(cls);
        push->file = cls->file;
        out->Append(push);
        out->Append(Op(SCR_GROUP_SYS, SYS_CALL_VIRTUAL_BY_CLASS, position));
    }
    else
    {
        out->Append(move);
        out->Append(Op(SCR_GROUP_SYS, SYS_CALL_VIRTUAL, position));
    }
    out->Append(Op(SCR_GROUP_SYS, SYS_LEAVE_SCOPE_RESTORE_FRAME));
    out->Append(Op(SCR_GROUP_SYS, SYS_POP_OBJECT_POS));
    return 0;
}

// A managed object runs the function in its own context and its results come back above the
// arguments; the saved object position sits above the scope words, where the return expects it.
int cScrEmitter::ObjectCall(cTreeNod* node, const cGlDef* function, uint32_t position, const tCodeSeq& move,
                            tCodeSeq* out)
{
    out->Append(Op(SCR_GROUP_SYS, SYS_ENTER_SCOPE_SAVE_FRAME));
    const int result = List(node->Child(2), out);
    if (result < 0) return result;
    out->Append(Op(SCR_GROUP_SYS, SYS_PUSH_OBJECT_POS));
    out->Append(move);
    out->Append(Op(SCR_GROUP_SYS, SYS_PUSH_CONST, static_cast<uint32_t>(Words(function->size))));
    out->Append(Op(SCR_GROUP_SYS, SYS_PUSH_CONST, static_cast<uint32_t>(ValueWords(function->paramTypes))));
    out->Append(Op(SCR_GROUP_SYS, SYS_CALL_OBJECT, position));
    out->Append(
        Op(SCR_GROUP_SYS, SYS_RETURN_FROM_OBJECT, static_cast<uint32_t>(ValueWords({function->type}))));
    out->Append(Op(SCR_GROUP_SYS, SYS_POP_OBJECT_POS));
    out->Append(Op(SCR_GROUP_SYS, SYS_LEAVE_SCOPE_RESTORE_FRAME));
    return 0;
}

int cScrEmitter::EngineCall(cTreeNod* node, tCodeSeq* out)
{
    const cTreeNod* callee = node->Child(1);
    const tImpKey* key = callee->resolvedExport;
    if (!key) return Unsupported(node);
    const bool isStatic = callee->resolveKind == RES_ENGINE_GLOBAL || key->owner < 0;
    const cTreeNod* object = callee->op == TN_MEMBER ? callee->Child(1) : nullptr;
    if (!isStatic && object && object->resolveKind == RES_GLOBAL_NAME) return GlobalObjectCall(node, out);
    int result = List(node->Child(2), out);
    if (result < 0) return result;
    const int floats = FloatForm(key->params);
    const uint32_t position = static_cast<uint32_t>(key->index);
    if (isStatic)
    {
        out->Append(Op(SCR_GROUP_SYS, SYS_ENG_CALL_STATIC + floats, position));
        return 0;
    }
    if (!object)
    {
        out->Append(Op(SCR_GROUP_SYS, SYS_PUSH_CONST, static_cast<uint32_t>(key->owner)));
        out->Append(key->latent ? Op(SCR_GROUP_EXT, EXT_CALL + floats, position)
                                : Op(SCR_GROUP_SYS, SYS_ENG_CALL_SELF + floats, position));
        return 0;
    }
    if (object->resolveKind == RES_MANAGED && object->op == TN_NAME && object->resolvedDef)
    {
        // Word 0 of a managed variable is the bound engine object itself.
        const cGlDef* holder = object->resolvedDef;
        out->Append(Op(SCR_GROUP_SLT, IsMember(holder) ? SLT_MEMBER_WORD : SLT_LOCAL_WORD,
                       WordOffset(holder->offset)));
        out->Append(Op(SCR_GROUP_SYS, SYS_PUSH_CONST, static_cast<uint32_t>(key->owner)));
        out->Append(Op(SCR_GROUP_SYS, (key->latent ? SYS_ENG_CALL_LATENT : SYS_ENG_CALL) + floats, position));
        return 0;
    }
    // An engine object held in a variable: word 0 at its address is the object.
    const bool held = object->resolveKind == RES_SCRIPT_VARIABLE || object->resolveKind == RES_REF_PARAMETER;
    if (!held) return Unsupported(node);
    if ((result = Address(const_cast<cTreeNod*>(object), out)) < 0) return result;
    out->Append(Op(SCR_GROUP_SYS, SYS_PUSH_CONST, static_cast<uint32_t>(key->owner)));
    out->Append(Op(SCR_GROUP_SYS, SYS_ENG_CALL_REF + floats, position));
    return 0;
}

int cScrEmitter::SetState(cTreeNod* node, tCodeSeq* out)
{
    const cGlDef* cls = EnclosingClassDef(node);
    if (!cls || !node->resolvedDef) return m_unit.Report(node, DIAG_CHILD1, "class / state");
    for (size_t i = 0; i < cls->states.size(); ++i)
    {
        if (cls->states[i]->name == node->resolvedDef->name)
        {
            out->Append(Op(SCR_GROUP_SYS, SYS_GOTO_STATE, static_cast<uint32_t>(i)));
            return 0;
        }
    }
    return m_unit.Report(node, DIAG_CHILD1, "class / state");
}
