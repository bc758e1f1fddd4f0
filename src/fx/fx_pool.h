// cFXPool ("CFXPOOL"): a pool laid on the ground under the effect. At reset one ray finds the
// ground; a square decal is laid on the level's surfaces around the hit through the level's decal
// projection, laid again while the pool grows, and faded by its vertex colours at the end of the
// life. The water split mode keeps only the fragments level with the hit.
#pragma once

#include "quorblet/bsp_ray_hit.h"
#include "quorblet/decal_projection.h"
#include "quorblet/fx_base.h"

#include <cstdint>
#include <memory>

class cFXPool : public cFXBase
{
public:
    static constexpr int MAX_FRAGMENTS = 32;
    static constexpr int MAX_VERTICES = 1024;

    cFXPool() { m_nClassId = CLASSID_CFXPOOL; }

    // -1 without a level (nothing allocated).
    int Init() override;
    void Destroy() override;
    int Update(float dt) override;
    int Draw() override;
    void SendCmd(int command) override;

    // Cut to 31 characters.
    void SetShaderName(const char* name);
    const char* GetShaderName() const { return m_szShader; }
    int GetFragmentCount() const { return m_nFragments; }
    const tDecalFragment& Fragment(int i) const { return m_pFragments[i]; }
    const tVXColor* Vertices() const { return m_pVertices.get(); }
    float GetSize() const { return m_fSize; }
    const tRayHitInfo& GetGroundHit() const { return m_ground; }

    float m_fFullSize = 1.0f;
    float m_fAngle = 0.0f;
    float m_fLightFactor = 1.0f;
    int m_nShader = -1;
    uint32_t m_nColour = 0xFFFFFFFFu;
    float m_fGrow = 1.0f;
    float m_fFade = 1.0f;
    float m_fSizeMin = 1.0f;
    float m_fSizeMax = 1.0f;
    int m_bRandomRotation = 1;
    int m_nLighting = 0;
    int m_nSplitMode = 0; // 1: water, only the fragments level with the hit

private:
    void Reset();
    // Lays the decal at the current size; the box follows the fragments.
    void Lay();
    void Fade();
    bool FragmentShows(const tDecalFragment& fragment) const;

    float m_fSize = 0.0f;
    float m_fLaidSize = 0.0f;
    tRayHitInfo m_ground;
    int m_nGroundResult = 0;
    int m_nFragments = 0;
    std::unique_ptr<tDecalFragment[]> m_pFragments;
    std::unique_ptr<tVXColor[]> m_pVertices;
    char m_szShader[NAME_SIZE] = {};
};
