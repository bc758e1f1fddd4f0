// The modifiers that work once a frame: the input rewrites a particle system's one-key properties
// from an outside value, the fader fades colours by spawn time, the spark draws a tail behind
// every particle, the trail leaves a fading ribbon behind a single geometric particle.
#pragma once

#include "quorblet/fx_modifier.h"
#include "quorblet/matrix.h"
#include "quorblet/render_rect.h"

#include <memory>

class cModInput : public cModBase
{
public:
    cModInput() : cModBase(CLASSID_CMODINPUT, FX_HOOK_UPDATE_BEFORE) {}
    int Update(float dt) override;

    // Bits of what the input drives.
    enum
    {
        USE_DEBIT = 1,
        USE_VELMUL = 2,
        USE_SCALE = 4,
        USE_LIFE = 8,
        USE_COLOR = 16,
        USE_ALPHA = 32,
    };

    int m_nUse = 0;
    // Minimum and maximum of the input.
    float m_fRange[2] = {0.0f, 1.0f};
    float m_fDebit[2] = {10.0f, 10.0f};
    float m_fVelMul[2] = {1.0f, 1.0f};
    // Minimum and maximum at low input, then at high input.
    float m_fScale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_fLife[4] = {10.0f, 10.0f, 10.0f, 10.0f};
    // Red, green, blue, alpha at low input, then at high input.
    float m_fColor[8] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float m_fInput = 0.0f;
    // Starts apart from the input, so that the first update applies it.
    float m_fApplied = 1.0f;

private:
    // Where the input lies in its range, 0 to 1.
    float Position() const;
};

class cModFader : public cModBase
{
public:
    cModFader() : cModBase(CLASSID_CMODFADER, FX_HOOK_UPDATE_AFTER) {}
    int Update(float dt) override;

    enum
    {
        FADE_COLOR = 1,
        FADE_ALPHA = 2,
    };

    int m_nOptions = FADE_COLOR | FADE_ALPHA;
    // Fractions of the effect's life.
    float m_fStart = 0.0f;
    float m_fEnd = 1.0f;
};

class cModSpark : public cModBase
{
public:
    cModSpark() : cModBase(CLASSID_CMODSPARK, FX_HOOK_INIT | FX_HOOK_UPDATE_AFTER | FX_HOOK_DRAW) {}
    int Init() override;
    void Release() override;
    int Update(float dt) override;
    int Draw() override;
    // Particle i's tail in the world: from its copied position back along its velocity, at most
    // as far as it has travelled; in the owner's frame for a local-space particle system.
    void Segment(int i, const m4x4* frame, tVect3& head, tVect3& tail) const;
    // The owner's frame when its particles live in its own space, else null.
    const m4x4* LocalFrame(m4x4& frame) const;
    int GetCopiedCount() const { return m_nCopied; }

    float m_fLength = 0.2f;
    float m_fSize = 0.1f;
    int m_bOwnColor = 1;
    float m_fColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int m_nShader = -1;
    tRenderRect<float> m_mapping{0.0f, 0.0f, 1.0f, 1.0f};

private:
    // Positions and colours copied while the owner's tank is locked.
    std::unique_ptr<tVect3[]> m_pPos;
    std::unique_ptr<uint32_t[]> m_pColor;
    int m_nCapacity = 0;
    int m_nCopied = 0;
};

class cModTrail : public cModBase
{
public:
    cModTrail() : cModBase(CLASSID_CMODTRAIL, FX_HOOK_INIT | FX_HOOK_UPDATE_AFTER | FX_HOOK_DRAW) {}
    int Init() override;
    void Release() override;
    // -1 for an owner that is not a single geometric particle.
    int Update(float dt) override;
    int Draw() override;

    struct tNode
    {
        tVect3 left;
        tVect3 right;
        float age;
    };

    int GetNodeCount() const { return m_nNodes; }
    const tNode& GetNode(int i) const { return m_pNodes[i]; }

    float m_fTime = 0.0f;
    float m_fLife = 0.5f;
    float m_fStep = 0.02f;
    float m_fWidth = 0.2f;
    int m_nMaxNodes = 10;
    float m_fColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int m_nShader = -1;

private:
    void AddNode();
    void AgeNodes(float dt);

    int m_nNodes = 0;
    std::unique_ptr<tNode[]> m_pNodes;
    int m_nCapacity = 0;
};
