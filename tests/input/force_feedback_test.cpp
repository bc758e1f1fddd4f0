/*
 * Checks which effect calls cForceFeedback makes when its parameters change, using a fake device
 * in place of hardware. Setup looks at the effects the device offers, and Apply then creates,
 * starts, updates or releases effects. The recorder and its effects write each such call into one
 * shared string, so a test can compare both the calls and their order. The string is cleared
 * between steps to show what a single Apply sends.
 */
#include "input/force_feedback.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace platform;

// A device that records what is done to its effects.
class cEffectRecorder : public iEffectTarget
{
public:
    // The effects EnumEffects offers. Emptying the list makes the device look as if it has none,
    // and Setup then returns false.
    std::vector<tEffectKind> kinds{tEffectKind::Spring, tEffectKind::Sine, tEffectKind::Square};
    std::string log;
    bool failCreate = false;

    tResult EnumEffects(const std::function<void(tEffectKind)>& visit) override
    {
        for (tEffectKind kind : kinds)
            visit(kind);
        return DI_OK;
    }

    tResult CreateEffect(tEffectKind kind, const tEffectParams&,
                         std::unique_ptr<cForceEffect>& effect) override
    {
        // Fails before touching the caller's pointer or the log, so a refused effect leaves no
        // trace in the recorder.
        if (failCreate) return DIERR_UNSUPPORTED;
        effect = std::make_unique<cRecordedEffect>(*this, Name(kind));
        log += "create " + Name(kind) + "; ";
        return DI_OK;
    }

private:
    static std::string Name(tEffectKind kind)
    {
        switch (kind)
        {
        case tEffectKind::Spring:
            return "spring";
        case tEffectKind::Sine:
            return "sine";
        case tEffectKind::Square:
            return "square";
        default:
            return "other";
        }
    }

    class cRecordedEffect : public cForceEffect
    {
    public:
        cRecordedEffect(cEffectRecorder& owner, std::string name) : m_owner(owner), m_name(std::move(name)) {}
        // Logging from the destructor shows when cForceFeedback drops an effect, since release has
        // no call of its own.
        ~cRecordedEffect() override { m_owner.log += "release " + m_name + "; "; }
        tResult SetParameters(const tEffectParams& params) override
        {
            // Records the one value the tests follow: the coefficient for a spring, and the period
            // for the other effects.
            m_owner.log += "set " + m_name + " " +
                           std::to_string(m_name == "spring" ? params.condition.positiveCoefficient
                                                             : static_cast<int>(params.periodic.period)) +
                           "; ";
            return DI_OK;
        }
        tResult Start() override
        {
            m_owner.log += "start " + m_name + "; ";
            return DI_OK;
        }

    private:
        // The effects write to the recorder even while being destroyed, so it must outlive them.
        // Each test declares the device before the cForceFeedback object, which is therefore
        // destroyed first.
        cEffectRecorder& m_owner;
        std::string m_name;
    };
};

// Fills the first periodic entry and leaves the rest zeroed. With the default type of 0 just the
// spring is exercised.
tForceParams Params(float coefficient, int type = 0, float frequency = 0.0f)
{
    tForceParams params{{0.0f, coefficient, coefficient, 0.0f}, {}};
    params.periodic[0] = {type, frequency, 0.5f, 0};
    return params;
}

TEST(ForceFeedback, OnlyWhatChangedIsSent)
{
    cEffectRecorder device;
    cForceFeedback force;
    ASSERT_TRUE(force.Setup(device, false));

    // Each step builds on the one before. Coefficients are scaled by 10000, so 0.5 is sent as
    // 5000, and a frequency becomes a period in microseconds: 1000000 / 20 = 50000. A frequency of
    // 0 gives 1000000 and no division by zero. Changing the wave type releases the old effect
    // before creating the new one, and the unknown type 9 sends nothing.
    const struct
    {
        tForceParams params;
        const char* sent;
    } steps[] = {
        {Params(0.5f), "create spring; start spring; set spring 5000; "},
        {Params(0.5f), ""},
        {Params(0.5f, tForceParams::PERIODIC_SINE, 10.0f), "create sine; start sine; set sine 100000; "},
        {Params(0.5f, tForceParams::PERIODIC_SINE, 20.0f), "set sine 50000; "},
        {Params(0.25f, tForceParams::PERIODIC_SINE, 20.0f), "set spring 2500; "},
        {Params(0.25f, tForceParams::PERIODIC_SQUARE, 0.0f),
         "release sine; create square; start square; set square 1000000; "},
        {Params(0.25f, tForceParams::PERIODIC_NONE), "release square; "},
        {Params(0.25f, 9), ""},
    };
    for (const auto& step : steps)
    {
        device.log.clear();
        force.Apply(step.params);
        EXPECT_EQ(device.log, step.sent);
    }
    device.log.clear();
    // Start restarts the effects that exist; the periodic one was released above, so the spring
    // alone is started.
    force.Start();
    EXPECT_EQ(device.log, "start spring; ");
}

TEST(ForceFeedback, AGamepadOnlyKeepsTheParams)
{
    cEffectRecorder device;
    cForceFeedback force;
    // With the second argument true, Setup still succeeds, but Apply sends nothing to the device.
    ASSERT_TRUE(force.Setup(device, true));
    force.Apply(Params(0.5f, tForceParams::PERIODIC_SINE, 10.0f));
    EXPECT_EQ(device.log, "");
}

TEST(ForceFeedback, FailuresAreLoggedAndLeaveTheSlotEmpty)
{
    test::LogCapture log;
    cEffectRecorder device;
    device.failCreate = true;
    cForceFeedback force;
    ASSERT_TRUE(force.Setup(device, false));
    force.Apply(Params(0.5f, tForceParams::PERIODIC_SINE, 10.0f));
    // One line for the spring and one for the sine: the first failure doesn't stop the second
    // effect from being tried.
    EXPECT_EQ(log.Text(),
              "[UNKNOWN ] Error Creating Effect: DIERR_UNSUPPORTED The function called is not supported "
              "at this time. This value is equal to the E_NOTIMPL standard COM return value\n"
              "[UNKNOWN ] Error Creating Effect: DIERR_UNSUPPORTED The function called is not supported "
              "at this time. This value is equal to the E_NOTIMPL standard COM return value\n");
    device.kinds.clear();
    cForceFeedback none;
    EXPECT_FALSE(none.Setup(device, false));
}
} // namespace
