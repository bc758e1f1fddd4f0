// Stand-in for the DirectSound device over OpenAL Soft: the device with its listener and master
// volume (the primary buffer), the reverb of the EAX 3 listener as an EFX EAX-reverb effect, and
// secondary buffers as OpenAL sources. Coordinates arrive left-handed (+z ahead) and are turned
// into OpenAL's right-handed ones here. Volumes are hundredths of a decibel, as the driver keeps them.
#pragma once

#include "dsound/eax_properties.h"
#include "quorblet/vector.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <cstdint>
#include <memory>

namespace platform::ds
{
// Where the next device renders: the system's output, or memory that RenderLoopback fills
// (stereo float frames at the rate given), which is how tests hear what was played.
void UseLoopbackOutput(int rate);
void UseSystemOutput();
// Renders frames of the open loopback device into out (2 floats a frame); false without one.
bool RenderLoopback(float* out, int frames);

class cDevice
{
public:
    // The device and its context, or null when no output opens.
    static std::unique_ptr<cDevice> Create();
    ~cDevice();
    cDevice(const cDevice&) = delete;
    cDevice& operator=(const cDevice&) = delete;

    // Whether the reverb effect exists (what the EAX probe asks).
    bool HasReverb() const { return m_slot != 0; }
    // Sources the mixer offers (the free hardware 3D buffers of the capabilities).
    int FreeVoices() const { return m_nVoices; }
    ALuint ReverbSlot() const { return m_slot; }
    ALuint ReverbEffect() const { return m_effect; }

    void SetMasterVolume(int hundredths);
    int MasterVolume() const { return m_nMasterVolume; }
    void SetListenerPosition(const tVect3& position);
    void SetListenerVelocity(const tVect3& velocity);
    void SetListenerOrientation(const tVect3& front, const tVect3& top);
    // The room's reverb; false when the effect refuses it.
    bool SetReverb(const eax::tEaxListener& listener);
    const eax::tEaxListener& Reverb() const { return m_reverb; }

private:
    cDevice() = default;
    void MakeReverb();

    ALCdevice* m_pDevice = nullptr;
    ALCcontext* m_pContext = nullptr;
    ALuint m_effect = 0;
    ALuint m_slot = 0;
    int m_nVoices = 0;
    int m_nMasterVolume = 0;
    eax::tEaxListener m_reverb = eax::kGenericListener;
};

// OpenAL's vector for a left-handed one.
inline void ToOpenAl(const tVect3& v, float (&out)[3])
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}
} // namespace platform::ds
