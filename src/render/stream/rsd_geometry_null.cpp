// The geometry of the device that draws nothing: bones, bounds, flags and counts from a model
// data item, and the registration of its two classes.
#include "quorblet/rsd_geometry_null.h"

#include "quorblet/data_item.h"
#include "quorblet/render_registration.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Builds a geometry that keeps only bones, bounds, flags and counts, with no vertex or index data.
// Instance first reads and checks every mesh child of the data item, then merges the results and
// stores them in the object. Two classes are registered, each through a replicator that pairs its
// name with its instance function.
QB_DEFINE_RSD_CLASS(cRSDRigidNULL);
QB_DEFINE_RSD_CLASS(cRSDBlendedNULL);
QB_RENDER_DEVICE_INIT_PRIORITY
cRenderPipelineReplicator cRSDRigidNULL::m_Replicator(cRSDRigidNULL::GetClassNameA(),
                                                      &cRSDRigidNULL::InstanceFunction);
QB_RENDER_DEVICE_INIT_PRIORITY
cRenderPipelineReplicator cRSDBlendedNULL::m_Replicator(cRSDBlendedNULL::GetClassNameA(),
                                                        &cRSDBlendedNULL::InstanceFunction);

namespace
{
// What one mesh node gives the geometry.
struct tMesh
{
    // Points into the data item and is not owned; null when the mesh has no "bone" entry.
    const cDataItem* bones;
    tAABB bound;
    int vertices;
    int triangles;
    uint16_t flags;
};

bool IsMesh(const cDataItem* item)
{
    return item && item->GetType() == cDataItem::NODE && std::strcmp(item->GetName(), "mesh") == 0;
}

// The first vertex replaces the zero box, so the origin is not drawn into the bound: x values 2
// and 5 give 2 to 5, not 0 to 5. Without vertices the zero box stays.
tAABB BoundOf(const cDataItem& positions)
{
    tAABB bound{{0, 0, 0}, {0, 0, 0}};
    for (int v = 0; v < positions.GetItemCount(); ++v)
    {
        const tVect3 p(DataItemFloat(&positions, 0, v), DataItemFloat(&positions, 1, v),
                       DataItemFloat(&positions, 2, v));
        bound.min =
            v ? tVect3(std::min(bound.min.x, p.x), std::min(bound.min.y, p.y), std::min(bound.min.z, p.z))
              : p;
        bound.max =
            v ? tVect3(std::max(bound.max.x, p.x), std::max(bound.max.y, p.y), std::max(bound.max.z, p.z))
              : p;
    }
    return bound;
}

// The first corner of the triangles outside the vertices, or -1.
int BadCorner(const cDataItem& triangles, int vertices)
{
    for (int t = 0; t < triangles.GetItemCount(); ++t)
        for (int corner = 0; corner < 3; ++corner)
        {
            const int index = DataItemInt(&triangles, corner, t);
            // Corners are numbered through the whole list, so corner 1 of triangle 2 is reported
            // as 7.
            if (index < 0 || index >= vertices) return t * 3 + corner;
        }
    return -1;
}

tAABB Merge(const tAABB& a, const tAABB& b)
{
    return {{std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y), std::min(a.min.z, b.min.z)},
            {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y), std::max(a.max.z, b.max.z)}};
}
} // namespace

// Every failure returns before SetBones, so a rejected data item leaves the bones, flags and
// counts as they were. A null root counts as holding no mesh.
int cRSDGeometryNULL::Instance(cDataItemNode* root, cBoneSkeleton*)
{
    std::vector<tMesh> meshes;
    for (int i = 0; root && i < root->GetItemCount(); ++i)
    {
        const cDataItem* child = root->Get(i);
        if (!IsMesh(child)) continue;
        const auto* node = static_cast<const cDataItemNode*>(child);
        const cDataItem* positions = node->Get("vertex_pos");
        // The size of the list so far is the mesh's number, which skips children that are not
        // meshes.
        if (!positions) return Fail("mesh %d has no vertex positions", static_cast<int>(meshes.size()));
        tMesh mesh{node->Get("bone"), BoundOf(*positions), positions->GetItemCount(), 0,
                   RSD_GEOMETRY_POSITION};
        if (const cDataItem* triangles = node->Get("triangle_indexed"))
        {
            const int bad = BadCorner(*triangles, mesh.vertices);
            if (bad >= 0)
                return Fail("mesh %d: triangle corner %d lies outside its %d vertices",
                            static_cast<int>(meshes.size()), bad, mesh.vertices);
            mesh.triangles = triangles->GetItemCount();
            mesh.flags |= RSD_GEOMETRY_INDEXED;
        }
        const struct
        {
            const char* key;
            uint16_t flag;
        } components[] = {{"vertex_nor", RSD_GEOMETRY_NORMAL},
                          {"vertex_uv", RSD_GEOMETRY_TEXCOORD},
                          {"color_rgb", RSD_GEOMETRY_COLOR},
                          {"color_rgba", RSD_GEOMETRY_COLOR},
                          {"vertex_weight_indexed", RSD_GEOMETRY_WEIGHTS}};
        for (const auto& component : components)
            if (node->Get(component.key)) mesh.flags |= component.flag;
        meshes.push_back(mesh);
    }
    if (meshes.empty()) return Fail("the data item holds no mesh");

    // The bones of every mesh, each bounding the vertices of the meshes that name it.
    cList<const char*> names(8, 8);
    // All names are gathered before any bound is stored, because Add2BoneList can move entries:
    // adding "Bip" to "A", "B" gives "Bip", "B", "A", and an index taken earlier for "A" would be
    // wrong.
    for (const tMesh& mesh : meshes)
        for (int b = 0; mesh.bones && b < mesh.bones->GetItemCount(); ++b)
            if (const char* name = DataItemText(mesh.bones, 0, b)) Add2BoneList(name, names);
    std::vector<tAABB> bounds(static_cast<size_t>(names.Count()));
    // Marks the bones that already have a bound, so that the first mesh sets it and later ones
    // widen it.
    std::vector<bool> bounded(bounds.size(), false);
    uint16_t flags = 0;
    int vertices = 0, triangles = 0;
    for (const tMesh& mesh : meshes)
    {
        for (int b = 0; mesh.bones && b < mesh.bones->GetItemCount(); ++b)
        {
            const char* name = DataItemText(mesh.bones, 0, b);
            const int bone = name ? GetBoneIndex(name, names) : -1;
            if (bone < 0) continue;
            // A bone gets the bound of the whole mesh, whatever the vertex weights say. A mesh
            // without bones adds only to the flags and counts below.
            bounds[bone] = bounded[bone] ? Merge(bounds[bone], mesh.bound) : mesh.bound;
            bounded[bone] = true;
        }
        // A flag in the result means that at least one mesh has the component, not that all do.
        flags |= mesh.flags;
        vertices += mesh.vertices;
        triangles += mesh.triangles;
    }
    // SetBones duplicates the names and copies the bounds, so the local lists may go afterwards.
    // With no names it just clears the old bones.
    SetBones(names.Count(), names.GetItems(), bounds.data());
    SetGeometryFlags(flags);
    m_nVertices = vertices;
    m_nTriangles = triangles;
    return 1;
}
