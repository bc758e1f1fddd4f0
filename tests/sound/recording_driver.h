// A sound driver for tests: it records every call with its arguments, in order, and plays
// nothing. Sounds are numbered from 1; a sound plays from Play until Stop or Finish.
#pragma once

#include "quorblet/sound_driver.h"

#include <map>
#include <string>
#include <vector>

namespace test
{
class RecordingDriver : public cSndDrvBase
{
public:
    RecordingDriver();
    ~RecordingDriver() override;

    // The driver the engine made last; null once it is deleted.
    static RecordingDriver* last;
    // What Init answers for drivers made from now on.
    static int initResult;
    static int eaxAvailable;
    static float masterVolume; // decibels, what Get of FLS_VOLUME reads
    // Lengths of the waves by name; others are 2 s, and "missing.wav" cannot be loaded.
    static std::map<std::string, float> waveLengths;
    static cSndDrvBase* Make() { return new RecordingDriver; }

    std::vector<std::string> calls;
    std::map<int, bool> playing;
    int nextSound = 1;
    int failNewSound = 0;

    // The calls whose text starts with prefix.
    std::vector<std::string> Calls(const std::string& prefix) const;
    void Finish(int sound) { playing[sound] = false; }

    int Init(tWindowHandle window) override;
    int IsEAXAvailable() override { return eaxAvailable; }
    void EnableEAX(int use, int morphing) override;
    int NewSound(const char* wave, int priority, int use3D, int hrtf) override;
    int NewStreamingSound(const char* file, int use3D, int unused) override;
    void PrecacheSample(const char* name, cFile* file) override;
    float GetWaveLength(const char* wave, int use3D) override;
    void ReleaseWave(const char* wave) override;
    void BeginPrecache() override;
    void EndPrecache() override;
    int Play(int sound, int restart) override;
    int Stop(int sound) override;
    int GetStatus(int sound) override;
    int Update(float timeStep) override;
    void DeleteSound(int sound) override;
    void DeleteAll() override;
    int SetData(FLS_ENUMS what, void* data, int size) override;
    int SetListener(FLS_ENUMS what, const tVect3& value) override;
    int Set(FLS_ENUMS what, float value) override;
    int SetSound(int sound, FLS_ENUMS what, const tVect3& value) override;
    int SetSound(int sound, FLS_ENUMS what, float value) override;
    int GetData(FLS_ENUMS what, void* data, int size) override;
    int GetListener(FLS_ENUMS what, tVect3& value) override;
    int Get(FLS_ENUMS what, float& value) override;
    int GetSound(int sound, FLS_ENUMS what, tVect3& value) override;
    int GetSound(int sound, FLS_ENUMS what, float& value) override;
    int AddEnvironment(const char* name, const void* block) override;
    int FindEnvironment(const char* name) override;
    void ReleaseEnvironment(int environment) override;
    int LoadEnvironmentScript(const char* path) override;
    int SaveEnvironmentScript(const char* path) override;

private:
    static float LengthOf(const std::string& wave);
    void Record(const char* format, ...) __attribute__((format(printf, 2, 3)));
    std::map<int, std::string> m_waveOf;
};
} // namespace test
