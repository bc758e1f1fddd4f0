// Stand-ins for what effect and sound bones talk to: an effect manager and effects that record
// the commands they get, a sound manager that records sources, a model manager's load options,
// an animation control that decides the bone's visibility, and guards that install each one in
// its global for one test and put the previous value back.
#pragma once

#include "quorblet/anim_control.h"
#include "quorblet/bone.h"
#include "quorblet/fx_manager.h"
#include "quorblet/model_def_source.h"
#include "quorblet/sound_manager.h"

#include <map>
#include <string>
#include <vector>

namespace test
{
// Sets the global to the value for the guard's life.
template <class T> class ScopedGlobal
{
public:
    ScopedGlobal(T& global, T value) : m_global(global), m_previous(global) { m_global = value; }
    ~ScopedGlobal() { m_global = m_previous; }
    ScopedGlobal(const ScopedGlobal&) = delete;
    ScopedGlobal& operator=(const ScopedGlobal&) = delete;

private:
    T& m_global;
    T m_previous;
};

class cTestFx : public cFXBase
{
public:
    cTestFx(std::vector<std::string>& log, int& live) : m_log(log), m_live(live) { ++m_live; }
    ~cTestFx() override { --m_live; }
    int Init() override
    {
        m_log.push_back("init");
        return 0;
    }
    int Update(float dt) override
    {
        ++m_nUpdates;
        m_fLastDt = dt;
        return 0;
    }
    int Draw() override
    {
        m_log.push_back("draw");
        return 0;
    }
    // Play and stop change the play state as a real effect does; reset does not.
    void SendCmd(int command) override
    {
        static const char* const names[] = {"?", "play", "stop", "pause", "reset", "freeze"};
        m_log.push_back(command >= 1 && command <= 5 ? names[command] : "?");
        if (command == FX_CMD_PLAY) m_nPlayState = FX_PLAYING;
        if (command == FX_CMD_STOP) m_nPlayState = FX_STOPPED;
    }

    int m_nUpdates = 0;
    float m_fLastDt = -1.0f;

private:
    std::vector<std::string>& m_log;
    int& m_live;
};

// Knows the definitions named in m_known; counts the references to each and the live effects.
class cTestFxManager : public cFXManager
{
public:
    int LoadFX(const char* name) override
    {
        if (!name || !m_known.count(name)) return 0;
        ++m_references[name];
        return 1;
    }
    int UnloadFX(const char* name) override
    {
        if (!name || !m_references.count(name)) return 0;
        --m_references[name];
        return 1;
    }
    cFXBase* CreateFX(const char* name) override
    {
        const auto found = name ? m_references.find(name) : m_references.end();
        if (found == m_references.end() || !found->second) return nullptr;
        return new cTestFx(m_log, m_nLive);
    }

    std::map<std::string, int> m_known = {{"torch_fire", 1}};
    std::map<std::string, int> m_references;
    std::vector<std::string> m_log;
    int m_nLive = 0;
};

// Prototypes are the positions of the names in m_names ("missing" does not load); sources are
// numbered from 100 and keep their prototype and id until deleted.
class cTestSound : public cSoundManager
{
public:
    struct tSource
    {
        int prototype;
        int id = 0;
        bool playing = false;
        bool autoRelease = false;
        tVect3 position{0, 0, 0};
        tVect3 velocity{0, 0, 0};
    };

    int LoadSound(const char* name) override
    {
        if (std::string(name) == "missing") return -1;
        m_names.push_back(name);
        return static_cast<int>(m_names.size()) - 1;
    }
    void ReleaseSound(int prototype) override { m_released.push_back(prototype); }
    int NewSource(int prototype) override
    {
        if (prototype < 0 || m_bRefuseSources) return -1;
        m_sources[m_nNextSource] = tSource{prototype};
        return m_nNextSource++;
    }
    int FindSource(int prototype) const override
    {
        for (const auto& [source, record] : m_sources)
            if (record.prototype == prototype) return source;
        return -1;
    }
    void DeleteSource(int source) override { m_sources.erase(source); }
    int Play(int source) override
    {
        m_sources.at(source).playing = true;
        m_played.push_back(m_names.at(static_cast<size_t>(m_sources.at(source).prototype)));
        return 1;
    }
    int Stop(int source, int) override
    {
        if (m_sources.count(source)) m_sources[source].playing = false;
        ++m_nStops;
        return 1;
    }
    int Set(int source, FLS_ENUMS what, const tVect3& value) override
    {
        (what == FLS_POSITION ? m_sources.at(source).position : m_sources.at(source).velocity) = value;
        return 1;
    }
    int Set(int source, FLS_ENUMS what, float value) override
    {
        if (what == FLS_AUTORELEASE) m_sources.at(source).autoRelease = value == 1.0f;
        return 1;
    }
    int SourceSetId(int source, int id) const override
    {
        const_cast<cTestSound*>(this)->m_sources.at(source).id = id;
        return 1;
    }
    int SourceHasId(int source, int id) const override
    {
        const auto found = m_sources.find(source);
        return found != m_sources.end() && found->second.id == id;
    }

    std::vector<std::string> m_names;
    std::vector<int> m_released;
    std::map<int, tSource> m_sources;
    std::vector<std::string> m_played;
    int m_nNextSource = 100;
    int m_nStops = 0;
    bool m_bRefuseSources = false;
};

class cTestModelManager : public cModelDefSource
{
public:
    cModelDef* PrecacheModel(const char*) override { return nullptr; }
    cModelDef* PrecacheModel(const char*, cModelFileLoad*) override { return nullptr; }
    int TestLoadOptions(uint16_t options) override { return (m_nOptions & options) == options; }

    uint16_t m_nOptions = 0;
};

// Installs the model manager's load options for the guard's life.
class ScopedModelManager
{
public:
    explicit ScopedModelManager(uint16_t options) : m_previous(GetModelDefSource())
    {
        m_manager.m_nOptions = options;
        SetModelDefSource(&m_manager);
    }
    ~ScopedModelManager() { SetModelDefSource(m_previous); }
    ScopedModelManager(const ScopedModelManager&) = delete;
    ScopedModelManager& operator=(const ScopedModelManager&) = delete;

private:
    cTestModelManager m_manager;
    cModelDefSource* m_previous;
};

// Shows or hides the bone it poses, as a clip's visibility keys do.
class cVisibilityControl : public cAnimControl
{
public:
    uint16_t Transform(float, tVect3&, tQuat&, tVect3&, cBone* bone, int) override
    {
        ++m_nCalls;
        if (m_bDecides) bone->SetFlag(BONE_VISIBLE, m_bVisible);
        return m_bDecides ? ANIM_DECIDED_VISIBILITY : 0;
    }

    bool m_bVisible = true;
    bool m_bDecides = true;
    int m_nCalls = 0;
};
} // namespace test
