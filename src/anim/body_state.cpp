// cBodyState: the name and part of one state of a plain body state machine.
#include "quorblet/body_state.h"

#include <cstring>

cBodyState::cBodyState(const char* name)
{
    if (name) std::strncpy(m_szName, name, MAX_NAME);
}
