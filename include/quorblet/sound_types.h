// The value selectors of the sound manager's and the sound driver's Set and Get operations, and
// the status bits a driver reports for a sound.
#pragma once

// Which value a Set or Get reads or writes. The numbers are stored by games and tools: keep them.
enum FLS_ENUMS
{
    FLS_HEADRELATIVE = 1,
    FLS_GAINCLASS = 2,
    FLS_GAINCLASSGAIN = 3,
    FLS_ID = 4,
    FLS_AUTORELEASE = 5,
    FLS_DURATION = 6,
    FLS_ENVIRONMENT = 7,
    FLS_SAMPLERATE = 8,
    FLS_MASTERGAIN = 9,
    FLS_LOOP = 10,
    FLS_MINDISTANCE = 11,
    FLS_MAXDISTANCE = 12,
    FLS_EXCLUSION = 13,
    FLS_OBSTRUCTION = 14,
    FLS_OCCLUSION = 15,
    FLS_ORIENTFRONT = 16,
    FLS_ORIENTTOP = 17,
    FLS_PARAM1 = 18,
    FLS_PARAM2 = 19,
    FLS_PITCH = 20,
    FLS_PLAYPOSITION = 21,
    FLS_POSITION = 22,
    FLS_PRIORITY = 23,
    FLS_CONSTANT10 = 24, // a driver reads the constant 10.0
    FLS_STATUS = 25,
    FLS_VELOCITY = 26,
    FLS_VOLUME = 27,
    FLS_MEMORYLIMIT = 28,
    FLS_EAXLISTENER = 29,
    FLS_ENVIRONMENTSIZE = 30,
    FLS_ENVIRONMENTNAME = 32,
    FLS_PRECACHE = 33,
    FLS_PSEUDOSTEREO = 35,
};

// Status bits of cSndDrvBase::GetStatus.
enum
{
    SNDSTAT_PLAYING = 1, // the sound's buffer is playing
    SNDSTAT_LOOPING = 2, // it plays looped
    SNDSTAT_LOST = 4,    // the device ended it, or it has no channel
};

// Size of the reverb environment block that FLS_EAXLISTENER passes through.
constexpr int kSoundEnvironmentBlockSize = 112;
