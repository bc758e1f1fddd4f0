// tRenderParam and tRenderCapability: the device parameters (31 words) and the device
// capabilities (44 words) as records of 32-bit words. The render core reads the words named
// below; the device that fills a record gives every word its meaning.
#pragma once

#include <cstdint>

struct tRenderParam
{
    int32_t word[31];
};

// Capability words the render core reads.
enum
{
    RENDER_CAP_TNL = 0,
    RENDER_CAP_GAMMA_RAMP = 14,
    RENDER_CAP_TEXTURE_MAX_WIDTH = 15,
    RENDER_CAP_TEXTURE_MAX_HEIGHT = 16,
    RENDER_CAP_TEXTURE_MAX_ASPECT = 17,
    RENDER_CAP_TEXTURE_POW2 = 18,
    RENDER_CAP_TEXTURE_SQUARE = 19,
    RENDER_CAP_WBUFFER = 21,
    RENDER_CAP_POSTPROCESSING = 23,
    RENDER_CAP_CUBEMAP = 24,
    RENDER_CAP_MIP_CUBEMAP = 25,
    RENDER_CAP_ENV_BUMP = 26,
    RENDER_CAP_LUM_ENV_BUMP = 27,
    RENDER_CAP_PROJECTIVE_TEXTURES = 28,
    RENDER_CAP_COMPRESSED_TEXTURES = 30,
    RENDER_CAP_STAGE_OPERATIONS = 31, // 31 to 41: one flag per stage operation 0 to 10
    RENDER_CAP_MAX_STAGES = 42,
    RENDER_CAP_TEXTURE_MEMORY = 43,
};

struct tRenderCapability
{
    int32_t word[44];
};

// tRenderCfg: the user's render configuration (22 words: renderer type, adapter, width, height,
// refresh limit, windowed, bits per pixel of display, z-buffer and textures, triple buffering,
// filter, texture scale, gamma, brightness, contrast, shadows, antialiasing, post-processing,
// a reserved word, dithering, specular lighting), in that order.
struct tRenderCfg
{
    int32_t word[22];
};
