// cMeshCollBrush: building brushes from triangles (welding, grouping, one plane per face), the
// convexity test and the record.
#include "quorblet/mesh_coll_brush.h"

#include "mesh_coll_clip.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/data_item.h"
#include "quorblet/model_file.h"

#include <cmath>

// Turns a triangle mesh into brushes, each a set of planes whose common inner side is the solid.
// Create welds the corners, joins connected triangles into groups, gives each group one brush with
// a plane per distinct normal, and has IsBrushValid test every brush. Load and Save put the
// brushes after the base class's record; Load checks counts and numbers but does not repeat the
// convexity test. Both Create and Load clear m_bFaceCache, because the cached face polygons belong
// to the old brushes.
QB_REGISTER_MODEL_CLASS(cMeshCollBrush, "MeshCollBrush", &MODEL_REPLICATOR(cMeshColl), 32, 8);

namespace
{
// Corners closer than this on every axis are one vertex.
constexpr float kBrushWeldDistance = 0.001f;
// Faces whose normals agree this closely are one plane.
constexpr float kBrushSamePlaneDot = 0.999f;

struct tBrushWeld
{
    tVect3 position;
    // Index of a vertex in the group; vertices with equal labels are connected.
    int label;
};

// Welded vertices with the connected-group label of each.
class cBrushWelder
{
public:
    // The index of the welded vertex at the point, made with a new label when there is none.
    int Weld(const tVect3& point)
    {
        // The earliest match wins and keeps its position. For x values 0, 0.0008 and 0.0016 the
        // second joins the first, but the third, 0.0016 away from the stored 0, becomes a new
        // vertex.
        for (size_t i = 0; i < m_verts.size(); ++i)
        {
            const tVect3 d = m_verts[i].position - point;
            if (std::fabs(d.x) < kBrushWeldDistance && std::fabs(d.y) < kBrushWeldDistance &&
                std::fabs(d.z) < kBrushWeldDistance)
                return int(i);
        }
        // The label is the new vertex's own index, so it starts as a group of one and clashes with
        // no other label.
        m_verts.push_back({point, int(m_verts.size())});
        return int(m_verts.size() - 1);
    }
    // Every vertex labelled `from` takes the label `to`.
    void Merge(int from, int to)
    {
        if (from == to) return;
        // The whole group is relabelled at once, so equal labels mean the same group at any time,
        // with no chain to follow.
        for (tBrushWeld& vertex : m_verts)
            if (vertex.label == from) vertex.label = to;
    }
    // The reference is good only until Weld adds another vertex, which may move the array.
    const tBrushWeld& operator[](int index) const { return m_verts[size_t(index)]; }
    // Brush numbers by label, in order of first appearance; the number of brushes.
    int NumberGroups(std::vector<int>& brushOfLabel) const
    {
        // Labels are vertex indices, so one slot per vertex is enough. Labels 0 0 0 3 3 3 give
        // brush 0 for label 0, brush 1 for label 3 and a count of 2.
        brushOfLabel.assign(m_verts.size(), -1);
        int count = 0;
        for (const tBrushWeld& vertex : m_verts)
            if (brushOfLabel[size_t(vertex.label)] < 0) brushOfLabel[size_t(vertex.label)] = count++;
        return count;
    }

private:
    std::vector<tBrushWeld> m_verts;
};

void AddBrushPlane(tCollBrush& brush, const _tPlane& plane)
{
    // Only normals are compared, as two faces of a convex solid with the same normal lie in one
    // plane. A dot of 0.999 allows about 2.6 degrees, and the first plane is kept. Opposite faces
    // have a dot of -1 and both stay.
    for (const _tPlane& other : brush.planes)
        if (Dot(other.normal, plane.normal) >= kBrushSamePlaneDot) return;
    brush.planes.push_back(plane);
}

bool IsFinitePlane(const _tPlane& plane)
{
    return std::isfinite(plane.normal.x) && std::isfinite(plane.normal.y) && std::isfinite(plane.normal.z) &&
           std::isfinite(plane.d);
}

float BoundDiagonal(const tAABB& bound)
{
    return VectLen(bound.max - bound.min);
}
} // namespace

// Two passes over the triangles are needed: groups are final only after the first, and only then
// can a plane be given to its brush. A return of 0 can leave the brushes partly built or refused,
// so the object must not be used then.
int cMeshCollBrush::Create(const cDataItemNode& node, const cBoneSkeleton& skeleton)
{
    m_brushes.clear();
    m_bFaceCache = false;
    m_nBoneIndex = FindItemBone(
        node, skeleton,
        "(cMeshCollBrush::Create): Collision mesh is linked to more than one bone, no collision mesh "
        "generated!\n",
        "(cMeshCollBrush::Create): Bone(%s) not found in skeleton, no collision mesh generated!\n");
    std::vector<tVect3> positions;
    std::vector<uint16_t> indices;
    if (m_nBoneIndex < 0 || !ReadItemGeometry(node, 65535, 65535, positions, indices)) return 0;
    m_bound.Init();

    cBrushWelder welder;
    for (size_t t = 0; t < indices.size(); t += 3)
    {
        // Every corner joins the group of the triangle's first corner, so triangles that share a
        // single welded vertex end up in one brush. Merge takes the labels by value, which matters
        // because it overwrites the vertices they are read from.
        const int first = welder.Weld(positions[indices[t]]);
        for (size_t corner = 1; corner < 3; ++corner)
            welder.Merge(welder[welder.Weld(positions[indices[t + corner]])].label, welder[first].label);
    }
    std::vector<int> brushOfLabel;
    m_brushes.resize(size_t(welder.NumberGroups(brushOfLabel)));
    // A brush gets at most one plane per triangle, so adding planes never reallocates.
    for (tCollBrush& brush : m_brushes)
        brush.planes.reserve(indices.size() / 3);

    for (size_t t = 0; t < indices.size(); t += 3)
    {
        tVect3 corner[3];
        int firstWeld = 0;
        for (size_t c = 0; c < 3; ++c)
        {
            // Finds the same vertex as the first pass, since vertices are only appended and the
            // earliest match wins. No new label can appear that brushOfLabel lacks.
            const int weld = welder.Weld(positions[indices[t + c]]);
            if (c == 0) firstWeld = weld;
            corner[c] = welder[weld].position;
            m_bound.Add(corner[c]);
        }
        _tPlane plane{};
        // Corners 2 and 1 are swapped to reverse the winding. The queries need normals that point
        // into the brush, where Dot(normal, point) - d is not negative.
        MakePlane(corner[0], corner[2], corner[1], plane);
        AddBrushPlane(m_brushes[size_t(brushOfLabel[size_t(welder[firstWeld].label)])], plane);
    }

    const cBoneStatic* bone = skeleton.GetBone(m_nBoneIndex);
    // Must follow the loop above, because the test measures against the finished m_bound.
    for (const tCollBrush& brush : m_brushes)
        if (!IsBrushValid(brush))
        {
            cDebugSystem::SendToLog(0, "(cMeshCollBrush::Create): Brush(%s) is not convex.\n",
                                    bone && bone->GetName() ? bone->GetName() : "");
            return 0;
        }
    return 1;
}

// Rebuilds the face of each plane by clipping a large square with the brush's planes. A plane that
// leaves no face, or a face that reaches too far out, refuses the brush.
int cMeshCollBrush::IsBrushValid(const tCollBrush& brush) const
{
    const int count = int(brush.planes.size());
    if (count < MIN_PLANES)
    {
        cDebugSystem::SendToLog(0, "Found brush with less than 4 planes, that's an invalid brush!\n");
        return 0;
    }
    if (count > MAX_PLANES)
    {
        cDebugSystem::SendToLog(0, "Found brush with more than %d planes, please remove some planes!\n",
                                MAX_PLANES);
        return 0;
    }
    const float size = BoundDiagonal(m_bound);
    const tVect3 centre = (m_bound.min + m_bound.max) * 0.5f;
    for (int i = 0; i < count; ++i)
    {
        const tMeshCollPlaneFrame frame(brush.planes[size_t(i)], centre);
        tMeshCollPoly face;
        frame.Square(2 * size, face);
        if (!MeshCollClipPoly(face, brush.planes.data(), count, i)) return 0;
        for (int p = 0; p < face.count; ++p)
        {
            const tVect3 offset = face.points[p] - frame.origin;
            // With a bound diagonal of 2 the square is made with 4, and a point more than 3 from
            // the frame's origin along either axis means the planes do not close the solid.
            if (std::fabs(Dot(offset, frame.u)) > 1.5f * size ||
                std::fabs(Dot(offset, frame.v)) > 1.5f * size)
            {
                cDebugSystem::SendToLog(0, "Model generated infinite brush, please check input geometry!\n");
                return 0;
            }
        }
    }
    return 1;
}

int cMeshCollBrush::Load(cModelFileLoad* file)
{
    m_brushes.clear();
    m_bFaceCache = false;
    if (!cMeshColl::Load(file)) return 0;
    uint32_t count = 0;
    // A brush takes at least its plane count and four planes of 16 bytes.
    if (file->Read(&count, 1) != 1 || count > file->GetRemaining() / (4 + MIN_PLANES * 16))
        return cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Collision brush count %u refused\n", count), 0;
    // The count was held against the bytes left, so a damaged file cannot force a huge allocation:
    // with 680 bytes left and 4 + 4 * 16 = 68 per brush, at most 10 pass.
    m_brushes.resize(count);
    for (tCollBrush& brush : m_brushes)
    {
        uint32_t planes = 0;
        // The same range as in IsBrushValid; GetCollDataInBound relies on the upper limit for its
        // fixed array.
        if (file->Read(&planes, 1) != 1 || planes < uint32_t(MIN_PLANES) || planes > uint32_t(MAX_PLANES))
            return cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Collision brush plane count %u refused\n",
                                           planes),
                   0;
        brush.planes.resize(planes);
        if (file->Read(brush.planes.data(), int(planes)) != int(planes))
            return cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Collision brush planes cut short\n"), 0;
        for (const _tPlane& plane : brush.planes)
            if (!IsFinitePlane(plane))
                return cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Collision brush plane is not a number\n"), 0;
    }
    return 1;
}

void cMeshCollBrush::Save(cModelFileSave* file) const
{
    cMeshColl::Save(file);
    file->Write(uint32_t(m_brushes.size()));
    for (const tCollBrush& brush : m_brushes)
    {
        file->Write(uint32_t(brush.planes.size()));
        for (const _tPlane& plane : brush.planes)
            file->Write(plane);
    }
}
