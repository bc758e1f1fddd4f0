// The "input_" settings: console variables bound to the input system's own fields.
#include "quorblet/console.h"
#include "quorblet/input.h"

#include <iterator>

namespace
{
// One setting: its variable, type and range, and the field of the input system it is bound to.
struct tSetting
{
    const char* name;
    int type;
    const char* minimum;
    const char* maximum;
};

constexpr tSetting kSettings[] = {
    {"input_mouse_swapbuttons", CVAR_INT, "0", "1"}, {"input_mouse_swapyaxis", CVAR_INT, "0", "1"},
    {"input_mouse_speed", CVAR_FLOAT, "0.5", "4"},   {"input_mouse_acc", CVAR_FLOAT, "0.5", "2"},
    {"input_joy_tresh", CVAR_FLOAT, "0", "0.8"},     {"input_mouse_doubleclick", CVAR_FLOAT, "0.1", "0.8"},
    {"input_kb_wait", CVAR_FLOAT, "0", "1"},         {"input_kb_repeat", CVAR_FLOAT, "0", "1"},
};
} // namespace

// A value already given to the name (by "Cfg\console.cfg") wins over the field's default; from
// then on the field is the live value.
void cInputSystem::RegisterSettings()
{
    void* const fields[] = {&m_bButtonsSwapped, &m_bYAxisSwapped,   &m_mouseSpeed, &m_mouseAcceleration,
                            &m_joyThreshold,    &m_doubleClickTime, &m_keyWait,    &m_keyRepeat};
    static_assert(std::size(fields) == std::size(kSettings));
    if (!console) return;
    for (size_t i = 0; i < std::size(kSettings); ++i)
    {
        const tSetting& setting = kSettings[i];
        if (cConsoleSlot* slot = console->FindSlot(setting.name))
        {
            if (setting.type == CVAR_INT)
                *static_cast<int*>(fields[i]) = static_cast<int>(slot->GetNumber());
            else
                *static_cast<float*>(fields[i]) = slot->GetNumber();
        }
        console->AddVar(CSF_SAVE, setting.name, setting.type, nullptr, fields[i], setting.minimum,
                        setting.maximum);
    }
}

void cInputSystem::RemoveSettings()
{
    if (!console) return;
    for (const tSetting& setting : kSettings)
        console->RemoveSlot(setting.name);
}
