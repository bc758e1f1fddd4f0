// The choice of a water surface's draw.
#include "render/dx/pipelines/pertrr_variant.h"

ePertRRVariant ChoosePertRRVariant(const tPertRRChoice& c)
{
    const bool reflection =
        (c.reflect & 1) && (c.useReflection & 1) && c.projectedTextures && c.reflectionTarget;
    // Refraction is not considered without shaders, so a surface with refract set still ends as
    // FIXED or FIXED_REFLECTION.
    if (!c.shadersUsable) return reflection ? ePertRRVariant::FIXED_REFLECTION : ePertRRVariant::FIXED;
    // postProcess gates refraction alone; with it at 0 a reflection can still be chosen.
    const bool refraction =
        (c.refract & 1) && (c.postProcess & 1) && (c.useRefraction & 1) && c.refractionTargets;
    if (refraction) return reflection ? ePertRRVariant::REFRACTION_REFLECTION : ePertRRVariant::REFRACTION;
    return reflection ? ePertRRVariant::REFLECTION : ePertRRVariant::BASE;
}
