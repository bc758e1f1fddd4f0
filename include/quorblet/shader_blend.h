// cShaderBlend: how a pass meets the frame: blend and alpha-test bits, the factor pair, the
// alpha-test reference function and the fog colour the blend needs (255: not decided). Also the
// mapping between stage operations and factor pairs. Owns one reference to its alpha function.
#pragma once

#include "quorblet/mem_pool.h"
#include "quorblet/shader_types.h"

class cShaderFunction;
struct cShaderInterfaceBlend;

class cShaderBlend
{
    QB_POOLED_CLASS()

public:
    static constexpr unsigned FOG_UNDECIDED = 255;

    static cShaderBlend* Create() { return new cShaderBlend; }
    static void Destroy(cShaderBlend*& blend);

    ~cShaderBlend();
    cShaderBlend(const cShaderBlend&) = delete;
    cShaderBlend& operator=(const cShaderBlend&) = delete;

    void SetInterfaceBlend(const cShaderInterfaceBlend& description);
    // A plain blend with the factor pair of the operation.
    void SetBlend(_tRenderOperation operation);
    // SHADER_NO_OPERATION unless the kind is exactly SHADER_BLEND and the pair is an operation's.
    _tRenderOperation GetOperation() const;

    // The factor pair that expresses an operation; false for operations with none.
    static bool GetFactors(int operation, int& src, int& dst);
    // The operation a factor pair equals, SHADER_NO_OPERATION for none.
    static _tRenderOperation GetOperation(int src, int dst);
    static unsigned GetFogColor(unsigned defaultColor, int src, int dst);
    static unsigned GetFogColor(unsigned defaultColor, _tRenderOperation operation);

    unsigned GetType() const { return m_nType; }
    void SetType(unsigned type) { m_nType = type; }
    int GetSrcBlend() const { return m_nSrc; }
    void SetSrcBlend(int factor) { m_nSrc = factor; }
    int GetDstBlend() const { return m_nDst; }
    void SetDstBlend(int factor) { m_nDst = factor; }
    cShaderFunction* GetAlphaCompare() const { return m_pAlphaCompare; }
    // Takes over the caller's reference.
    void SetAlphaCompare(cShaderFunction* function);
    unsigned GetFogColor() const { return m_nFogColor; }
    void SetFogColor(unsigned color) { m_nFogColor = color; }

private:
    cShaderBlend() = default;

    unsigned m_nType = SHADER_BLEND;
    int m_nSrc = SHADER_ONE;
    int m_nDst = SHADER_ZERO;
    cShaderFunction* m_pAlphaCompare = nullptr;
    unsigned m_nFogColor = FOG_UNDECIDED;
};
