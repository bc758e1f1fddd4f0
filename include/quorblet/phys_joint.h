// PHYSICS::cPhysJoint: the abstract constraint between one or two rigid bodies (a missing second
// body is the static world). Each step asks GetInfo for the number of rows, then GetExtInfo to write
// them into the step's arrays. Every joint owns one limit-and-motor block for a limited or powered
// degree of freedom. Joints are built detached; SetBodies attaches them, RemoveReferences detaches.
// A joint that lacks a body its rows need (every kind needs its first body) reports no rows.
#pragma once

#include "quorblet/phys_body.h"

#include <cstdint>
#include <limits>

namespace PHYSICS
{
class cPhysJoint;

inline constexpr float PHYS_INFINITY = std::numeric_limits<float>::infinity();

enum
{
    PHYS_JOINT_CONTACT = 1,
    PHYS_JOINT_LINEAR = 2,
    PHYS_JOINT_BS = 3,
    PHYS_JOINT_HINGE = 4,
    PHYS_JOINT_UNIVERSAL = 5,
    PHYS_JOINT_ANGMOT = 6,
    PHYS_JOINT_CARWHEEL = 7,
};

// Joint flag bits (the flag word of cPhysicsBase).
enum
{
    PHYS_JOINT_REVERSE = 2, // a contact uses its normal negated
    PHYS_JOINT_MULTIBLOCK = 4,
};

// Limit-block parameter numbers.
enum
{
    PHYS_PARAM_LO_STOP = 0,
    PHYS_PARAM_HI_STOP = 1,
    PHYS_PARAM_VEL = 2,
    PHYS_PARAM_FMAX = 3,
    PHYS_PARAM_FUDGE = 4,
    PHYS_PARAM_BOUNCE = 5,
    PHYS_PARAM_STOP_ERP = 6,
    PHYS_PARAM_STOP_CFM = 7,
    PHYS_PARAM_SUSPENSION_ERP = 8,
    PHYS_PARAM_SUSPENSION_CFM = 9,
};

// Puts a joint into a body's joint list; `body` is the other body of the joint.
class cPhysJointNode
{
public:
    cPhysJoint* joint = nullptr;
    cPhysObject* body = nullptr;
    cPhysJointNode* next = nullptr;
};

// Constraint forces the step writes for a joint whose owner asked for them (caller-owned).
struct cPhysJointFeedback
{
    float force1[4];
    float torque1[4];
    float force2[4];
    float torque2[4];
};

// The step's row arrays for one joint; a joint writes only the entries its rows need.
struct tPhysJointInfoExt
{
    float fps; // steps per second
    float erp;
    float* J1l;
    float* J1a;
    float* J2l;
    float* J2a;
    int rowskip;
    float* c;
    float* cfm;
    float* lo;
    float* hi;
    int* findex;
};

struct tPhysJointInfo
{
    int m;   // rows this step
    int nub; // of which unbounded
};

// Limit and motor of one degree of freedom: adds one row when powered or at a stop. The limit
// state and error are written by the owner's GetInfo and read by Add in the same step.
class cPhysJointLimit
{
public:
    void SetParam(int parameter, float value);
    float GetParam(int parameter) const;
    // Sets the limit state for an angle (or a distance); 1 when at a stop.
    int TestRotLimit(float angle);
    // Writes the row at `row` of the joint's arrays; 1 when a row was written.
    int Add(tPhysJointInfoExt* info, int row, const float* axis, int rotational);
    // Whether Add will write a row: powered, or at a stop.
    bool AddsRow() const { return m_fMaxForce > 0.0f || m_nLimitState != 0; }

    int GetLimitState() const { return m_nLimitState; }
    void SetLimitState(int state) { m_nLimitState = state; }
    void SetLimitError(float error) { m_fLimitError = error; }
    void SetParent(cPhysJoint* joint) { m_pParent = joint; }
    void DrawStyle(int style) { m_nDrawStyle = style; }
    void Draw(const float* /*a*/, const float* /*b*/, float /*size*/) {}

    // The 44-byte record (the limit error before the state).
    int Save(cByteStream& stream);
    int Load(cByteStream& stream);
    void Fields(cPhysRecordVisitor& record);

    float m_fVelocity = 0.0f;
    float m_fMaxForce = 0.0f;
    float m_fLoStop = -PHYS_INFINITY;
    float m_fHiStop = PHYS_INFINITY;
    float m_fFudge = 1.0f;
    float m_fStopErp = 0.2f;
    float m_fStopCfm = 1e-5f;
    float m_fBounce = 0.0f;
    int m_nLimitState = 0;
    float m_fLimitError = 0.0f;
    int m_nDrawStyle = 0;
    cPhysJoint* m_pParent = nullptr;
};

class cPhysJoint : public cPhysicsBase
{
public:
    using tPhysJointInfo = PHYSICS::tPhysJointInfo;
    using tPhysJointInfoExt = PHYSICS::tPhysJointInfoExt;

    cPhysJoint();
    cPhysJoint(const cPhysJoint&) = delete;
    cPhysJoint& operator=(const cPhysJoint&) = delete;
    ~cPhysJoint() override;

    // The 56-byte joint record; Load returns 0 and leaves the joint untouched for a short or
    // damaged record. Kinds append their own fields.
    int Load(cByteStream& stream) override;
    int Save(cByteStream& stream) override;
    void Draw() override {}

    virtual int GetType() { return m_nType; }
    virtual void SetBodies(cPhysObject* first, cPhysObject* second);
    virtual void RemoveReferences();
    virtual void SetLimitParam(int parameter, float value);
    virtual void GetLimitParam(int parameter, float& value);
    virtual int IsMotorized() { return m_pLimit != nullptr; }
    virtual void GetLimit(int index, cPhysJointLimit*& block);
    virtual void GetInfo(tPhysJointInfo* info) = 0;
    virtual void GetExtInfo(tPhysJointInfoExt* info) = 0;
    // A world direction into the bodies' frames (axis2 may be null).
    virtual void SetAxes(float x, float y, float z, float* axis1, float* axis2);
    // A world point into the bodies' frames.
    virtual void SetAnchors(float x, float y, float z, float* anchor1, float* anchor2);

    cPhysJoint* GetNext() const { return static_cast<cPhysJoint*>(m_pNext); }
    cPhysJointNode* GetNode(int i) { return &m_node[i]; }
    cPhysObject* GetBody(int i) const { return m_node[i].body; }
    void SetFeedback(cPhysJointFeedback* feedback) { m_pFeedback = feedback; }
    cPhysJointFeedback* GetFeedback() const { return m_pFeedback; }

    cPhysJointNode m_node[2];
    cPhysJointLimit* m_pLimit;
    cPhysJointFeedback* m_pFeedback = nullptr;
    int m_nType = 0;

protected:
    void JointFields(cPhysRecordVisitor& record);
};
} // namespace PHYSICS
