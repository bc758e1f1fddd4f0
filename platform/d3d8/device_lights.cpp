// Lights and the material: what the lighting program is made from and the values it reads.
#include "d3d8/adapter.h"
#include "d3d8/device.h"

#include <cmath>
#include <cstring>

namespace platform::d3d8
{
namespace
{
// Writes a colour as four floats in r, g, b, a order, the shape the uniform block's colours have.
void Store(const D3DCOLORVALUE& colour, float* destination)
{
    const float values[4] = {colour.r, colour.g, colour.b, colour.a};
    std::memcpy(destination, values, sizeof values);
}

// A point (w = 1) or a direction (w = 0) times a row-vector matrix.
void Transform(const D3DVECTOR& vector, float w, const D3DMATRIX& matrix, float* destination)
{
    // w scales the translation row, so a point moves with the matrix and a direction only turns.
    // With a pure translation of (0, 0, 5), the point (1, 2, 3) becomes (1, 2, 8) and the
    // direction (1, 2, 3) stays as it is.
    for (int column = 0; column < 3; ++column)
        destination[column] = vector.x * matrix.m[0][column] + vector.y * matrix.m[1][column] +
                              vector.z * matrix.m[2][column] + w * matrix.m[3][column];
    destination[3] = 0.0f;
}

void Normalize(float* vector)
{
    const float length = std::sqrt(vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2]);
    // A zero vector stays zero; dividing by its length would fill it with NaN.
    if (length > 0.0f)
        for (int i = 0; i < 3; ++i)
            vector[i] /= length;
}

// The inverse transpose of a matrix's upper 3 x 3, in the column-major mat4 GLSL reads with
// row vectors on the left, as the other matrices of the block.
void NormalMatrix(const D3DMATRIX& matrix, float* destination)
{
    const auto& m = matrix.m;
    // Each row is the cross product of the other two rows, so the cofactor signs are already in
    // the order of the factors. A scale of (2, 1, 1) has cofactors 1, 2, 2 on the diagonal and
    // determinant 2, which gives 0.5, 1, 1.
    const float cofactor[3][3] = {
        {m[1][1] * m[2][2] - m[1][2] * m[2][1], m[1][2] * m[2][0] - m[1][0] * m[2][2],
         m[1][0] * m[2][1] - m[1][1] * m[2][0]},
        {m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0],
         m[0][1] * m[2][0] - m[0][0] * m[2][1]},
        {m[0][1] * m[1][2] - m[0][2] * m[1][1], m[0][2] * m[1][0] - m[0][0] * m[1][2],
         m[0][0] * m[1][1] - m[0][1] * m[1][0]}};
    const float determinant = m[0][0] * cofactor[0][0] + m[0][1] * cofactor[0][1] + m[0][2] * cofactor[0][2];
    // A matrix without an inverse gives a zero 3 x 3 instead of infinities.
    const float scale = determinant != 0.0f ? 1.0f / determinant : 0.0f;
    // normal' = normal x (M^-1)^T; element [row][column] of (M^-1)^T is cofactor[row][column] / det.
    std::memset(destination, 0, 16 * sizeof(float));
    // Rows are four floats apart, so element [1][2] lands at index 6 and the fourth float of these
    // rows keeps the 0 from the memset.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            destination[row * 4 + column] = cofactor[row][column] * scale;
    destination[15] = 1.0f;
}

// A material colour comes from the vertex only when vertex colours are on and it has that one.
DWORD Source(DWORD source, DWORD colourVertex, DWORD fvf)
{
    if (!colourVertex) return D3DMCS_MATERIAL;
    // A source the format does not carry falls back to the material: D3DMCS_COLOR2 with a format
    // that has only a diffuse colour gives D3DMCS_MATERIAL.
    if (source == D3DMCS_COLOR1 && fvf & D3DFVF_DIFFUSE) return D3DMCS_COLOR1;
    if (source == D3DMCS_COLOR2 && fvf & D3DFVF_SPECULAR) return D3DMCS_COLOR2;
    return D3DMCS_MATERIAL;
}
} // namespace

HRESULT cDevice::SetLight(DWORD index, const D3DLIGHT8* light)
{
    // Checked before the map is touched, so a refused call adds no light.
    if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    // An index not seen before gets a new, disabled entry here; indices need not be small or
    // consecutive.
    tLight& slot = m_lights[index];
    // The program key holds the types of the enabled lights, so only a type change of an enabled
    // light needs another program. A disabled light's type is read once LightEnable turns it on
    // and sets the flag itself.
    if (slot.enabled && light->Type != slot.light.Type) m_programDirty = true;
    slot.light = *light;
    m_vertexValuesDirty = true;
    return D3D_OK;
}

HRESULT cDevice::GetLight(DWORD index, D3DLIGHT8* light)
{
    if (!light) return D3DERR_INVALIDCALL;
    // Uses find so that asking about an unset light adds no entry; the answer is then the default
    // light of tLight.
    const auto found = m_lights.find(index);
    *light = found == m_lights.end() ? tLight().light : found->second.light;
    return D3D_OK;
}

// One light more than the device can light at once is refused.
HRESULT cDevice::LightEnable(DWORD index, BOOL enable)
{
    const auto found = m_lights.find(index);
    const bool enabled = found != m_lights.end() && found->second.enabled;
    // Repeating the current state ends here, which keeps m_enabledLights equal to the number of
    // enabled entries. A light that was never set counts as disabled.
    if (enabled == (enable != 0)) return D3D_OK;
    // This limit keeps LitLights within the kLitLights slots of the key; FillLighting fills one
    // slot per lit light with no check of its own.
    if (enable && m_enabledLights >= kLitLights) return D3DERR_INVALIDCALL;
    // Enabling a light that was never set creates it with the default values.
    m_lights[index].enabled = enable != 0;
    m_enabledLights = enable ? m_enabledLights + 1 : m_enabledLights - 1;
    // Slots follow the order of the enabled lights, so both the types and the values may move:
    // with lights 0, 3 and 5 on, turning 3 off moves light 5 from slot 2 to slot 1.
    m_programDirty = true;
    m_vertexValuesDirty = true;
    return D3D_OK;
}

HRESULT cDevice::GetLightEnable(DWORD index, BOOL* enable)
{
    if (!enable) return D3DERR_INVALIDCALL;
    const auto found = m_lights.find(index);
    *enable = found != m_lights.end() && found->second.enabled;
    return D3D_OK;
}

// The map iterates by ascending index, and both BuildLightingKey and FillLighting take their slots
// from this list, so a slot means the same light in the key and in the values. The pointers lead
// into m_lights and are meant for use at once.
std::vector<const D3DLIGHT8*> cDevice::LitLights() const
{
    std::vector<const D3DLIGHT8*> lit;
    for (const auto& [index, slot] : m_lights)
        if (slot.enabled) lit.push_back(&slot.light);
    return lit;
}

HRESULT cDevice::SetMaterial(const D3DMATERIAL8* material)
{
    if (!material) return D3DERR_INVALIDCALL;
    m_material = *material;
    // The material reaches the program only as values. Which colours come from it is decided by
    // render states, so the program stays valid.
    m_vertexValuesDirty = true;
    return D3D_OK;
}

HRESULT cDevice::GetMaterial(D3DMATERIAL8* material)
{
    if (!material) return D3DERR_INVALIDCALL;
    *material = m_material;
    return D3D_OK;
}

// Adds the lighting part of the key for BuildProgramKey. With lighting off, or for screen
// positions, it returns early and leaves those fields as they were.
void cDevice::BuildLightingKey(tProgramKey& key) const
{
    const DWORD* states = m_renderStates;
    // Screen positions are never lit.
    if (!states[D3DRS_LIGHTING] || (m_fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW) return;
    key.lighting = 1;
    const std::vector<const D3DLIGHT8*> lit = LitLights();
    // Each slot is written, with 0 for no light: an enabled point light followed by a directional
    // one gives 1, 3 and then zeros.
    for (UINT light = 0; light < kLitLights; ++light)
        key.lights[light] = light < lit.size() ? DWORD(lit[light]->Type) : 0u;
    key.localViewer = states[D3DRS_LOCALVIEWER] ? 1 : 0;
    key.normalizeNormals = states[D3DRS_NORMALIZENORMALS] ? 1 : 0;
    const DWORD colourVertex = states[D3DRS_COLORVERTEX];
    key.diffuseSource = Source(states[D3DRS_DIFFUSEMATERIALSOURCE], colourVertex, m_fvf);
    key.ambientSource = Source(states[D3DRS_AMBIENTMATERIALSOURCE], colourVertex, m_fvf);
    key.specularSource = Source(states[D3DRS_SPECULARMATERIALSOURCE], colourVertex, m_fvf);
    key.emissiveSource = Source(states[D3DRS_EMISSIVEMATERIALSOURCE], colourVertex, m_fvf);
}

// Fills the block with lighting values in view space: normals through the world-view matrices,
// lights through the view matrix. Slots past the last lit light are not written; the key marks
// them with 0.
void cDevice::FillLighting(tVertexUniforms& block, const D3DMATRIX& worldView,
                           const D3DMATRIX& worldView1) const
{
    NormalMatrix(worldView, block.normalMatrix);
    NormalMatrix(worldView1, block.normalMatrix1);
    const D3DCOLOR ambient = m_renderStates[D3DRS_AMBIENT];
    // A D3DCOLOR holds alpha, red, green and blue from the highest byte down: 0xFF804000 becomes
    // red 0.502, green 0.251, blue 0 and alpha 1.
    const D3DCOLORVALUE globalAmbient{float((ambient >> 16) & 0xFF) / 255.0f,
                                      float((ambient >> 8) & 0xFF) / 255.0f, float(ambient & 0xFF) / 255.0f,
                                      float(ambient >> 24) / 255.0f};
    Store(globalAmbient, block.ambient);
    Store(m_material.Diffuse, block.materialDiffuse);
    Store(m_material.Ambient, block.materialAmbient);
    Store(m_material.Specular, block.materialSpecular);
    Store(m_material.Emissive, block.materialEmissive);
    block.materialPower[0] = m_material.Power;
    // Lights are set in world space, so the view matrix alone brings them to view space.
    const D3DMATRIX& view = m_transforms[kViewSlot];
    const std::vector<const D3DLIGHT8*> lit = LitLights();
    for (UINT i = 0; i < lit.size(); ++i)
    {
        const D3DLIGHT8& light = *lit[i];
        Store(light.Diffuse, block.lightDiffuse[i]);
        Store(light.Specular, block.lightSpecular[i]);
        Store(light.Ambient, block.lightAmbient[i]);
        Transform(light.Position, 1.0f, view, block.lightPosition[i]);
        Transform(light.Direction, 0.0f, view, block.lightDirection[i]);
        // Normalized after the transform, since the given direction may have any length and the
        // view matrix may scale it.
        Normalize(block.lightDirection[i]);
        // The range travels as the fourth component beside the three attenuation factors.
        const float attenuation[4] = {light.Attenuation0, light.Attenuation1, light.Attenuation2,
                                      light.Range};
        std::memcpy(block.lightAttenuation[i], attenuation, sizeof attenuation);
        // Theta and Phi are full cone angles, so half of each is the angle from the axis. Cosines
        // can be compared with a dot product: a Phi of 60 degrees is stored as cos 30, about
        // 0.866.
        const float spot[4] = {std::cos(light.Theta / 2.0f), std::cos(light.Phi / 2.0f), light.Falloff, 0.0f};
        std::memcpy(block.lightSpot[i], spot, sizeof spot);
    }
}
} // namespace platform::d3d8
