/*
 * Puts a counting driver in front of the one NewSndDrvDS makes and adds a console command that
 * prints the counts. Each override adds one to a tally at file level and passes its arguments on
 * unchanged, returning whatever the inner driver answers. Creating a sound also notes its wave
 * under the index the driver gave, and Play looks that index up to count the start by wave. The
 * command prints the tally and clears it, so two reports in a row cover separate stretches of
 * time.
 */
#include "sample_sound_log.h"

#include "quorblet/console.h"
#include "quorblet/sound_driver_ds.h"

#include <map>
#include <memory>
#include <string>

namespace
{
// What the drivers were told since the last report: calls, and the sounds started by wave.
struct tSoundCalls
{
    int calls = 0;
    std::map<std::string, int> played;
};

// Kept outside the driver because the console command takes no arguments and has no driver to ask.
// It has no lock, so the driver calls and the report must run on one thread.
tSoundCalls g_calls;

// Forwards every call to the playing driver, counting it; the sounds it makes are kept by
// index with their wave, so that each start can be told by what it plays.
class cSampleSoundLog : public cSndDrvBase
{
public:
    // Takes ownership: the wrapped driver is deleted together with this object.
    explicit cSampleSoundLog(cSndDrvBase* driver) : m_driver(driver) {}

    // The comma runs Count() first, drops its void result and returns the driver's answer; the
    // one-line forwards below work the same way.
    int Init(tWindowHandle window) override { return Count(), m_driver->Init(window); }
    int IsEAXAvailable() override { return Count(), m_driver->IsEAXAvailable(); }
    void EnableEAX(int use, int morphing) override { Count(), m_driver->EnableEAX(use, morphing); }
    int NewSound(const char* wave, int priority, int use3D, int hrtf) override
    {
        Count();
        const int sound = m_driver->NewSound(wave, priority, use3D, hrtf);
        // A negative index means no sound was made and is not noted, while 0 is a valid one. A
        // null wave is stored as an empty name, since a std::string cannot be built from null.
        // Assigning replaces an older entry if the driver reuses the index.
        if (sound >= 0) m_waves[sound] = wave ? wave : "";
        return sound;
    }
    int NewStreamingSound(const char* file, int use3D, int unused) override
    {
        Count();
        const int sound = m_driver->NewStreamingSound(file, use3D, unused);
        // Streams share the map with ordinary sounds, so Play counts them by their file.
        if (sound >= 0) m_waves[sound] = file ? file : "";
        return sound;
    }
    void PrecacheSample(const char* name, cFile* file) override
    {
        Count(), m_driver->PrecacheSample(name, file);
    }
    float GetWaveLength(const char* wave, int unused) override
    {
        return Count(), m_driver->GetWaveLength(wave, unused);
    }
    void ReleaseWave(const char* wave) override { Count(), m_driver->ReleaseWave(wave); }
    void BeginPrecache() override { Count(), m_driver->BeginPrecache(); }
    void EndPrecache() override { Count(), m_driver->EndPrecache(); }
    int Play(int sound, int restart) override
    {
        Count();
        const auto wave = m_waves.find(sound);
        // Counts the request before the driver answers, so a Play that fails or restarts a sound
        // is counted as well. Two sounds made from the same wave and played once each give that
        // wave 2; an index that was never noted goes under "?".
        ++g_calls.played[wave == m_waves.end() ? "?" : wave->second];
        return m_driver->Play(sound, restart);
    }
    int Stop(int sound) override { return Count(), m_driver->Stop(sound); }
    int GetStatus(int sound) override { return Count(), m_driver->GetStatus(sound); }
    int Update(float timeStep) override { return Count(), m_driver->Update(timeStep); }
    void DeleteSound(int sound) override
    {
        Count();
        // Without this a later Play on the deleted index would still be counted under its old
        // wave.
        m_waves.erase(sound);
        m_driver->DeleteSound(sound);
    }
    void DeleteAll() override
    {
        Count();
        m_waves.clear();
        m_driver->DeleteAll();
    }
    int SetData(FLS_ENUMS what, void* data, int size) override
    {
        return Count(), m_driver->SetData(what, data, size);
    }
    int SetListener(FLS_ENUMS what, const tVect3& value) override
    {
        return Count(), m_driver->SetListener(what, value);
    }
    int Set(FLS_ENUMS what, float value) override { return Count(), m_driver->Set(what, value); }
    int SetSound(int sound, FLS_ENUMS what, const tVect3& value) override
    {
        return Count(), m_driver->SetSound(sound, what, value);
    }
    int SetSound(int sound, FLS_ENUMS what, float value) override
    {
        return Count(), m_driver->SetSound(sound, what, value);
    }
    int GetData(FLS_ENUMS what, void* data, int size) override
    {
        return Count(), m_driver->GetData(what, data, size);
    }
    int GetListener(FLS_ENUMS what, tVect3& value) override
    {
        return Count(), m_driver->GetListener(what, value);
    }
    int Get(FLS_ENUMS what, float& value) override { return Count(), m_driver->Get(what, value); }
    int GetSound(int sound, FLS_ENUMS what, tVect3& value) override
    {
        return Count(), m_driver->GetSound(sound, what, value);
    }
    int GetSound(int sound, FLS_ENUMS what, float& value) override
    {
        return Count(), m_driver->GetSound(sound, what, value);
    }
    int AddEnvironment(const char* name, const void* block) override
    {
        return Count(), m_driver->AddEnvironment(name, block);
    }
    int FindEnvironment(const char* name) override { return Count(), m_driver->FindEnvironment(name); }
    void ReleaseEnvironment(int environment) override { Count(), m_driver->ReleaseEnvironment(environment); }
    int LoadEnvironmentScript(const char* path) override
    {
        return Count(), m_driver->LoadEnvironmentScript(path);
    }
    int SaveEnvironmentScript(const char* path) override
    {
        return Count(), m_driver->SaveEnvironmentScript(path);
    }

private:
    // Static like the tally, so several wrappers would add to the same count.
    static void Count() { ++g_calls.calls; }

    std::unique_ptr<cSndDrvBase> m_driver;
    // Wave or file by sound index, for sounds made and not yet deleted.
    std::map<int, std::string> m_waves;
};

// Waves come out in name order, as the map sorts them: two starts of a.wav and one of b.wav print
// as "sounds started: 2 a.wav 1 b.wav". Each entry brings its own leading space, which is why the
// format has none after the colon.
void Report()
{
    std::string played;
    for (const auto& [wave, count] : g_calls.played)
        played += " " + std::to_string(count) + " " + wave;
    console->Print("soundlog: %d driver calls, sounds started:%s", g_calls.calls,
                   played.empty() ? " none" : played.c_str());
    g_calls = {};
}
} // namespace

cSndDrvBase* NewSampleSoundLogDriver()
{
    // A null driver is handed on as null, so the caller sees the failure instead of a wrapper with
    // nothing to forward to.
    cSndDrvBase* driver = NewSndDrvDS();
    return driver ? new cSampleSoundLog(driver) : nullptr;
}

void AddSampleSoundLogCommand()
{
    if (console) console->AddStaticFunc("soundlog", &Report);
}

void RemoveSampleSoundLogCommand()
{
    // The name must match the one the command was added under.
    if (console) console->RemoveSlot("soundlog");
}
