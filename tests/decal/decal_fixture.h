// A small level standing in for the world: floor surfaces 0 (material 0) and 1 (material 2), a
// wall 2 (material 1) and a surface without shader 3, and a material table with a style mapping.
#pragma once

#include "quorblet/decal_materials.h"
#include "quorblet/decal_world.h"

#include <gtest/gtest.h>

#include <vector>

namespace test
{
class FakeDecalWorld : public cDecalWorld
{
public:
    static constexpr int kMaterials[4] = {0, 2, 1, -1};

    int GetNumLeafs() const override { return 2; }
    int GetNumSurfaces() const override { return 4; }
    int GetSurfMaterial(int surface) const override { return kMaterials[surface]; }
    void ProjectDecal(int leaf, int surface, int shader, const tDecalSquare& square,
                      tDecalProjection& out) override
    {
        out.count = 0;
        ++projections;
        std::vector<tProjSurf> candidates;
        for (int s = 0; s < 3; ++s)
            candidates.push_back({polygons[s], 4, normals[s], s});
        ProjectDecalOnPolys(square, candidates.data(), 3, leaf, out);
    }
    void GetSurfaceColor(int surface, const tVect3&, uint32_t& colour) const override
    {
        colour = 0x00102030u + static_cast<uint32_t>(surface);
    }

    // Two floor halves meeting at x = 0 and a wall at z = 5 facing -z.
    tVect3 polygons[3][4] = {{{-5, 0, -5}, {0, 0, -5}, {0, 0, 5}, {-5, 0, 5}},
                             {{0, 0, -5}, {5, 0, -5}, {5, 0, 5}, {0, 0, 5}},
                             {{-5, 0, 5}, {5, 0, 5}, {5, 5, 5}, {-5, 5, 5}}};
    tVect3 normals[3] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}};
    int projections = 0;
};

// Material 1 turns every requested style into style 1.
class MappingMaterial : public cMaterialBase
{
public:
    int GetDecal(int) override { return 1; }
};

class DecalManagerTest : public ::testing::Test
{
protected:
    DecalManagerTest()
    {
        materials.Define("floor");
        materials.SetCreateMaterialCallback([] { return static_cast<cMaterialBase*>(new MappingMaterial); });
        materials.Define("wall");
        materials.SetCreateMaterialCallback(nullptr);
        materials.Define("carpet");
        manager.SetWorld(&world);
        manager.SetMaterials(&materials);
        AddStyle(-1.0f); // 0: endless
        AddStyle(4.0f);  // 1: four seconds
    }

    void AddStyle(float life, int shader = 7)
    {
        tWorldDecalStyle style{{shader, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f, 0.5f, 0}, -1, 0, life};
        manager.DefineStyle(style);
    }

    // A decal of one triangle with the style's life on surface 0.
    void AddPlain(int style)
    {
        manager.AddDecalData(0, 0, style, 7, std::vector<tVXColor>(3, tVXColor{{0, 0, 0}, 0xFFFFFFFFu, 0, 0}),
                             {0, 1, 2}, {0, 0, 0});
    }

    FakeDecalWorld world;
    cMaterialManager materials;
    cWorldDecalManager manager;
};
} // namespace test
