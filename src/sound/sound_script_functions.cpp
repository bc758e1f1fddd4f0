// The sound script functions: prototype flags, the sound and sample blocks, the procedure steps,
// the constants and the error handler of the "SoundManager" state.
#include "quorblet/lua_engine.h"

#include "sound/sound_log.h"
#include "sound/sound_script.h"
#include "sound/sound_script_call.h"
#include "sound/sound_truncate.h"

namespace
{
// --- prototype flags and the blocks ---

int LoadOnce(lua_State* L)
{
    // EnterProto raises a Lua error on a missing prototype or an open block, so the chained access
    // does not meet a null prototype. This flag and the next two belong to the prototype as a
    // whole, so they must stand outside BeginSound and EndSound.
    EnterProto(L, "LoadOnce", IN_NONE).proto->m_nFlags |= PROTO_LOAD_ONCE;
    return 0;
}

int NonPausable(lua_State* L)
{
    EnterProto(L, "NonPausable", IN_NONE).proto->m_nFlags &= ~PROTO_PAUSABLE;
    return 0;
}

int DontModifyPitch(lua_State* L)
{
    EnterProto(L, "DontModifyPitch", IN_NONE).proto->m_nFlags &= ~PROTO_FOLLOWS_PITCH;
    return 0;
}

// Tags for the tools that read the scripts; the engine only checks that they stand outside a sound.
int OutsideSounds(lua_State* L, const char* name)
{
    // EnterAny accepts a call without a prototype; the arguments are left unread.
    const tSoundScriptCall call = EnterAny(L, name);
    call.Require(call.engine && call.engine->Context() == CONTEXT_NONE);
    return 0;
}

// Numbering restarts at 0, so the samples of the block fill the slots from the first one on.
int BeginSound(lua_State* L)
{
    const tSoundScriptCall call = EnterProto(L, "BeginSound", IN_NONE);
    call.engine->PushContext(CONTEXT_SOUND);
    call.proto->m_nDefinedSamples = 0;
    return 0;
}

// Accepted only while the sound block is the innermost one, so an open sample, procedure or loop
// has to be closed first.
int EndSound(lua_State* L)
{
    const tSoundScriptCall call = EnterProto(L, "EndSound", IN_SOUND);
    call.engine->PopContext();
    return 0;
}

int GainClass(lua_State* L)
{
    const tSoundScriptCall call = EnterProto(L, "GainClass", IN_SOUND);
    call.Require(call.argc == 1);
    const int gainClass = SoundTruncate(call.Number(1));
    call.Require(gainClass >= 0 && gainClass < kSoundGainClasses);
    call.proto->m_nGainClass = gainClass;
    return 0;
}

// One word with two targets: inside a sample block it sets that sample's priority, directly in the
// sound block the prototype's own.
int Priority(lua_State* L)
{
    const tSoundScriptCall call = EnterProto(L, "Priority", IN_SOUND | IN_SAMPLE);
    const int priority = SoundTruncate(call.Number(1));
    if (call.engine->Context() == CONTEXT_SAMPLE)
        call.Sample().priority = priority;
    else
        call.proto->m_nPriority = priority;
    return 0;
}

// The counter is the slot of the open sample and moves on only in EndSample, so the settings in
// between reach it through Sample(). The script gets the slot number back and can hand it to Play
// or Stop later.
int BeginSample(lua_State* L)
{
    const tSoundScriptCall call = EnterProto(L, "BeginSample", IN_SOUND);
    const int slot = call.proto->m_nDefinedSamples;
    call.Require(slot >= 0 && slot < kSoundMaxSamples);
    call.proto->m_samples[slot] = std::make_unique<tSoundSample>();
    call.engine->PushContext(CONTEXT_SAMPLE);
    lua_pushnumber(L, slot);
    return 1;
}

// Raising the counter is what makes the sample count as defined: DefinedSample refuses its number
// until then.
int EndSample(lua_State* L)
{
    const tSoundScriptCall call = EnterProto(L, "EndSample", IN_SAMPLE);
    call.engine->PopContext();
    ++call.proto->m_nDefinedSamples;
    return 0;
}

// --- sample settings ---

int WaveName(lua_State* L)
{
    const tSoundScriptCall call = EnterProto(L, "WaveName", IN_SAMPLE);
    tSoundSample& sample = call.Sample();
    // String can leave through a Lua error, so it comes before the sample changes.
    const char* wave = call.String(1);
    sample.wave = wave;
    sample.hasWave = true;
    return 0;
}

// A switch of the sample: on without an argument, else the lowest bit of the number.
int SampleSwitch(lua_State* L, const char* name, unsigned flag)
{
    const tSoundScriptCall call = EnterProto(L, name, IN_SAMPLE);
    tSoundSample& sample = call.Sample();
    // Loopable() and Loopable(1) switch on and Loopable(0) switches off; of 2 only the lowest bit
    // counts, which is 0, so it switches off too.
    const bool on = call.argc == 0 || (SoundTruncate(call.Number(1)) & 1) != 0;
    sample.flags = on ? sample.flags | flag : sample.flags & ~flag;
    return 0;
}

// Sets the flag whatever the arguments are; unlike the switches it has no way to turn it off.
int Hrtf(lua_State* L)
{
    EnterProto(L, "Hrtf", IN_SAMPLE).Sample().flags |= SAMPLE_HRTF;
    return 0;
}

// A number of the sample, read by one function.
int SampleNumber(lua_State* L, const char* name, float tSoundSample::*field, float low, float high)
{
    const tSoundScriptCall call = EnterProto(L, name, IN_SAMPLE);
    tSoundSample& sample = call.Sample();
    const float value = call.Number(1);
    // Written so that a NaN fails: both comparisons are false for it.
    call.Require(value >= low && value <= high);
    sample.*field = value;
    return 0;
}

// A little below the largest float, about 3.4e38, so a range of plus and minus kAny lets ordinary
// numbers through but refuses infinities.
constexpr float kAny = 3.0e38f;

// --- procedures ---

int BeginProcedure(lua_State* L, const char* name, int which, int context)
{
    // Resetting the count drops the default step or an earlier definition. m_pDefining tells
    // NewStep where the coming steps go, so it must be set before the first of them.
    const tSoundScriptCall call = EnterProto(L, name, IN_SOUND);
    tSoundProcedure& procedure = call.proto->Procedure(which);
    procedure.count = 0;
    call.proto->m_pDefining = &procedure;
    call.engine->PushContext(context);
    return 0;
}

// The one accepted context is the procedure's own, so an open loop needs its EndLoop before this.
// Clearing m_pDefining makes NewStep fail outside a procedure.
int EndProcedure(lua_State* L, const char* name, int context)
{
    const tSoundScriptCall call = EnterProto(L, name, 1u << context);
    call.engine->PopContext();
    call.proto->m_pDefining = nullptr;
    return 0;
}

// A sample number that names a sample already defined.
float DefinedSample(const tSoundScriptCall& call, int argument)
{
    const float sample = call.Number(argument);
    // The sign is tested on the number as given, since -0.5 would truncate to sample 0. With two
    // finished samples, 0 and 1 are accepted and 2 is refused.
    call.Require(sample >= 0.0f && SoundTruncate(sample) < call.proto->m_nDefinedSamples);
    return sample;
}

// A step of one required and one optional number; the sample-numbered kinds check them.
int NumbersStep(lua_State* L, const char* name, int kind, bool samples)
{
    const tSoundScriptCall call = EnterProto(L, name, IN_STEPS);
    const float first = samples ? DefinedSample(call, 1) : call.Number(1);
    const bool hasSecond = call.Has(2);
    const float second = !hasSecond ? 0.0f : samples ? DefinedSample(call, 2) : call.Number(2);
    if (hasSecond && samples) call.Require(second >= first);
    // The step is taken last, so an argument error above leaves no half-filled step in the
    // procedure. Play(0, 2) stores 0, 2 and hasSecond 1, from which PickSample chooses.
    tSoundStep& step = call.NewStep(kind);
    step.first = first;
    step.second = second;
    step.hasSecond = hasSecond;
    return 0;
}

int SampleStep(lua_State* L, const char* name, int kind)
{
    const tSoundScriptCall call = EnterProto(L, name, IN_STEPS);
    const float sample = DefinedSample(call, 1);
    call.NewStep(kind).first = sample;
    return 0;
}

int BareStep(lua_State* L, const char* name, int kind)
{
    EnterProto(L, name, IN_STEPS).NewStep(kind);
    return 0;
}

int BeginLoop(lua_State* L)
{
    const tSoundScriptCall call = EnterProto(L, "BeginLoop", IN_STEPS);
    call.Require(call.engine->LoopDepth() < kSoundLoopLevels); // a source keeps four loop levels
    const float passes = call.Number(1);
    const int n = SoundTruncate(passes);
    // -1 is the endless loop. 0 is refused, since StepEndLoop tests the count after the body has
    // already run once.
    if (!(n >= 1 || n == -1)) call.Fail("ERROR: Illegal number of loops - must be -1 or >=1");
    call.Require(n <= 127); // the pass counter is a signed byte
    const bool hasSecond = call.Has(2);
    const float most = hasSecond ? call.Number(2) : 0.0f;
    // An equal second number passes: BeginLoop(3, 3) gives 3 plus a remainder by 1, which is 3
    // passes. An endless loop takes no second number.
    if (hasSecond && (SoundTruncate(most) < n || n == -1))
        call.Fail("ERROR: Illegal 2nd parameter to BeginLoop: must be greater than 1st");
    call.Require(!hasSecond || SoundTruncate(most) <= 127);
    tSoundStep& step = call.NewStep(STEP_BEGINLOOP);
    step.first = static_cast<float>(n);
    step.second = most;
    step.hasSecond = hasSecond;
    // From here EndLoop is accepted and the enclosing procedure's end is not.
    call.engine->PushContext(CONTEXT_LOOP);
    return 0;
}

int EndLoop(lua_State* L)
{
    const tSoundScriptCall call = EnterProto(L, "EndLoop", 1u << CONTEXT_LOOP);
    // Both ends of a loop are steps themselves and use two of the sixteen slots of a procedure.
    call.NewStep(STEP_ENDLOOP);
    call.engine->PopContext();
    return 0;
}

// A step of exactly two numbers; fades take a defined sample first.
int PairStep(lua_State* L, const char* name, int kind, bool sampleFirst)
{
    const tSoundScriptCall call = EnterProto(L, name, IN_STEPS);
    // Exactly two, because the fades and RandomPos use the second number without looking at
    // hasSecond.
    call.Require(call.argc == 2);
    const float first = sampleFirst ? DefinedSample(call, 1) : call.Number(1);
    const float second = call.Number(2);
    tSoundStep& step = call.NewStep(kind);
    step.first = first;
    step.second = second;
    step.hasSecond = 1;
    return 0;
}

// --- scripts from scripts ---

int LoadScriptFunction(lua_State* L)
{
    const tSoundScriptCall call = EnterAny(L, "LoadScript");
    const char* name = call.String(1);
    // When loading is not allowed the call does nothing and raises no error.
    if (call.engine && call.engine->MayLoadScripts()) call.engine->LoadScript(name);
    return 0;
}

int LoadEnvironmentScriptFunction(lua_State* L)
{
    const tSoundScriptCall call = EnterAny(L, "LoadEnvironmentScript");
    const char* path = call.String(1);
    if (call.engine) call.engine->LoadEnvironmentScript(path);
    return 0;
}

// --- the error handler ---

// Logs where the failing script stopped: the innermost level that runs script text.
int ErrorMessage(lua_State* L)
{
    const tSoundScriptCall call = EnterAny(L, "_ERRORMESSAGE");
    const char* message = call.argc >= 1 ? lua_tostring(L, 1) : nullptr;
    if (!message) message = "?";
    lua_Debug ar;
    // Level 0 is this handler, so the walk starts at its caller. C functions report no current
    // line and are skipped, so an error raised in BeginSample is logged with the script line that
    // called it.
    for (int level = 1; lua_getstack(L, level, &ar); ++level)
    {
        if (!lua_getinfo(L, "Sln", &ar) || ar.currentline <= 0) continue;
        const cSoundProto* proto = call.proto;
        // Top-level script code has no function name; the prototype being defined stands in for
        // it.
        const char* function = ar.name ? ar.name : proto ? proto->m_name.c_str() : "?";
        cDebugSystem::SendToLog(kSoundChannel, "\n");
        cDebugSystem::SendToLog(kSoundChannel, "SCRIPT ERROR\n");
        cDebugSystem::SendToLog(kSoundChannel, "Func:'%s' (ln %d):'%s'\n", function, ar.currentline, message);
        const char* script = ar.source ? ar.source : "?";
        // Lua marks a chunk's source with '@' for a file name; the mark is left out of the log.
        if (*script == '@' || *script == '=') ++script;
        cDebugSystem::SendToLog(kSoundChannel, "Script:'%s'\n", script);
        return 0;
    }
    cDebugSystem::SendToLog(kSoundChannel, "Lua error: '%s' (details not available)\n", message);
    return 0;
}

struct tScriptFunction
{
    const char* name;
    lua_CFunction function;
};

// Each name becomes a global of the script state. The names passed on inside the lambdas appear in
// error texts, so they should match the entry's own. The lambdas capture nothing, which lets them
// convert to lua_CFunction. The last entry takes the place of Lua's own error handler.
constexpr tScriptFunction kFunctions[] = {
    {"LoadOnce", LoadOnce},
    {"NonPausable", NonPausable},
    {"DontModifyPitch", DontModifyPitch},
    {"Type", [](lua_State* L) { return OutsideSounds(L, "Type"); }},
    {"Dictionary", [](lua_State* L) { return OutsideSounds(L, "Dictionary"); }},
    {"BeginSound", BeginSound},
    {"GainClass", GainClass},
    {"Priority", Priority},
    {"BeginSample", BeginSample},
    {"WaveName", WaveName},
    {"Loopable", [](lua_State* L) { return SampleSwitch(L, "Loopable", SAMPLE_LOOPABLE); }},
    {"Use3D", [](lua_State* L) { return SampleSwitch(L, "Use3D", SAMPLE_3D); }},
    {"Streaming", [](lua_State* L) { return SampleSwitch(L, "Streaming", SAMPLE_STREAMING); }},
    {"Culling", [](lua_State* L) { return SampleSwitch(L, "Culling", SAMPLE_CULLING); }},
    {"Hrtf", Hrtf},
    {"Gain", [](lua_State* L) { return SoundScriptValues(L, "Gain", true); }},
    {"Pitch", [](lua_State* L) { return SoundScriptValues(L, "Pitch", false); }},
    {"ReverbGain",
     [](lua_State* L) { return SampleNumber(L, "ReverbGain", &tSoundSample::reverbGain, 0.0f, 100.0f); }},
    {"Occlusion",
     [](lua_State* L) { return SampleNumber(L, "Occlusion", &tSoundSample::occlusionFactor, -kAny, kAny); }},
    {"MinDistance",
     [](lua_State* L) { return SampleNumber(L, "MinDistance", &tSoundSample::minDistance, -kAny, kAny); }},
    {"MaxDistance",
     [](lua_State* L) { return SampleNumber(L, "MaxDistance", &tSoundSample::maxDistance, -kAny, kAny); }},
    {"AutoStop",
     [](lua_State* L) { return SampleNumber(L, "AutoStop", &tSoundSample::autoStop, -kAny, kAny); }},
    {"PseudoStereo",
     [](lua_State* L) { return SampleNumber(L, "PseudoStereo", &tSoundSample::pseudoStereo, -kAny, kAny); }},
    {"EndSample", EndSample},
    {"BeginPlayProcedure",
     [](lua_State* L) { return BeginProcedure(L, "BeginPlayProcedure", PROC_PLAY, CONTEXT_PLAY); }},
    {"BeginStopProcedure",
     [](lua_State* L) { return BeginProcedure(L, "BeginStopProcedure", PROC_STOP, CONTEXT_STOP); }},
    {"Play", [](lua_State* L) { return NumbersStep(L, "Play", STEP_PLAY, true); }},
    {"SetSingle", [](lua_State* L) { return NumbersStep(L, "SetSingle", STEP_SETSINGLE, false); }},
    {"Rewind", [](lua_State* L) { return SampleStep(L, "Rewind", STEP_REWIND); }},
    {"Stop", [](lua_State* L) { return SampleStep(L, "Stop", STEP_STOP); }},
    {"StopLooping", [](lua_State* L) { return BareStep(L, "StopLooping", STEP_STOPLOOPING); }},
    {"SetStopped", [](lua_State* L) { return BareStep(L, "SetStopped", STEP_SETSTOPPED); }},
    {"SetPlaying", [](lua_State* L) { return BareStep(L, "SetPlaying", STEP_SETPLAYING); }},
    {"WaitEnd", [](lua_State* L) { return NumbersStep(L, "WaitEnd", STEP_WAITEND, false); }},
    {"Wait", [](lua_State* L) { return NumbersStep(L, "Wait", STEP_WAIT, false); }},
    {"BeginLoop", BeginLoop},
    {"EndLoop", EndLoop},
    {"FadeIn", [](lua_State* L) { return PairStep(L, "FadeIn", STEP_FADEIN, true); }},
    {"FadeOut", [](lua_State* L) { return PairStep(L, "FadeOut", STEP_FADEOUT, true); }},
    {"RandomPos", [](lua_State* L) { return PairStep(L, "RandomPos", STEP_RANDOMPOS, false); }},
    {"EndPlayProcedure", [](lua_State* L) { return EndProcedure(L, "EndPlayProcedure", CONTEXT_PLAY); }},
    {"EndStopProcedure", [](lua_State* L) { return EndProcedure(L, "EndStopProcedure", CONTEXT_STOP); }},
    {"EndSound", EndSound},
    {"LoadScript", LoadScriptFunction},
    {"LoadEnvironmentScript", LoadEnvironmentScriptFunction},
    {LUA_ERRORMESSAGE, ErrorMessage},
};

struct tScriptConstant
{
    const char* name;
    int value;
};

// Several names share a number, so only the position of an argument tells OFF from NONE. The short
// and the prefixed spellings are interchangeable.
constexpr tScriptConstant kConstants[] = {
    {"TRUE", 1},    {"ON", 1},   {"FALSE", 0},     {"OFF", 0},    {"SF_CONSTANT", 0}, {"CONSTANT", 0},
    {"SF_KEY", 1},  {"KEY", 1},  {"SF_RANDOM", 2}, {"RANDOM", 2}, {"FP_NONE", 0},     {"NONE", 0},
    {"FP_TIME", 1}, {"TIME", 1}, {"FP_PARAM1", 2}, {"PARAM1", 2}, {"FP_PARAM2", 3},   {"PARAM2", 3},
};
} // namespace

void RegisterSoundScriptFunctions(lua_State* L, cSoundEngine* engine)
{
    for (const tScriptFunction& entry : kFunctions)
    {
        // The engine becomes the closure's single upvalue, which EngineOf reads and EnterAny
        // leaves out of the argument count; a second upvalue would break both. Only the pointer is
        // stored, so the engine must outlive the script calls.
        lua_pushusertag(L, engine, 0);
        lua_pushcclosure(L, entry.function, 1);
        lua_setglobal(L, entry.name);
    }
    for (const tScriptConstant& constant : kConstants)
    {
        lua_pushnumber(L, constant.value);
        lua_setglobal(L, constant.name);
    }
}
