// Fixtures of the collision mesh tests: triangle shapes (boxes, random soups) turned into "mesh"
// data items, a small posed skeleton, collision meshes built or read back from bytes, and the
// brute-force references the meshes are checked against.
#pragma once

#include "../../tools/test_character/character_items.h"
#include "anim/skeleton_fixtures.h"

#include "quorblet/data_item_file_model.h"
#include "quorblet/mesh_coll_brush.h"
#include "quorblet/mesh_coll_bsp.h"
#include "quorblet/model_coll.h"
#include "quorblet/model_geometry.h"

#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace test
{
// Triangles seen from outside run counter-clockwise: (b - a) x (c - a) points out.
struct tCollShape
{
    std::vector<tVect3> verts;
    std::vector<std::array<int, 3>> tris;

    void AddTriangle(const tVect3& a, const tVect3& b, const tVect3& c)
    {
        const int first = int(verts.size());
        verts.insert(verts.end(), {a, b, c});
        tris.push_back({first, first + 1, first + 2});
    }
    // Each face as two triangles, corners turned by the matrix (rotation and translation).
    void AddBox(const tVect3& centre, const tVect3& half, const m4x4& turn = i4x4)
    {
        for (int axis = 0; axis < 3; ++axis)
            for (float sign : {-1.0f, 1.0f})
            {
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                tVect3 corner[4];
                for (int c = 0; c < 4; ++c)
                {
                    tVect3 p{0, 0, 0};
                    p[axis] = sign * half[axis];
                    p[u] = ((c == 1 || c == 2) ? 1.0f : -1.0f) * half[u] * sign;
                    p[v] = (c >= 2 ? 1.0f : -1.0f) * half[v];
                    corner[c] = (p + centre) * turn;
                }
                AddTriangle(corner[0], corner[1], corner[2]);
                AddTriangle(corner[0], corner[2], corner[3]);
            }
    }
};

// A data-item file whose root holds "mesh" items; the items live as long as the file.
class cCollItems
{
public:
    cCollItems() { testchar::StartTree(m_file, "lod", &cDataItemFile_Model::DeclareMesh); }
    cDataItemNode& Root() { return *m_file.GetDataRoot(); }
    cDataItemNode& AddMesh(const tCollShape& shape, const std::vector<std::string>& bones)
    {
        auto* mesh = static_cast<cDataItemNode*>(Root().Add(m_file.GetDefPool().CreateItem("mesh")));
        mesh->Add(testchar::Words(m_file, "bone", bones));
        std::vector<std::array<float, 3>> positions;
        for (const tVect3& p : shape.verts)
            positions.push_back({p.x, p.y, p.z});
        mesh->Add(testchar::Rows<3>(m_file, "vertex_pos", positions));
        auto* triangles =
            static_cast<cDataItemCustom*>(mesh->Add(m_file.GetDefPool().CreateItem("triangle_indexed")));
        for (size_t t = 0; t < shape.tris.size(); ++t)
            for (int corner = 0; corner < 3; ++corner)
                static_cast<cDataItemInt*>(triangles->GetSubItem(corner))->Set(shape.tris[t][corner], int(t));
        return *mesh;
    }

private:
    cDataItemFile_Model m_file;
};

// Three bones: "root" at the origin, "arm" below it moved and turned, "hand" below the arm.
inline SkeletonPtr CollSkeleton()
{
    SkeletonPtr skeleton = NewSkeleton();
    AddBone(*skeleton, "Bone", "root", -1);
    AddBone(*skeleton, "Bone", "arm", 0, {2, 0, 0})->SetRotRel(tVect3{0, 30, 0});
    AddBone(*skeleton, "Bone", "hand", 1, {0, 0, 3})->SetRotRel(tVect3{20, 0, 10});
    skeleton->Rebuild();
    return skeleton;
}

template <class T> struct tReleaser
{
    void operator()(T* object) const { object->Release(); }
};
template <class T> using CollPtr = std::unique_ptr<T, tReleaser<T>>;

template <class T> CollPtr<T> NewColl()
{
    return CollPtr<T>(static_cast<T*>(T::CreateModel()));
}

// The mesh of the kind built from the shape on the bone, null when Create refuses it.
template <class T>
CollPtr<T> BuildCollMesh(const tCollShape& shape, const cBoneSkeleton& skeleton, const char* bone = "root")
{
    cCollItems items;
    CollPtr<T> mesh = NewColl<T>();
    if (!mesh->Create(items.AddMesh(shape, {bone}), skeleton)) return nullptr;
    return mesh;
}

// Random boxes spread over a cube of the given half-size, none touching another.
inline tCollShape RandomBoxes(std::mt19937& random, int count, float spread)
{
    tCollShape shape;
    std::uniform_real_distribution<float> place(-spread, spread), size(0.2f, 0.8f), angle(-180, 180);
    std::vector<std::pair<tVect3, float>> placed;
    while (int(placed.size()) < count)
    {
        const tVect3 centre{place(random), place(random), place(random)};
        const tVect3 half{size(random), size(random), size(random)};
        const float radius = VectLen(half);
        bool clear = true;
        for (const auto& [other, otherRadius] : placed)
            clear = clear && VectLen(other - centre) > radius + otherRadius + 0.01f;
        if (!clear) continue;
        placed.push_back({centre, radius});
        m4x4 turn;
        turn.AnglesToMat4x4(angle(random), angle(random), angle(random));
        shape.AddBox(
            nullVect, half,
            turn *
                [&]
                {
                    m4x4 move = i4x4;
                    move.m[3][0] = centre.x;
                    move.m[3][1] = centre.y;
                    move.m[3][2] = centre.z;
                    return move;
                }());
    }
    return shape;
}

// Triangles of random size and direction spread over a cube of the given half-size.
inline tCollShape RandomSoup(std::mt19937& random, int count, float spread)
{
    tCollShape shape;
    std::uniform_real_distribution<float> place(-spread, spread), offset(-0.6f, 0.6f);
    for (int t = 0; t < count; ++t)
    {
        const tVect3 centre{place(random), place(random), place(random)};
        tVect3 corner[3];
        for (tVect3& c : corner)
            c = centre + tVect3{offset(random), offset(random), offset(random)};
        shape.AddTriangle(corner[0], corner[1], corner[2]);
    }
    return shape;
}

inline tVect3 RandomPoint(std::mt19937& random, float spread)
{
    std::uniform_real_distribution<float> place(-spread, spread);
    return {place(random), place(random), place(random)};
}

// Every triangle of the tree, as the leaves hold them, in bone space.
inline std::vector<std::array<tVect3, 3>> TreeTriangles(const cMeshCollBsp& mesh)
{
    std::vector<std::array<tVect3, 3>> triangles;
    for (int l = 0; l < mesh.GetLeafCount(); ++l)
    {
        const std::vector<uint16_t>& indices = mesh.GetLeaf(l).indices;
        for (size_t i = 0; i + 2 < indices.size(); i += 3)
            triangles.push_back(
                {mesh.GetVertex(indices[i]), mesh.GetVertex(indices[i + 1]), mesh.GetVertex(indices[i + 2])});
    }
    return triangles;
}

// The nearest front-side hit over all triangles, the end shrinking to each hit.
inline int BruteForceTriangles(const std::vector<std::array<tVect3, 3>>& triangles, const tVect3& start,
                               const tVect3& end, tVect3& hit)
{
    tVect3 current = end, normal;
    int found = 0;
    for (const auto& t : triangles)
        found |= RayHitTriangle(start, current, t[0], t[1], t[2], &current, &normal);
    if (found) hit = current;
    return found;
}

// A record as bytes with its order byte (the layout cFuzzModelStream reads).
template <class T> std::string CollRecordBytes(const T& object, int bigEndian)
{
    return WriteModelBytes(bigEndian, [&](cModelFileSave* stream) { object.Save(stream); });
}

// Reads the class name and the record of that class, as a skin does; null when refused.
template <class T> CollPtr<T> ReadCollRecord(const std::string& bytes)
{
    const cFuzzModelStream input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    char className[MODEL_STRING_MAX + 2];
    CollPtr<T> object;
    if (input.Stream()->ReadStaticString(className))
    {
        object.reset(CreateModelFromReplicator<T>(cModelReplicator::Find(className)));
        if (object && !object->Load(input.Stream())) object.reset();
    }
    cModelFileSave::SetBigEndian(0);
    return object;
}
} // namespace test
