// cFXPS ("CFXPS"): the standard particle system. It emits particles from a box, sphere or
// ellipse at the effect's place, by a debit over time, in bursts, or through a spawn modifier;
// moves them under gravity, wind, drag, modifier forces and collision with the level; keys their
// size, colour, rotation and texture rectangle over their lives; and draws them through one
// particle tank (quads) or as line sprites from the effect to each particle. Positions, sizes,
// colours, rotations and rectangles live in the tank's five channels, locked for one Update.
#pragma once

#include "fx/fx_particle_keys.h"
#include "fx/fx_particle_spawner.h"

#include "quorblet/fx_base.h"
#include "quorblet/fx_key_array.h"
#include "quorblet/render_resources.h"

#include <cstdint>
#include <utility>

class cBspTree;

inline constexpr float kFxPi = 3.1415927f;
inline constexpr float kFxTwoPi = 6.2831855f;
inline constexpr float kFxDegToRad = 0.017453292f;

// What the particle records hold beside the tank's channels.
struct tParticlePS
{
    tVect3 vel;
    float time;
    float life;
    float scale;
    uint8_t flip; // eFxParticleFlip
};

enum eFxParticleFlip : uint8_t
{
    PS_FLIP_U = 1,
    PS_FLIP_V = 2,
    PS_FLIP_ROTATION = 4, // turns in the positive sense
};

// The colour-use switches ("PSColorUse"), in the order of its arguments.
enum eFxColourUse
{
    PS_USE_COLOR = 1,
    PS_USE_ALPHA = 2,
    PS_SPAWN_COLOR = 4,
    PS_SPAWN_ALPHA = 8,
    PS_SPAWN_COLOR_JITTER = 16,
    PS_SPAWN_ALPHA_JITTER = 32,
};

enum eFxShape
{
    PS_SHAPE_BOX = 0,
    PS_SHAPE_SPHERE = 1,
    PS_SHAPE_ELLIPSE = 2,
};

enum eFxVelocity
{
    PS_VEL_BOX = 0,
    PS_VEL_CONE = 1,
    PS_VEL_OUTWARD = 2,
};

enum eFxGenerator
{
    PS_GEN_WAIT = 0,
    PS_GEN_OLDEST = 1,
    PS_GEN_RANDOM = 2,
};

enum eFxProjection
{
    PS_PROJ_CAMERA = 0,
    PS_PROJ_WORLD_XZ = 1,
    PS_PROJ_EFFECT_XZ = 2,
    PS_PROJ_EFFECT_Z = 3,
};

enum eFxDrawing
{
    PS_DRAW_QUADS = 0,
    PS_DRAW_LINES = 1,
};

// The script's option switches, each kept to its width.
struct tPSOptions
{
    uint32_t burstPending : 1;
    uint32_t rotation : 1;
    uint32_t animLoop : 1;
    uint32_t animSeconds : 1;
    uint32_t sizeLoop : 1;
    uint32_t colorLoop : 1;
    uint32_t lighting : 2;
    uint32_t space : 2; // 0 world, 1 local to the effect
    uint32_t projection : 2;
    uint32_t generator : 3;
    uint32_t velType : 3;
    uint32_t shapeType : 3;
    uint32_t flip : 3;
    uint32_t friction : 3;
    uint32_t collision : 3;
};

class cFXPS : public cFXBase, public cFXParticleSpawner, public cFXParticleKeys
{
public:
    static constexpr int SHADER_NAME_SIZE = 32;

    cFXPS();
    ~cFXPS() override;

    int Init() override;
    void Destroy() override;
    int Update(float dt) override;
    int Draw() override;
    void SendCmd(int command) override;
    void DrawDebugInfo(float x, float y, cFont* font) override;

    // Channel accessors: valid while the tank is locked (inside Update).
    tVect3* GetPPos(int i) override { return &Pos(i); }
    tVect3* GetPVel(int i) override { return &m_pParticles[i].vel; }
    float* GetPSize(int i) override { return Size(i); }
    float* GetPTime(int i) override { return &m_pParticles[i].time; }
    float* GetPLife(int i) override { return &m_pParticles[i].life; }
    float* GetPScale(int i) override { return &m_pParticles[i].scale; }
    float* GetPRot(int i) override { return &Rot(i); }
    uint32_t* GetPColor(int i) override { return &Colour(i); }
    uint8_t* GetPFlip(int i) override { return &m_pParticles[i].flip; }
    int* GetNParticles() override { return &m_nParticles; }
    int* GetMaxParticles() override { return &m_nMaxParticles; }
    float* GetColisionK() override { return &m_fColisionK; }
    float* GetColisionJitter() override { return &m_fColisionJitter; }

    // Emits by the debit keys over the time since the last emission.
    virtual void Generate(float dt);
    // Emits count particles spread over the last span seconds and the path since the anchor.
    virtual void Spawn(int count, float span);
    // Writes particle index's record and channels; fraction is its place in the batch.
    void SpawnParticle(int index, float fraction) override;
    virtual void UpdateParticle(int index, float dt);
    // Moves and keys every particle for one frame.
    virtual void UpdateParticles(float dt);
    virtual void OnParticleRemoved(int) {}
    // Removes one particle; the later ones move down and keep their order.
    virtual void RemoveParticle(int index);

    cKeyArrayEx& GetDebitKeys() override { return m_debit; }
    cKeyArrayEx& GetVelMulKeys() override { return m_velMul; }
    cKeyArrayEx& GetScaleKeys() override { return m_scale; }
    cKeyArrayEx& GetLifeKeys() override { return m_life; }
    float* GetBaseColour() override { return m_fBaseColor; }

    // The frame: the rotation of the angles, moved to the position.
    m4x4 Frame() const;
    // Whether the tank's channels are locked now.
    bool IsLocked() const { return m_bLocked; }
    int GetTank() const { return m_nTank; }

    tPSOptions m_opt{};
    uint32_t m_nDrawType = PS_DRAW_QUADS;
    uint32_t m_nColorUse = PS_USE_COLOR | PS_USE_ALPHA;
    float m_fAnchorAge = 0.0f;
    tVect3 m_vAnchorPos{0.0f, 0.0f, 0.0f};
    tVect3 m_vAnchorRot{0.0f, 0.0f, 0.0f};
    int m_nParticles = 0;
    tParticlePS* m_pParticles = nullptr;
    float m_fLightFactor = 1.0f;
    int m_nShader = -1;
    int m_nMaxParticles = 16;
    tVect3 m_vGravity{0.0f, 0.0f, 0.0f};
    float m_fWindScale = 0.0f;
    float m_fFriction = 0.0f;
    float m_fColisionK = 1.0f;
    float m_fColisionJitter = 0.0f;
    int m_nBurstMin = 0;
    int m_nBurstMax = 0;
    float m_fBurstTime = 0.0f;
    cKeyArrayEx m_debit{1};
    cKeyArrayEx m_life{2};
    tVect3 m_vShapeBox{0.0f, 0.0f, 0.0f};
    float m_fHotSpot = 0.0f;
    float m_fFallOff = 0.0f;
    tVect3 m_vVelBox{0.0f, 0.0f, 0.0f};
    tVect3 m_vVelJitter{0.0f, 0.0f, 0.0f};
    float m_fConeAngle = 0.0f;
    float m_fConeSpeedMin = 0.0f;
    float m_fConeSpeedMax = 0.0f;
    float m_fConeOffset = 0.0f;
    cKeyArrayEx m_velMul{1};
    float m_fVelInherit = 0.0f;
    cKeyArrayEx m_scale{2};
    float m_fRotMin = 0.0f;
    float m_fRotMax = 0.0f;
    cKeyArrayEx m_rotAdd{1};
    cKeyArrayEx m_size{1};
    cKeyArrayEx m_color{4};
    float m_fBaseColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    char m_szShader[SHADER_NAME_SIZE] = {};
    cKeyArrayEx m_rect{4};
    int m_nTank = -1;
    tRenderParticleTankLockData m_lock[RENDER_PTANK_CHANNELS] = {};

private:
    template <class T> T* Channel(int channel, int i) const
    {
        return reinterpret_cast<T*>(static_cast<unsigned char*>(m_lock[channel].data) +
                                    i * m_lock[channel].stride);
    }
    // The channels read in place by the class itself (no virtual call per particle).
    tVect3& Pos(int i) const { return *Channel<tVect3>(RENDER_PTANK_POSITION, i); }
    float* Size(int i) const { return Channel<float>(RENDER_PTANK_SIZE, i); }
    float& Rot(int i) const { return *Channel<float>(RENDER_PTANK_ANGLE, i); }
    uint32_t& Colour(int i) const { return *Channel<uint32_t>(RENDER_PTANK_COLOR, i); }
    // The hook bits of the attached modifiers, gathered once a frame.
    int ModHooks() const;
    // Locks the five channels; false (none left locked) when one fails.
    bool LockTank();
    void UnlockTank();
    void ClearParticles();
    // The effect's normalised age (0 without a life).
    float EffectAge() const;
    void EmitBurst();
    void SetAnchor();
    // Spawn steps of one particle: its origin and rotation, shape offset, velocity, colour.
    tVect3 ShapeOffset(const m3x3& rotation) const;
    tVect3 SpawnVelocity(const m3x3& rotation, tVect3& position) const;
    uint32_t SpawnColour() const;
    // What the motion of every particle shares in one frame.
    struct tStep
    {
        float dt;
        float drag;
        tVect3 acceleration; // gravity and wind
    };
    // A particle's keyed looks, worked out before its channels are written.
    struct tLook
    {
        float width;
        float turn;
        uint32_t keep;   // colour bits left as they are
        uint32_t colour; // the keyed colour bits
        tRenderRect<float> rect;
    };
    static constexpr int kLookBlock = 256;
    tStep StepFor(float dt) const;
    // The level particles collide with (null when off or there is none).
    cBspTree* CollisionLevel() const;
    // Update steps of one particle; Move returns its previous position. Inline: they run for
    // every particle.
    tVect3 ModForces(int i);
    [[gnu::always_inline]] inline tVect3 Move(int i, const tStep& step);
    void Collide(int i, const tVect3& previous);
    void CollideWithLevel(cBspTree& level, int i, const tVect3& previous);
    // The looks of count particles from first (at most kLookBlock).
    void LooksOf(int first, int count, float dt, tLook* looks) const;
    [[gnu::always_inline]] inline void WriteLook(int i, const tLook& look, tAABB& bounds);
    // The texture rectangle of a particle at its age.
    [[gnu::always_inline]] inline tRenderRect<float> Rectangle(const tParticlePS& particle) const;
    void FinishLocalBounds();
    // Drawing: the tank's quads, or the line sprites from the kept copy.
    void DrawQuads();
    void DrawLines();
    void KeepLineCopy();

    bool m_bLocked = false;
    int m_nHooks = 0;
    // Line sprites are drawn after the tank is unlocked: what they need, kept at Update.
    struct tLineCopy
    {
        tVect3 pos;
        float width;
        uint32_t colour;
    };
    tLineCopy* m_pLineCopy = nullptr;
    int m_nLineCopies = 0;
};

inline tRenderRect<float> cFXPS::Rectangle(const tParticlePS& particle) const
{
    float keys[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // Most systems key no rectangle: no division for them.
    if (m_rect.GetCount() > 0)
        m_rect.GetN(m_opt.animSeconds ? particle.time
                                      : (particle.life > 0.0f ? particle.time / particle.life : 0.0f),
                    keys);
    tRenderRect<float> rect{keys[0], keys[1], keys[2], keys[3]};
    if (particle.flip & PS_FLIP_U) std::swap(rect.left, rect.right);
    if (particle.flip & PS_FLIP_V) std::swap(rect.top, rect.bottom);
    return rect;
}
