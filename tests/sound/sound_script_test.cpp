// The Lua sound scripts: loading files, every function's defaults and checks, the constants, and
// errors reported with the script, the sound and the line.
#include "quorblet/file.h"
#include "quorblet/file_manager.h"
#include "quorblet/lua_engine.h"

#include "sound_fixture.h"

namespace
{
using test::OneSample;
using test::SoundTest;

// Tests here write the body of a script function as a string, turn it into a prototype with Build,
// look at the result and hand it back with Drop. The engine and its Lua state last for the whole
// test, so a global set by one script can be read after another has run.
class ScriptTest : public SoundTest
{
protected:
    // The prototype a body builds, or null; released by the fixture's engine at the end.
    cSoundProto* Build(const std::string& body)
    {
        // Null covers two different failures: the script text is refused here, or the text loads
        // and the body fails when LoadSound runs it. A test that cares which it was has to read
        // the log.
        if (!DefineSound("probe", body)) return nullptr;
        const int index = engine->LoadSound("probe");
        return index == -1 ? nullptr : engine->GetPrototype(index);
    }
    void Drop(cSoundProto* proto)
    {
        // Gives back the reference that LoadSound took, after which the pointer must not be used.
        // Null is let through, so the result of a failed Build can be passed in.
        if (proto) engine->ReleaseSound(proto->m_nIndex);
    }
    double Global(const char* name)
    {
        // lua_getglobal pushes one value and the pop takes it off again, so the stack ends as deep
        // as it began. A name that was never set reads as 0, because lua_tonumber gives 0 for nil.
        lua_State* L = engine->GetLuaState();
        lua_getglobal(L, name);
        const double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }
};

TEST_F(ScriptTest, NewSampleDefaults)
{
    // The test supplies nothing but the wave name, so the other values checked below are defaults.
    // Scripts that leave a function out depend on them.
    cSoundProto* proto = Build(OneSample("a.wav"));
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(proto->m_nSamples, 1);
    EXPECT_EQ(proto->m_nFlags, static_cast<unsigned>(PROTO_PAUSABLE | PROTO_FOLLOWS_PITCH));
    // With no procedure written, playing is a single Play step and stopping begins with a Stop
    // step, which is what lets such a sound be started and stopped at all.
    EXPECT_EQ(proto->m_play.count, 1);
    EXPECT_EQ(proto->m_play.steps[0].kind, STEP_PLAY);
    EXPECT_EQ(proto->m_stop.steps[0].kind, STEP_STOP);
    const tSoundSample& sample = *proto->m_samples[0];
    EXPECT_EQ(sample.wave, "a.wav");
    EXPECT_EQ(sample.priority, 120);
    EXPECT_EQ(sample.flags, static_cast<unsigned>(SAMPLE_3D | SAMPLE_CULLING));
    EXPECT_FLOAT_EQ(sample.gain[0]->Get(0), 100.0f);
    // Gain has two function slots, as pitch does. With a single function given the second stays
    // null, so code that reads slot 1 has to test it first.
    EXPECT_EQ(sample.gain[1], nullptr);
    EXPECT_FLOAT_EQ(sample.pitch[0]->Get(0), 1.0f);
    EXPECT_FLOAT_EQ(sample.minDistance, 1.0f);
    EXPECT_FLOAT_EQ(sample.maxDistance, 20.0f);
    EXPECT_FLOAT_EQ(sample.occlusionFactor, 1.0f);
    EXPECT_FLOAT_EQ(sample.autoStop, 6.0f);
    EXPECT_FLOAT_EQ(sample.reverbGain, 0.0f);
    EXPECT_FLOAT_EQ(sample.waveLength, 2.0f);
    Drop(proto);
}

TEST_F(ScriptTest, FunctionsSetWhatTheyName)
{
    // Several rows rest on how arguments are converted. Switches go by the lowest bit, so
    // Loopable(2) leaves the flag off and Loopable(3) sets it. Integers are cut towards zero, so
    // Priority(9.7) gives 9, and a number too large for an int becomes 2147483647. The first row
    // compares the whole flag word: it holds if LoadOnce is set, both default flags are gone, and
    // Type and Dictionary changed no flag.
    const struct
    {
        // Runs in the sound's function ahead of BeginSound, which is where the functions that set
        // prototype flags are called.
        const char* before;
        // Goes inside the sample's block, so it acts on sample 0.
        const char* inSample;
        std::function<bool(const cSoundProto&)> holds;
    } cases[] = {
        {"LoadOnce() NonPausable() DontModifyPitch() Type('x') Dictionary(1)", "",
         [](const cSoundProto& p) { return p.m_nFlags == PROTO_LOAD_ONCE; }},
        {"", "Loopable()", [](const cSoundProto& p) { return p.m_samples[0]->Is(SAMPLE_LOOPABLE); }},
        {"", "Loopable(2)", [](const cSoundProto& p) { return !p.m_samples[0]->Is(SAMPLE_LOOPABLE); }},
        {"", "Loopable(3)", [](const cSoundProto& p) { return p.m_samples[0]->Is(SAMPLE_LOOPABLE); }},
        {"", "Use3D(0) Culling(OFF) Hrtf()",
         [](const cSoundProto& p) { return p.m_samples[0]->flags == SAMPLE_HRTF; }},
        {"", "Streaming(TRUE)", [](const cSoundProto& p) { return p.m_samples[0]->Is(SAMPLE_STREAMING); }},
        {"",
         "Priority(9.7) ReverbGain(30) Occlusion(0.5) MinDistance(3) MaxDistance(40) AutoStop(2) "
         "PseudoStereo(1)",
         [](const cSoundProto& p)
         {
             // Exact comparison of floats works because these values, 0.5 among them, have exact
             // binary forms.
             const tSoundSample& s = *p.m_samples[0];
             return s.priority == 9 && s.reverbGain == 30 && s.occlusionFactor == 0.5f &&
                    s.minDistance == 3 && s.maxDistance == 40 && s.autoStop == 2 && s.pseudoStereo == 1;
         }},
        {"", "Gain(50)",
         [](const cSoundProto& p)
         { return p.m_samples[0]->gain[0]->Get(0) == 50 && !p.m_samples[0]->gain[1]; }},
        {"", "Gain(SF_CONSTANT, 50)",
         [](const cSoundProto& p) { return p.m_samples[0]->gain[0]->Get(0) == 50; }},
        {"", "Pitch(SF_CONSTANT, 2, SF_KEY, FP_PARAM2, 2, 0, 1, 10, 3)",
         [](const cSoundProto& p)
         {
             // The constant fills slot 0 and the key function slot 1. Its two points are (0, 1)
             // and (10, 3), so an input of 5 lies halfway and gives 1 + (3 - 1) * 5 / 10 = 2.
             const tSoundSample& s = *p.m_samples[0];
             return s.pitch[0]->Get(0) == 2 && s.pitch[1]->GetInput() == FP_PARAM2 && s.pitch[1]->Get(5) == 2;
         }},
        {"", "Gain(SF_RANDOM, 1, 2, 3, 4, 5)",
         [](const cSoundProto& p) { return p.m_samples[0]->gain[0]->GetInput() == FP_RANDOM; }},
        {"", "Gain(-1e300, 5)", // numbers beyond any int are truncated safely: an unknown type code
         [](const cSoundProto& p) { return !p.m_samples[0]->gain[0] && !p.m_samples[0]->gain[1]; }},
        {"", "Priority(1e300) Loopable(-1e300)",
         [](const cSoundProto& p) { return p.m_samples[0]->priority == 2147483647; }},
        {"", "Gain(SF_CONSTANT, 5, 99, 1)", // an unknown type code ends the reading
         [](const cSoundProto& p)
         { return p.m_samples[0]->gain[0]->Get(0) == 5 && !p.m_samples[0]->gain[1]; }},
    };
    for (const auto& c : cases)
    {
        cSoundProto* proto = Build(std::string(c.before) + " " + OneSample("a.wav", c.inSample));
        // The log goes into the message because a null prototype does not tell which call was
        // refused.
        ASSERT_NE(proto, nullptr) << c.inSample << log.Text();
        EXPECT_TRUE(c.holds(*proto)) << c.before << c.inSample;
        Drop(proto);
    }
    // Outside a sample, Priority sets the prototype's own priority instead of a sample's. The body
    // has no sample and still loads.
    cSoundProto* proto = Build("BeginSound() GainClass(3) Priority(4) EndSound()");
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(proto->m_nGainClass, 3);
    EXPECT_EQ(engine->ProtoGetPriority(proto->m_nIndex), 4);
    // No prototype is loaded under 200, and its priority then reads as 0.
    EXPECT_EQ(engine->ProtoGetPriority(200), 0);
    Drop(proto);
}

TEST_F(ScriptTest, WrongCallsFailTheSoundWithTheirMessage)
{
    // Left open, without EndSound, so that a procedure can be appended. Its samples are numbered 0
    // and 1, so a step that names sample 5 is refused.
    const std::string twoSamples = "BeginSound() BeginSample() WaveName('a.wav') EndSample() BeginSample() "
                                   "WaveName('b.wav') EndSample() ";
    // Eight samples are the limit, so the ninth BeginSample is the call that fails.
    std::string nineSamples = "BeginSound() ";
    for (int i = 0; i < 9; ++i)
        nineSamples += "BeginSample() WaveName('a.wav') EndSample() ";
    // More steps than a procedure holds. The step that finds no room reports itself, which is why
    // the expected message names Wait.
    std::string seventeenSteps = twoSamples + "BeginPlayProcedure() ";
    for (int i = 0; i < 17; ++i)
        seventeenSteps += "Wait(1) ";
    // The rows cover state (GainClass before BeginSound), argument count (GainClass with two),
    // range (ReverbGain above 100) and content. A key function that announces five points and
    // gives one is refused, and so is one whose inputs go down, here from 5 to 0. A missing
    // argument and an explicit nil are told apart: WaveName() fails the assertion, WaveName(nil)
    // reports a nil param.
    const struct
    {
        std::string body;
        // A fragment that has to occur somewhere in the log, not the whole text.
        const char* message;
    } cases[] = {
        {"GainClass(1)", "Assertion fail in function 'GainClass'"},
        {"BeginSound() GainClass(1, 2)", "Assertion fail in function 'GainClass'"},
        {"BeginSound() GainClass(8)", "Assertion fail in function 'GainClass'"},
        {"BeginSound() GainClass(1e300)", "Assertion fail in function 'GainClass'"},
        {"BeginSound() BeginSample() WaveName('a.wav') EndSample() BeginPlayProcedure() Play(0/0)",
         "Assertion fail in function 'Play'"},
        {"BeginSound() BeginSample() WaveName(nil)", "In 'WaveName': nil param"},
        {"BeginSound() BeginSample() WaveName()", "Assertion fail in function 'WaveName'"},
        {"BeginSound() BeginSample() MinDistance('far')", "Assertion fail in function 'MinDistance'"},
        {"BeginSound() BeginSample() ReverbGain(101)", "Assertion fail in function 'ReverbGain'"},
        {"BeginSound() BeginSample() EndSound()", "Assertion fail in function 'EndSound'"},
        {"BeginSound() BeginSample() Gain()", "Assertion fail in function 'Gain'"},
        {"BeginSound() BeginSample() Gain(SF_CONSTANT, 1, SF_RANDOM, 1, 2, 3, 4, 5)",
         "Assertion fail in function 'Gain'"},
        {"BeginSound() BeginSample() Gain(SF_KEY, FP_TIME, 5, 0, 1)", "Assertion fail in function 'Gain'"},
        {"BeginSound() BeginSample() Gain(SF_KEY, FP_TIME, 2, 5, 1, 0, 1)",
         "Assertion fail in function 'Gain'"},
        {"BeginSound() BeginSample() Pitch(SF_KEY, 7, 1, 0, 1)", "Assertion fail in function 'Pitch'"},
        {nineSamples, "Assertion fail in function 'BeginSample'"},
        {"BeginSound() BeginSample() WaveName('a.wav') EndSample() BeginPlayProcedure() Play(1)",
         "Assertion fail in function 'Play'"},
        {twoSamples + "BeginPlayProcedure() Play(1, 0)", "Assertion fail in function 'Play'"},
        {twoSamples + "BeginPlayProcedure() FadeIn(0)", "Assertion fail in function 'FadeIn'"},
        {twoSamples + "BeginPlayProcedure() FadeOut(5, 1)", "Assertion fail in function 'FadeOut'"},
        {twoSamples + "BeginPlayProcedure() RandomPos(1)", "Assertion fail in function 'RandomPos'"},
        {twoSamples + "BeginPlayProcedure() Wait(nil)", "In 'Wait': nil param"},
        {twoSamples + "BeginPlayProcedure() EndStopProcedure()",
         "Assertion fail in function 'EndStopProcedure'"},
        {twoSamples + "BeginPlayProcedure() BeginLoop(0)",
         "ERROR: Illegal number of loops - must be -1 or >=1"},
        {twoSamples + "BeginPlayProcedure() BeginLoop(-1, 3)",
         "ERROR: Illegal 2nd parameter to BeginLoop: must be greater than 1st"},
        {twoSamples + "BeginPlayProcedure() BeginLoop(3, 2)",
         "ERROR: Illegal 2nd parameter to BeginLoop: must be greater than 1st"},
        {twoSamples + "BeginPlayProcedure() BeginLoop(200)", "Assertion fail in function 'BeginLoop'"},
        {twoSamples + "BeginPlayProcedure() EndLoop()", "Assertion fail in function 'EndLoop'"},
        {twoSamples + "BeginPlayProcedure() BeginLoop(2) BeginLoop(2) BeginLoop(2) BeginLoop(2) BeginLoop(2)",
         "Assertion fail in function 'BeginLoop'"},
        {seventeenSteps, "Assertion fail in function 'Wait'"},
        {"BeginSound() NoSuchFunction()", "SCRIPT ERROR"},
        {"BeginSound() Type('x')", "Assertion fail in function 'Type'"},
        {"BeginSound() BeginSample() Dictionary(1)", "Assertion fail in function 'Dictionary'"},
        {twoSamples + "BeginPlayProcedure() Type()", "Assertion fail in function 'Type'"},
        {twoSamples + "BeginStopProcedure() BeginLoop(2) Dictionary('d')",
         "Assertion fail in function 'Dictionary'"},
    };
    for (const auto& c : cases)
    {
        // Without this, a message left by an earlier row could satisfy the search.
        log.Clear();
        EXPECT_EQ(Build(c.body), nullptr) << c.body;
        const std::string text = log.Text();
        EXPECT_NE(text.find(c.message), std::string::npos) << c.body << "\n" << text;
        // LUA_ERRRUN shows that the body compiled and failed while running, so a syntax slip in a
        // row cannot pass for a refusal.
        EXPECT_NE(text.find("ERROR in function 'probe': LUA_ERRRUN"), std::string::npos) << c.body;
    }
    // A refused sound must not leave a half-built prototype in its slot, so after the whole table
    // no slot is taken.
    for (int i = 0; i < engine->GetPrototypeCount(); ++i)
        EXPECT_EQ(engine->GetPrototype(i), nullptr);
}

TEST_F(ScriptTest, ErrorsNameTheScriptTheSoundAndTheLine)
{
    // Loading the text only defines the function. MaxDistance stands on the fourth line of the
    // string, which is the line the log has to name.
    ASSERT_TRUE(LoadScriptText("function door()\n  BeginSound()\n  BeginSample()\n  MaxDistance('x')\nend\n",
                               "doors.lua"));
    log.Clear();
    // The body runs here, after the script has finished loading, yet the report still has to name
    // the script it came from.
    EXPECT_EQ(engine->LoadSound("door"), -1);
    const std::string text = log.Text();
    EXPECT_NE(text.find("SCRIPT ERROR\n"), std::string::npos) << text;
    EXPECT_NE(text.find("(ln 4):'Assertion fail in function 'MaxDistance''"), std::string::npos) << text;
    EXPECT_NE(text.find("Script:'doors.lua'"), std::string::npos) << text;
    EXPECT_NE(text.find("ERROR in function 'door'"), std::string::npos) << text;
    // A script that does not compile is refused and reported.
    log.Clear();
    EXPECT_EQ(LoadScriptText("function broken(\n", "broken.lua"), 0);
    EXPECT_NE(log.Text().find("broken.lua"), std::string::npos) << log.Text();
}

TEST_F(ScriptTest, ScriptFilesLoadByNameEveryTimeAndByFileOnce)
{
    // The global counts how often the text really ran, which the return value of LoadScript does
    // not tell.
    test::WriteWholeFile(dir.File("count.lua"), "loads = (loads or 0) + 1\n");
    EXPECT_EQ(engine->LoadScript("count.lua"), 1);
    // Names are matched without regard to case, and loading by name runs the text again: the count
    // is now 2.
    EXPECT_EQ(engine->LoadScript("COUNT.LUA"), 1);
    EXPECT_EQ(Global("loads"), 2.0);
    // Through an open file, the first round runs the text and the second finds the name already
    // loaded. Both return 1, but the count goes from 2 to 3 and no further.
    for (int i = 0; i < 2; ++i)
    {
        cFile* file = fileManager->Open("count.lua", FILE_MODE_READ);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(engine->LoadScript(file, "sub\\count.lua", 0), 1);
        // LoadScript leaves the file open; closing it is the caller's task.
        fileManager->Close(file);
    }
    EXPECT_EQ(Global("loads"), 3.0);
    log.Clear();
    EXPECT_EQ(engine->LoadScript("nope.lua"), 0);
    // The name is reported in upper case, whatever the caller wrote.
    EXPECT_NE(log.Text().find("ERROR: file 'NOPE.LUA' not found"), std::string::npos);
    EXPECT_EQ(engine->LoadScript(""), 0);
    EXPECT_NE(log.Text().find("'!(ISSTREMPTY(szName))' : 'Invalid script name'"), std::string::npos);
}

TEST_F(ScriptTest, ScriptsLoadScriptsUnlessTheCallerForbidsIt)
{
    test::WriteWholeFile(dir.File("inner.lua"), "inner = (inner or 0) + 1\n");
    // One line loads another script through the engine, the other passes an environment script on
    // to the driver.
    test::WriteWholeFile(dir.File("outer.lua"), "LoadScript('inner.lua') LoadEnvironmentScript('env.lua')\n");
    EXPECT_EQ(engine->LoadScript("outer.lua"), 1);
    EXPECT_EQ(Global("inner"), 1.0);
    EXPECT_EQ(Driver().Calls("LoadEnvironmentScript(env.lua)").size(), 1u);
    cFile* file = fileManager->Open("outer.lua", FILE_MODE_READ);
    // The last argument, 0 in the test above, is 1 here and forbids nested loading. The outer
    // script still counts as loaded, while the inner counter stays at 1.
    EXPECT_EQ(engine->LoadScript(file, "other.lua", 1), 1);
    fileManager->Close(file);
    EXPECT_EQ(Global("inner"), 1.0);
}

TEST_F(ScriptTest, ConstantsAreSet)
{
    // Each value has a long and a short spelling. The capitals matter, since Lua's own true is a
    // boolean and a different name from TRUE.
    const struct
    {
        const char* name;
        double value;
    } cases[] = {{"TRUE", 1},     {"ON", 1},        {"FALSE", 0},   {"OFF", 0},       {"SF_CONSTANT", 0},
                 {"CONSTANT", 0}, {"SF_KEY", 1},    {"KEY", 1},     {"SF_RANDOM", 2}, {"RANDOM", 2},
                 {"FP_NONE", 0},  {"NONE", 0},      {"FP_TIME", 1}, {"TIME", 1},      {"FP_PARAM1", 2},
                 {"PARAM1", 2},   {"FP_PARAM2", 3}, {"PARAM2", 3}};
    for (const auto& c : cases)
        EXPECT_EQ(Global(c.name), c.value) << c.name;
}

TEST_F(ScriptTest, DefinitionFunctionsOutsideASoundDoNothingHarmful)
{
    log.Clear();
    // At the top level of a script no sound is being defined, so BeginSound has nothing to fill
    // and fails the load.
    EXPECT_EQ(LoadScriptText("BeginSound()\n", "top.lua"), 0);
    EXPECT_NE(log.Text().find("Assertion fail in function 'BeginSound'"), std::string::npos) << log.Text();
    // Type and Dictionary are the other way round: accepted here, but refused once BeginSound has
    // run, as the table of wrong calls shows.
    EXPECT_EQ(LoadScriptText("Type('sound') Dictionary(1, 2)\n", "typed.lua"), 1) << log.Text();
}
} // namespace
