// The travelling wave of water surfaces: each vertex moves along its rest normal by
// pos_amp x sin(2 pi / period x (t - oosu u - oosv v)), and its normal's x tilts by nor_amp times
// the same sine.
#pragma once

struct tPertRRVertex;

struct tPertRRWave
{
    float period = 0, oosu = 0, oosv = 0, posAmp = 0, norAmp = 0;
};

// False for zero amplitudes and for a period of 0 or any value that is not finite: no wave then.
bool PertRRWaveMoves(const tPertRRWave& wave);
// Writes positions and normals of the animated copy; its coordinates are left as they are.
void AnimatePertRRWave(const tPertRRVertex* rest, tPertRRVertex* animated, int count, const tPertRRWave& wave,
                       float time);
