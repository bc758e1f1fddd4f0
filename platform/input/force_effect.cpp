// Force-feedback effects on SDL haptics. SDL has no square wave: a square plays as the closest
// periodic effect the device has (sine, then triangle, then a saw-tooth).
#include "input/event_router.h"

#include <algorithm>

namespace platform
{
namespace
{
// Links an effect kind to its SDL type. The SDL constant is also the bit SDL_HapticQuery sets for
// that type, so one value serves both to test support and to build the effect.
struct tEffectSupport
{
    tEffectKind kind;
    unsigned sdlType;
};

constexpr tEffectSupport kSupport[] = {
    {tEffectKind::ConstantForce, SDL_HAPTIC_CONSTANT},
    {tEffectKind::RampForce, SDL_HAPTIC_RAMP},
    {tEffectKind::Sine, SDL_HAPTIC_SINE},
    {tEffectKind::Triangle, SDL_HAPTIC_TRIANGLE},
    {tEffectKind::SawtoothUp, SDL_HAPTIC_SAWTOOTHUP},
    {tEffectKind::SawtoothDown, SDL_HAPTIC_SAWTOOTHDOWN},
    {tEffectKind::Spring, SDL_HAPTIC_SPRING},
};

// Order is preference: the first type the device supports wins.
constexpr unsigned kSquareStandIns[] = {SDL_HAPTIC_SINE, SDL_HAPTIC_TRIANGLE, SDL_HAPTIC_SAWTOOTHUP,
                                        SDL_HAPTIC_SAWTOOTHDOWN};

// The SDL effect type that plays the kind on a device with these capabilities, or 0.
unsigned SdlType(tEffectKind kind, unsigned supported)
{
    if (kind == tEffectKind::Square)
    {
        for (unsigned type : kSquareStandIns)
            if (supported & type) return type;
        return 0;
    }
    // Kinds other than Square have no substitute: a device without the matching bit gives 0, even
    // if it has a similar wave.
    for (const tEffectSupport& entry : kSupport)
        if (entry.kind == kind) return (supported & entry.sdlType) ? entry.sdlType : 0;
    return 0;
}

// Device units (FULL_SCALE = 10000) to SDL's 16-bit ranges.
int16_t Signed16(int32_t value)
{
    // The 64-bit product prevents overflow and keeps the sign, which 32-bit arithmetic with the
    // unsigned FULL_SCALE would lose. 5000 becomes 16383, -5000 becomes -16383, and 20000 is
    // clamped to 32767.
    return static_cast<int16_t>(std::clamp<int64_t>(int64_t{value} * 32767 / FULL_SCALE, -32768, 32767));
}

uint16_t Unsigned16(int64_t value)
{
    // 2500 becomes 16383; negative input, possible for the dead band, becomes 0.
    return static_cast<uint16_t>(std::clamp<int64_t>(value * 65535 / FULL_SCALE, 0, 65535));
}

uint32_t Milliseconds(uint32_t microseconds)
{
    // The infinite value must be caught before the division, which would turn it into a finite
    // 4294967 ms. Durations below 1000 microseconds round down to 0.
    return microseconds == INFINITE_DURATION ? SDL_HAPTIC_INFINITY : microseconds / 1000;
}

SDL_HapticEffect BuildEffect(unsigned sdlType, const tEffectParams& params)
{
    SDL_HapticEffect effect{};
    SDL_HapticDirection direction{};
    direction.type = SDL_HAPTIC_CARTESIAN;
    // A cartesian direction is a vector whose proportions matter, not its length; this one lies
    // along the X axis alone.
    direction.dir[0] = 1;
    if (sdlType == SDL_HAPTIC_SPRING)
    {
        SDL_HapticCondition& condition = effect.condition;
        condition.type = SDL_HAPTIC_SPRING;
        condition.direction = direction;
        condition.length = Milliseconds(params.duration);
        // Condition fields are arrays with one element per axis. Only the first is filled, with
        // the positive side going to SDL's right and the negative side to its left.
        condition.right_sat[0] = Unsigned16(params.condition.positiveSaturation);
        condition.left_sat[0] = Unsigned16(params.condition.negativeSaturation);
        condition.right_coeff[0] = Signed16(params.condition.positiveCoefficient);
        condition.left_coeff[0] = Signed16(params.condition.negativeCoefficient);
        condition.deadband[0] = Unsigned16(params.condition.deadBand);
        condition.center[0] = Signed16(params.condition.offset);
        return effect;
    }
    SDL_HapticPeriodic& periodic = effect.periodic;
    periodic.type = static_cast<Uint16>(sdlType);
    periodic.direction = direction;
    periodic.length = Milliseconds(params.duration);
    // The period must fit 16 bits and not be zero: 500 microseconds would round to 0 and become 1
    // ms, while 20000 gives 20.
    periodic.period = static_cast<Uint16>(std::clamp<uint32_t>(params.periodic.period / 1000, 1, 65535));
    // Capping while still unsigned keeps a huge magnitude from turning negative in the cast.
    periodic.magnitude =
        Signed16(static_cast<int32_t>(std::min<uint32_t>(params.periodic.magnitude, FULL_SCALE)));
    periodic.offset = Signed16(params.periodic.offset);
    // Both sides count hundredths of a degree, so only whole turns are removed: 45000 becomes
    // 9000.
    periodic.phase = static_cast<Uint16>(params.periodic.phase % 36000);
    return effect;
}

// Owns the effect id but only borrows the haptic handle, which the device closes in its
// destructor. An effect must therefore be released before its device. The SDL type is kept because
// an update cannot change the type of an uploaded effect.
class cSdlForceEffect : public cForceEffect
{
public:
    cSdlForceEffect(SDL_Haptic* haptic, int id, unsigned sdlType)
        : m_haptic(haptic), m_id(id), m_sdlType(sdlType)
    {
    }
    ~cSdlForceEffect() override { SDL_HapticDestroyEffect(m_haptic, m_id); }

    tResult SetParameters(const tEffectParams& params) override
    {
        SDL_HapticEffect effect = BuildEffect(m_sdlType, params);
        return SDL_HapticUpdateEffect(m_haptic, m_id, &effect) < 0 ? DIERR_GENERIC : DI_OK;
    }

    // One iteration plays the effect once for the length it was built with.
    tResult Start() override { return SDL_HapticRunEffect(m_haptic, m_id, 1) < 0 ? DIERR_GENERIC : DI_OK; }

private:
    SDL_Haptic* m_haptic;
    int m_id;
    unsigned m_sdlType;
};
} // namespace

tResult cInputDevice::EnumEffects(const std::function<void(tEffectKind)>& visit)
{
    // A device without force feedback is not an error: the visitor is simply not called.
    if (!m_haptic) return DI_OK;
    const unsigned supported = SDL_HapticQuery(static_cast<SDL_Haptic*>(m_haptic));
    for (tEffectKind kind :
         {tEffectKind::ConstantForce, tEffectKind::RampForce, tEffectKind::Square, tEffectKind::Sine,
          tEffectKind::Triangle, tEffectKind::SawtoothUp, tEffectKind::SawtoothDown, tEffectKind::Spring})
        if (SdlType(kind, supported)) visit(kind);
    return DI_OK;
}

tResult cInputDevice::SetAutoCenter(bool on)
{
    auto* haptic = static_cast<SDL_Haptic*>(m_haptic);
    if (!haptic) return DIERR_UNSUPPORTED;
    if (!(SDL_HapticQuery(haptic) & SDL_HAPTIC_AUTOCENTER)) return DI_OK; // nothing to switch
    // SDL takes a strength in percent, and 0 turns centring off.
    return SDL_HapticSetAutocenter(haptic, on ? 100 : 0) < 0 ? DIERR_GENERIC : DI_OK;
}

tResult cInputDevice::CreateEffect(tEffectKind kind, const tEffectParams& params,
                                   std::unique_ptr<cForceEffect>& effect)
{
    // Releases the caller's previous effect before a new one is uploaded, and leaves the pointer
    // null on each failure path.
    effect.reset();
    auto* haptic = static_cast<SDL_Haptic*>(m_haptic);
    // A missing haptic handle and an unsupported kind both give 0 and so share one result code.
    const unsigned sdlType = haptic ? SdlType(kind, SDL_HapticQuery(haptic)) : 0;
    if (!sdlType) return DIERR_UNSUPPORTED;
    SDL_HapticEffect description = BuildEffect(sdlType, params);
    const int id = SDL_HapticNewEffect(haptic, &description);
    if (id < 0) return DIERR_GENERIC;
    effect = std::make_unique<cSdlForceEffect>(haptic, id, sdlType);
    return DI_OK;
}
} // namespace platform
