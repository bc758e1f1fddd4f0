// The order of the semantic passes.
#include "script/compiler/semantic.h"

int cScrSemantics::DefinePass()
{
    return DefineList(m_unit.root);
}

int cScrSemantics::InheritPass()
{
    return InheritList(m_unit.root);
}

int cScrSemantics::CheckPass()
{
    m_stateCalls.clear();
    ResolveDeclaredClasses();
    DetermineLatentFunctions();
    const int checked = CheckList(m_unit.root);
    const int stateCalls = ApplyStateChanging();
    if (checked < 0) return checked;
    return stateCalls < 0 ? stateCalls : 0;
}

int cScrSemantics::Run()
{
    int result = DefinePass();
    if (result >= 0) result = InheritPass();
    if (result >= 0) result = CheckPass();
    if (result >= 0) result = SizePass();
    if (result >= 0) result = OffsetPass();
    return result < 0 ? result : 0;
}
