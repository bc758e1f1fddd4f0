// The plane, sphere, box and cylinder geometries: sizes, bounds, volumes, pair-test tables and
// their own stream records.
#include "quorblet/coll_geom.h"

#include "physics/contacts/geom_record.h"
#include "physics/contacts/pair_tests.h"
#include "quorblet/debug_system.h"

#include <cmath>
#include <numbers>

namespace COLLISION_BRUTE
{
namespace
{
// Supplies what differs between the geometry kinds behind the common base. The size setters refuse
// an unsound value with a log line, keep the old one, and on success clear GEOM_BOUND_VALID, so
// that the base's GetBound calls ComputeBound again. In a load the base runs CheckKind over the
// record, rewinds the stream and only then calls LoadKind, which therefore reads without checks.
// SaveKind, CheckKind and LoadKind of one kind must agree on the order and number of words.
constexpr float kSphereVolume = 4.1887903f;

bool AcceptSize(const char* what, float value)
{
    if (SoundSize(value)) return true;
    cDebugSystem::SendToLog(COLL_LOG_CHANNEL, "Collision geometry: %s %g refused\n", what, double(value));
    return false;
}

// Checks the next `count` floats of a kind record as sizes; the stream moves past them.
bool ReadSizes(cByteStream& stream, float* values, int count)
{
    if (!ReadFloats(stream, values, count)) return false;
    for (int i = 0; i < count; ++i)
        if (!SoundSize(values[i])) return false;
    return true;
}
} // namespace

// --- plane ---

void cCollPlane::SetParam(float a, float b, float c, float d)
{
    m_a = a;
    m_b = b;
    m_c = c;
    m_d = d;
}

void cCollPlane::GetParam(float& a, float& b, float& c, float& d) const
{
    a = m_a;
    b = m_b;
    c = m_c;
    d = m_d;
}

int cCollPlane::SaveKind(cByteStream& stream)
{
    const float values[4] = {m_a, m_b, m_c, m_d};
    return WriteFloats(stream, values, 4);
}

int cCollPlane::CheckKind(cByteStream& stream)
{
    float values[4];
    if (!ReadFloats(stream, values, 4)) return 0;
    // Unlike sizes, plane values may be zero or negative; only NaN and infinity are refused.
    for (float v : values)
        if (!std::isfinite(v)) return 0;
    return 1;
}

void cCollPlane::LoadKind(cByteStream& stream)
{
    float values[4];
    ReadFloats(stream, values, 4);
    SetParam(values[0], values[1], values[2], values[3]);
}

// --- sphere ---

void cCollSphere::SetRadius(float radius)
{
    if (!AcceptSize("sphere radius", radius)) return;
    m_radius = radius;
    RemoveFlag(GEOM_BOUND_VALID);
}

// Each pair is listed on one side only: a sphere asked about a cylinder gives null, while the
// cylinder's table has TestCylSph. Null therefore means no test from this side, not that the pair
// has none.
tPairTest cCollSphere::GetColliderFn(uint32_t otherType) const
{
    switch (otherType)
    {
    case GEOM_PLANE:
        return TestSpherePlane;
    case GEOM_BOX:
        return TestSphereBox;
    case GEOM_SPHERE:
        return TestSphereSphere;
    default:
        return nullptr;
    }
}

float cCollSphere::GetVolume() const
{
    // The constant is 4/3 of pi, so radius 2 gives 4.1887903 * 8, about 33.51.
    return kSphereVolume * m_radius * m_radius * m_radius;
}

void cCollSphere::Scale(float factor)
{
    // Going through the setter means a factor that makes the radius unsound leaves the sphere as
    // it was.
    SetRadius(m_radius * factor);
}

void cCollSphere::ComputeBound(tAABB& bound)
{
    bound = tAABB(Position(), m_radius);
}

int cCollSphere::SaveKind(cByteStream& stream)
{
    return WriteFloats(stream, &m_radius, 1);
}

int cCollSphere::CheckKind(cByteStream& stream)
{
    // Read into a local, so a damaged record leaves the current radius untouched.
    float radius;
    return ReadSizes(stream, &radius, 1);
}

void cCollSphere::LoadKind(cByteStream& stream)
{
    // Writes the member directly; the bound flag needs no clearing here because the base's Load
    // has already dropped it.
    ReadFloats(stream, &m_radius, 1);
}

// --- box ---

void cCollBox::SetDims(const tVect3& dims)
{
    // All three sides are checked before any is stored, so a refusal never leaves a mix of old and
    // new sides.
    if (!AcceptSize("box side", dims.x) || !AcceptSize("box side", dims.y) || !AcceptSize("box side", dims.z))
        return;
    m_dims = dims;
    RemoveFlag(GEOM_BOUND_VALID);
}

tPairTest cCollBox::GetColliderFn(uint32_t otherType) const
{
    switch (otherType)
    {
    case GEOM_PLANE:
        return TestBoxPlane;
    case GEOM_BOX:
        return TestBoxBox;
    default:
        return nullptr;
    }
}

void cCollBox::Scale(float factor)
{
    SetDims(m_dims * factor);
}

void cCollBox::ComputeBound(tAABB& bound)
{
    // Half-extent along world axis i: the sum of |R_ij| * side_j / 2.
    tVect3 extent;
    for (int i = 0; i < 3; ++i)
    {
        // Rows are four floats apart, with the fourth unused. A 2 x 4 x 6 box turned 90 degrees
        // about z has first row (0, -1, 0), so its x extent is 0.5 * 4 = 2. m_pRot must be set;
        // GetBound calls this only for a placed geometry.
        const float* row = m_pRot + 4 * i;
        extent[i] = 0.5f * (std::fabs(row[0]) * m_dims.x + std::fabs(row[1]) * m_dims.y +
                            std::fabs(row[2]) * m_dims.z);
    }
    bound = tAABB(Position(), extent.x, extent.y, extent.z);
}

int cCollBox::SaveKind(cByteStream& stream)
{
    return WriteFloats(stream, &m_dims.x, 3);
}

int cCollBox::CheckKind(cByteStream& stream)
{
    float dims[3];
    return ReadSizes(stream, dims, 3);
}

void cCollBox::LoadKind(cByteStream& stream)
{
    ReadFloats(stream, &m_dims.x, 3);
}

// --- cylinder ---

void cCollCylinder::SetRadius(float radius)
{
    if (!AcceptSize("cylinder radius", radius)) return;
    m_radius = radius;
    RemoveFlag(GEOM_BOUND_VALID);
}

void cCollCylinder::SetLength(float length)
{
    if (!AcceptSize("cylinder length", length)) return;
    m_length = length;
    RemoveFlag(GEOM_BOUND_VALID);
}

void cCollCylinder::SetAxis(int id)
{
    if (id < 0 || id > 2)
    {
        cDebugSystem::SendToLog(COLL_LOG_CHANNEL, "Invalid cylinder axis id (%d) refused\n", id);
        return;
    }
    m_axis = id;
    RemoveFlag(GEOM_BOUND_VALID);
}

tPairTest cCollCylinder::GetColliderFn(uint32_t otherType) const
{
    switch (otherType)
    {
    case GEOM_PLANE:
        return TestCylPlane;
    case GEOM_BOX:
        return TestCylBox;
    case GEOM_SPHERE:
        return TestCylSph;
    case GEOM_CYLINDER:
        return TestCylCyl;
    default:
        return nullptr;
    }
}

float cCollCylinder::GetVolume() const
{
    // The volume is that of a cylinder with a half sphere on each end, and m_length leaves those
    // ends out: radius 1 and length 2 give 4.19 + 6.28, about 10.47.
    return (kSphereVolume * m_radius + std::numbers::pi_v<float> * m_length) * m_radius * m_radius;
}

void cCollCylinder::Scale(float factor)
{
    SetRadius(m_radius * factor);
    SetLength(m_length * factor);
}

void cCollCylinder::ComputeBound(tAABB& bound)
{
    // The bound joins the boxes of two spheres, one centred at each end of the axis segment. For
    // radius 1, length 4 and a unit axis along x, it reaches 2 + 1 = 3 either way in x and 1 in y
    // and z.
    const tVect3 half = GetAxisVector() * (0.5f * m_length);
    bound = tAABB(Position() + half, m_radius);
    bound.Add(tAABB(Position() - half, m_radius));
}

int cCollCylinder::SaveKind(cByteStream& stream)
{
    const float sizes[2] = {m_radius, m_length};
    WriteFloats(stream, sizes, 2);
    stream.WriteInt32(m_axis);
    // Two floats and the axis word at 4 bytes each; the base's Save adds this to its own record
    // size.
    return 12;
}

int cCollCylinder::CheckKind(cByteStream& stream)
{
    float sizes[2];
    uint32_t axis = 0;
    // The axis is read as unsigned, so a stored -1 becomes a huge value and fails the same 0 to 2
    // range that SetAxis keeps.
    return ReadSizes(stream, sizes, 2) && ReadWord(stream, axis) && axis <= 2;
}

void cCollCylinder::LoadKind(cByteStream& stream)
{
    ReadFloats(stream, &m_radius, 1);
    ReadFloats(stream, &m_length, 1);
    m_axis = stream.ReadInt32();
}
} // namespace COLLISION_BRUTE
