// Links of the particle solver: constraints and springs between two particle models, and the
// factory that makes a link from its kind.
#pragma once

#include "quorblet/vector.h"

#include <cstdint>

class cByteStream;
class cPhysBase;
class cPhysMan;

// Link kinds; a link's kind is also its m_type.
enum : uint32_t
{
    PHYS_LINK_BASE = 1,
    PHYS_LINK_SPRING = 2,
    PHYS_LINK_PLANE = 4,
    PHYS_LINK_DISTANCE = 8,
    PHYS_LINK_RANGE = 16,
    PHYS_LINK_DIRECTION = 32,
};

// Bits of m_flags a range link keeps its state in: which bound it enforced last.
enum : uint32_t
{
    PHYS_LINK_AT_MAX = 2,
    PHYS_LINK_AT_MIN = 4,
};

// The inert link and the base of every kind. It joins two models that it does not own; the
// solver that holds it (its parent) owns it. Compute runs before the solver integrates, Apply
// after; both need both models set. Forces a link adds enter the models' sums in the next step.
// The seven parameter slots mean what each kind says (block of 28 bytes, see SetParams).
class cPhysBaseLink
{
public:
    static constexpr int PARAM_COUNT = 7;

    cPhysBaseLink() : cPhysBaseLink(PHYS_LINK_BASE) {}
    cPhysBaseLink(const cPhysBaseLink&) = delete;
    cPhysBaseLink& operator=(const cPhysBaseLink&) = delete;

    virtual void Compute() {}
    virtual void Apply() {}
    // The link's block: m_vect, then the seven slots (40 bytes).
    virtual void Save(cByteStream& stream);
    // 1, or 0 when the block is cut short (the link is unchanged).
    virtual int Load(cByteStream& stream);
    virtual void SetModels(cPhysBase* first, cPhysBase* second);
    // Drops every reference to the model (the link stops running without it); whether there was one.
    virtual bool ForgetModel(const cPhysBase* model);
    virtual void SetParams(const float* params);
    virtual float* GetParams() { return m_params; }
    virtual void Draw() {}
    virtual void MemSave(cByteStream& stream) { Save(stream); }
    virtual int MemLoad(cByteStream& stream) { return Load(stream); }
    virtual ~cPhysBaseLink() = default;

    uint32_t GetType() const { return m_type; }
    cPhysMan* GetParent() const { return m_pParent; }
    void SetParent(cPhysMan* parent) { m_pParent = parent; }
    cPhysBase* GetModel1() const { return m_pModel1; }
    cPhysBase* GetModel2() const { return m_pModel2; }
    // Whether the link has the models it works on and so may run: both of them, or the first
    // for a plane link.
    bool HasModels() const { return m_pModel1 && (m_pModel2 || m_type == PHYS_LINK_PLANE); }
    void* GetCollModel() const { return m_pCollModel; }
    void SetCollModel(void* collModel) { m_pCollModel = collModel; }
    const tVect3& GetVect() const { return m_vect; }
    void SetVect(const tVect3& vect) { m_vect = vect; }
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    const tVect3& GetDelta() const { return m_delta; }

protected:
    explicit cPhysBaseLink(uint32_t kind);
    void WriteBlock(cByteStream& stream, const float* params) const;

    cPhysBase* m_pModel1 = nullptr;
    cPhysBase* m_pModel2 = nullptr;
    cPhysMan* m_pParent = nullptr;
    void* m_pCollModel = nullptr;
    tVect3 m_vect = nullVect;
    uint32_t m_type;
    uint32_t m_flags = 0xe0000;
    tVect3 m_delta = nullVect;
    float m_params[PARAM_COUNT] = {};
};

// A damped spring: slot 0 stiffness k, 1 damping c, 4 rest length. Apply gives each model half
// the spring force as an instant force, pulling them together when stretched.
class cPhysLinkSpring : public cPhysBaseLink
{
public:
    cPhysLinkSpring() : cPhysBaseLink(PHYS_LINK_SPRING) {}
    void Apply() override;
};

// Keeps the first model on the plane through three further models P, Q, R (SetPlaneModels):
// Apply moves it halfway onto the plane and leaves slots 0-2 the plane's normal, 3 its distance
// from the origin. The second model is not used. Slots 4-6 carry the indices of P, Q and R among
// the solver's models in the stream (-1 for none); a loaded link finds them again from there.
class cPhysLinkPlane : public cPhysBaseLink
{
public:
    cPhysLinkPlane() : cPhysBaseLink(PHYS_LINK_PLANE) {}
    void Apply() override;
    void Save(cByteStream& stream) override;
    // Also 0 when a plane model's index lies outside the solver's models.
    int Load(cByteStream& stream) override;
    bool ForgetModel(const cPhysBase* model) override;

    void SetPlaneModels(cPhysBase* p, cPhysBase* q, cPhysBase* r);
    cPhysBase* GetPlaneModel(int which) const { return m_pPlaneModels[which]; }

private:
    cPhysBase* m_pPlaneModels[3] = {};
};

// Holds the models at the rest length in slot 4 (Apply moves them, by inverse mass; a model
// of mass 0 stays put).
class cPhysLinkDistance : public cPhysBaseLink
{
public:
    cPhysLinkDistance() : cPhysBaseLink(PHYS_LINK_DISTANCE) {}
    void Apply() override;
    // Moves the models along m_delta (first minus second position) to the length in slot 4.
    virtual void Correct();

protected:
    explicit cPhysLinkDistance(uint32_t kind) : cPhysBaseLink(kind) {}
};

// Keeps the distance between slot 2 (minimum) and slot 3 (maximum); slot 4 and the flag bits
// PHYS_LINK_AT_MAX / PHYS_LINK_AT_MIN tell which bound it enforced last.
class cPhysLinkRange : public cPhysLinkDistance
{
public:
    cPhysLinkRange() : cPhysLinkDistance(PHYS_LINK_RANGE) {}
    void Apply() override;
};

// A rest distance (slot 4) with a preferred direction (slots 0-2) from the first model to the
// second: Compute pushes the first model toward it with a force from 0 (along it) to 20
// (against it).
class cPhysLinkDirection : public cPhysLinkDistance
{
public:
    cPhysLinkDirection() : cPhysLinkDistance(PHYS_LINK_DIRECTION) {}
    void Compute() override;
};

// A new link of kind 1, 2, 4, 8, 16 or 32; null for any other value.
cPhysBaseLink* CreatePhysLink(uint32_t kind);
