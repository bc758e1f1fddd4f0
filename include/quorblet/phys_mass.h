// PHYSICS::cPhysMass: mass, centre of mass and inertia tensor about the reference point of one
// rigid body (3 rows of 4 floats, fourth column unused). A constructed record is invalid (mass -1,
// every other word not a number) until one of the setters runs; IsValid is the checking operation.
#pragma once

class cByteStream;

namespace PHYSICS
{
class cPhysRecordVisitor;

class cPhysMass
{
public:
    cPhysMass();

    void SetZero();
    void SetParams(float mass, const float* centre, float i11, float i22, float i33, float i12, float i13,
                   float i23);
    void SetBox(float density, float lx, float ly, float lz);
    void SetSphere(float density, float r);
    // A capsule along axis 0, 1 or 2: a cylinder of radius r and length L with hemispherical caps.
    void SetCylinder(float density, int axis, float r, float length);
    // Scales the mass and the inertia to a new total.
    void AdjustMass(float mass);
    // Moves the reference point by t (parallel-axis shift).
    void AdjustCenter(const float* t);
    // Turns the record by the rotation R (three rows of four floats).
    void AdjustRot(const float* R);
    // 0 with a warning on the physics channel when the mass is not positive, the inertia not
    // positive definite or the centre inconsistent with them.
    int IsValid() const;
    // 1 when every word is a finite number.
    int IsFinite() const;

    // The 64-byte record; both return 64 (Load 0 with the record untouched when the stream is short).
    int Save(cByteStream& stream) const;
    int Load(cByteStream& stream);
    void Fields(cPhysRecordVisitor& record);

    float m_fMass;
    float m_vCenter[4];
    float m_mInertia[12];

protected:
    void MakeSymetric();
    int CheckSymetry() const;
};
} // namespace PHYSICS
