// A surface material's keys.
#include "quorblet/decal_materials.h"

#include <cstdlib>
#include <cstring>

// Applies one key and its text value to a material: a name is cut to fit and terminated, ray_hit
// sets or clears a flag, and other keys are ignored.
void cMaterialBase::Set(const char* key, const char* value)
{
    if (!key || !value) return;
    if (std::strcmp(key, "name") == 0)
    {
        std::strncpy(m_szName, value, NAME_SIZE - 1);
        m_szName[NAME_SIZE - 1] = '\0';
    }
    else if (std::strcmp(key, "ray_hit") == 0)
    {
        if (std::atoi(value) != 0)
            m_nProperties |= PROPERTY_RAY_HIT;
        else
            m_nProperties &= ~PROPERTY_RAY_HIT;
    }
}
