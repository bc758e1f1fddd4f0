// cSoundEngine: the sound manager behind sound. It keeps the prototypes defined by the Lua sound
// scripts, the sources and listeners of the game in one table, the level's sound zones, the
// master gain and eight gain classes, and plays everything through one driver.
#pragma once

#include "quorblet/list.h"
#include "quorblet/sound_manager.h"

#include "sound/sound_clock.h"
#include "sound/sound_proto.h"
#include "sound/sound_source.h"
#include "sound/sound_truncate.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

struct lua_State;
class cSoundLevel;
class cSoundListener;
struct tSoundZone;

constexpr int kSoundGainClasses = 8;
constexpr int kSoundListenerSlots = 4;
constexpr int kSoundContextDepth = 16;
constexpr int kSoundEmptyZones = 64; // entries of the zone array before any level is set

// Definition contexts of the script functions (the top of the context stack).
enum eSoundContext
{
    CONTEXT_NONE = 0,
    CONTEXT_SOUND = 1,
    CONTEXT_SAMPLE = 2,
    CONTEXT_PLAY = 3,
    CONTEXT_STOP = 4,
    CONTEXT_LOOP = 5,
};

class cSoundEngine : public cSoundManager
{
public:
    // A null clock takes the game's clock.
    explicit cSoundEngine(cSoundClock* clock = nullptr);
    ~cSoundEngine() override;
    cSoundEngine(const cSoundEngine&) = delete;
    cSoundEngine& operator=(const cSoundEngine&) = delete;

    int Init(tWindowHandle window) override;
    int Refresh3d(int force) override;
    int InitScriptSystem() override;
    int LoadScript(cFile* file, const char* name, int noNested) override;
    int LoadScript(const char* name) override;
    void UnloadScripts() override;
    int LoadEnvironmentScript(const char* path) override;
    int SaveEnvironmentScript(const char* path) override;
    int LoadSound(const char* name) override;
    void ReleaseSound(int protoIndex) override;
    int NewSource(int protoIndex) override;
    int GetProto(int source) const override;
    int FindSource(int protoIndex) const override;
    int CheckLoaded(int source) const override;
    void DeleteSource(int source) override;
    int NewListener() override;
    void DeleteListener(int listener) override;
    int Play(int source) override;
    int Stop(float seconds) override;
    int Stop(int source, int immediate) override;
    int IsPlaying(int source) const override;
    int Pause(int pause) override;
    void FadeOut(float seconds) override;
    void FadeIn(float seconds) override;
    int Set(FLS_ENUMS what, void* data, int size) override;
    int Set(FLS_ENUMS what, float value) override;
    int Set(int index, FLS_ENUMS what, const tVect3& value) override;
    int Set(int index, FLS_ENUMS what, float value) override;
    int Get(FLS_ENUMS what, void* data, int size) override;
    int Get(FLS_ENUMS what, float& value) const override;
    int Get(int index, FLS_ENUMS what, tVect3& value) const override;
    int Get(int index, FLS_ENUMS what, float& value) const override;
    void SetEnvParam1(float value) override;
    void SetEnvParam2(float value) override;
    int GetByID(int id) const override;
    int SourceHasId(int source, int id) const override;
    int SourceSetId(int source, int id) const override;
    int SourceGetId(int source) const override;
    int SourceGetIsPlaying(int source) const override;
    int SourceGetPlayingStatus(int source, int& playing, float& position, float& length) const override;
    int ProtoGetPriority(int protoIndex) const override;
    void SetBSP(cBspTree* level) override;
    void ResetListeners() override;
    void SetMemoryLimitBytes(int bytes) override;
    void BeginPrecache() override;
    void PrecacheSample(const char* name, cFile* file) override;
    void EndPrecache() override;
    void DebugDraw(cFont* font, const tVect2& position) override;
    void Suspend() override;
    void Resume() override;
    cSndDrvBase* GetDriver() override { return m_pDriver.get(); }
    // The same without the virtual call, for the per-voice work of the refresh.
    cSndDrvBase* Driver() const { return m_pDriver.get(); }
    virtual void SetTime(float time);
    virtual void SetUseSound(int use, int force);

    // The level's queries in place of a tree (SetBSP goes through here); null drops the zones.
    void SetLevel(cSoundLevel* level);

    // --- what sources, listeners, values and scripts reach ---
    float GetTime() const { return m_fTime; }
    float GetStepLength() const { return m_fTime - m_fLastStep; }
    float ClockTime() { return m_pClock->Time(); }
    int Random();
    void SetSeed(unsigned seed) { m_nSeed = seed; }
    float RandomIn(float a, float b); // uniform in [a, b]
    int GainTableEntry(float gain) const
    {
        const int g = SoundTruncate(gain);
        return m_gainTable[g < 0 ? 0 : g > 100 ? 100 : g];
    }
    float GainClassGain(int gainClass) const
    {
        return gainClass >= 0 && gainClass < kSoundGainClasses ? m_gainClasses[gainClass] : 100.0f;
    }
    // A gain class's share of full gain (its gain / 100), worked out once per refresh for the
    // sources that the refresh updates.
    float RefreshVolumeScale(int gainClass) const
    {
        return gainClass >= 0 && gainClass < kSoundGainClasses ? m_refreshVolumeScale[gainClass] : 1.0f;
    }
    float PitchFactor() const { return m_fPitch; }
    cSoundLevel* GetLevel() const { return m_pLevel; }
    bool ListenerMoved() const { return m_bListenerMoved != 0; }
    void MarkListenerMoved() { m_bListenerMoved = 1; }
    const tVect3& LastListenerPosition() const { return m_lastListenerPosition; }
    void SetLastListenerPosition(const tVect3& position) { m_lastListenerPosition = position; }
    const cSoundListener* FirstListener() const;
    // The first listener as the running refresh found it: no update changes which one it is.
    const cSoundListener* RefreshListener() const { return m_pRefreshListener; }
    // The engine's voices are counted out to sources, which keep them in their records: false,
    // with nothing taken, when fewer than count are left.
    bool TakeVoices(int count);
    void GiveBackVoices(int count) { m_nFreeVoices += count; }
    // Occlusion, exclusion and obstruction of a source against the first listener.
    void ComputeOcclusion(const cSoundObject& source, int& occlusion, int& exclusion, int& obstruction);
    void EnterZone(int zone);
    void LeaveZone(int zone, int immediate);

    // --- the script side ---
    lua_State* GetLuaState() const { return m_pLua; }
    cSoundProto* DefiningProto() const;
    int Context() const { return m_context.empty() ? CONTEXT_NONE : m_context.back(); }
    void PushContext(int context);
    int PopContext();
    int LoopDepth() const
    {
        return static_cast<int>(std::count(m_context.begin(), m_context.end(), CONTEXT_LOOP));
    }
    bool MayLoadScripts() const { return m_bScriptsMayLoad != 0; }

    // --- tables, for reports and tests ---
    int GetSourceCount() const { return static_cast<int>(m_source.size()); }
    cSoundObject* GetEntry(int index) const;
    cSoundSource* GetSource(int index) const;
    cSoundProto* GetPrototype(int index) const;
    int GetPrototypeCount() const { return static_cast<int>(m_sound.size()); }
    int GetZoneCount() const { return static_cast<int>(m_zones.size()); }
    const tSoundZone* GetZone(int zone) const;

    // Decibel level of a gain in percent: -100 at 0 and below, 0 at 100 and above.
    static float DecibelOf(float gain)
    {
        if (gain <= 0.0f) return -100.0f;
        if (gain >= 100.0f) return 0.0f;
        return -20.0f * std::log10(100.0f / gain);
    }

protected:
    // The console entries (Init) and their removal (destructor).
    void RegisterConsole();
    void RemoveConsole();
    void Apply();
    void Report();

private:
    int RunScript(const char* text, size_t size, const char* name);
    bool CheckProtoIndex(int protoIndex, const char* rangeMessage, const char* emptyMessage) const;
    // Inline: every game call with a handle passes here, a bad handle is the rare case.
    bool CheckSourceIndex(int index, const char* rangeMessage, const char* emptyMessage) const
    {
        if (index >= 0 && index < static_cast<int>(m_source.size()) && m_source[index]) return true;
        ReportBadSourceIndex(index, rangeMessage, emptyMessage);
        return false;
    }
    void ReportBadSourceIndex(int index, const char* rangeMessage, const char* emptyMessage) const;
    cSoundSource* TakeSourceRecord();
    void DestroyEntry(int index);
    void StopAllNow();
    template <class F> void ForEachSource(F&& function);
    void ProbeRealDriver();
    void MakeDriver(int use);
    void ApplyMasterVolume();
    void FadeMasterGain(float seconds, float from, float to, bool refresh);
    void DropZones();
    void BuildZones();
    void ReportLeaks();
    void SetEnvParam(FLS_ENUMS which, float value);
    int FindProto(const char* name) const;

    tWindowHandle m_window = nullptr;
    float m_fPitch = 1.0f;
    lua_State* m_pLua = nullptr;
    int m_nDefining = -1;
    std::vector<std::string> m_scriptNames;
    std::vector<std::string> m_environmentScripts;
    int m_nFreeVoices;
    std::vector<std::unique_ptr<cSoundSource>> m_sourcePool;
    std::vector<std::unique_ptr<tSoundZone>> m_zones;
    std::vector<cSoundObject*> m_source;
    std::vector<cSoundProto*> m_sound;
    std::vector<int> m_context;
    int m_bDirectSound = 0;
    int m_bEAX = 0;
    int snd_issound = 0;
    int snd_iseax = 0;
    int m_listeners[kSoundListenerSlots] = {-1, -1, -1, -1};
    const cSoundListener* m_pRefreshListener = nullptr;
    int m_bListenerMoved = 0;
    tVect3 m_lastListenerPosition{0.0f, 0.0f, 0.0f};
    int m_nListeners = 0;
    int snd_gain = 50;
    int m_nAppliedGain = -1;
    int m_nFadeOutGain = -1;
    int m_nGainClass = 0;
    int m_bPaused = 0;
    int m_nMemoryLimit = 8388608;
    std::unique_ptr<cSndDrvBase> m_pDriver;
    int m_gainTable[101] = {};
    float m_fTime = 0.0f;
    float m_fLastStep = -1.0f;
    std::unique_ptr<cSoundClock> m_pClock;
    cBspTree* m_pTree = nullptr;
    cSoundLevel* m_pLevel = nullptr;
    int m_bScriptsMayLoad = 1;
    float m_gainClasses[kSoundGainClasses] = {100, 100, 100, 100, 100, 100, 100, 100};
    float m_refreshVolumeScale[kSoundGainClasses] = {1, 1, 1, 1, 1, 1, 1, 1};
    unsigned m_nSeed;
    int m_bConsoleRegistered = 0;
};
