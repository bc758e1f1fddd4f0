// Node texts.
#include "script/compiler/tree_text.h"

#include "quorblet/debug_system.h"
#include "script/compiler/compile_unit.h"
#include "script/compiler/compiler_types.h"

// Turns a syntax-tree node into text: the first function gives its name, the second its type. A
// node holds indexes and codes, so the texts come from the unit that owns its tables.
std::string ScrNodeNameText(const cScrUnit& unit, const cTreeNod* node)
{
    if (node->op == TN_CONST_INT) return "-1";
    // The index is checked against the string table first, so one outside it gives an empty text.
    if (node->op == TN_CONST_STRING)
        return node->name >= 0 && node->name < unit.strings.Count() ? unit.strings.Get(node->name) : "";
    return unit.Identifier(node->name);
}

std::string ScrNodeTypeName(const cScrUnit& unit, const cTreeNod* node)
{
    // For a class declaration name2 is an identifier index, not a type code, so this test must
    // come before the switch.
    if (node->declType == SCR_TYPE_CLASS_DECL) return unit.Identifier(node->name2);
    switch (node->name2)
    {
    case SCR_TYPE_VECT3:
        return "tVect3";
    case SCR_TYPE_VECT2:
        return "tVect2";
    case SCR_TYPE_STRING:
        return "tString";
    case SCR_TYPE_FLOAT:
        return "tFloat";
    case SCR_TYPE_INT:
        return "tInt";
    default:
        cDebugSystem::SendToLog(kScriptChannel, "m_tip: %i (%c)\n", node->op, static_cast<char>(node->op));
        return "wrong";
    }
}
