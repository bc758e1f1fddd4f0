// The OpenAL device and context behind the DirectSound stand-in, the listener, and the EAX 3
// listener record turned into EFX EAX-reverb parameters.
#include "dsound/ds_device.h"

#include "dsound/ds_output.h"
#include "quorblet/debug_system.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <cmath>

// Amplitude grows tenfold every 20 dB, which is 2000 hundredths, hence the divisor. So 0 gives 1,
// -2000 gives 0.1, and the generic room's -1000 gives about 0.316. A positive level gives a gain
// above 1, which callers must limit where the effect takes no more.
float platform::eax::GainOfLevel(float hundredths)
{
    return std::pow(10.0f, hundredths / 2000.0f);
}

namespace platform::ds
{
namespace
{
// Zero selects the system's output; any other value both selects loopback and is the sample rate
// the context is made with. It is read only while a device is being created, so changing it leaves
// an open device as it was.
int g_loopbackRate = 0;
ALCdevice* g_loopback = nullptr; // the open loopback device, which tests render

// The back end is chosen before OpenAL Soft first starts, whichever device comes first. That sound
// is off is said once a process, however often the game opens the device.
ALCdevice* OpenDevice()
{
    const tOutputChoice& choice = PrepareSystemOutput();
    if (!g_loopbackRate)
    {
        static bool s_silenceLogged = false;
        ALCdevice* device = alcOpenDevice(nullptr);
        if (device && !choice.silence.empty() && !s_silenceLogged)
        {
            cDebugSystem::SendToLog(LOG_CHANNEL_APP,
                                    "Sound is off: %s; sound goes to OpenAL Soft's null output\n",
                                    choice.silence.c_str());
            s_silenceLogged = true;
        }
        return device;
    }
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return nullptr;
    return alcLoopbackOpenDeviceSOFT(nullptr);
}

// NaN is caught first because every comparison with it is false, so std::clamp would hand it back
// unchanged. Infinities need no case of their own: they land on the nearer bound.
float Clamped(float value, float low, float high)
{
    return std::isnan(value) ? low : std::clamp(value, low, high);
}

// A pan is a direction whose length, up to 1, says how focused the reverb is: a longer one is
// taken as that direction fully focused, and one that is not a number as no pan at all.
void SetPan(ALuint effect, ALenum parameter, const eax::tEaxVector& pan)
{
    // The pan vectors are left-handed like every other vector that reaches the layer.
    float v[3] = {pan.x, pan.y, -pan.z};
    // For pan (0, 3, 4) the vector is (0, 3, -4) with length 5, and it becomes (0, 0.6, -0.8). A
    // length of 0.5 is kept, since it carries the focus. An infinite component also makes the
    // length non-finite and drops the pan.
    const float length = std::hypot(v[0], v[1], v[2]);
    if (!std::isfinite(length))
        v[0] = v[1] = v[2] = 0.0f;
    else if (length > 1.0f)
        for (float& component : v)
            component /= length;
    alEffectfv(effect, parameter, v);
}
} // namespace

void UseLoopbackOutput(int rate)
{
    g_loopbackRate = rate;
}

void UseSystemOutput()
{
    g_loopbackRate = 0;
}

bool RenderLoopback(float* out, int frames)
{
    // Without a loopback device nothing is written, so out keeps whatever the caller had in it.
    if (!g_loopback) return false;
    alcRenderSamplesSOFT(g_loopback, out, frames);
    return true;
}

std::unique_ptr<cDevice> cDevice::Create()
{
    ALCdevice* device = OpenDevice();
    if (!device) return nullptr;
    std::unique_ptr<cDevice> made(new cDevice);
    // The device is stored before anything else can fail: each later null return destroys the
    // half-made object, and its destructor then closes the device and any context.
    made->m_pDevice = device;
    // Pairs of attribute and value, ended by 0. Stereo floats match the two floats a frame that
    // RenderLoopback promises.
    const ALCint loopback[] = {ALC_FORMAT_CHANNELS_SOFT,
                               ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,
                               ALC_FLOAT_SOFT,
                               ALC_FREQUENCY,
                               g_loopbackRate,
                               ALC_HRTF_SOFT,
                               ALC_FALSE,
                               0};
    made->m_pContext = alcCreateContext(device, g_loopbackRate ? loopback : nullptr);
    if (!made->m_pContext || !alcMakeContextCurrent(made->m_pContext)) return nullptr;
    if (g_loopbackRate) g_loopback = device;
    alcGetIntegerv(device, ALC_MONO_SOURCES, 1, &made->m_nVoices);
    // The distance model belongs to the current context, so this has to follow
    // alcMakeContextCurrent. With a reference distance of 1 and a rolloff of 1, a source 4 units
    // away plays at a quarter of its gain.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    made->MakeReverb();
    return made;
}

void cDevice::MakeReverb()
{
    if (!alcIsExtensionPresent(m_pDevice, "ALC_EXT_EFX")) return;
    // OpenAL holds an error until it is read. Reading it here drops an old one, so the check below
    // judges only the calls in between.
    alGetError();
    alGenEffects(1, &m_effect);
    alEffecti(m_effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
    alGenAuxiliaryEffectSlots(1, &m_slot);
    if (alGetError() != AL_NO_ERROR)
    {
        if (m_slot) alDeleteAuxiliaryEffectSlots(1, &m_slot);
        if (m_effect) alDeleteEffects(1, &m_effect);
        // A zero slot is how the rest of the class knows there is no reverb: HasReverb answers
        // false and SetReverb returns at once. The device itself stays usable.
        m_slot = m_effect = 0;
        return;
    }
    SetReverb(eax::kGenericListener);
}

cDevice::~cDevice()
{
    if (m_slot) alDeleteAuxiliaryEffectSlots(1, &m_slot);
    if (m_effect) alDeleteEffects(1, &m_effect);
    // Clears the pointer only if it is this device's, so a newer loopback device stays renderable
    // and RenderLoopback never reaches a closed one.
    if (g_loopback == m_pDevice) g_loopback = nullptr;
    // Another device's context may be the current one by now: leave it so.
    if (alcGetCurrentContext() == m_pContext) alcMakeContextCurrent(nullptr);
    // The context goes before its device, because OpenAL does not close a device that still has
    // contexts.
    if (m_pContext) alcDestroyContext(m_pContext);
    alcCloseDevice(m_pDevice);
}

void cDevice::SetMasterVolume(int hundredths)
{
    // The level is kept as given, so MasterVolume returns it without rounding through the gain;
    // -600, for example, sets a gain of about 0.501.
    m_nMasterVolume = hundredths;
    alListenerf(AL_GAIN, eax::GainOfLevel(static_cast<float>(hundredths)));
}

void cDevice::SetListenerPosition(const tVect3& position)
{
    float v[3];
    ToOpenAl(position, v);
    alListenerfv(AL_POSITION, v);
}

void cDevice::SetListenerVelocity(const tVect3& velocity)
{
    float v[3];
    ToOpenAl(velocity, v);
    alListenerfv(AL_VELOCITY, v);
}

void cDevice::SetListenerOrientation(const tVect3& front, const tVect3& top)
{
    float at[3], up[3];
    ToOpenAl(front, at);
    ToOpenAl(top, up);
    // OpenAL takes both directions in one call, the front first and then the top. A front of (0,
    // 0, 1) arrives here as (0, 0, -1), which is ahead in OpenAL.
    const float both[6] = {at[0], at[1], at[2], up[0], up[1], up[2]};
    alListenerfv(AL_ORIENTATION, both);
}

bool cDevice::SetReverb(const eax::tEaxListener& r)
{
    if (!m_slot) return false;
    using eax::GainOfLevel;
    // As in MakeReverb, old errors are dropped first. The values below are clamped to the ranges
    // EFX accepts, since one outside them would raise an error and make the whole call fail.
    alGetError();
    const ALuint e = m_effect;
    const float size = Clamped(r.flEnvironmentSize, 1.0f, 100.0f);
    // Density follows the cube of the room size and is full from a size of about 2.52 up: size 1
    // gives 0.0625, size 2 gives 0.5, and the generic room's 7.5 is cut to 1.
    alEffectf(e, AL_EAXREVERB_DENSITY, std::min(1.0f, size * size * size / 16.0f));
    alEffectf(e, AL_EAXREVERB_DIFFUSION, Clamped(r.flEnvironmentDiffusion, 0.0f, 1.0f));
    alEffectf(e, AL_EAXREVERB_GAIN, Clamped(GainOfLevel(static_cast<float>(r.lRoom)), 0.0f, 1.0f));
    alEffectf(e, AL_EAXREVERB_GAINHF, Clamped(GainOfLevel(static_cast<float>(r.lRoomHF)), 0.0f, 1.0f));
    alEffectf(e, AL_EAXREVERB_GAINLF, Clamped(GainOfLevel(static_cast<float>(r.lRoomLF)), 0.0f, 1.0f));
    alEffectf(e, AL_EAXREVERB_DECAY_TIME, Clamped(r.flDecayTime, 0.1f, 20.0f));
    alEffectf(e, AL_EAXREVERB_DECAY_HFRATIO, Clamped(r.flDecayHFRatio, 0.1f, 2.0f));
    alEffectf(e, AL_EAXREVERB_DECAY_LFRATIO, Clamped(r.flDecayLFRatio, 0.1f, 2.0f));
    alEffectf(e, AL_EAXREVERB_REFLECTIONS_GAIN,
              Clamped(GainOfLevel(static_cast<float>(r.lReflections)), 0.0f, 3.16f));
    alEffectf(e, AL_EAXREVERB_REFLECTIONS_DELAY, Clamped(r.flReflectionsDelay, 0.0f, 0.3f));
    SetPan(e, AL_EAXREVERB_REFLECTIONS_PAN, r.vReflectionsPan);
    alEffectf(e, AL_EAXREVERB_LATE_REVERB_GAIN,
              Clamped(GainOfLevel(static_cast<float>(r.lReverb)), 0.0f, 10.0f));
    alEffectf(e, AL_EAXREVERB_LATE_REVERB_DELAY, Clamped(r.flReverbDelay, 0.0f, 0.1f));
    SetPan(e, AL_EAXREVERB_LATE_REVERB_PAN, r.vReverbPan);
    alEffectf(e, AL_EAXREVERB_ECHO_TIME, Clamped(r.flEchoTime, 0.075f, 0.25f));
    alEffectf(e, AL_EAXREVERB_ECHO_DEPTH, Clamped(r.flEchoDepth, 0.0f, 1.0f));
    alEffectf(e, AL_EAXREVERB_MODULATION_TIME, Clamped(r.flModulationTime, 0.04f, 4.0f));
    alEffectf(e, AL_EAXREVERB_MODULATION_DEPTH, Clamped(r.flModulationDepth, 0.0f, 1.0f));
    // The generic room's -5 gives about 0.994. The lower bound of 0.892 is close to -100, so
    // stronger absorption than that is cut off.
    alEffectf(e, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, Clamped(GainOfLevel(r.flAirAbsorptionHF), 0.892f, 1.0f));
    alEffectf(e, AL_EAXREVERB_HFREFERENCE, Clamped(r.flHFReference, 1000.0f, 20000.0f));
    alEffectf(e, AL_EAXREVERB_LFREFERENCE, Clamped(r.flLFReference, 20.0f, 1000.0f));
    alEffectf(e, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, Clamped(r.flRoomRolloffFactor, 0.0f, 10.0f));
    // The generic record's flags are 63, which include this bit, so the limit is on by default.
    alEffecti(e, AL_EAXREVERB_DECAY_HFLIMIT, (r.ulFlags & 0x20) ? AL_TRUE : AL_FALSE);
    // A slot takes a copy of the effect's parameters when the effect is attached, so the changes
    // above are heard only after attaching it again, even though it is the same effect.
    alAuxiliaryEffectSloti(m_slot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(e));
    if (alGetError() != AL_NO_ERROR) return false;
    // Reached only when OpenAL took everything, so Reverb returns the last accepted record, with
    // its values as the caller gave them and not as clamped.
    m_reverb = r;
    return true;
}
} // namespace platform::ds
