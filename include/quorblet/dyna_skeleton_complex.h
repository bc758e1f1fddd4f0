// cDynaSkeletonComplex: a ragdoll on the particle solver. Its particle model (a compound of
// particles and links) is built from the saved state; with cBspTree::useServer set it also gets
// a compound mover collision model, one point model per particle bound to the level, and the
// gravity as the particles' first permanent force. PhysActivate with simulate attaches both to
// the physics bridge, which steps them; controls follow its links.
#pragma once

#include "quorblet/dyna_skeleton.h"

#include <memory>

class cCMComplex;
class cPhysComplex;
namespace PHYSICS
{
class cPhysLevel;
}

class cDynaSkeletonComplex : public cDynaSkeleton
{
    QB_MODEL_CLASS(cDynaSkeletonComplex)

public:
    cDynaSkeletonComplex();
    // Detaches from the bridge and deletes both models.
    ~cDynaSkeletonComplex() override;

    cPhysicsBaseClass* GetPhysModel() override;
    cCollisionBaseClass* GetCollModel() override;
    // Takes over a particle model that is a compound (anything else is refused, logged).
    void SetPhysModel(cPhysicsBaseClass* model) override;
    void SetCollModel(cCollisionBaseClass* model) override;
    // The representative particle's position.
    tVect3 GetPhysModelPos() override;
    void GetAABB(tAABB& box) override;
    int Create(cByteStream& stream) override;
    // Fits the links to the bones' current sizes; a link of another kind than distance or range
    // is fatal.
    void Rescale() override;
    void Draw() override;
    void PhysActivate(int simulate, int keepParts) override;
    void PhysDeactivate(int simulate) override;
    // An impulse over the particles within `radius` of the point; the name is not used.
    void Impulse(const tVect3& point, const tVect3& direction, float radius, const char* boneName) override;
    int GetPosCount() override { return static_cast<int>(m_positions.size()); }
    int CreatePhysModel(unsigned type) override;

    cPhysComplex* GetParticleModel() const { return m_pPhysModel; }
    cCMComplex* GetCollisionModel() const { return m_pCollModel; }

    // The level collision models are bound to; null uses the current level (g_bsp). Tests set
    // their own and put null back.
    static void SetLevel(PHYSICS::cPhysLevel* level) { s_pLevel = level; }

protected:
    int TestPhysState(cByteStream& stream) override;
    bool HasLivePhysics() override { return m_pPhysModel != nullptr; }

private:
    void MakeCollModel();
    void DeleteModels();
    bool IsAttached() const;
    void Detach();
    PHYSICS::cPhysLevel* Level();

    cPhysComplex* m_pPhysModel = nullptr;
    cCMComplex* m_pCollModel = nullptr;
    // The current level as the solvers see it, made when the collision model is.
    std::unique_ptr<PHYSICS::cPhysLevel> m_pBspLevel;

    static PHYSICS::cPhysLevel* s_pLevel;
};
