// Which of the five draws a water surface gets: by what the device supports, which of the
// pipeline's textures exist, the shader's "reflect" and "refract" and the global switches. Only
// bit 0 of each switch counts. A draw is chosen only when every texture it samples exists.
#pragma once

enum class ePertRRVariant
{
    FIXED,                 // no shaders, a fixed environment texture
    FIXED_REFLECTION,      // no shaders, the reflection texture
    REFRACTION_REFLECTION, // the screen copy and the reflection texture
    REFRACTION,            // the screen copy and the environment
    REFLECTION,            // the base pass and the reflection texture
    BASE                   // the base pass and the environment
};

struct tPertRRChoice
{
    bool shadersUsable = false;
    bool projectedTextures = false;
    bool refractionTargets = false; // the refraction texture, the screen texture and an alpha back buffer
    bool reflectionTarget = false;  // the reflection texture and its depth surface
    unsigned reflect = 0, refract = 0;
    int postProcess = 0;
    int useReflection = 0, useRefraction = 0;
};

ePertRRVariant ChoosePertRRVariant(const tPertRRChoice& choice);
