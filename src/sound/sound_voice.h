// tSoundVoice: one sample of a playing source, owning one sound of the driver.
#pragma once

#include "sound/sound_value.h"

#include <cstdint>
#include <limits>

enum : uint16_t
{
    VOICE_PLAYING = 1,
    VOICE_START_REQUESTED = 2,
    VOICE_FADING_OUT = 4,
    VOICE_FADING_IN = 8,
    VOICE_FADE_LEVEL_SET = 16,
    VOICE_MUTED = 32,
    VOICE_WAS_PLAYING = 64,
    VOICE_WAS_START_REQUESTED = 128,
};

struct tSoundVoice
{
    int driverSound = -1;
    float fadeLevel = 1.0f;
    float startTime = 0.0f;
    float fadeRate = -1.0f; // share of full level per second; below 0 the fade is done at once
    float lastFadeTime = 0.0f;
    float savedPosition = 0.0f;
    float roomLevel = 0.0f; // the sample's reverb gain as the driver's level, sent every frame
    float levelGain = 0.0f; // the gain whose decibel level was worked out last, and that level
    float level = -100.0f;
    // Below this squared distance from the listener the sample's culling surely leaves its gain
    // alone (infinite for a sample without culling): worked out once, when the source is made.
    float unculledBound = 0.0f;
    uint16_t priority = 120;
    uint16_t flags = 0;
    tSoundRandomState random;
    bool hasRandom = false;

    bool Is(uint16_t flag) const { return (flags & flag) != 0; }
    void Raise(uint16_t flag) { flags |= flag; }
    void Clear(uint16_t flag) { flags &= static_cast<uint16_t>(~flag); }
    // Times a fade that starts now and lasts the given seconds: the update multiplies by the
    // rate. A fade too short for its rate to be a number ends at once, as one of no length does.
    void TimeFade(float now, float seconds)
    {
        lastFadeTime = now;
        const float rate = seconds > 0.0f ? 1.0f / seconds : -1.0f;
        fadeRate = rate <= std::numeric_limits<float>::max() ? rate : -1.0f;
    }
};
