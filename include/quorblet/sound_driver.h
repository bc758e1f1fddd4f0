// cSndDrvBase, the abstract sound driver the sound engine plays everything through, and
// cSndDrvNULL, the silent driver used when sound is off or no real device can start.
#pragma once

#include "quorblet/class.h"
#include "quorblet/debug_system.h"
#include "quorblet/sound_types.h"
#include "quorblet/vector.h"

class cFile;

// Sounds and environments are small indexes the driver hands out (-1: none). Every operation of
// the base does nothing and answers 0, so a driver overrides only what it supports. The slot
// order is fixed: drivers are built against it.
class cSndDrvBase : public cClass
{
public:
    ~cSndDrvBase() override = default;

    virtual int Init(tWindowHandle /*window*/) { return 0; }
    virtual int IsEAXAvailable() { return 0; }
    virtual void EnableEAX(int /*use*/, int /*morphing*/) {}
    virtual int NewSound(const char* /*wave*/, int /*priority*/, int /*use3D*/, int /*hrtf*/) { return 0; }
    virtual int NewStreamingSound(const char* /*file*/, int /*use3D*/, int /*unused*/) { return 0; }
    virtual void PrecacheSample(const char* /*name*/, cFile* /*file*/) {}
    virtual float GetWaveLength(const char* /*wave*/, int /*unused*/) { return 0.0f; }
    virtual void ReleaseWave(const char* /*wave*/) {}
    virtual void BeginPrecache() {}
    virtual void EndPrecache() {}
    virtual int Play(int /*sound*/, int /*restart*/) { return 0; }
    virtual int Stop(int /*sound*/) { return 0; }
    virtual int GetStatus(int /*sound*/) { return 0; }
    virtual int Update(float /*timeStep*/) { return 0; }
    virtual void DeleteSound(int /*sound*/) {}
    virtual void DeleteAll() {}
    virtual int SetData(FLS_ENUMS /*what*/, void* /*data*/, int /*size*/) { return 0; }
    virtual int SetListener(FLS_ENUMS /*what*/, const tVect3& /*value*/) { return 0; }
    virtual int Set(FLS_ENUMS /*what*/, float /*value*/) { return 0; }
    virtual int SetSound(int /*sound*/, FLS_ENUMS /*what*/, const tVect3& /*value*/) { return 0; }
    virtual int SetSound(int /*sound*/, FLS_ENUMS /*what*/, float /*value*/) { return 0; }
    virtual int GetData(FLS_ENUMS /*what*/, void* /*data*/, int /*size*/) { return 0; }
    virtual int GetListener(FLS_ENUMS /*what*/, tVect3& /*value*/) { return 0; }
    virtual int Get(FLS_ENUMS /*what*/, float& /*value*/) { return 0; }
    virtual int GetSound(int /*sound*/, FLS_ENUMS /*what*/, tVect3& /*value*/) { return 0; }
    virtual int GetSound(int /*sound*/, FLS_ENUMS /*what*/, float& /*value*/) { return 0; }
    virtual int AddEnvironment(const char* /*name*/, const void* /*block*/) { return 0; }
    virtual int FindEnvironment(const char* /*name*/) { return 0; }
    virtual void ReleaseEnvironment(int /*environment*/) {}
    virtual int LoadEnvironmentScript(const char* /*path*/) { return 0; }
    virtual int SaveEnvironmentScript(const char* /*path*/) { return 0; }
};

// Answers every call as a working device would, without sound: sound index 0 for any sample,
// half a second for any wave, success (1) for every operation, and "not playing" as the status.
// Its Get operations leave their outputs alone.
class cSndDrvNULL : public cSndDrvBase
{
public:
    int Init(tWindowHandle /*window*/) override { return 1; }
    int NewSound(const char* /*wave*/, int /*priority*/, int /*use3D*/, int /*hrtf*/) override { return 0; }
    int NewStreamingSound(const char* /*file*/, int /*use3D*/, int /*unused*/) override { return 0; }
    float GetWaveLength(const char* /*wave*/, int /*unused*/) override { return 0.5f; }
    int Play(int /*sound*/, int /*restart*/) override { return 1; }
    int Stop(int /*sound*/) override { return 1; }
    int GetStatus(int /*sound*/) override { return 0; }
    int Update(float /*timeStep*/) override { return 1; }
    int SetData(FLS_ENUMS /*what*/, void* /*data*/, int /*size*/) override { return 1; }
    int SetListener(FLS_ENUMS /*what*/, const tVect3& /*value*/) override { return 1; }
    int Set(FLS_ENUMS /*what*/, float /*value*/) override { return 1; }
    int SetSound(int /*sound*/, FLS_ENUMS /*what*/, const tVect3& /*value*/) override { return 1; }
    int SetSound(int /*sound*/, FLS_ENUMS /*what*/, float /*value*/) override { return 1; }
    int GetData(FLS_ENUMS /*what*/, void* /*data*/, int /*size*/) override { return 1; }
    int GetListener(FLS_ENUMS /*what*/, tVect3& /*value*/) override { return 1; }
    int Get(FLS_ENUMS /*what*/, float& /*value*/) override { return 1; }
    int GetSound(int /*sound*/, FLS_ENUMS /*what*/, tVect3& /*value*/) override { return 1; }
    int GetSound(int /*sound*/, FLS_ENUMS /*what*/, float& /*value*/) override { return 1; }
    int AddEnvironment(const char* /*name*/, const void* /*block*/) override { return 0; }
    int FindEnvironment(const char* /*name*/) override { return 0; }
    int LoadEnvironmentScript(const char* /*path*/) override { return 1; }
};

// The real driver's maker, installed by the module that provides it; null makes every attempt to
// use real sound fall back to cSndDrvNULL. The engine calls it at Init and whenever it switches
// to real sound.
using tSoundDriverFactory = cSndDrvBase* (*)();
void SetSoundDriverFactory(tSoundDriverFactory factory);
tSoundDriverFactory GetSoundDriverFactory();
