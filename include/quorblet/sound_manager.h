// cSoundManager: the face of the sound system, reached through the global sound. Prototypes
// (sounds defined by Lua sound scripts), sources and listeners are plain int handles, -1 for
// none; every operation checks the handle it is given.
#pragma once

#include "quorblet/class.h"
#include "quorblet/debug_system.h"
#include "quorblet/sound_types.h"
#include "quorblet/vector.h"

class cBspTree;
class cFile;
class cFont;
class cSndDrvBase;

// The base answers every call with its neutral value and plays nothing, so a game runs with a
// bare cSoundManager. The slot order is fixed.
class cSoundManager : public cClass
{
public:
    ~cSoundManager() override = default;

    virtual int Init(tWindowHandle /*window*/) { return 0; }
    virtual int Refresh3d(int /*force*/) { return 0; }
    virtual int InitScriptSystem() { return 0; }
    virtual int LoadScript(cFile* /*file*/, const char* /*name*/, int /*noNested*/) { return 0; }
    virtual int LoadScript(const char* /*name*/) { return 0; }
    virtual void UnloadScripts() {}
    virtual int LoadEnvironmentScript(const char* /*path*/) { return 0; }
    virtual int SaveEnvironmentScript(const char* /*path*/) { return 0; }
    virtual int LoadSound(const char* /*name*/) { return -1; }
    virtual void ReleaseSound(int /*protoIndex*/) {}
    virtual int NewSource(int /*protoIndex*/) { return -1; }
    virtual int GetProto(int /*source*/) const { return -1; }
    virtual int FindSource(int /*protoIndex*/) const { return -1; }
    virtual int CheckLoaded(int /*source*/) const { return 0; }
    virtual void DeleteSource(int /*source*/) {}
    virtual int NewListener() { return -1; }
    virtual void DeleteListener(int /*listener*/) {}
    virtual int Play(int /*source*/) { return 0; }
    virtual int Stop(float /*seconds*/) { return 0; }
    virtual int Stop(int /*source*/, int /*immediate*/) { return 0; }
    virtual int IsPlaying(int /*source*/) const { return 0; }
    virtual int Pause(int /*pause*/) { return 0; }
    virtual void FadeOut(float /*seconds*/) {}
    virtual void FadeIn(float /*seconds*/) {}
    virtual int Set(FLS_ENUMS /*what*/, void* /*data*/, int /*size*/) { return 0; }
    virtual int Set(FLS_ENUMS /*what*/, float /*value*/) { return 0; }
    virtual int Set(int /*index*/, FLS_ENUMS /*what*/, const tVect3& /*value*/) { return 0; }
    virtual int Set(int /*index*/, FLS_ENUMS /*what*/, float /*value*/) { return 0; }
    virtual int Get(FLS_ENUMS /*what*/, void* /*data*/, int /*size*/) { return 0; }
    virtual int Get(FLS_ENUMS /*what*/, float& /*value*/) const { return 0; }
    virtual int Get(int /*index*/, FLS_ENUMS /*what*/, tVect3& /*value*/) const { return 0; }
    virtual int Get(int /*index*/, FLS_ENUMS /*what*/, float& /*value*/) const { return 0; }
    virtual void SetEnvParam1(float /*value*/) {}
    virtual void SetEnvParam2(float /*value*/) {}
    virtual int GetByID(int /*id*/) const { return -1; }
    virtual int SourceHasId(int /*source*/, int /*id*/) const { return 0; }
    virtual int SourceSetId(int /*source*/, int /*id*/) const { return 0; }
    virtual int SourceGetId(int /*source*/) const { return -1; }
    virtual int SourceGetIsPlaying(int /*source*/) const { return 0; }
    virtual int SourceGetPlayingStatus(int /*source*/, int& /*playing*/, float& /*position*/,
                                       float& /*length*/) const
    {
        return 0;
    }
    virtual int ProtoGetPriority(int /*protoIndex*/) const { return -1; }
    virtual void SetBSP(cBspTree* /*level*/) {}
    virtual void ResetListeners() {}
    virtual void SetMemoryLimitBytes(int /*bytes*/) {}
    virtual void BeginPrecache() {}
    virtual void PrecacheSample(const char* /*name*/, cFile* /*file*/) {}
    virtual void EndPrecache() {}
    virtual void DebugDraw(cFont* /*font*/, const tVect2& /*position*/) {}
    virtual void Suspend() {}
    virtual void Resume() {}
    virtual cSndDrvBase* GetDriver() { return nullptr; }
};

// Null before InitSound and after DoneSound.
extern cSoundManager* sound;

// Creates the sound engine in sound, runs its Init with the window and puts "DoneSound" on the
// shutdown list. After InitConsole and cApplication::Init; once.
void InitSound(tWindowHandle window);
// Deletes sound (which reports what the game never released) and nulls it.
void DoneSound();

// Sizes of the sound tables. The engine reads the first two when it is constructed.
extern int snd_maxNumPrototypes; // prototypes (256)
extern int snd_maxNumSources;    // sources and listeners together (512); four voices each
extern int snd_maxNumWaves;      // the real driver's wave table (256)
extern int snd_maxNumInstances;  // the real driver's sound table (512)
extern int snd_useStreaming;     // 1
