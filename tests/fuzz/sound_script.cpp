// Sound scripts as content gives them: the text is run in the sound engine's script state, the
// sounds it may define are loaded, and each one built is played, stopped and released over a
// few frames on the null driver. Loops of the script language are left out: content that never
// ends is a hang, not a fault of the loader.
#include "quorblet/debug_system.h"
#include "quorblet/file.h"
#include "quorblet/sound_driver.h"
#include "sound/manual_clock.h"
#include "sound/sound_engine.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
const char* const kSeeds[] = {
    ("function a() BeginSound() GainClass(1) Priority(3) BeginSample() WaveName('a.wav') Loopable() "
     "Gain(SF_CONSTANT, 80, SF_KEY, FP_TIME, 2, 0, 0, 1, 1) Pitch(SF_RANDOM, 0.5, 2, 0.1, 0.3, 4) "
     "MaxDistance(30) EndSample() BeginPlayProcedure() BeginLoop(2, 4) Play(0) FadeIn(0, 0.2) Wait(0.1, 0.3) "
     "EndLoop() SetSingle(0.5) EndPlayProcedure() BeginStopProcedure() FadeOut(0, 0.2) WaitEnd(0) Stop(0) "
     "SetStopped() EndStopProcedure() EndSound() end\n"),
    ("function b() LoadOnce() NonPausable() BeginSound() BeginSample() WaveName('x') Streaming() EndSample() "
     "BeginSample() WaveName('y') Use3D(0) EndSample() BeginPlayProcedure() Play(0, 1) RandomPos(1, 2) "
     "WaitEnd(0) Rewind(1) StopLooping() SetPlaying() EndPlayProcedure() EndSound() end\n"),
    ("function fuzz() BeginSound() BeginSample() Gain(SF_KEY, FP_PARAM1, 3, 0, 0, 1, 50, 2, 100) EndSample() "
     "BeginPlayProcedure() BeginLoop(-1) Play(0) EndLoop() EndPlayProcedure() EndSound() end\n"),
    ("function a() BeginSound() BeginSample() WaveName(nil) EndSample() EndSound() end\n"),
};
const char* const kSoundNames[] = {"a", "b", "fuzz"};

// Keywords of loops, and concatenation (which doubles strings until memory runs out).
bool MayNotEnd(const std::string& text)
{
    for (const char* word : {"while", "repeat", "for", ".."})
        if (text.find(word) != std::string::npos) return true;
    return false;
}

void PlayOnce(cSoundEngine& engine, float& now, int proto)
{
    const int source = engine.NewSource(proto);
    if (source == -1) return;
    engine.Set(source, FLS_POSITION, tVect3{3, 0, 0});
    engine.Set(source, FLS_PARAM1, 1.5f);
    engine.Play(source);
    for (int frame = 0; frame < 40; ++frame)
    {
        if (frame == 20) engine.Stop(source, 0);
        now += 0.1f;
        engine.Refresh3d(0);
    }
    if (engine.CheckLoaded(source)) engine.DeleteSource(source);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::WriteFuzzSeeds(std::vector<std::string>(std::begin(kSeeds), std::end(kSeeds)));
    cDebugSystem::AddChannel(10, "SOUND");
    cDebugSystem::OpenChannel(10, 0);
    cDebugSystem::AddChannel(0, "UNKNOWN");
    cDebugSystem::OpenChannel(0, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static float now = 0.0f;
    static cSoundEngine* engine = []
    {
        auto* made = new cSoundEngine(new test::ManualClock(now));
        made->Init(nullptr);
        return made;
    }();
    std::string text(reinterpret_cast<const char*>(data), size);
    if (size == 0 || MayNotEnd(text)) return 0;
    engine->InitScriptSystem();
    cMemFile* file = cMemFile::Create(0);
    file->Open(text.data(), static_cast<int64_t>(text.size()));
    engine->LoadScript(file, "fuzz.lua", 0);
    file->Destroy();
    for (const char* name : kSoundNames)
    {
        const int proto = engine->LoadSound(name);
        if (proto == -1) continue;
        PlayOnce(*engine, now, proto);
        engine->ReleaseSound(proto);
    }
    return 0;
}
