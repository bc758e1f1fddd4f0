// cRenderInterface: the "r_" console variables bound to the console copy of the configuration,
// and the commands "r_apply" and "r_default".
#include "quorblet/render_interface.h"

#include "quorblet/console.h"

#include <cstdio>

namespace
{
// One "r_" variable: its name, the configuration word it is bound to, default, minimum and
// maximum (null: none given). Registration order.
struct tRenderVar
{
    const char* name;
    int word;
    const char* defaultText;
    const char* minText;
    const char* maxText;
};

// Row order is the order in which RegisterConsole adds the variables. The texts go to AddVar as
// written, except for r_api, whose null default and maximum are replaced there by formatted
// numbers.
constexpr tRenderVar kVars[] = {
    {"r_api", RCFG_API, nullptr, "0", nullptr}, // default and maximum formatted below
    {"r_adapter", RCFG_ADAPTER, nullptr, "0", "1"},
    {"r_width", RCFG_WIDTH, "640", "320", nullptr},
    {"r_height", RCFG_HEIGHT, "480", "200", nullptr},
    {"r_maxRefreshRate", RCFG_MAX_REFRESH, "0", "0", "200"},
    {"r_windowed", RCFG_WINDOWED, "1", "0", "1"},
    {"r_zbufferbpp", RCFG_ZBUFFER_BPP, "16", "16", "32"},
    {"r_displaybpp", RCFG_DISPLAY_BPP, "16", "16", "32"},
    {"r_texturebpp", RCFG_TEXTURE_BPP, "16", "16", "32"},
    {"r_triplebuffer", RCFG_TRIPLE_BUFFER, "0", "0", "1"},
    {"r_texfilter", RCFG_TEXTURE_FILTER, "2", "0", "4"},
    {"r_texturescale", RCFG_TEXTURE_SCALE, "100", "10", "100"},
    {"r_gamma", RCFG_GAMMA, "50", "0", "100"},
    {"r_brightness", RCFG_BRIGHTNESS, "50", "-100", "100"},
    {"r_contrast", RCFG_CONTRAST, "50", "0", "100"},
    {"r_shadow", RCFG_SHADOW, "1", "0", "3"},
    {"r_shadowmapres", RCFG_SHADOWMAP_RES, "64", "32", "256"},
    {"r_antialias", RCFG_ANTIALIAS, "0", "0", "4"},
    {"r_dithering", RCFG_DITHERING, "0", "0", "1"},
    {"r_specular", RCFG_SPECULAR, "1", "0", "1"},
    {"r_postprocess", RCFG_POSTPROCESS, "1", "0", "1"},
};

// Names the 21 variables of kVars and the two commands. UnregisterConsole walks this list and not
// kVars, so a new variable must be entered here as well, or its slot would stay in the console
// still bound to this object.
constexpr const char* kRemoveOrder[] = {
    "r_api",          "r_adapter",    "r_width",      "r_height",       "r_maxRefreshRate", "r_windowed",
    "r_zbufferbpp",   "r_displaybpp", "r_texturebpp", "r_triplebuffer", "r_texfilter",      "r_gamma",
    "r_brightness",   "r_contrast",   "r_shadow",     "r_shadowmapres", "r_antialias",      "r_postprocess",
    "r_texturescale", "r_specular",   "r_dithering",  "r_apply",        "r_default"};

// The same 21 variables without the commands. A variable left out of this list keeps its value
// when "r_default" runs.
constexpr const char* kDefaultOrder[] = {
    "r_api",          "r_adapter",    "r_width",      "r_height",       "r_maxRefreshRate", "r_windowed",
    "r_zbufferbpp",   "r_displaybpp", "r_texturebpp", "r_triplebuffer", "r_texfilter",      "r_gamma",
    "r_brightness",   "r_contrast",   "r_shadow",     "r_shadowmapres", "r_antialias",      "r_postprocess",
    "r_texturescale", "r_dithering",  "r_specular"};

constexpr unsigned kSavedVar = CSF_SAVE;
} // namespace

void cRenderInterface::RegisterConsole(cConsole* target)
{
    char apiDefault[16], apiMax[16];
    std::snprintf(apiDefault, sizeof apiDefault, "%d", RENDER_API_DX);
    std::snprintf(apiMax, sizeof apiMax, "%d", 6);
    for (const tRenderVar& var : kVars)
    {
        const bool api = var.word == RCFG_API;
        // The variable is bound to a word of m_consoleCfg, not of m_cfg, so typing a value leaves
        // the running device alone until "r_apply". The binding is an address inside this object,
        // which therefore has to outlive the registration.
        target->AddVar(kSavedVar, var.name, CVAR_INT, api ? apiDefault : var.defaultText,
                       &m_consoleCfg.word[var.word], var.minText, api ? apiMax : var.maxText);
    }
    target->AddMemberFunc("r_apply", this, &cRenderInterface::ConsoleApply);
    target->AddMemberFunc("r_default", this, &cRenderInterface::ConsoleDefault);
    m_pConsole = target;
}

void cRenderInterface::UnregisterConsole()
{
    // The pointer is cleared at the end, so a second call, or one without a registration before
    // it, does nothing.
    if (!m_pConsole) return;
    for (const char* name : kRemoveOrder)
        m_pConsole->RemoveSlot(name);
    m_pConsole = nullptr;
}

void cRenderInterface::ConsoleApply()
{
    // SetConfig gets a copy, so a write to m_consoleCfg on the way cannot alter the configuration
    // being applied.
    const tRenderCfg cfg = m_consoleCfg;
    SetConfig(cfg);
}

// Works on the console side alone: after it r_width is back at 640 in m_consoleCfg, but the device
// keeps its size until "r_apply".
void cRenderInterface::ConsoleDefault()
{
    if (!m_pConsole) return;
    for (const char* name : kDefaultOrder)
    {
        cConsoleSlot* slot = m_pConsole->FindSlot(name);
        if (!slot) continue;
        slot->ResetToDefault();
        // The variable's own value is reset; the bound console copy takes the default too.
        if (slot->GetType() != CONSOLE_SLOT_VAR) continue;
        char text[kConsoleValueSize] = "";
        // The cast relies on the slot type tested above. The default travels as text, printed here
        // and read back by Scan.
        static_cast<cConsoleVar*>(slot)->PrintDefault(text);
        slot->Scan(text);
    }
}
