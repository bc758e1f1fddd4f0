// cModelColl queries: each brought into the space of a mesh's bone. Rays test the meshes whose box
// they enter, nearest entry first, and stop at a mesh that starts beyond the best hit.
#include "quorblet/model_coll.h"

#include "quorblet/bone_static.h"
#include "quorblet/data_stream.h"
#include "quorblet/model_box.h"
#include "quorblet/model_geometry.h"
#include "quorblet/render.h"
#include "quorblet/render_camera.h"

#include <algorithm>

namespace
{
// The six faces of the world box as planes of the bone's space, normals pointing into the box.
void ModelCollBoxPlanes(const tAABB& box, const m4x4& boneTM, _tPlane (&planes)[6])
{
    // Points are row vectors multiplied by the matrix, so the translation is in the fourth row.
    const tVect3 translation{boneTM.m[3][0], boneTM.m[3][1], boneTM.m[3][2]};
    for (int face = 0; face < 6; ++face)
    {
        const int axis = face % 3;
        const float sign = face < 3 ? 1.0f : -1.0f;
        tVect3 world{0, 0, 0};
        world[axis] = sign;
        // In the form n.p - d >= 0, a box from 2 to 5 on x gives d = 2 for normal +x and d = -5
        // for normal -x.
        const float d = sign * (face < 3 ? box.min[axis] : box.max[axis]);
        _tPlane& plane = planes[face];
        plane = {};
        // Putting p * boneTM into the world plane and gathering the terms of p gives this matrix
        // column as the normal, with the translation's share taken off d. The inverse matrix is
        // not needed.
        for (int i = 0; i < 3; ++i)
            plane.normal[i] = boneTM.m[i][axis] * sign;
        plane.d = d - Dot(world, translation);
        plane.SetOct();
    }
}

// Where a query meets one mesh: the bone's transform both ways and the query in the bone's space.
struct tModelCollLocal
{
    // Must stay declared before inverse: members are initialised in declaration order, and inverse
    // is computed from it.
    m4x4 boneTM;
    m4x4 inverse;
    tAABB box;
    _tPlane planes[6];

    tModelCollLocal(cBoneStatic* bone, const tAABB& world)
        : boneTM(bone->GetTM()), inverse(ModelMatInv(boneTM))
    {
        // The box is aligned to the bone's axes, so it can be larger than the turned world box;
        // the planes keep the exact shape.
        TransformAABB(world, inverse, box);
        ModelCollBoxPlanes(world, boneTM, planes);
    }
};
} // namespace

// Brings the ray into each mesh's bone space and lists the meshes whose box it enters. Returns the
// length of that list in m_arrMeshOrder; rays and distances stay indexed by mesh. Callers check
// IsBound first, as bones is indexed without a test.
int cModelColl::SortMeshesOnRay(const tVect3& start, const tVect3& end, const tVect3& dir,
                                tMeshCollBones bones)
{
    int count = 0;
    for (int i = 0; i < int(m_meshes.size()); ++i)
    {
        const cMeshColl& mesh = *m_meshes[size_t(i)];
        const m4x4 inverse = ModelMatInv(bones[mesh.GetBoneIndex()]->GetTM());
        tMeshRay& ray = m_arrMeshRay[i];
        ray.start = start * inverse;
        ray.end = end * inverse;
        tVect3 entry;
        // The distance of a mesh missed here stays stale, which does no harm because the mesh is
        // not listed.
        if (!ClipSegmentAABB(ray.start, ray.end, &mesh.GetBound(), &entry)) continue;
        VectRot4x4(dir, inverse, ray.dir);
        const float length = Dot(ray.end - ray.start, ray.dir);
        // A fraction of the ray, not a length, so values from different bone spaces can be
        // compared: entering at 4 on a ray of 10 gives 0.4.
        m_arrMeshDist[i] = length != 0 ? Dot(entry - ray.start, ray.dir) / length : 0;
        m_arrMeshOrder[count++] = uint8_t(i);
    }
    // Stable, so meshes entered at the same distance keep their order in the model.
    std::stable_sort(m_arrMeshOrder, m_arrMeshOrder + count,
                     [](uint8_t a, uint8_t b) { return m_arrMeshDist[a] < m_arrMeshDist[b]; });
    return count;
}

// Returns 1 with the nearest hit, 0 for none, or -1 when a mesh reports a negative result; hit is
// then the start, and normal and mesh are not set.
int cModelColl::RayHit(const tVect3& start, const tVect3& end, tVect3& hit, tVect3& normal, int& mesh,
                       tMeshCollBones bones)
{
    // Equal ends give no direction to normalise.
    if (!IsBound() || start == end) return 0;
    const int count = SortMeshesOnRay(start, end, Unit(end - start), bones);
    float best = 1.0f;
    int found = -1;
    tVect3 localHit, localNormal;
    for (int k = 0; k < count; ++k)
    {
        const int i = m_arrMeshOrder[k];
        // Entries are sorted, so once one lies beyond best, those after it do too. With best at
        // 0.3, a mesh entered at 0.4 is passed over.
        if (m_arrMeshDist[i] > best) continue;
        const tMeshRay& ray = m_arrMeshRay[i];
        tVect3 point, faceNormal;
        // The ray is cut at the best hit so far, so a new hit replaces the old one without being
        // compared.
        const int result = m_meshes[size_t(i)]->RayHit(ray.start, ray.start + (ray.end - ray.start) * best,
                                                       point, faceNormal);
        if (result < 0)
        {
            hit = start;
            return -1;
        }
        if (result == 0) continue;
        found = i;
        localHit = point;
        localNormal = faceNormal;
        const float length = Dot(ray.end - ray.start, ray.dir);
        if (length != 0) best = Dot(point - ray.start, ray.dir) / length;
    }
    if (found < 0) return 0;
    // The hit stayed in bone space during the search, so only the winner is transformed back.
    const m4x4& boneTM = bones[m_meshes[size_t(found)]->GetBoneIndex()]->GetTM();
    hit = localHit * boneTM;
    VectRot4x4(localNormal, boneTM, normal);
    VectNor(normal);
    mesh = found;
    return 1;
}

// Passes on RayHit's result, including -1, and drops the details.
int cModelColl::Point2Point(const tVect3& start, const tVect3& end, tMeshCollBones bones)
{
    tVect3 hit, normal;
    int mesh = -1;
    return RayHit(start, end, hit, normal, mesh, bones);
}

int cModelColl::PointInSolid(const tVect3& point, tMeshCollBones bones)
{
    if (!IsBound()) return 0;
    for (cMeshColl* mesh : m_meshes)
        if (mesh->PointInSolid(point * ModelMatInv(bones[mesh->GetBoneIndex()]->GetTM()))) return 1;
    return 0;
}

void cModelColl::GetCollDataInBound(const tAABB& box, cCollDatas& data, tMeshCollBones bones)
{
    if (!IsBound()) return;
    for (cMeshColl* mesh : m_meshes)
    {
        cBoneStatic* bone = bones[mesh->GetBoneIndex()];
        tAABB world;
        // A cheap test in world space first: the inverse matrix and the planes are worked out only
        // for meshes that can matter.
        TransformAABB(mesh->GetBound(), bone->GetTM(), world);
        if (!world.Touch(box)) continue;
        const tModelCollLocal local(bone, box);
        mesh->GetCollDataInBound(local.planes, 6, local.box, data, local.boneTM);
    }
}

// Writes a mesh count and then, for each mesh kept, its index, both matrices aligned to 16 and the
// mesh's own part. The matrices are stored, so a replay uses the pose of this moment and needs no
// bones. Returns the start position as the handle, or -1 when nothing was cached.
int cModelColl::SetHitCache(const tAABB& box, tMeshCollBones bones)
{
    cDataStream* stream = m_pHitCacheStm;
    if (!IsBound() || !stream) return -1;
    const int handle = stream->GetWritePos();
    stream->Write(uint8_t(0));
    uint8_t count = 0;
    for (int i = 0; i < int(m_meshes.size()); ++i)
    {
        cMeshColl* mesh = m_meshes[size_t(i)];
        const tModelCollLocal local(bones[mesh->GetBoneIndex()], box);
        if (!mesh->GetBound().Touch(local.box)) continue;
        // Rewinding to here removes the index, padding and matrices of a mesh that wrote nothing.
        const int mark = stream->GetWritePos();
        stream->Write(uint8_t(i));
        stream->WriteAlign(16);
        stream->Write(local.boneTM);
        stream->Write(local.inverse);
        if (mesh->SetHitCache(local.box, local.planes, 6, *stream))
            ++count;
        else
            stream->SetWritePos(mark);
    }
    const int end = stream->GetWritePos();
    // Rewound before the test, so an empty cache takes no room in the stream.
    stream->SetWritePos(handle);
    if (!count) return -1;
    stream->Write(count);
    stream->SetWritePos(end);
    return handle;
}

// The handle must come from this model's SetHitCache, with the same mesh list and no emptying
// since, because the cache names meshes by index.
int cModelColl::HitCache(int handle, const tVect3& start, const tVect3& end, tVect3& hit, tVect3& normal)
{
    cDataStream* stream = m_pHitCacheStm;
    if (!IsBound() || !stream || handle < 0 || handle >= stream->GetWritePos()) return 0;
    stream->SetReadPos(handle);
    const int count = stream->ReadByte();
    // The end in world space, drawn in to each hit.
    tVect3 current = end;
    bool found = false;
    for (int k = 0; k < count; ++k)
    {
        const int index = stream->ReadByte();
        stream->ReadAlign(16);
        m4x4 boneTM, inverse;
        stream->Read(boneTM);
        stream->Read(inverse);
        if (!stream->IsValid() || index >= int(m_meshes.size())) break;
        tVect3 localHit, localNormal;
        // The mesh must read exactly its own part, even on a miss, or the next index would be
        // taken from the wrong place.
        const int result = m_meshes[size_t(index)]->HitCache(start * inverse, current * inverse, localHit,
                                                             localNormal, *stream);
        if (result < 0)
        {
            hit = start;
            return -1;
        }
        if (result == 0) continue;
        found = true;
        // Later meshes are tested only up to this point, so the last hit found is the nearest. The
        // meshes need no sorting for that.
        current = localHit * boneTM;
        VectRot4x4(localNormal, boneTM, normal);
    }
    if (!found) return 0;
    // Normalised once at the end, since earlier normals may have been overwritten.
    VectNor(normal);
    hit = current;
    return 1;
}

void cModelColl::GetBound(tAABB& out, tMeshCollBones bones)
{
    out.Init();
    if (!IsBound()) return;
    for (cMeshColl* mesh : m_meshes)
    {
        tAABB world;
        // Boxes the mesh's already boxed extent, so the result can be larger than GetExactBound's.
        TransformAABB(mesh->GetBound(), bones[mesh->GetBoneIndex()]->GetTM(), world);
        out.Add(world);
    }
}

void cModelColl::GetExactBound(tAABB& out, tMeshCollBones bones)
{
    out.Init();
    if (!IsBound()) return;
    for (cMeshColl* mesh : m_meshes)
    {
        tAABB world;
        // Costs a pass over the mesh's vertices where the mesh is a cMeshCollBsp; GetBound
        // transforms one box per mesh.
        mesh->GetExactBound(bones[mesh->GetBoneIndex()]->GetTM(), world);
        out.Add(world);
    }
}

void cModelColl::DrawDebug(tMeshCollBones bones, uint32_t line, int shader, uint32_t fill)
{
    if (!IsBound() || !render) return;
    for (cMeshColl* mesh : m_meshes)
    {
        tAABB world;
        TransformAABB(mesh->GetBound(), bones[mesh->GetBoneIndex()]->GetTM(), world);
        // Meshes out of view are skipped whole, which saves drawing their triangles one at a time.
        if (render->GetCamera().BoxInView(world, 63)) mesh->DrawDebug(bones, line, shader, fill);
    }
}
