// InputInit and InputDone: create and destroy the input system behind `input`.
#include "quorblet/console.h"
#include "quorblet/debug_system.h"
#include "quorblet/input.h"

#include "input/direct_input_system.h"
#include "input/null_input_system.h"

namespace
{
// Has static lifetime because InputInit registers its address for shutdown.
tTermInfo g_inputDone{InputDone, "InputDone", nullptr};

// "input_use" 0 switches every device off.
bool InputSwitchedOn()
{
    if (!console) return true;
    cConsoleVar* use = console->AddVar(CSF_SAVE, "input_use", CVAR_INT, "1", nullptr, "0", "1");
    // If the variable could not be added, input counts as switched on.
    return !use || use->GetNumber() != 0.0f;
}
} // namespace

void InputInit(tWindowHandle window, tInstanceHandle instance, int mode)
{
    const bool switchedOn = InputSwitchedOn();
    // Without a window the null system is used as well.
    if (switchedOn && window)
        input = new cDirectInputSystem;
    else
        input = new cNullInputSystem;
    if (!input->Init(window, instance))
    {
        cDebugSystem::EnableMsgStorage(1);
        cDebugSystem::SendPrefixToLog("Error", __FILE__, __LINE__, "InputInit");
        cDebugSystem::SendToLogRaiseException(LOG_CHANNEL_INPUT, "Input could not initialize\n");
    }
    // Comes after Init, since it empties the queue that Init sets up.
    input->SetMode(mode);
    cDebugSystem::RegisterShutdownFunction(&g_inputDone);
}

void InputDone()
{
    // The null test makes a repeated call harmless, for instance an explicit one followed by the
    // registered shutdown.
    if (input)
    {
        input->Done();
        delete input;
        input = nullptr;
    }
    if (console) console->RemoveSlot("input_use");
}
