/*
 * Turns force params into device effects and keeps the last params, so that the next Apply can
 * tell what changed. Apply handles the spring and the four periodic slots separately, creating an
 * effect when it is first needed and updating it afterwards. Params are scaled to device units on
 * the way, and results that report failure go to the log. Setup has to come first, and its target
 * must outlive this object's use of it, because only a pointer is kept.
 */
#include "input/force_feedback.h"

#include "input/input_errors.h"
#include "quorblet/debug_system.h"

#include <cstring>

namespace
{
using namespace platform;

constexpr uint32_t kStartPeriod = 1000000; // microseconds
constexpr float kUnits = 10000.0f;         // 1.0 in params is full scale on the device

tEffectParams BaseParams()
{
    // Value-initialized, so fields that a caller does not set start from their defaults and not
    // from stray memory.
    tEffectParams params{};
    params.duration = INFINITE_DURATION;
    params.gain = FULL_SCALE;
    return params;
}

// The four numbers are offset, negative coefficient, positive coefficient and dead band, in that
// order; an offset of 0.25 becomes 2500.
tEffectParams SpringParams(const float (&spring)[4])
{
    tEffectParams params = BaseParams();
    params.condition.offset = static_cast<int32_t>(spring[0] * kUnits);
    params.condition.negativeCoefficient = static_cast<int32_t>(spring[1] * kUnits);
    params.condition.positiveCoefficient = static_cast<int32_t>(spring[2] * kUnits);
    params.condition.positiveSaturation = FULL_SCALE;
    params.condition.negativeSaturation = FULL_SCALE;
    params.condition.deadBand = static_cast<int32_t>(spring[3] * kUnits);
    return params;
}

tEffectParams PeriodicParams(const tForceParams::tPeriodic& entry)
{
    tEffectParams params = BaseParams();
    // A negative magnitude becomes 0, because converting a negative float to an unsigned integer
    // is undefined.
    params.periodic.magnitude = entry.magnitude > 0.0f ? static_cast<uint32_t>(entry.magnitude * kUnits) : 0;
    // No frequency keeps the period the effect was created with instead of dividing by zero.
    params.periodic.period =
        entry.frequency > 0.0f ? static_cast<uint32_t>(kStartPeriod / entry.frequency) : kStartPeriod;
    return params;
}

bool PeriodicKind(int type, tEffectKind& kind)
{
    switch (type)
    {
    case tForceParams::PERIODIC_SQUARE:
        kind = tEffectKind::Square;
        return true;
    case tForceParams::PERIODIC_SINE:
        kind = tEffectKind::Sine;
        return true;
    case tForceParams::PERIODIC_TRIANGLE:
        kind = tEffectKind::Triangle;
        return true;
    case tForceParams::PERIODIC_SAWTOOTH_UP:
        kind = tEffectKind::SawtoothUp;
        return true;
    case tForceParams::PERIODIC_SAWTOOTH_DOWN:
        kind = tEffectKind::SawtoothDown;
        return true;
    // Other types, PERIODIC_NONE among them, have no effect kind; kind is left unset, so callers
    // must check the result first.
    default:
        return false;
    }
}

void LogFailure(tResult result)
{
    cDebugSystem::SendToLog(LOG_CHANNEL_INPUT, "Error Creating Effect: %s\n", GetDIErrorString(result));
}
} // namespace

cForceFeedback::cForceFeedback() : m_target(nullptr), m_bGamepad(false), m_bCondition(false), m_params{} {}

bool cForceFeedback::Setup(iEffectTarget& target, bool gamepad)
{
    m_target = &target;
    m_bGamepad = gamepad;
    bool any = false;
    target.EnumEffects(
        [this, &any](tEffectKind kind)
        {
            any = true;
            // Collected over the whole enumeration: one spring among the effects is enough.
            m_bCondition |= kind == tEffectKind::Spring;
        });
    return any;
}

void cForceFeedback::Apply(const tForceParams& params)
{
    if (m_target && !m_bGamepad)
    {
        if (m_bCondition) ApplySpring(params);
        // Compared byte by byte with the last params, so an unchanged slot costs no device call.
        for (int slot = 0; slot < 4; ++slot)
            if (std::memcmp(&params.periodic[slot], &m_params.periodic[slot], sizeof params.periodic[slot]) !=
                0)
                ApplyPeriodic(slot, params.periodic[slot]);
    }
    // Must stay last, since the comparisons above and in both helpers need the previous params.
    m_params = params;
}

void cForceFeedback::Start()
{
    // Before the first spring exists there is nothing to restart; ApplySpring starts it on
    // creation.
    if (m_spring) m_spring->Start();
}

void cForceFeedback::ApplySpring(const tForceParams& params)
{
    if (!m_spring)
    {
        // The spring is created centred with full coefficients, then falls through to
        // SetParameters, which sends the wanted values even if they equal the stored ones.
        const float full[4] = {0.0f, 1.0f, 1.0f, 0.0f};
        m_spring = Create(tEffectKind::Spring, SpringParams(full));
        // With m_spring still null, the next Apply tries the creation again.
        if (!m_spring) return;
        m_spring->Start();
    }
    else if (std::memcmp(params.spring, m_params.spring, sizeof params.spring) == 0)
        return;
    if (const tResult result = m_spring->SetParameters(SpringParams(params.spring)); !Succeeded(result))
        LogFailure(result);
}

void cForceFeedback::ApplyPeriodic(int slot, const tForceParams::tPeriodic& entry)
{
    std::unique_ptr<cForceEffect>& effect = m_periodic[slot];
    // A new type needs a new effect, as the kind is fixed at creation; a change of magnitude or
    // frequency alone reuses the running one. The second condition retries an earlier failed
    // creation, but only once the slot's params have changed again.
    if (entry.type != m_params.periodic[slot].type || (!effect && entry.type != tForceParams::PERIODIC_NONE))
    {
        effect.reset();
        tEffectKind kind;
        if (PeriodicKind(entry.type, kind))
        {
            tEffectParams start = BaseParams();
            start.periodic.period = kStartPeriod;
            effect = Create(kind, start);
            if (effect) effect->Start();
        }
    }
    // Reached with no effect when the slot was switched off or creation failed.
    if (!effect) return;
    if (const tResult result = effect->SetParameters(PeriodicParams(entry)); !Succeeded(result))
        LogFailure(result);
}

std::unique_ptr<cForceEffect> cForceFeedback::Create(tEffectKind kind, const tEffectParams& params)
{
    std::unique_ptr<cForceEffect> effect;
    if (const tResult result = m_target->CreateEffect(kind, params, effect); !Succeeded(result))
        LogFailure(result);
    return effect;
}
