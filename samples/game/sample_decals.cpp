/*
 * Leaves marks on the level and its door where rays hit them. Start writes the mark's texture and
 * defines its shader, then sets up the materials and the decal manager that is given them. The
 * console command parses a ray and passes it to ShootRay, which lets the door take the mark if it
 * is nearer than the level and otherwise adds it to the world's decals. Update ages and Draw shows
 * the world's marks, while the door's marks are kept by its brush model.
 */
#include "sample_decals.h"

#include "sample_arguments.h"

#include "quorblet/bsp_model.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/console.h"
#include "quorblet/decal_materials.h"
#include "quorblet/decal_world.h"
#include "quorblet/obj_entity.h"
#include "quorblet/render.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace
{
constexpr uint32_t kMarkColour = 0xFF101010u;
constexpr char kMaterials[] = "DefineMaterial(\"level\")\n";
constexpr char kMarkShader[] =
    "function SampleMark() BeginShader(); FogDisable(); ZWriteDisable(); BufferType(SHADER_MESH); "
    "Cull(SHADER_NONE); BeginStage(); Texture(\"Textures/Level/mark.tga\"); ColorGen(SHADER_VERTEX_COLOR); "
    "EndStage(); BeginBlend(SHADER_BLEND); EndBlend(); EndShader(); end;";
// Half a metre across, gone after four seconds.
constexpr char kStyles[] = "DefineDecal(\"SampleMark\", \"SampleMark\", 0, 0, 1, 1, 0.25, 0.25, 0, 0)\n"
                           "SetDecalLife(4)\n";

// Every hit on the level leaves the sample's one mark, whatever style was asked for: brush models
// take the style their faces' material picks for "none".
class cSampleMaterial : public cMaterialBase
{
public:
    int GetDecal(int) override { return 0; }
};

cMaterialBase* MakeSampleMaterial()
{
    return new cSampleMaterial;
}

// The builder's brush sides name no surface: the surface is the one whose plane holds the point.
bool SurfaceAt(cBspTree& tree, tRayHitInfo& hit)
{
    // Candidates come from a box 0.1 wide round the point, at most 32 of them. One matches when
    // its normal is within about 8 degrees of the hit's and the point lies less than 0.01 off its
    // plane; the first match wins.
    const tAABB box{hit.point - tVect3{0.05f, 0.05f, 0.05f}, hit.point + tVect3{0.05f, 0.05f, 0.05f}};
    tProjSurf found[32];
    int count = 0;
    tree.ProjSurfsInBound(box, found, count, 32, DECAL_SURFACE_MASK);
    for (int i = 0; i < count; ++i)
        if (found[i].vertexCount >= 3 && Dot(found[i].normal, hit.normal) > 0.99f &&
            std::fabs(Dot(hit.point - found[i].vertices[0], found[i].normal)) < 0.01f)
        {
            hit.surface = found[i].surface;
            return true;
        }
    return false;
}
// Where the ray enters the box (slab test): the distance and the face's outward normal.
bool RayEntersBox(const tVect3& start, const tVect3& dir, const tAABB& box, float& at, tVect3& normal)
{
    // The ray is inside the box from its last entry into a slab to its first exit from one. From x
    // = 0 along +x, a box from 2 to 3 gives enter = 2, leave = 3 and the normal -1 on x.
    float enter = 0.0f, leave = 1e30f;
    int axis = -1;
    for (int a = 0; a < 3; ++a)
    {
        // Parallel to this pair of faces: no division is possible, so the ray either misses
        // outright or this axis sets no limit.
        if (std::fabs(dir[a]) < 1e-6f)
        {
            if (start[a] < box.min[a] || start[a] > box.max[a]) return false;
            continue;
        }
        float t0 = (box.min[a] - start[a]) / dir[a], t1 = (box.max[a] - start[a]) / dir[a];
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > enter) enter = t0, axis = a;
        leave = std::min(leave, t1);
    }
    // axis is still -1 when the ray starts inside the box, which counts as no hit.
    if (axis < 0 || enter > leave) return false;
    at = enter;
    normal = {0, 0, 0};
    normal[axis] = dir[axis] > 0.0f ? -1.0f : 1.0f;
    return true;
}
} // namespace

cSampleDecals::~cSampleDecals()
{
    Stop();
}

void cSampleDecals::Start(const std::string& dataFolder, cBspTree* tree)
{
    Stop();
    m_tree = tree;
    const std::filesystem::path folder = std::filesystem::path(dataFolder) / "Textures" / "Level";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    cTexture::SaveTga((folder / "mark.tga").string().c_str(), 1, 1, &kMarkColour);
    if (shaderManager) shaderManager->ExecuteBuffer(kMarkShader);
    InitMaterials(nullptr, MakeSampleMaterial);
    materialManager->LoadBuffer(kMaterials);
    InitDecalManager(tree, materialManager);
    GetWorldDecalManager()->UseSurfaceColor(0);
    GetWorldDecalManager()->LoadDecalStylesBuffer(kStyles);
    if (console) console->AddMemberFunc("shoot", this, &cSampleDecals::Shoot);
}

void cSampleDecals::Update(float seconds)
{
    if (GetWorldDecalManager()) GetWorldDecalManager()->Update(seconds);
}

void cSampleDecals::Draw()
{
    if (!GetWorldDecalManager() || !render) return;
    GetWorldDecalManager()->Draw();
}

void cSampleDecals::Shoot(const char* x, const char* y, const char* z, const char* dx, const char* dy,
                          const char* dz)
{
    float ray[6];
    if (!sample_arguments::ReadNumbers("shoot", {x, y, z, dx, dy, dz}, ray)) return;
    tVect3 dir{ray[3], ray[4], ray[5]};
    if (!VectNor(dir))
    {
        if (console) console->Print("shoot: the direction has no length");
        return;
    }
    ShootRay({ray[0], ray[1], ray[2]}, dir);
}

void cSampleDecals::ShootRay(const tVect3& start, const tVect3& dir)
{
    if (!m_tree || !GetWorldDecalManager()) return;
    tRayHitInfo hit;
    const bool world = m_tree->RayHit(start, dir, 100.0f, hit, RAY_BRUSHES | RAY_SURFACE) == 1;
    // The door is tried up to the distance of the level hit, or 100 when there was none, so a wall
    // in front of the door takes the mark itself.
    if (ShootDoor(start, dir, world ? VectLen(hit.point - start) : 100.0f)) return;
    if (!world || (hit.surface < 0 && !SurfaceAt(*m_tree, hit)))
    {
        if (console) console->Print("shoot: nothing hit");
        return;
    }
    // Steps 0.05 off the surface into the open, as a point right on the plane could be sorted to
    // its solid side; a negative leaf falls back to 0.
    const int leaf = m_tree->GetLeaf(hit.point + hit.normal * 0.05f);
    GetWorldDecalManager()->AddDecal(leaf < 0 ? 0 : leaf, hit.surface, hit.point, hit.normal, 0, 1.0f, 0.0f);
    if (console)
        console->Print("shoot: surface %d at %.2f %.2f %.2f, %d decals", hit.surface, double(hit.point.x),
                       double(hit.point.y), double(hit.point.z), GetWorldDecalManager()->GetDecalCount());
}

int cSampleDecals::ShootDoor(const tVect3& start, const tVect3& dir, float length)
{
    cModel* model = m_door ? m_door->GetModel() : nullptr;
    if (!model || model->GetModelType() != MODEL_TYPE_BSP) return 0;
    float at = 0.0f;
    tVect3 normal;
    if (!RayEntersBox(start, dir, m_door->GetBBox(), at, normal) || at > length) return 0;
    auto& door = static_cast<cBspModel&>(*model);
    // The door's decals are laid in model space, so the world hit goes through the inverse of the
    // door's matrix. The normal takes just the 3x3 part, since a direction must not be shifted.
    const m4x4 toModel = InvMat(door.GetTM());
    const tVect3 point = start + dir * at;
    door.GetDecals().AddDecal(point * toModel, normal * Mat4x4ToMat3x3(toModel), 0, 1.0f);
    if (console)
        console->Print("shoot: door at %.2f %.2f %.2f, %d decals", double(point.x), double(point.y),
                       double(point.z), door.GetDecals().GetCount());
    return 1;
}

void cSampleDecals::Stop()
{
    // m_tree doubles as the mark that Start has run, so a second Stop does nothing. The decal
    // manager was given the material manager and so closes before it.
    if (!m_tree) return;
    if (console) console->RemoveSlot("shoot");
    CloseDecalManager();
    CloseMaterials();
    m_tree = nullptr;
}
