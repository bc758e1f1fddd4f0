// Engine classes of the script tests, registered at load like the engine's own, and a fixture
// that starts the script system around each test.
#pragma once

#include "quorblet/class_manager.h"
#include "quorblet/scr_container.h"
#include "quorblet/script_object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace test
{
// What the test objects' engine operations did, in call order ("U3 D0 ...").
extern std::string g_calls;
extern int g_lampStatic;

// A class exporting members, functions and statics of every type code.
class cTestLamp : public cBaseClass
{
public:
    cExportInf* ScrExport() override;
    cClassReplicator* GetManager() const override { return &m_replicator; }
    void Update(float frameTime) override;
    void Draw() override;
    // The base's fields, then m_count and the reference m_link.
    int Save(cByteStream& stream) override;
    int Load(cByteStream& stream) override;

    int GetCount() { return m_count; }
    float GetLevel() { return m_level; }
    int IsOn() { return m_isOn; }
    char GetLetter() { return static_cast<char>(m_letter); }
    short GetShort() { return m_short; }
    const char* GetLabel() { return cScrStrings::Get(m_label); }
    cTestLamp* GetLink() { return dynamic_cast<cTestLamp*>(FromHandle(m_link)); }
    void SetAll(int count, float level, bool on, char letter, short value, const char* label,
                cTestLamp* link);
    void Brighten(float by, float limit);
    static int Sum(int a, int b) { return a + b; }

    static cBaseClass* Create() { return new cTestLamp; }
    static cClassReplicator m_replicator;

    int m_count = 0;
    float m_level = 0;
    int m_isOn = 0;
    int m_letter = 0;
    int16_t m_short = 0;
    tScrHandle m_label = kNullHandle;
    tScrHandle m_link = kNullHandle;
    float m_position[3] = {};
    float m_uv[2] = {};
};

// A class derived from a test class, with a latent function of its own.
class cTestCrate : public cTestLamp
{
public:
    cExportInf* ScrExport() override;
    cClassReplicator* GetManager() const override { return &m_replicator; }
    void Open() { Pause(1.0f); }

    static cBaseClass* Create() { return new cTestCrate; }
    static cClassReplicator m_replicator;

    int m_weight = 0;
};

// The script system started without a machine (or with one the test provides) and the test
// classes flagged creatable, as a loaded project would flag them.
class ScriptWorld : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Creates an object of a registered class; its index.
    int Make(const char* className, const char* name = nullptr);
};
} // namespace test
