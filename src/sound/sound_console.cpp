// The console entries of the sound engine: its switches and gains, "snd_apply" and "snd_Report".
#include "quorblet/console.h"
#include "quorblet/sound_driver.h"

#include "sound/sound_engine.h"
#include "sound/sound_log.h"
#include "sound/sound_truncate.h"

#include <cstdio>

// Enters the engine's settings and commands in the console and takes them out again. The gains are
// bound to variables of the engine, after a value already in the console has been copied into
// them. The switches have no bound variable: Apply reads them from the console and calls
// SetUseSound when they differ from what is running. Report only logs, then runs a further console
// command.
int snd_maxNumPrototypes = 256;
// The engine's constructor reads this for the length of its source table and pool and counts four
// free voices for each, 2048 at 512; a later change resizes neither.
int snd_maxNumSources = 512;
int snd_maxNumWaves = 256;
int snd_maxNumInstances = 512;
int snd_useStreaming = 1;

namespace
{
const char* const kSwitches[] = {"snd_useSound", "snd_useEAX", "snd_useEnvMorphing"};
const char* const kSwitchDefaults[] = {"1", "0", "0"};
// RemoveConsole works from this list, so a fixed name added in RegisterConsole belongs here too.
const char* const kFixedNames[] = {"snd_useSound", "snd_useEAX", "snd_useEnvMorphing", "snd_gain",
                                   "snd_issound",  "snd_iseax",  "snd_apply",          "snd_Report"};

void GainClassName(char (&name)[32], int gainClass)
{
    // cSoundEngine::Set builds the same name by itself to find the slot, so the two patterns must
    // stay equal; class 3 gives "snd_gainClass3".
    std::snprintf(name, sizeof name, "snd_gainClass%d", gainClass);
}
} // namespace

void cSoundEngine::RegisterConsole()
{
    if (!console) return;
    for (int i = 0; i < 3; ++i)
        console->AddVar(CSF_SAVE, kSwitches[i], CVAR_INT, kSwitchDefaults[i], nullptr, "0", "1");
    if (cConsoleSlot* gain = console->FindSlot("snd_gain")) snd_gain = SoundTruncate(gain->GetNumber());
    console->AddVar(CSF_SAVE, "snd_gain", CVAR_INT, nullptr, &snd_gain, "0", "100");
    console->AddMemberFunc("snd_apply", this, &cSoundEngine::Apply);
    console->AddMemberFunc("snd_Report", this, &cSoundEngine::Report);
    console->AddVar(CSF_READONLY, "snd_issound", CVAR_INT, nullptr, &snd_issound, "0", "1");
    console->AddVar(CSF_READONLY, "snd_iseax", CVAR_INT, nullptr, &snd_iseax, "0", "1");
    for (int n = 0; n < kSoundGainClasses; ++n)
    {
        char name[32];
        GainClassName(name, n);
        if (cConsoleSlot* existing = console->FindSlot(name)) m_gainClasses[n] = existing->GetNumber();
        const float kept = m_gainClasses[n];
        console->AddVar(CSF_SAVE, name, CVAR_FLOAT, nullptr, &m_gainClasses[n], "0", "100");
        // If AddVar changed the bound value, the kept one is put back and the slot is made anew
        // around it.
        if (m_gainClasses[n] != kept)
        {
            m_gainClasses[n] = kept;
            console->RemoveSlot(name);
            console->AddVar(CSF_SAVE, name, CVAR_FLOAT, nullptr, &m_gainClasses[n], "0", "100");
        }
    }
    m_bConsoleRegistered = 1;
}

void cSoundEngine::RemoveConsole()
{
    if (!console || !m_bConsoleRegistered) return;
    for (const char* name : kFixedNames)
        console->RemoveSlot(name);
    for (int n = 0; n < kSoundGainClasses; ++n)
    {
        char name[32];
        GainClassName(name, n);
        console->RemoveSlot(name);
    }
    m_bConsoleRegistered = 0;
}

void cSoundEngine::Apply()
{
    cConsoleSlot* useSound = console ? console->FindSlot("snd_useSound") : nullptr;
    cConsoleSlot* useEAX = console ? console->FindSlot("snd_useEAX") : nullptr;
    const int u = useSound ? SoundTruncate(useSound->GetNumber()) : 0;
    const int e = useEAX ? SoundTruncate(useEAX->GetNumber()) : 0;
    // Compared as on or off, so a switch going from 1 to 2 changes nothing. The call is forced
    // because SetUseSound compares its argument with the console, which already holds the new
    // value.
    if ((m_bDirectSound != 0) != (u != 0) || (m_bEAX != 0) != (e != 0)) SetUseSound(u, 1);
}

void cSoundEngine::Report()
{
    cDebugSystem::SendToLog(0, "/-- Begin Sound Engine Report --\\\n");
    int protos = 0;
    for (const cSoundProto* proto : m_sound)
    {
        if (!proto) continue;
        cDebugSystem::SendToLog(0, "proto: ref: %3d: %-48s\n", proto->m_nRefs, proto->m_name.c_str());
        ++protos;
    }
    cDebugSystem::SendToLog(0, "-- total: %3d prototypes --\n", protos);
    int sources = 0;
    for (int i = 0; i < static_cast<int>(m_source.size()); ++i)
    {
        const cSoundSource* source = GetSource(i);
        if (!source) continue;
        cDebugSystem::SendToLog(0, "source %3d: %-32s\n", i, source->m_pProto->m_name.c_str());
        ++sources;
    }
    cDebugSystem::SendToLog(0, "-- total: %3d sources --\n", sources);
    // Bytes to units of 1048576: 3145728 is logged as 3.
    if (cConsoleSlot* memory = console ? console->FindSlot("snd_memory") : nullptr)
        cDebugSystem::SendToLog(0, "Used memory: %3f M\n", memory->GetNumber() / 1048576.0f);
    cDebugSystem::SendToLog(0, "\\-- End Sound Engine Report --/\n");
    if (console) console->RealExec("snd_apiReport");
}
