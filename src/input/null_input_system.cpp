/*
 * Init prepares the key names and clears the key values before the base class starts; the device
 * and FF calls just report success.
 */
#include "input/null_input_system.h"

#include <algorithm>

int cNullInputSystem::Init(tWindowHandle window, tInstanceHandle instance)
{
    InitKeyTables();
    std::fill(std::begin(m_keyValues), std::end(m_keyValues), 0);
    // The base result is ignored.
    cInputSystem::Init(window, instance);
    return 1;
}

int cNullInputSystem::Acquire()
{
    return 1;
}

int cNullInputSystem::UnAcquire()
{
    return 1;
}

int cNullInputSystem::LoadFFScript(const char*)
{
    return 1;
}

int cNullInputSystem::FFPlay(int, const char*)
{
    return 1;
}

int cNullInputSystem::FFStop(int)
{
    return 1;
}
