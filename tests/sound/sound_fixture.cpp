/*
 * Builds the surroundings for each engine test and offers short ways to feed it scripts and time.
 * SetUp starts log channel, console and file manager, then the engine, and TearDown undoes this
 * from the engine outwards. Scripts are written to the temporary folder and loaded by name through
 * the file manager, so they take the engine's normal path.
 */
#include "sound_fixture.h"

#include "quorblet/console.h"
#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"
#include "quorblet/sound_driver.h"

namespace test
{
void SoundTest::SetUp()
{
    if (!cDebugSystem::FindChannel(10)) cDebugSystem::AddChannel(10, "SOUND");
    cDebugSystem::OpenChannel(10, LOG_TO_FILE);
    ConsoleRestart();
    InitPakFileManager(".zip", 2);
    fileManager->AddHomeDirectory(dir.Path().c_str(), 0);
    // These driver settings are static and outlive a test, so each SetUp puts them back before
    // Init reads them.
    RecordingDriver::initResult = 1;
    RecordingDriver::eaxAvailable = 0;
    RecordingDriver::masterVolume = -6.0206f; // gain 50
    RecordingDriver::waveLengths.clear();
    SetSoundDriverFactory(RecordingDriver::Make);
    engine = std::make_unique<cSoundEngine>(new ManualClock(now));
    engine->SetSeed(12345);
    engine->Init(nullptr);
}

void SoundTest::TearDown()
{
    // The engine goes first because its destructor removes entries from the console.
    engine.reset();
    SetSoundDriverFactory(nullptr);
    DonePakFileManager();
    ConsoleShutDown();
}

int SoundTest::LoadScriptText(const std::string& text, const std::string& name)
{
    WriteWholeFile(dir.File(name), text);
    return engine->LoadScript(name.c_str());
}

int SoundTest::DefineSound(const std::string& name, const std::string& body)
{
    return LoadScriptText("function " + name + "()\n" + body + "\nend\n", name + ".lua");
}

void SoundTest::Advance(float seconds, int force)
{
    now += seconds;
    engine->Refresh3d(force);
}

int SoundTest::SourceOf(const std::string& name, const std::string& body)
{
    if (!DefineSound(name, body)) return -1;
    const int proto = engine->LoadSound(name.c_str());
    if (proto == -1) return -1;
    const int source = engine->NewSource(proto);
    // Gives back the reference from LoadSound, leaving the source as the only holder.
    engine->ReleaseSound(proto);
    return source;
}

void ListenedTest::SetUp()
{
    SoundTest::SetUp();
    listener = engine->NewListener();
    engine->Set(listener, FLS_POSITION, tVect3{0, 0, 0});
    Advance(1.0f);
}

std::string OneSample(const std::string& wave, const std::string& sampleExtra, const std::string& after)
{
    return "BeginSound()\nBeginSample()\nWaveName('" + wave + "')\n" + sampleExtra + "\nEndSample()\n" +
           after + "\nEndSound()";
}
} // namespace test
