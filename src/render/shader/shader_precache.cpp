// A shader's part of the device-reset block: the plain diffuse values of its passes, which the
// game may have changed since the script set them.
#include "quorblet/shader.h"
#include "quorblet/shader_color_gen.h"
#include "quorblet/shader_pass.h"

#include <cstring>

namespace
{
// Space for one pass's four diffuse floats; Precache and Restore advance by the same amount per
// pass, so two qualifying passes take 32 bytes.
constexpr unsigned kDiffuseBytes = 4 * sizeof(float);

// Null for a pass without a colour generator or with a user diffuse state other than 1, so sizing,
// saving and restoring skip the same passes.
cShaderColorGen* UserColour(const cShaderPass& pass)
{
    cShaderColorGen* colour = pass.GetColorGen();
    return colour && colour->GetUserDiffuseState() == 1 ? colour : nullptr;
}
} // namespace

unsigned cShader::GetPrecacheSize()
{
    unsigned size = 0;
    for (int i = 0; i < GetNumPasses(); ++i)
        if (UserColour(*GetPass(i))) size += kDiffuseBytes;
    return size;
}

// The block must hold at least GetPrecacheSize() bytes; nothing here checks its length.
void cShader::Precache(unsigned char* block)
{
    for (int i = 0; i < GetNumPasses(); ++i)
        if (const cShaderColorGen* colour = UserColour(*GetPass(i)))
            for (int c = 0; c < 4; ++c, block += sizeof(float))
            {
                const float value = colour->GetDiffuseValue(c);
                // Copied bytewise because the block need not be aligned for a float.
                std::memcpy(block, &value, sizeof value);
            }
}

// The block carries no pass numbers, so the qualifying passes must be the same as when Precache
// wrote it.
void cShader::Restore(const unsigned char* block)
{
    for (int i = 0; i < GetNumPasses(); ++i)
        if (cShaderColorGen* colour = UserColour(*GetPass(i)))
            for (int c = 0; c < 4; ++c, block += sizeof(float))
            {
                float value;
                std::memcpy(&value, block, sizeof value);
                colour->SetDiffuseValue(c, value);
            }
}
