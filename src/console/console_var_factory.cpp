// Typed variables by type code and type name.
#include "quorblet/console_var.h"

#include <iterator>
#include <strings.h>

namespace
{
// The order has to follow the CVAR_ codes, which must run on from CVAR_BYTE without gaps:
// CVarTypeFromName returns CVAR_BYTE plus the index, so "int" gives CVAR_BYTE + 3.
constexpr const char* kTypeNames[] = {"byte", "char", "word", "int", "dword", "float", "string"};
} // namespace

// The caller gets a newly allocated variable; an unknown type code gives null, so the result has
// to be checked before use.
cConsoleVar* CreateCVar(const char* name, int type)
{
    switch (type)
    {
    case CVAR_BYTE:
        return new cCVarByte(name);
    case CVAR_CHAR:
        return new cCVarChar(name);
    case CVAR_WORD:
        return new cCVarWord(name);
    case CVAR_INT:
        return new cCVarInt(name);
    case CVAR_DWORD:
        return new cCVarDWord(name);
    case CVAR_FLOAT:
        return new cCVarFloat(name);
    case CVAR_STRING:
        return new cCVarString(name);
    default:
        return nullptr;
    }
}

int CVarTypeFromName(const char* typeName)
{
    if (!typeName) return -1;
    for (int i = 0; i < static_cast<int>(std::size(kTypeNames)); ++i)
    {
        if (strcasecmp(typeName, kTypeNames[i]) == 0) return CVAR_BYTE + i;
    }
    return -1;
}
