// cBspModel: construction from the level's records or from one level brush, the setters that
// only mark, and the update that brings the world planes and bounds after them.
#include "quorblet/bsp_model.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/debug_system.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int LOG_BSP = LOG_CHANNEL_BSP;
constexpr float EMPTY = 9999999.0f;
constexpr float MIN_THICKNESS = 0.4f;

tAABB EmptyBound()
{
    // Min lies above max, so the first point added sets both ends.
    return {EMPTY, EMPTY, EMPTY, -EMPTY, -EMPTY, -EMPTY};
}

// For a pure rotation the transpose is also the inverse, which is how Recompute gets m_invRot.
m3x3 Transposed(const m3x3& m)
{
    return {m[0][0], m[1][0], m[2][0], m[0][1], m[1][1], m[2][1], m[0][2], m[1][2], m[2][2]};
}

// The level shader handle behind an index of the brush-model shader table.
int ShaderHandle(const cBspTree& level, int index)
{
    // The index must already lie within the table.
    return level.Level().brushModelShaders[index].index;
}

tVect3 Centre(const tAABB& box)
{
    return (box.min + box.max) * 0.5f;
}

// The 32-byte vertex of a kind-0 mesh.
struct tMeshVertex
{
    tVect3 pos;
    tVect3 normal;
    float u, v;
};
// The brush constructor copies these vertices into the mesh as raw bytes, so padding or a changed
// field would break the layout.
static_assert(sizeof(tMeshVertex) == 32);
} // namespace

int cBspModel::drawTnl = 1;

cBspModel::cBspModel() = default;

cBspModel::cBspModel(const cBspTree& level, int record)
{
    const auto& records = level.Level().brushModels;
    // A bad index leaves the model as default members set it, with no parts or meshes.
    if (record < 0 || record >= static_cast<int>(records.size()))
    {
        cDebugSystem::SendToLog(LOG_BSP, "cBspModel: no brush model %d\n", record);
        return;
    }
    const tBspBrushModel& source = records[static_cast<size_t>(record)];
    m_modelFlags = source.flags;
    m_vPosRel = m_lastPos = source.origin;
    m_mRotRel = Transposed(source.rotation);
    m_mWorldTM = i4x4;
    for (int i = 0; i < 3; ++i)
    {
        // Each box axis holds direction and extent in one vector: (0, 3, 4) becomes extent 5 and
        // direction (0, 0.6, 0.8). A zero axis keeps the default direction and so avoids dividing
        // by zero.
        m_extents[i] = std::sqrt(Dot(source.boxAxes[i], source.boxAxes[i]));
        m_axes[i] = m_extents[i] > 0.0f ? source.boxAxes[i] * (1.0f / m_extents[i]) : m_axes[i];
    }
    m_bound = source.bound;
    m_parts = source.parts;
    for (tModelBrush& part : m_parts)
        for (tModelSide& side : part.sides)
        {
            // The model's own copy of the parts changes from table indices to shader handles; the
            // level's record keeps its indices. A decal head of -1 means no decals yet.
            side.shader = ShaderHandle(level, side.shader);
            side.decalHead = -1;
        }
    m_meshes = source.meshes;
    for (tBrushModelMesh& mesh : m_meshes)
        mesh.shader = ShaderHandle(level, mesh.shader);
    CreateBuffers();
    // Marking the rotation makes the first Update go through Recompute, which fills the world
    // planes, the inverse rotation and the matrix rows.
    m_dirty = DIRTY_POSITION | DIRTY_ROTATION;
}

cBspModel::cBspModel(const cBspTree& level, const tBspBrush& brush)
{
    const tBspLevel& records = level.Level();
    // All sides are checked before anything is built, so a refused brush leaves no half-made part.
    for (int k = brush.firstSide; k < brush.firstSide + brush.numSides; ++k)
        if (records.brushSides[k].surf < 0)
        {
            cDebugSystem::SendToLog(LOG_BSP, "cBspModel: brush side %d has no surface\n", k);
            return;
        }
    if (brush.numSides < 1) return;
    // The centre of the brush becomes the model's origin: geometry is stored relative to it, and
    // the position puts it back.
    const tVect3 centre = Centre(brush.bound);
    m_vPosRel = m_lastPos = centre;
    m_bound = brush.bound;
    m_mRotRel = i3x3;
    m_mWorldTM = i4x4;
    tModelBrush part;
    part.flags = brush.flags;
    for (int i = 0; i < 3; ++i)
        m_extents[i] = part.extents[i] = (brush.bound.max[i] - brush.bound.min[i]) * 0.5f;
    int shader = records.surfs[records.brushSides[brush.firstSide].surf].shader;
    // One DuplicateShader result, made from the first side's shader, serves all sides and the
    // single mesh.
    shader = DuplicateShader(shader);
    tBrushModelMesh mesh;
    mesh.shader = shader;
    std::vector<tMeshVertex> vertices;
    for (int k = brush.firstSide; k < brush.firstSide + brush.numSides; ++k)
    {
        const tBspBrushSide& brushSide = records.brushSides[k];
        const tSurfaceBsp& surf = records.surfs[brushSide.surf];
        const tVXBsp* verts = records.surfVerts.data() + records.surfVertStarts[brushSide.surf];
        tModelSide side;
        side.plane = records.planes[surf.plane];
        // Moves the plane into model space. With normal (1, 0, 0), distance 10 and a centre at x =
        // 6, the new distance is 4.
        side.plane.d -= Dot(side.plane.normal, centre);
        side.shader = shader;
        if (brushSide.unknown >= 0 && brushSide.unknown < records.numTexVecs)
            std::memcpy(side.texVecs, records.texVecs.data() + size_t(brushSide.unknown) * 32, 32);
        // The two offsets take up the shift of origin, so a point keeps its texture coordinates
        // although its position is now relative to the centre.
        side.texVecs[6] += Dot(tVect3{side.texVecs[0], side.texVecs[1], side.texVecs[2]}, centre);
        side.texVecs[7] += Dot(tVect3{side.texVecs[3], side.texVecs[4], side.texVecs[5]}, centre);
        // The foot of the perpendicular from the model's origin to the face. Measuring from it
        // removes the part of s and t that runs along the normal; vectors lying in the face are
        // unaffected.
        const tVect3 onPlane = side.plane.normal * side.plane.d;
        const tVect3 s{side.texVecs[0], side.texVecs[1], side.texVecs[2]};
        const tVect3 t{side.texVecs[3], side.texVecs[4], side.texVecs[5]};
        // Indices are 16 bits wide and count across all sides, so the whole brush must stay within
        // 65536 vertices.
        const uint16_t first = static_cast<uint16_t>(vertices.size());
        for (int i = 0; i < surf.numVerts; ++i)
        {
            side.points.push_back(verts[i].pos - centre);
            side.normals.push_back(verts[i].nor);
            const tVect3 p = side.points.back();
            vertices.push_back({p, verts[i].nor, Dot(s, p - onPlane) + side.texVecs[6],
                                Dot(t, p - onPlane) + side.texVecs[7]});
        }
        // A fan around the first vertex: four vertices give 0, 1, 2 and 0, 2, 3. Fewer than three
        // give no triangle.
        for (int i = 0; i + 2 < surf.numVerts; ++i)
            for (int corner : {0, i + 1, i + 2})
                mesh.indices.push_back(static_cast<uint16_t>(first + corner));
        part.sides.push_back(std::move(side));
    }
    mesh.vertexCount = static_cast<int32_t>(vertices.size());
    mesh.vertices.resize(vertices.size() * sizeof(tMeshVertex));
    if (!vertices.empty()) std::memcpy(mesh.vertices.data(), vertices.data(), mesh.vertices.size());
    m_parts.push_back(std::move(part));
    m_meshes.push_back(std::move(mesh));
    m_dirty = DIRTY_POSITION | DIRTY_ROTATION;
}

void cBspModel::SetPos(const tVect3& position)
{
    if (position.x == m_vPosRel.x && position.y == m_vPosRel.y && position.z == m_vPosRel.z) return;
    m_vPosRel = position;
    m_dirty |= DIRTY_POSITION;
}

void cBspModel::SetRot(const m3x3& rotation)
{
    // Compared with the last accepted rotation, not the last one passed in, so tiny steps add up
    // until they exceed the tolerance and take effect.
    bool same = true;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            same = same && std::fabs(rotation[i][j] - m_mRotRel[i][j]) <= 1e-7f;
    if (same) return;
    m_mRotRel = rotation;
    m_dirty |= DIRTY_ROTATION;
}

void cBspModel::SetTM(const m4x4& matrix)
{
    // Row 3 holds the translation. Each setter marks only what changed, so a pure move still takes
    // the cheaper Shift path.
    SetPos(matrix.Row(3));
    SetRot(Mat4x4ToMat3x3(matrix));
}

void cBspModel::UpdateTM(int)
{
    UpdateWhenDirty();
}

void cBspModel::GetAABB(tAABB& box)
{
    // The setters leave m_bound untouched, so it has to be brought up to date before it is copied
    // out.
    UpdateWhenDirty();
    box = m_bound;
}

void cBspModel::Update(float)
{
    if (!m_dirty) return;
    m_mWorldTM.SetRow(3, m_vPosRel);
    // Recompute already uses the new position, so a move together with a rotation needs no Shift.
    if (m_dirty & DIRTY_ROTATION)
        Recompute();
    else
        Shift(m_vPosRel - m_lastPos);
    // m_lastPos is the position the world state was built for. Moves from 0 to 3 to 5 between
    // updates therefore become one shift by 5, and it may only be overwritten after that shift.
    m_lastPos = m_vPosRel;
    m_dirty = 0;
}

// Everything from the model-space data, after a rotation.
void cBspModel::Recompute()
{
    m_invRot = Transposed(m_mRotRel);
    for (int i = 0; i < 3; ++i)
        m_mWorldTM.SetRow(i, m_mRotRel.Row(i));
    m_bound = EmptyBound();
    for (tModelBrush& part : m_parts)
    {
        for (tModelSide& side : part.sides)
        {
            // Rotates and moves the plane's point nearest the model's origin, then measures the
            // distance again. Unrotated, normal (1, 0, 0) and distance 4 at x = 6 give 10.
            const tVect3 point = side.plane.normal * side.plane.d * m_mRotRel + m_vPosRel;
            side.worldNormal = side.plane.normal * m_mRotRel;
            side.worldDist = Dot(side.worldNormal, point);
        }
        PartBound(part);
        m_bound.Add(part.bound);
    }
    // A flat model gets some thickness around its middle: 5 to 5 becomes 4.8 to 5.2. Only the
    // model's bound is widened, not those of its parts.
    for (int i = 0; i < 3; ++i)
        if (m_bound.max[i] - m_bound.min[i] < MIN_THICKNESS)
        {
            const float middle = (m_bound.min[i] + m_bound.max[i]) * 0.5f;
            m_bound.min[i] = middle - MIN_THICKNESS * 0.5f;
            m_bound.max[i] = middle + MIN_THICKNESS * 0.5f;
        }
}

void cBspModel::PartBound(tModelBrush& part) const
{
    part.bound = EmptyBound();
    // These parts are bounded by their oriented box. Four corner offsets, each added to and
    // subtracted from the centre, give all eight corners.
    if ((part.flags & MODEL_BRUSH_FLAT) || (m_modelFlags & BRUSH_MODEL_BOX_BOUNDS))
    {
        const tVect3 a = part.axes[0] * m_mRotRel * part.extents[0];
        const tVect3 b = part.axes[1] * m_mRotRel * part.extents[1];
        const tVect3 c = part.axes[2] * m_mRotRel * part.extents[2];
        const tVect3 centre = part.centre * m_mRotRel + m_vPosRel;
        for (const tVect3& corner : {a + b + c, a + b - c, a - b + c, a - b - c})
        {
            part.bound.Add(centre + corner);
            part.bound.Add(centre - corner);
        }
        return;
    }
    // Otherwise the bound is fitted to the turned face points; a part without points keeps the
    // inverted empty box.
    for (const tModelSide& side : part.sides)
        for (const tVect3& p : side.points)
            part.bound.Add(p * m_mRotRel + m_vPosRel);
}

// The world state moved by delta, after a move without rotation.
void cBspModel::Shift(const tVect3& delta)
{
    // Moving both ends equally keeps the minimum thickness Recompute has set.
    m_bound.min += delta;
    m_bound.max += delta;
    for (tModelBrush& part : m_parts)
    {
        part.bound.min += delta;
        part.bound.max += delta;
        // Normals do not change in a move, so a distance grows only by the part of delta along its
        // normal: (5, 2, 0) adds 2 for a normal of (0, 1, 0).
        for (tModelSide& side : part.sides)
            side.worldDist += Dot(delta, side.worldNormal);
    }
}
