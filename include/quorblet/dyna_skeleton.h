// cDynaSkeleton: the ragdoll of a model. A definition carries one (its ragdoll chunk): the saved
// state of a physics model and the physics controls; each model instance clones it and builds its
// own physics from that state. PhysActivate hands the bones to the controls (each bone then reads
// its world pose from physics whenever it is evaluated); PhysDeactivate gives them back in the pose
// physics left them in. The base holds what both kinds share and does nothing physical itself:
// cDynaSkeletonComplex runs on the particle solver, cDynaSkeletonRigid on the rigid-body solver.
#pragma once

#include "quorblet/box.h"
#include "quorblet/byte_stream.h"
#include "quorblet/dyna_control.h"
#include "quorblet/model_replicator.h"
#include "quorblet/vector.h"

#include <cstdint>
#include <vector>

class cCollisionBaseClass;
class cModel;
class cModelFileLoad;
class cModelFileSave;
class cPhysicsBaseClass;

class cDynaSkeleton
{
    QB_MODEL_ROOT_CLASS(cDynaSkeleton)

public:
    // Position codes are bytes (control x 2 + end): more controls cannot be addressed.
    static constexpr int MAX_CONTROLS = 128;
    // The physics data's size is a 16-bit field of the ragdoll block.
    static constexpr unsigned MAX_PHYS_DATA = 0xFFFF;

    cDynaSkeleton() = default;
    // Ragdolls are made through the registry and cloned with Clone, never copied.
    cDynaSkeleton(const cDynaSkeleton&) = delete;
    cDynaSkeleton& operator=(const cDynaSkeleton&) = delete;
    virtual ~cDynaSkeleton();

    // The ragdoll block after the class name: 1, or 0 (logged, nothing kept) when it is damaged.
    virtual int Load(cModelFileLoad* file);
    // The whole block: 1, or 0 (logged, nothing written) when the physics state does not fit.
    virtual int Save(cModelFileSave* file);
    // The live physics state in a game save as one sized record: 1, or 0 (logged) when it cannot
    // be written or, for GameLoad, when the record is damaged (nothing is changed then).
    virtual int GameSave(cByteStream& stream);
    virtual int GameLoad(cByteStream& stream);
    // The first control with exactly the name; null when none.
    virtual cDynaControl* GetControl(const char* name);
    virtual cPhysicsBaseClass* GetPhysModel() { return nullptr; }
    virtual cCollisionBaseClass* GetCollModel() { return nullptr; }
    virtual void SetPhysModel(cPhysicsBaseClass* /*model*/) {}
    virtual void SetCollModel(cCollisionBaseClass* /*model*/) {}
    virtual tVect3 GetPhysModelPos() { return nullVect; }
    virtual void SavePhysCollConnections(cByteStream& /*stream*/) {}
    virtual void LoadPhysCollConnections(cByteStream& /*stream*/) {}
    // Leaves the box alone.
    virtual void GetAABB(tAABB& /*box*/) {}
    // Every control's.
    virtual void SetCollisionCall(tDynaCollisionCall call, void* user);
    // Rebuilds the physics and the controls from a saved state: 1, or 0 when the state is damaged.
    virtual int Create(cByteStream& /*stream*/) { return 1; }
    virtual void Rescale() {}
    virtual void Update(float /*dt*/) {}
    virtual void Draw();
    // The ragdoll of an instance of the model; null when none can be made.
    virtual cDynaSkeleton* Clone(cModel* model);
    // simulate: the physics pieces join the running solvers; keepParts: parts keep playing.
    virtual void PhysActivate(int simulate, int keepParts);
    virtual void PhysDeactivate(int simulate);
    virtual void Impulse(const tVect3& /*point*/, const tVect3& /*direction*/, float /*amount*/,
                         const char* /*boneName*/)
    {
    }
    // The addressable physics points; -1 for the base.
    virtual int GetPosCount() { return -1; }
    // Index out of range: the zero vector, and nothing set.
    virtual tVect3 GetPos(int index);
    virtual void SetPos(int index, const tVect3& position);
    // 1 when the physics model was made.
    virtual int CreatePhysModel(unsigned /*type*/) { return 0; }
    // A new control of the registered class, appended; null (logged) for an unknown class or when
    // the ragdoll holds MAX_CONTROLS.
    virtual cDynaControl* CreateControl(const char* className);

    int IsOriginal() const { return m_pSource == nullptr; }
    cDynaSkeleton* GetSource() const { return m_pSource; }
    cModel* GetModel() const { return m_pModel; }
    uint16_t GetControlCount() const { return static_cast<uint16_t>(m_controls.size()); }
    cDynaControl* GetControl(uint16_t index) const { return m_controls[index]; }
    int IsPhysicsActivated() const { return m_bActivated; }
    uint32_t GetPhysType() const { return m_nPhysType; }
    // The saved physics state clones are built from.
    cByteStream& GetPhysData() { return m_physData; }

protected:
    // The physics state as the block stores it: 1, or 0 (logged) when it does not fit.
    int WritePhysState(cByteStream& out);
    // The live state: physics model, collision model, connections.
    virtual int SavePhysState(cByteStream& out);
    // Whether the saved state builds this kind's physics; nothing is kept.
    virtual int TestPhysState(cByteStream& /*stream*/) { return 1; }
    // Whether a physics model exists to save.
    virtual bool HasLivePhysics() { return false; }
    void DestroyControls();
    // Clones every control of the source into this ragdoll.
    void CloneControls();
    // Position map entries for every control end, in order; `unique` drops ends whose particle an
    // earlier entry addresses.
    void BuildPositionMap(bool unique);
    cBone* FindSkeletonBone(const char* name) const;

    cDynaSkeleton* m_pSource = nullptr;
    cModel* m_pModel = nullptr;
    uint32_t m_nPhysType = 0;
    cByteStream m_physData{1024, 0};
    int m_bActivated = 0;
    std::vector<cDynaControl*> m_controls;
    std::vector<uint8_t> m_positions;

private:
    int LoadControls(cModelFileLoad* file);
    void SetPartsForTakeOver(int keepParts);
};
