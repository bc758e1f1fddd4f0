// Sprites: one pre-transformed textured quad a draw, with the device's states swapped for the
// sprite's between Begin and End.
#include "d3dx8/d3dx8.h"

#include "d3d8/ref_counted.h"

#include <cmath>

namespace platform
{
namespace
{
// Draws textured quads through fixed-function Direct3D 8 while keeping the caller's device states
// intact. Begin walks two setting tables, saving each listed state before overwriting it, and End
// walks the same tables to put the saved values back. Draw turns a texel rectangle, scale,
// rotation and offset into four screen-space vertices and submits them as a fan. A Draw outside a
// Begin/End pair makes its own pair, so batching several draws in one pair spares the repeated
// state swaps.
struct tRenderSetting
{
    D3DRENDERSTATETYPE state;
    DWORD value;
};

// Straight alpha blending over whatever is drawn, no depth, no culling, no fog.
constexpr tRenderSetting kRenderSettings[] = {
    {D3DRS_ALPHABLENDENABLE, 1},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {D3DRS_ALPHATESTENABLE, 0},
    {D3DRS_ZENABLE, D3DZB_FALSE},
    {D3DRS_CULLMODE, D3DCULL_NONE},
    {D3DRS_FOGENABLE, 0},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_STENCILENABLE, 0},
    {D3DRS_COLORWRITEENABLE, 0xF},
};

struct tStageSetting
{
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE state;
    DWORD value;
};

// Texture times the vertex colour, filtered bilinearly and clamped at the edges; one stage.
constexpr tStageSetting kStageSettings[] = {
    {0, D3DTSS_COLOROP, D3DTOP_MODULATE},
    {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
    {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
    {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
    {0, D3DTSS_TEXCOORDINDEX, 0},
    {0, D3DTSS_TEXTURETRANSFORMFLAGS, 0},
    {0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP},
    {0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP},
    {0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR},
    {0, D3DTSS_MINFILTER, D3DTEXF_LINEAR},
    {0, D3DTSS_MIPFILTER, D3DTEXF_NONE},
    {1, D3DTSS_COLOROP, D3DTOP_DISABLE},
    {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
};

// These counts size the saved arrays too, so a new table entry is saved and restored with no other
// edit.
constexpr size_t kRenderCount = std::size(kRenderSettings);
constexpr size_t kStageCount = std::size(kStageSettings);

// The member order must follow the layout that kSpriteFvf declares: position with rhw, then
// diffuse colour, then one texture coordinate pair, 28 bytes in all.
struct tSpriteVertex
{
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
constexpr DWORD kSpriteFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The device's states the sprite replaces, taken at Begin and put back at End.
struct tSavedStates
{
    // Slot i belongs to entry i of the matching settings table; End relies on that pairing.
    DWORD render[kRenderCount];
    DWORD stage[kStageCount];
    // In Direct3D 8 this value is either an FVF code or a shader handle, and one DWORD restores
    // both kinds.
    DWORD vertexShader;
    d3d8::cRef<IDirect3DBaseTexture8> texture;
};

class cSprite final : public d3d8::tRefCounted<ID3DXSprite>
{
public:
    explicit cSprite(IDirect3DDevice8* device) : m_device(device) {}
    ~cSprite() override
    {
        // A sprite destroyed between Begin and End still gives the device its states back;
        // m_device is alive here because members are destroyed after this body.
        if (m_begun) End();
    }

    HRESULT Begin() override;
    HRESULT Draw(IDirect3DTexture8* texture, const tRect* sourceRect, const D3DXVECTOR2* scaling,
                 const D3DXVECTOR2* rotationCenter, float rotation, const D3DXVECTOR2* translation,
                 D3DCOLOR colour) override;
    HRESULT End() override;

private:
    d3d8::cRef<IDirect3DDevice8> m_device;
    // True exactly while m_saved holds the caller's states.
    bool m_begun = false;
    tSavedStates m_saved{};
};

HRESULT cSprite::Begin()
{
    // A second Begin would save the sprite's own states over the caller's, and End could then
    // never bring those back.
    if (m_begun) return D3DERR_INVALIDCALL;
    // Each state is read just before it is set. A state listed twice would be saved the second
    // time with the sprite's value, and End would leave that value on the device.
    for (size_t i = 0; i < kRenderCount; ++i)
    {
        m_device->GetRenderState(kRenderSettings[i].state, &m_saved.render[i]);
        m_device->SetRenderState(kRenderSettings[i].state, kRenderSettings[i].value);
    }
    for (size_t i = 0; i < kStageCount; ++i)
    {
        const tStageSetting& setting = kStageSettings[i];
        m_device->GetTextureStageState(setting.stage, setting.state, &m_saved.stage[i]);
        m_device->SetTextureStageState(setting.stage, setting.state, setting.value);
    }
    m_device->GetVertexShader(&m_saved.vertexShader);
    IDirect3DBaseTexture8* texture = nullptr;
    m_device->GetTexture(0, &texture);
    // GetTexture adds a reference to what it returns, so the holder adopts it. That keeps the
    // caller's texture alive while Draw binds others; it is null when stage 0 was empty.
    m_saved.texture = d3d8::cRef<IDirect3DBaseTexture8>::Adopt(texture);
    m_device->SetVertexShader(kSpriteFvf);
    m_begun = true;
    return D3D_OK;
}

HRESULT cSprite::End()
{
    if (!m_begun) return D3DERR_INVALIDCALL;
    for (size_t i = 0; i < kRenderCount; ++i)
        m_device->SetRenderState(kRenderSettings[i].state, m_saved.render[i]);
    for (size_t i = 0; i < kStageCount; ++i)
        m_device->SetTextureStageState(kStageSettings[i].stage, kStageSettings[i].state, m_saved.stage[i]);
    m_device->SetVertexShader(m_saved.vertexShader);
    m_device->SetTexture(0, m_saved.texture.Get());
    // Released only after SetTexture has bound it again.
    m_saved.texture = {};
    m_begun = false;
    return D3D_OK;
}

HRESULT cSprite::Draw(IDirect3DTexture8* texture, const tRect* sourceRect, const D3DXVECTOR2* scaling,
                      const D3DXVECTOR2* rotationCenter, float rotation, const D3DXVECTOR2* translation,
                      D3DCOLOR colour)
{
    D3DSURFACE_DESC desc;
    // The level 0 size is needed below to turn texels into texture coordinates.
    if (!texture || Failed(texture->GetLevelDesc(0, &desc))) return D3DERR_INVALIDCALL;
    const tRect source = sourceRect ? *sourceRect : tRect{0, 0, int32_t(desc.Width), int32_t(desc.Height)};
    const D3DXVECTOR2 scale = scaling ? *scaling : D3DXVECTOR2{1.0f, 1.0f};
    const D3DXVECTOR2 centre = rotationCenter ? *rotationCenter : D3DXVECTOR2{0.0f, 0.0f};
    const D3DXVECTOR2 offset = translation ? *translation : D3DXVECTOR2{0.0f, 0.0f};
    const float cosine = std::cos(rotation), sine = std::sin(rotation);
    const float width = float(source.right - source.left), height = float(source.bottom - source.top);
    // Texture coordinates are fractions of the whole texture: a source left of 32 in a texture 128
    // wide gives 0.25.
    const float left = float(source.left) / float(desc.Width),
                right = float(source.right) / float(desc.Width);
    const float top = float(source.top) / float(desc.Height),
                bottom = float(source.bottom) / float(desc.Height);

    // Corners in order around the quad, for a fan; the half pixel puts texel centres on pixel
    // centres at scale 1.
    const float corners[4][4] = {{0.0f, 0.0f, left, top},
                                 {width, 0.0f, right, top},
                                 {width, height, right, bottom},
                                 {0.0f, height, left, bottom}};
    tSpriteVertex quad[4];
    for (int i = 0; i < 4; ++i)
    {
        // Scaling comes before the centre is subtracted, so the rotation centre is measured in
        // scaled pixels. A width of 64 at scale 2 with centre 64 puts the right edge at 128 - 64 =
        // 64 from the centre; with no rotation or offset it ends at x = 127.5.
        const float x = corners[i][0] * scale.x - centre.x, y = corners[i][1] * scale.y - centre.y;
        quad[i] = {centre.x + x * cosine - y * sine + offset.x - 0.5f,
                   centre.y + x * sine + y * cosine + offset.y - 0.5f,
                   0.0f,
                   1.0f,
                   colour,
                   corners[i][2],
                   corners[i][3]};
    }

    // Taken before Begin, which sets m_begun; testing the member again after the draw would also
    // end a batch the caller had opened.
    const bool implicit = !m_begun;
    if (implicit) Begin();
    // Must follow Begin, or the sprite's texture would be saved as the caller's.
    m_device->SetTexture(0, texture);
    // The fan yields triangles 0-1-2 and 0-2-3. The result is kept so that End's own result does
    // not replace it.
    const HRESULT result = m_device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(tSpriteVertex));
    if (implicit) End();
    return result;
}
} // namespace

// Creation changes no device state; the swap waits for Begin or a lone Draw.
HRESULT D3DXCreateSprite(IDirect3DDevice8* device, ID3DXSprite** sprite)
{
    if (!device || !sprite) return D3DERR_INVALIDCALL;
    *sprite = new cSprite(device);
    return D3D_OK;
}
} // namespace platform
