// cDynaSkeletonRigid: a ragdoll on the rigid-body solver. While inactive its bodies and joints
// live in a container world of its own and its cylinder shapes in a collision container; a
// take-over with simulate moves them into the running world (g_pPhysWorld) and the contact
// generator (g_pPhysCollMan), a hand-back moves them home. Each control owns one body and shape.
#pragma once

#include "quorblet/dyna_skeleton.h"

namespace PHYSICS
{
class cPhysSkelCtrl;
} // namespace PHYSICS
namespace COLLISION_BRUTE
{
class cCollComplex;
}

class cDynaSkeletonRigid : public cDynaSkeleton
{
    QB_MODEL_CLASS(cDynaSkeletonRigid)

public:
    // Bounds of the shapes wider than this are reported at a take-over.
    static constexpr float MAX_BOUND_DIAGONAL = 15.0f;

    cDynaSkeletonRigid() = default;
    // Hands back (simulating when cBspTree::useServer is set), then deletes everything.
    ~cDynaSkeletonRigid() override;

    cPhysicsBaseClass* GetPhysModel() override;
    cCollisionBaseClass* GetCollModel() override;
    // Control 0's position.
    tVect3 GetPhysModelPos() override;
    // Binds every shape of the collision container to the body whose id it stores.
    void LoadPhysCollConnections(cByteStream& stream) override;
    // The union of the controls' shape bounds, from the empty box.
    void GetAABB(tAABB& box) override;
    int Create(cByteStream& stream) override;
    void Rescale() override;
    void PhysActivate(int simulate, int keepParts) override;
    void PhysDeactivate(int simulate) override;
    // Pushes the body bound to the bone (or "BipPelvis" for a null name) with direction x 10.
    void Impulse(const tVect3& point, const tVect3& direction, float amount, const char* boneName) override;
    int GetPosCount() override { return 2 * GetControlCount(); }
    // Even index: control index / 2's rotation angles; odd: its position.
    tVect3 GetPos(int index) override;
    void SetPos(int index, const tVect3& position) override;
    int CreatePhysModel(unsigned type) override;

    PHYSICS::cPhysSkelCtrl* GetBodyContainer() const { return m_pBodies; }
    COLLISION_BRUTE::cCollComplex* GetShapeContainer() const { return m_pShapes; }

protected:
    int TestPhysState(cByteStream& stream) override;
    bool HasLivePhysics() override { return m_pBodies && m_pShapes; }

private:
    void MoveIntoWorld();
    void MoveHome();
    void ReportWideBound();
    void DeleteContainers();
    // The running world renumbers what it takes in: bodies coming home get the ids their
    // controls know them by again.
    void RestoreBodyIds();

    PHYSICS::cPhysSkelCtrl* m_pBodies = nullptr;
    COLLISION_BRUTE::cCollComplex* m_pShapes = nullptr;
};
