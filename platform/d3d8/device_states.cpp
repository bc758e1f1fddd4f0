// Render states, texture stage states and stage textures. Every value is kept as set; those
// with a GL counterpart reach GL at once, those the generated programs depend on mark the
// program or the uniform block for the next draw.
// Front faces are clockwise on screen. GL sees the screen with rows counted upwards, where
// clockwise turns counter-clockwise: its default front faces, so culling CW culls GL's front.
#include "d3d8/device.h"

#include "d3d8/texture.h"

#include <bit>

namespace platform::d3d8
{
namespace
{
GLenum CompareFunction(DWORD function)
{
    // The table follows the order of the D3DCMP values, which start at 1: D3DCMP_LESSEQUAL is 4
    // and picks entry 3, GL_LEQUAL. Values outside the range, including 0, let everything pass.
    static const GLenum functions[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                       GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return function >= D3DCMP_NEVER && function <= D3DCMP_ALWAYS ? functions[function - D3DCMP_NEVER]
                                                                 : GL_ALWAYS;
}

GLenum AddressMode(DWORD mode)
{
    switch (mode)
    {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE:
        return GL_MIRROR_CLAMP_TO_EDGE;
    // Wrapping is the fallback as well as the mode for D3DTADDRESS_WRAP, so unknown values repeat
    // the texture.
    default:
        return GL_REPEAT;
    }
}

// GL's minification filter combines Direct3D's minification and mip filters.
GLenum MinificationFilter(DWORD minification, DWORD mip)
{
    // The filters numbered above linear, such as anisotropic, also count as linear here. The
    // anisotropy itself is set separately in ApplySamplerState.
    const bool linear = minification >= D3DTEXF_LINEAR;
    switch (mip)
    {
    // These GL filters ignore the mip chain, which is what no mip filter asks for.
    case D3DTEXF_NONE:
        return linear ? GL_LINEAR : GL_NEAREST;
    case D3DTEXF_POINT:
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    default:
        return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    }
}

// One entry of the default table: the index into m_renderStates and the raw 32-bit value, with
// floats given as their bits.
struct tStateValue
{
    DWORD state;
    DWORD value;
};

// The platform's initial render states (the depth test follows the automatic depth surface).
const tStateValue kDefaultRenderStates[] = {
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, 1},
    {D3DRS_LASTPIXEL, 1},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_FOGEND, 0x3F800000},     // 1.0
    {D3DRS_FOGDENSITY, 0x3F800000}, // 1.0
    {D3DRS_STENCILFAIL, 1},         // keep
    {D3DRS_STENCILZFAIL, 1},
    {D3DRS_STENCILPASS, 1},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILMASK, 0xFFFFFFFF},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
    {D3DRS_CLIPPING, 1},
    {D3DRS_LIGHTING, 1},
    {D3DRS_COLORVERTEX, 1},
    {D3DRS_LOCALVIEWER, 1},
    {D3DRS_DIFFUSEMATERIALSOURCE, 1},  // colour 1
    {D3DRS_SPECULARMATERIALSOURCE, 2}, // colour 2
    {D3DRS_POINTSIZE, 0x3F800000},     // 1.0
    {D3DRS_MULTISAMPLEANTIALIAS, 1},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF},
    {D3DRS_COLORWRITEENABLE, 0xF},
    {D3DRS_BLENDOP, 1}, // add
};

bool IsSamplerState(D3DTEXTURESTAGESTATETYPE state)
{
    // Both SetTextureStageState and RestoreGlState use this list to decide what to send to GL. A
    // state added here also needs a case in ApplySamplerState, or it is silently ignored there.
    switch (state)
    {
    case D3DTSS_ADDRESSU:
    case D3DTSS_ADDRESSV:
    case D3DTSS_ADDRESSW:
    case D3DTSS_BORDERCOLOR:
    case D3DTSS_MAGFILTER:
    case D3DTSS_MINFILTER:
    case D3DTSS_MIPFILTER:
    case D3DTSS_MIPMAPLODBIAS:
    case D3DTSS_MAXMIPLEVEL:
    case D3DTSS_MAXANISOTROPY:
        return true;
    default:
        return false;
    }
}

// Stage states the generated program is made from.
bool IsProgramState(D3DTEXTURESTAGESTATETYPE state)
{
    return state <= D3DTSS_ALPHAARG2 || state == D3DTSS_TEXCOORDINDEX ||
           state == D3DTSS_TEXTURETRANSFORMFLAGS;
}

// Render states the generated program is made from.
bool IsProgramRenderState(D3DRENDERSTATETYPE state)
{
    // A render state that a program key starts to read has to be listed here too. Otherwise
    // changing it would not mark the program dirty, and draws would go on with the old one.
    switch (state)
    {
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAFUNC:
    case D3DRS_SHADEMODE:
    case D3DRS_FOGENABLE:
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGVERTEXMODE:
    case D3DRS_RANGEFOGENABLE:
    case D3DRS_SPECULARENABLE:
    case D3DRS_LIGHTING:
    case D3DRS_LOCALVIEWER:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_COLORVERTEX:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
    case D3DRS_VERTEXBLEND:
        return true;
    default:
        return false;
    }
}

// Render states the fragment programs read as pixel uniforms.
bool IsPixelValueState(D3DRENDERSTATETYPE state)
{
    // These are values and not code, so changing them, for example fading the fog colour every
    // frame, needs new uniforms but no new program.
    return state == D3DRS_TEXTUREFACTOR || state == D3DRS_ALPHAREF || state == D3DRS_FOGCOLOR;
}

// Render states held in the vertex uniform block.
bool IsVertexValueState(D3DRENDERSTATETYPE state)
{
    return state == D3DRS_AMBIENT || state == D3DRS_FOGSTART || state == D3DRS_FOGEND ||
           state == D3DRS_FOGDENSITY;
}

GLenum BlendFactor(DWORD blend)
{
    // The Direct3D factors start at 1, so D3DBLEND_SRCALPHA, which is 5, picks entry 4,
    // GL_SRC_ALPHA. Values beyond the eleven entries become GL_ONE.
    static const GLenum factors[] = {GL_ZERO,
                                     GL_ONE,
                                     GL_SRC_COLOR,
                                     GL_ONE_MINUS_SRC_COLOR,
                                     GL_SRC_ALPHA,
                                     GL_ONE_MINUS_SRC_ALPHA,
                                     GL_DST_ALPHA,
                                     GL_ONE_MINUS_DST_ALPHA,
                                     GL_DST_COLOR,
                                     GL_ONE_MINUS_DST_COLOR,
                                     GL_SRC_ALPHA_SATURATE};
    return blend >= D3DBLEND_ZERO && blend <= 11 ? factors[blend - D3DBLEND_ZERO] : GL_ONE;
}

GLenum BlendEquation(DWORD operation)
{
    // Operations are numbered from 1 in this order. Anything else, including 0, falls back to
    // adding.
    static const GLenum equations[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN,
                                       GL_MAX};
    return operation >= 1 && operation <= 5 ? equations[operation - 1] : GL_FUNC_ADD;
}

GLenum StencilOperation(DWORD operation)
{
    // GL_INCR and GL_DECR stop at the ends of the range, so they stand for Direct3D's saturating
    // operations 4 and 5. The wrapping forms are 7 and 8, at the end of the table.
    static const GLenum operations[] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                        GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return operation >= 1 && operation <= 8 ? operations[operation - 1] : GL_KEEP;
}

void Enable(GLenum capability, bool on)
{
    on ? glEnable(capability) : glDisable(capability);
}
} // namespace

void cDevice::SetDefaultStates()
{
    // The values are written straight into the array, without the checks and marks of
    // SetRenderState. RestoreGlState at the end sends them all to GL at once. States not in the
    // table keep what they held.
    for (const tStateValue& entry : kDefaultRenderStates)
        m_renderStates[entry.state] = entry.value;
    m_renderStates[D3DRS_ZENABLE] = m_autoDepth ? D3DZB_TRUE : D3DZB_FALSE;
    for (DWORD stage = 0; stage < D3D_MAX_TEXTURE_STAGES; ++stage)
    {
        DWORD* states = m_stageStates[stage];
        // Stage 0 modulates the texture with the incoming colour. Stage 1 is disabled and so ends
        // the chain, which leaves a single active stage.
        states[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        states[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        states[D3DTSS_COLORARG1] = states[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        states[D3DTSS_COLORARG2] = states[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        states[D3DTSS_COLORARG0] = states[D3DTSS_ALPHAARG0] = states[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        // Each stage starts with the coordinate set of its own number.
        states[D3DTSS_TEXCOORDINDEX] = stage;
        states[D3DTSS_ADDRESSU] = states[D3DTSS_ADDRESSV] = states[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        states[D3DTSS_MAGFILTER] = states[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        states[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        states[D3DTSS_MAXANISOTROPY] = 1;
    }
    RestoreGlState();
}

void cDevice::RestoreGlState()
{
    // Everything here is rebuilt from the kept values, never read back from GL, so it can be
    // called whenever GL's state no longer matches them.
    BindTargets();
    ApplyViewport();
    // The loop runs over all numbers below D3DRS_COUNT, and those without a GL counterpart end in
    // the default case. States that share a GL call send it several times with the same values.
    for (DWORD state = 0; state < D3DRS_COUNT; ++state)
        ApplyRenderState(D3DRENDERSTATETYPE(state), m_renderStates[state]);
    for (DWORD stage = 0; stage < D3D_MAX_TEXTURE_STAGES; ++stage)
    {
        glBindSampler(stage, m_samplers[stage]);
        // An empty stage is bound to 0 explicitly, so that no earlier texture stays on the unit.
        glBindTextureUnit(stage, m_textures[stage] ? StorageOf(m_textures[stage].Get()).Texture() : 0);
        for (DWORD state = 0; state < D3DTSS_COUNT; ++state)
            if (IsSamplerState(D3DTEXTURESTAGESTATETYPE(state)))
                ApplySamplerState(stage, D3DTEXTURESTAGESTATETYPE(state));
    }
    // The program is not bound here; the mark leaves that to the next draw.
    m_programDirty = true;
    m_vertexArray = 0; // rebound by the next draw
}

HRESULT cDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (state >= D3DRS_COUNT) return D3DERR_INVALIDCALL;
    // Setting a state to its value again changes neither program nor uniforms.
    const bool changed = m_renderStates[state] != value;
    // The value is stored before it is applied, because ApplyRenderState reads states that share a
    // GL call from the array. In the other order, a new source blend factor would be sent with its
    // old value.
    m_renderStates[state] = value;
    // GL gets the state even if the value is unchanged. Only the marks below depend on a change.
    ApplyRenderState(state, value);
    if (!changed) return D3D_OK;
    if (IsProgramRenderState(state)) m_programDirty = true;
    if (IsPixelValueState(state)) m_pixelValuesDirty = true;
    if (IsVertexValueState(state)) m_vertexValuesDirty = true;
    return D3D_OK;
}

HRESULT cDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    // The answer is the value as it was set, even where GL was given a substitute for it.
    if (state >= D3DRS_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = m_renderStates[state];
    return D3D_OK;
}

void cDevice::ApplyRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    // The value passed in must already be in the array: some cases use the argument, others read
    // the array for it and its partners.
    const DWORD* states = m_renderStates;
    switch (state)
    {
    case D3DRS_ZENABLE:
        // Every value but D3DZB_FALSE turns the test on, so D3DZB_USEW gives the ordinary depth
        // test.
        Enable(GL_DEPTH_TEST, value != D3DZB_FALSE);
        break;
    case D3DRS_ZWRITEENABLE:
        // GL's depth mask also applies to glClear, and so do the stencil and colour masks set
        // below. A clear meant to reach everything has to open them first.
        glDepthMask(value ? GL_TRUE : GL_FALSE);
        break;
    case D3DRS_ZFUNC:
        glDepthFunc(CompareFunction(value));
        break;
    case D3DRS_CULLMODE:
        // With culling off the face set on the next line has no effect, so it needs no case of its
        // own.
        Enable(GL_CULL_FACE, value == D3DCULL_CW || value == D3DCULL_CCW);
        glCullFace(value == D3DCULL_CW ? GL_FRONT : GL_BACK);
        break;
    case D3DRS_FILLMODE:
        glPolygonMode(GL_FRONT_AND_BACK, value == D3DFILL_POINT       ? GL_POINT
                                         : value == D3DFILL_WIREFRAME ? GL_LINE
                                                                      : GL_FILL);
        break;
    case D3DRS_ZBIAS:
        // Each step of bias (0..16) pulls the surface one depth unit nearer.
        for (GLenum mode : {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT})
            Enable(mode, value != 0);
        // The minus sign moves the surface towards the viewer: a bias of 4 gives -4 units. The
        // slope factor is 0, so the offset does not depend on the polygon's angle. All three modes
        // are enabled because GL switches the offset separately for filled, line and point
        // polygons.
        glPolygonOffset(0.0f, -float(value));
        break;
    case D3DRS_DITHERENABLE:
        Enable(GL_DITHER, value != 0);
        break;
    case D3DRS_ALPHABLENDENABLE:
        Enable(GL_BLEND, value != 0);
        break;
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
        // GL sets both factors in one call, so a change to either state sends the pair.
        glBlendFunc(BlendFactor(states[D3DRS_SRCBLEND]), BlendFactor(states[D3DRS_DESTBLEND]));
        break;
    case D3DRS_BLENDOP:
        glBlendEquation(BlendEquation(value));
        break;
    case D3DRS_STENCILENABLE:
        Enable(GL_STENCIL_TEST, value != 0);
        break;
    case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
        // Function, reference and mask also share one call. GL applies the mask to both the
        // reference and the stored value before comparing them.
        glStencilFunc(CompareFunction(states[D3DRS_STENCILFUNC]), GLint(states[D3DRS_STENCILREF]),
                      states[D3DRS_STENCILMASK]);
        break;
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
        // The order is GL's: stencil test failed, depth test failed, both passed.
        glStencilOp(StencilOperation(states[D3DRS_STENCILFAIL]), StencilOperation(states[D3DRS_STENCILZFAIL]),
                    StencilOperation(states[D3DRS_STENCILPASS]));
        break;
    case D3DRS_STENCILWRITEMASK:
        glStencilMask(value);
        break;
    case D3DRS_COLORWRITEENABLE:
        // The bits are red 1, green 2, blue 4 and alpha 8. A value of 7 writes the colour and
        // leaves the target's alpha alone.
        glColorMask(value & 1 ? GL_TRUE : GL_FALSE, value & 2 ? GL_TRUE : GL_FALSE,
                    value & 4 ? GL_TRUE : GL_FALSE, value & 8 ? GL_TRUE : GL_FALSE);
        break;
    default:
        // States that only feed programs or uniforms end here. SetRenderState marks those for the
        // next draw.
        break;
    }
}

HRESULT cDevice::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture)
{
    if (stage >= D3D_MAX_TEXTURE_STAGES) return D3DERR_INVALIDCALL;
    if (m_textures[stage].Get() == texture) return D3D_OK;
    // Both refusals come before any change, so a failed call leaves the old texture on the stage.
    const GLuint name = texture ? StorageOf(texture).Texture() : 0;
    if (texture && !name) return D3DERR_INVALIDCALL; // system-memory textures cannot be drawn with
    const bool cube = texture && StorageOf(texture).Cube();
    // The kind of the old texture has to be read before m_textures is overwritten below.
    const bool wasCube = m_textures[stage] && StorageOf(m_textures[stage].Get()).Cube();
    // The program depends on whether a stage has a texture and whether it is a cube, not on which
    // texture it is. Swapping one 2D texture for another keeps the program; going from 2D to cube,
    // or from or to none, marks it.
    if (!texture || !m_textures[stage] || cube != wasCube) m_programDirty = true;
    m_textures[stage] = cRef<IDirect3DBaseTexture8>(texture);
    glBindTextureUnit(stage, name);
    return D3D_OK;
}

HRESULT cDevice::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture)
{
    if (stage >= D3D_MAX_TEXTURE_STAGES || !texture) return D3DERR_INVALIDCALL;
    *texture = m_textures[stage].Share();
    return D3D_OK;
}

HRESULT cDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value)
{
    if (stage >= D3D_MAX_TEXTURE_STAGES || state >= D3DTSS_COUNT) return D3DERR_INVALIDCALL;
    const bool changed = m_stageStates[stage][state] != value;
    // Stored first, because ApplySamplerState is given no value and reads it from this array.
    m_stageStates[stage][state] = value;
    if (IsSamplerState(state)) ApplySamplerState(stage, state);
    if (!changed) return D3D_OK;
    if (IsProgramState(state)) m_programDirty = true;
    // The bump matrix, luminance scale and offset are numbers the fragment program reads, so they
    // need new uniforms and not a new program. The range test relies on the four matrix states
    // being numbered in sequence.
    if ((state >= D3DTSS_BUMPENVMAT00 && state <= D3DTSS_BUMPENVMAT11) || state == D3DTSS_BUMPENVLSCALE ||
        state == D3DTSS_BUMPENVLOFFSET)
        m_pixelValuesDirty = true;
    return D3D_OK;
}

HRESULT cDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value)
{
    if (stage >= D3D_MAX_TEXTURE_STAGES || state >= D3DTSS_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = m_stageStates[stage][state];
    return D3D_OK;
}

void cDevice::ApplySamplerState(DWORD stage, D3DTEXTURESTAGESTATETYPE state)
{
    // The settings go to the stage's sampler object and not to the texture, so they stay in force
    // when another texture is put on the stage.
    const GLuint sampler = m_samplers[stage];
    const DWORD* states = m_stageStates[stage];
    switch (state)
    {
    case D3DTSS_ADDRESSU:
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(AddressMode(states[state])));
        break;
    case D3DTSS_ADDRESSV:
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(AddressMode(states[state])));
        break;
    case D3DTSS_ADDRESSW:
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(AddressMode(states[state])));
        break;
    case D3DTSS_BORDERCOLOR:
    {
        const DWORD colour = states[state];
        // The colour is packed as alpha, red, green, blue from the top byte down, while GL wants
        // red first. 0x80FF0000 becomes 1.0, 0.0, 0.0 and an alpha of 128 / 255, about 0.5.
        const float border[4] = {float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                                 float(colour & 0xFF) / 255.0f, float(colour >> 24) / 255.0f};
        glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
        break;
    }
    case D3DTSS_MAGFILTER:
        // Magnification uses no mip levels, so the mip filter plays no part.
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                            states[state] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        [[fallthrough]]; // anisotropy follows both filters
    case D3DTSS_MAXANISOTROPY:
    {
        // GL has one anisotropy level for both directions, so it applies as soon as either filter
        // asks for it. With an anisotropic minification filter and a maximum of 4 the level is
        // 4.0; with two linear filters it is 1.0 whatever the maximum. A maximum of 0 is raised to
        // 1, because GL refuses levels below 1.
        const bool anisotropic = states[D3DTSS_MAGFILTER] == D3DTEXF_ANISOTROPIC ||
                                 states[D3DTSS_MINFILTER] == D3DTEXF_ANISOTROPIC;
        const float level =
            anisotropic ? float(states[D3DTSS_MAXANISOTROPY] ? states[D3DTSS_MAXANISOTROPY] : 1) : 1.0f;
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, level);
        break;
    }
    case D3DTSS_MINFILTER:
    case D3DTSS_MIPFILTER:
        // One GL parameter holds both filters, so a change to either sends the combination: linear
        // minification with point mips gives GL_LINEAR_MIPMAP_NEAREST.
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                            GLint(MinificationFilter(states[D3DTSS_MINFILTER], states[D3DTSS_MIPFILTER])));
        // The minification filter can turn anisotropy on or off, so the level is set again. The
        // nested call goes no deeper, since that case makes no further call.
        if (state == D3DTSS_MINFILTER) ApplySamplerState(stage, D3DTSS_MAXANISOTROPY);
        break;
    case D3DTSS_MIPMAPLODBIAS:
        // The state carries the bits of a float and not an integer: 0xBF000000 is a bias of -0.5.
        glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, std::bit_cast<float>(states[state]));
        break;
    case D3DTSS_MAXMIPLEVEL:
        // The state is the index of the largest level that may be used. A value of 2 keeps the
        // level of detail at 2 or above, so levels 0 and 1 are not sampled.
        glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, float(states[state]));
        break;
    default:
        break;
    }
}
} // namespace platform::d3d8
