// The end of the sound engine with its report of what the game never released, and the
// on-screen statistics.
#include "quorblet/console.h"
#include "quorblet/font.h"
#include "quorblet/sound_driver.h"

#include "sound/sound_engine.h"
#include "sound/sound_listener.h"
#include "sound/sound_log.h"
#include "sound/sound_truncate.h"

namespace
{
// Tears the engine down, logging and destroying whatever the game still holds, and draws live
// statistics on screen. The teardown runs from the users to what they use: entries of m_source,
// then prototypes, then the driver. The drawing only counts and prints, and puts the font's scale
// back when done.
constexpr char kSeparator[] = "==============================================\n";
} // namespace

cSoundEngine::~cSoundEngine()
{
    SetLevel(nullptr);
    // Has to come before the driver is reset, because the prototypes release their waves through
    // it.
    ReportLeaks();
    UnloadScripts();
    m_environmentScripts.clear();
    m_pDriver.reset();
    // A value of -1 means no gain is held; otherwise snd_gain gets the held value back before the
    // console entries are removed.
    if (m_nFadeOutGain != -1) snd_gain = m_nFadeOutGain;
    RemoveConsole();
}

void cSoundEngine::ReportLeaks()
{
    bool separated = false;
    auto separate = [&separated]
    {
        if (!separated) cDebugSystem::SendToLog(kSoundChannel, kSeparator);
        separated = true;
    };
    int entries = 0;
    // Entries go before prototypes, since the log line reads the name through the source's
    // m_pProto.
    for (int i = 0; i < static_cast<int>(m_source.size()); ++i)
    {
        cSoundObject* entry = m_source[i];
        if (!entry) continue;
        separate();
        if (const cSoundSource* source = GetSource(i))
            cDebugSystem::SendToLog(kSoundChannel, "Source %d ('%.32s')has not been released\n", i,
                                    source->m_pProto->m_name.c_str());
        else
            cDebugSystem::SendToLog(kSoundChannel, "Listener %d has not been released\n", i);
        DestroyEntry(i);
        ++entries;
    }
    // The total covers listeners as well as sources.
    if (entries) cDebugSystem::SendToLog(kSoundChannel, "%d source(s) have not been released\n", entries);
    int protos = 0;
    // Taken by reference so that the slot itself is cleared; the prototype is deleted whatever its
    // reference count, which is only logged.
    for (cSoundProto*& proto : m_sound)
    {
        if (!proto) continue;
        separate();
        cDebugSystem::SendToLog(kSoundChannel, "Prototype '%s' has not been released (%d active)\n",
                                proto->m_name.c_str(), proto->m_nRefs);
        proto->ReleaseWaves(m_pDriver.get());
        delete proto;
        proto = nullptr;
        ++protos;
    }
    if (protos)
        cDebugSystem::SendToLog(kSoundChannel, "%d sound prototype(s) have not been released\n", protos);
    if (separated) cDebugSystem::SendToLog(kSoundChannel, kSeparator);
}

void cSoundEngine::DebugDraw(cFont* font, const tVect2& position)
{
    if (!font) return;
    const float scaleX = font->GetScaleX();
    const float scaleY = font->GetScaleY();
    font->SetScale(1.0f, 1.0f);
    cConsoleSlot* memory = console ? console->FindSlot("snd_memory") : nullptr;
    int protos = 0;
    for (const cSoundProto* proto : m_sound)
        if (proto) ++protos;
    int sources = 0;
    int running = 0;
    for (int i = 0; i < static_cast<int>(m_source.size()); ++i)
    {
        const cSoundSource* source = GetSource(i);
        if (!source) continue;
        ++sources;
        if (source->IsRunning()) ++running;
    }
    const float x = position.x;
    // With a truncated y of 100 the three lines land at 112, 124 and 136.
    float y = static_cast<float>(SoundTruncate(position.y)) + 12.0f;
    font->Printf(x, y, "Used memory (kbytes): %.3f", memory ? memory->GetNumber() / 1024.0f : 0.0f);
    font->Printf(x, y += 12.0f, "Protos: %d", protos);
    // Integer percentage: 3 running of 8 prints 37%; the test avoids dividing by zero when there
    // are no sources.
    font->Printf(x, y += 12.0f, "Sources: %d running %d (%d%%)", sources, running,
                 sources ? running * 100 / sources : 0);
    font->SetScale(2.0f, 2.0f);
    for (int i = 0; i < static_cast<int>(m_source.size()); ++i)
        if (cSoundSource* source = GetSource(i)) source->DebugDraw(font);
    font->SetScale(scaleX, scaleY);
}
