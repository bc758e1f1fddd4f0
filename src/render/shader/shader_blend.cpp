// cShaderBlend: factor pairs of the stage operations, their reverse lookup and the fog colour a
// blend needs.
#include "quorblet/shader_blend.h"

#include "quorblet/shader_interface.h"
#include "render/shader/shader_release.h"

namespace
{
constexpr unsigned kFogBlack = 0x000000;
constexpr unsigned kFogWhite = 0xFFFFFF;
// The detail blend yields 2 * src * dst. With this grey the factor is 256/255 for the 0x80 bytes
// and 254/255 for the 0x7F byte, so full fog leaves the frame almost unchanged.
constexpr unsigned kFogGrey = 0x807F80;

struct tFactorPair
{
    int src;
    int dst;
};

// Indexed by operation 0 to 10.
constexpr tFactorPair kOperationFactors[SHADER_OPERATION_COUNT] = {
    {SHADER_ONE, SHADER_ZERO},
    {SHADER_ZERO, SHADER_ONE},
    {SHADER_ONE, SHADER_ONE},
    {SHADER_ZERO, SHADER_SRCCOLOR},
    {SHADER_DESTCOLOR, SHADER_SRCCOLOR},
    {SHADER_SRCALPHA, SHADER_INVSRCALPHA},
    {SHADER_ZERO, SHADER_ZERO},
    {SHADER_ZERO, SHADER_ZERO},
    {SHADER_ONE | SHADER_NEGATE, SHADER_ONE},
    {SHADER_DESTALPHA, SHADER_INVDESTALPHA},
    {SHADER_DESTALPHA, SHADER_ONE},
};

// The pairs that equal an operation; every other pair is none.
struct tPairOperation
{
    int src;
    int dst;
    _tRenderOperation operation;
};
// Pairs are compared exactly, negate flag included. SHADER_MODULATE stands here twice because src
// * dst can be written from either side, while kOperationFactors holds just the ZERO, SRCCOLOR
// form. DESTALPHA with ONE has no entry, so SetInterfaceBlend tests for that pair itself.
constexpr tPairOperation kPairOperations[] = {
    {SHADER_ZERO, SHADER_ONE, SHADER_KEEP},
    {SHADER_ZERO, SHADER_SRCCOLOR, SHADER_MODULATE},
    {SHADER_ONE, SHADER_ZERO, SHADER_REPLACE},
    {SHADER_ONE, SHADER_ONE, SHADER_ADD},
    {SHADER_SRCALPHA, SHADER_INVSRCALPHA, SHADER_ALPHABLEND},
    {SHADER_DESTCOLOR, SHADER_ZERO, SHADER_MODULATE},
    {SHADER_DESTCOLOR, SHADER_SRCCOLOR, SHADER_DETAILOP},
    {SHADER_DESTALPHA, SHADER_INVDESTALPHA, SHADER_DSTALPHABLEND},
    {SHADER_ONE | SHADER_NEGATE, SHADER_ONE, SHADER_SUBTRACT},
};

// The fog colour of the three operations that decide one when a blend is made from them.
unsigned DecidedFog(_tRenderOperation operation)
{
    // Each colour here is the neutral source of its operation: dst times white and dst plus black
    // both give dst back.
    switch (operation)
    {
    case SHADER_MODULATE:
        return kFogWhite;
    case SHADER_ADD:
        return kFogBlack;
    case SHADER_DETAILOP:
        return kFogGrey;
    default:
        return cShaderBlend::FOG_UNDECIDED;
    }
}
} // namespace

void cShaderBlend::Destroy(cShaderBlend*& blend)
{
    delete blend;
    blend = nullptr;
}

cShaderBlend::~cShaderBlend()
{
    ReleaseShaderFunction(m_pAlphaCompare);
}

// Takes ownership of the function: it is released by the next call or by the destructor.
void cShaderBlend::SetAlphaCompare(cShaderFunction* function)
{
    ReleaseShaderFunction(m_pAlphaCompare);
    m_pAlphaCompare = function;
}

bool cShaderBlend::GetFactors(int operation, int& src, int& dst)
{
    // A refused operation leaves src and dst as they were, so SetBlend then keeps the factors it
    // had.
    if (operation < 0 || operation >= SHADER_OPERATION_COUNT) return false;
    src = kOperationFactors[operation].src;
    dst = kOperationFactors[operation].dst;
    return true;
}

_tRenderOperation cShaderBlend::GetOperation(int src, int dst)
{
    for (const tPairOperation& entry : kPairOperations)
        if (entry.src == src && entry.dst == dst) return entry.operation;
    return SHADER_NO_OPERATION; // also both factors negated
}

_tRenderOperation cShaderBlend::GetOperation() const
{
    // The type must equal SHADER_BLEND exactly; a blend that also carries the alpha-test bit
    // reports no operation, whatever its factors are.
    return m_nType == SHADER_BLEND ? GetOperation(m_nSrc, m_nDst) : SHADER_NO_OPERATION;
}

void cShaderBlend::SetBlend(_tRenderOperation operation)
{
    m_nType = SHADER_BLEND;
    GetFactors(operation, m_nSrc, m_nDst);
    // A fog colour that is already decided is kept, so changing the operation later does not
    // replace it.
    if (m_nFogColor == FOG_UNDECIDED) m_nFogColor = DecidedFog(operation);
}

void cShaderBlend::SetInterfaceBlend(const cShaderInterfaceBlend& description)
{
    m_nType = description.kind;
    m_nSrc = description.srcBlend;
    m_nDst = description.dstBlend;
    SetAlphaCompare(description.alphaReference.CreateFunction());
    if (m_nFogColor != FOG_UNDECIDED) return;
    // The lookup goes by factors alone and ignores the kind, so a blend combined with an alpha
    // test still gets its fog colour.
    const _tRenderOperation operation = GetOperation(m_nSrc, m_nDst);
    m_nFogColor = DecidedFog(operation);
    if (operation == SHADER_NO_OPERATION && m_nSrc == SHADER_DESTALPHA && m_nDst == SHADER_ONE)
        m_nFogColor = kFogBlack;
}

unsigned cShaderBlend::GetFogColor(unsigned defaultColor, int src, int dst)
{
    // Bits above the low byte are dropped, so flags stored there do not prevent a match.
    const int s = src & 0xFF;
    const int d = dst & 0xFF;
    if ((s == SHADER_ZERO && d == SHADER_SRCCOLOR) || (s == SHADER_DESTCOLOR && d == SHADER_ZERO))
        return kFogWhite;
    if (s == SHADER_DESTCOLOR && d == SHADER_SRCCOLOR) return kFogGrey;
    // In these pairs a black source adds nothing or multiplies the frame by one, as in dst * (1 -
    // 0), so fogged pixels leave the frame alone.
    if ((s == SHADER_ZERO && d == SHADER_INVSRCCOLOR) || (s == SHADER_INVDESTCOLOR && d == SHADER_ZERO) ||
        (s == SHADER_ONE && d == SHADER_ONE) || (s == SHADER_SRCALPHA && d == SHADER_ONE) ||
        (s == SHADER_DESTALPHA && d == SHADER_ONE))
        return kFogBlack;
    return defaultColor;
}

unsigned cShaderBlend::GetFogColor(unsigned defaultColor, _tRenderOperation operation)
{
    // DecidedFog gives no colour for this operation, so it is answered before the general lookup.
    if (operation == SHADER_DSTALPHABLEND_ADD) return kFogBlack;
    const unsigned decided = DecidedFog(operation);
    return decided == FOG_UNDECIDED ? defaultColor : decided;
}
