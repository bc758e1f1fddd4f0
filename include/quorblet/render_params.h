// tRenderParam and tRenderCapability: the device parameters (31 words) and the device
// capabilities (44 words) as records of 32-bit words. The render core reads the words named
// below; the device that fills a record gives every word its meaning.
#pragma once

#include <cstdint>

struct tRenderParam
{
    int32_t word[31];
};

// Words of tRenderParam.
enum : int
{
    RPARAM_API = 0,
    RPARAM_ADAPTER = 1,
    RPARAM_WIDTH = 2,
    RPARAM_HEIGHT = 3,
    RPARAM_REFRESH = 4,
    RPARAM_WINDOWED = 5,
    RPARAM_BACKBUFFER = 6,
    RPARAM_DEPTH = 7,
    RPARAM_TEXTURE_ALPHA = 8,
    RPARAM_TEXTURE = 9,
    RPARAM_CUBE_ALPHA = 10,
    RPARAM_CUBE = 11,
    RPARAM_TARGET_ALPHA = 12,
    RPARAM_TARGET_ALPHA_DEPTH = 13,
    RPARAM_TARGET = 14,
    RPARAM_TARGET_DEPTH = 15,
    RPARAM_CUBE_TARGET_ALPHA = 16,
    RPARAM_CUBE_TARGET_ALPHA_DEPTH = 17,
    RPARAM_CUBE_TARGET = 18,
    RPARAM_CUBE_TARGET_DEPTH = 19,
    RPARAM_BUMP = 20,
    RPARAM_LUMINANCE_BUMP = 21,
    RPARAM_TRIPLE_BUFFER = 22,
    RPARAM_FILTER_REQUESTED = 23,
    RPARAM_FILTER_SUPPORTED = 24,
    RPARAM_GAMMA = 25,
    RPARAM_BRIGHTNESS = 26,
    RPARAM_CONTRAST = 27,
    RPARAM_ANTIALIAS = 28,
    RPARAM_DITHERING = 29,
    RPARAM_SPECULAR = 30,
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

// Words of tRenderCfg.
enum : int
{
    RCFG_API = 0,
    RCFG_ADAPTER = 1,
    RCFG_WIDTH = 2,
    RCFG_HEIGHT = 3,
    RCFG_MAX_REFRESH = 4,
    RCFG_WINDOWED = 5,
    RCFG_DISPLAY_BPP = 6,
    RCFG_ZBUFFER_BPP = 7,
    RCFG_TEXTURE_BPP = 8,
    RCFG_TRIPLE_BUFFER = 9,
    RCFG_TEXTURE_FILTER = 10,
    RCFG_TEXTURE_SCALE = 11,
    RCFG_GAMMA = 12,
    RCFG_BRIGHTNESS = 13,
    RCFG_CONTRAST = 14,
    RCFG_SHADOW = 15,
    RCFG_SHADOWMAP_RES = 16,
    RCFG_ANTIALIAS = 17,
    RCFG_POSTPROCESS = 18,
    RCFG_RESERVED = 19,
    RCFG_DITHERING = 20,
    RCFG_SPECULAR = 21,
};
