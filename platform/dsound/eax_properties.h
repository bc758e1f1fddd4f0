// The reverb property records of the EAX 3 interface as the driver passes them: the listener
// record (the room's reverb, 112 bytes) and the source record (one sound's sends and filters,
// 72 bytes). Levels are in hundredths of a decibel.
#pragma once

#include <cstdint>

namespace platform::eax
{
struct tEaxVector
{
    float x, y, z;
};

struct tEaxListener
{
    uint32_t ulEnvironment;
    float flEnvironmentSize;
    float flEnvironmentDiffusion;
    int32_t lRoom;
    int32_t lRoomHF;
    int32_t lRoomLF;
    float flDecayTime;
    float flDecayHFRatio;
    float flDecayLFRatio;
    int32_t lReflections;
    float flReflectionsDelay;
    tEaxVector vReflectionsPan;
    int32_t lReverb;
    float flReverbDelay;
    tEaxVector vReverbPan;
    float flEchoTime;
    float flEchoDepth;
    float flModulationTime;
    float flModulationDepth;
    float flAirAbsorptionHF;
    float flHFReference;
    float flLFReference;
    float flRoomRolloffFactor;
    uint32_t ulFlags;
};
static_assert(sizeof(tEaxListener) == 112);

struct tEaxSource
{
    int32_t lDirect = 0;
    int32_t lDirectHF = 0;
    int32_t lRoom = 0;
    int32_t lRoomHF = 0;
    int32_t lObstruction = 0;
    float flObstructionLFRatio = 0.0f;
    int32_t lOcclusion = 0;
    float flOcclusionLFRatio = 0.25f;
    float flOcclusionRoomRatio = 1.5f;
    float flOcclusionDirectRatio = 1.0f;
    int32_t lExclusion = 0;
    float flExclusionLFRatio = 1.0f;
    int32_t lOutsideVolumeHF = 0;
    float flDopplerFactor = 0.0f;
    float flRolloffFactor = 0.0f;
    float flRoomRolloffFactor = 0.0f;
    float flAirAbsorptionFactor = 1.0f;
    uint32_t ulFlags = 7;
};
static_assert(sizeof(tEaxSource) == 72);

// The generic room, the listener's reverb before any environment is chosen.
constexpr tEaxListener kGenericListener = {0,    7.5f,  1.0f,   -1000,     -100,    0,      1.49f,     0.83f,
                                           1.0f, -2602, 0.007f, {0, 0, 0}, 200,     0.011f, {0, 0, 0}, 0.25f,
                                           0.0f, 0.25f, 0.0f,   -5.0f,     5000.0f, 250.0f, 0.0f,      63};

// Amplitude of a level in hundredths of a decibel.
float GainOfLevel(float hundredths);
} // namespace platform::eax
