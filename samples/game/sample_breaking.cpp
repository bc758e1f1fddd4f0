/*
 * Turns shots and spills, typed or called for by the game, into running effects. Smash casts a ray
 * through the level, looks for a crate no farther than the hit, breaks it and throws sparks; Spill
 * and LeakBarrel lay a pool on the floor below a point. The effects started are kept in m_effects,
 * where Update retires those that finish, Draw shows them and Stop ends the rest. Start supplies
 * the level tree and entities that the ray tests and pools depend on.
 */
#include "sample_breaking.h"

#include "sample_arguments.h"
#include "sample_entities.h"

#include "quorblet/bsp_model.h"
#include "quorblet/bsp_ray_hit.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/console.h"
#include "quorblet/decal_projection.h"
#include "quorblet/fx_base.h"
#include "quorblet/fx_breaking.h"
#include "quorblet/fx_manager.h"
#include "quorblet/model.h"
#include "quorblet/obj_entity.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace
{
// The function, the name in FXInfo, the file that WriteFiles makes and the name given to
// StartEffect are all the same word; rename them together. The two scripts below follow the same
// rule.
constexpr char kSparksScript[] = R"(function hit_sparks()
  FXInfo(21, "hit_sparks", CLASSID_CFXSPARKS)
  SPARKSInit(40, 8, 0.03)
  SPARKSBurst(30, 5)
  SPARKSDebit(0, 0)
  SPARKSSpawnPos(0.1, 0.1, 0.1)
  SPARKSSpawnVel(0, 0, 4, 3, 3, 2)
  SPARKSSpawnSize(0.04, 0.02)
  SPARKSSpawnLife(0.8, 0.4)
  SPARKSSpawnColor(1, 0.8, 0.3, 1, 0, 0.2, 0.1, 0)
end
)";

constexpr char kBreakScript[] = R"(function crate_break()
  FXInfo(22, "crate_break", CLASSID_CFXBS)
  FXLife(6, 6, 0, 1, 1, 0)
  BSPush(0, 5, 2)
  BSUMass(1000)
  BSFadeTime(2)
  BSSpawn(0.3)
  BSColision(1, 0.3, 0.1)
end
)";

constexpr char kPoolScript[] = R"(function barrel_pool()
  FXInfo(23, "barrel_pool", CLASSID_CFXPOOL)
  FXLife(60, 60, 0, 1, 1, 0)
  POOLGrow(0.05)
  POOLFade(0.1)
  POOLSize(1.5, 1.5)
  POOLRotation(1)
  POOLSplitMode(0)
  POOLShader("fx_pool")
end
)";

// Both shaders are run from one buffer. The pool script asks for fx_pool by name, and that shader
// reads the pool.tga that WriteFiles saves.
constexpr char kShaders[] =
    "function fx_mytrail() BeginShader(); BufferType(SHADER_FX); Cull(SHADER_NONE); FogDisable(); "
    "ZWriteDisable(); BeginStage(); Texture(\"Textures/Level/sprite.tga\"); ColorGen(SHADER_VERTEX_COLOR); "
    "EndStage(); BeginBlend(SHADER_BLEND); SrcBlend(SHADER_SRCALPHA); DestBlend(SHADER_ONE); EndBlend(); "
    "EndShader(); end;"
    "function fx_pool() BeginShader(); BufferType(SHADER_FX); Cull(SHADER_NONE); ZWriteDisable(); "
    "BeginStage(); Texture(\"Textures/Level/pool.tga\"); ColorGen(SHADER_VERTEX_COLOR); EndStage(); "
    "BeginBlend(SHADER_BLEND); EndBlend(); EndShader(); end;";
// The only pixel of the pool's texture, which is saved as 1 by 1.
constexpr uint32_t kPoolColour = 0xE0601008u;
constexpr float kStep = 1.0f / 30.0f;
// The ray a pool finds its ground with.
constexpr uint32_t kPoolRayFlags = 0x147E3F;
// The crates are the level's brush models 1 and 2, entities placed at their boxes' centres.
constexpr const char* kCrates[] = {"~1", "~2"};
// Half an edge: RayToBox tests a box one unit wide around the entity's position.
constexpr float kCrateHalf = 0.5f;
// Break places pieces by the two low bits of their index, so four fill the four corners once each.
constexpr int kPieces = 4;

void WriteText(const std::filesystem::path& path, const char* text)
{
    std::ofstream(path, std::ios::binary) << text;
}

cFXBase* StartEffect(const char* name, const tVect3& position, const tVect3& angles)
{
    // Each effect made holds one use of its definition, given back when it goes.
    if (!fxManager || !fxManager->LoadFX(name)) return nullptr;
    cFXBase* fx = fxManager->CreateFX(name);
    if (!fx) return nullptr;
    // Position and angles are set before Init, so the effect is initialised where it belongs.
    fx->m_vPos = position;
    fx->m_vRot = angles;
    fx->Init();
    return fx;
}

// The distance along the ray to the box, or a negative number when it misses.
float RayToBox(const tVect3& start, const tVect3& dir, const tVect3& centre, float half)
{
    // Clips the ray against the box one axis at a time. Since enter begins at 0, a start inside
    // the box gives 0, and a box wholly behind the start ends with leave below enter and misses.
    float enter = 0.0f, leave = 1e9f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float lo = centre[axis] - half - start[axis], hi = centre[axis] + half - start[axis];
        // Along this axis the ray hardly moves, so dividing would blow up; it misses if the start
        // lies outside the box's span and is otherwise not limited by it.
        if (std::fabs(dir[axis]) < 1e-6f)
        {
            if (lo > 0.0f || hi < 0.0f) return -1.0f;
            continue;
        }
        // A negative direction swaps the near and far faces, hence the min and max below. From x 0
        // along +x to a box centred at 5 with half 0.5, the two are 4.5 and 5.5.
        const float a = lo / dir[axis], b = hi / dir[axis];
        enter = std::max(enter, std::min(a, b));
        leave = std::min(leave, std::max(a, b));
    }
    // This is a distance only if dir has unit length; otherwise it counts in lengths of dir.
    return enter <= leave ? enter : -1.0f;
}

// Angles (x, y) that turn an effect's Z axis onto the direction.
tVect3 AnglesAlong(const tVect3& dir)
{
    // A direction along +x gives a yaw of 90 degrees, and one along +z gives 0.
    const float yaw = std::atan2(dir.x, dir.z) * 57.29578f;
    // Straight up gives -90. The clamp matters because rounding can leave a unit vector's y
    // slightly past 1, where asin returns not a number.
    const float pitch = -std::asin(std::clamp(dir.y, -1.0f, 1.0f)) * 57.29578f;
    return {pitch, yaw, 0.0f};
}
} // namespace

cSampleBreaking::~cSampleBreaking()
{
    Stop();
}

void cSampleBreaking::WriteFiles(const std::string& dataFolder)
{
    const std::filesystem::path data(dataFolder), scripts = data / "fx" / "scripts";
    // Passing an error code keeps a folder that cannot be made from throwing; folders that already
    // exist are no error.
    std::error_code error;
    std::filesystem::create_directories(scripts, error);
    std::filesystem::create_directories(data / "Textures" / "Level", error);
    WriteText(scripts / "hit_sparks.fx", kSparksScript);
    WriteText(scripts / "crate_break.fx", kBreakScript);
    WriteText(scripts / "barrel_pool.fx", kPoolScript);
    cTexture::SaveTga((data / "Textures" / "Level" / "pool.tga").string().c_str(), 1, 1, &kPoolColour);
    if (shaderManager) shaderManager->ExecuteBuffer(kShaders);
}

void cSampleBreaking::Start(cBspTree* tree, cSampleEntities* entities)
{
    // Ends an earlier run first, while m_tree still tells Stop that there are commands to remove.
    Stop();
    m_tree = tree;
    m_entities = entities;
    // A level started again has a barrel that can leak again.
    m_barrelLeaked = false;
    if (!console) return;
    console->AddMemberFunc("smash", this, &cSampleBreaking::Smash);
    console->AddMemberFunc("breaking", this, &cSampleBreaking::Step);
    console->AddMemberFunc("spill", this, &cSampleBreaking::Spill);
}

void cSampleBreaking::Smash(const char* x, const char* y, const char* z, const char* dx, const char* dy,
                            const char* dz)
{
    float ray[6];
    if (!m_tree || !sample_arguments::ReadNumbers("smash", {x, y, z, dx, dy, dz}, ray)) return;
    tVect3 dir{ray[3], ray[4], ray[5]};
    // Besides refusing a zero direction, this makes dir unit length, which the distances below
    // rely on.
    if (!VectNor(dir))
    {
        if (console) console->Print("smash: the direction has no length");
        return;
    }
    const tVect3 start{ray[0], ray[1], ray[2]};
    tRayHitInfo hit;
    // Used when the level is not hit: the crate test then covers the full 100 units, and the
    // sparks appear at the far end.
    tVect3 point = start + dir * 100.0f;
    if (m_tree->RayHit(start, dir, 100.0f, hit, RAY_BRUSHES) == 1) point = hit.point;
    float distance = 0.0f;
    // The level's hit limits the search, so a wall shields what is behind it: with the wall at 8,
    // a crate met at 10 is left alone.
    const int record = CrateOnRay(start, dir, VectLen(point - start), distance);
    const bool broke = record && Break(record, start, dir, distance);
    // Sparks move to the crate's face only if it broke; otherwise they stay at the level's hit.
    if (broke) point = start + dir * distance;
    Sparks(point, dir);
    if (console)
        console->Print("smash: hit %.2f %.2f %.2f%s", double(point.x), double(point.y), double(point.z),
                       broke ? ", a crate broke" : "");
}

// The start is drawn back 0.05 along the ray, so that the sparks begin in front of the surface and
// not in it.
void cSampleBreaking::Sparks(const tVect3& point, const tVect3& dir)
{
    // The sparks fly back toward the shooter.
    if (cFXBase* sparks = StartEffect("hit_sparks", point - dir * 0.05f, AnglesAlong(-dir)))
    {
        sparks->SendCmd(FX_CMD_PLAY);
        m_effects.push_back({sparks, "hit_sparks"});
    }
}

// The distance is written only when a crate is found; on 0 the caller's value is unchanged.
int cSampleBreaking::CrateOnRay(const tVect3& start, const tVect3& dir, float length, float& distance) const
{
    if (!m_entities) return 0;
    int nearest = 0;
    for (int record = 1; record <= int(std::size(kCrates)); ++record)
    {
        const cObjEntity* crate = m_entities->FindByModel(kCrates[record - 1]);
        if (!crate) continue;
        const float at = RayToBox(start, dir, crate->GetPos(), kCrateHalf);
        // The slack of 0.01 accepts a face lying right at the ray's end, which rounding may put
        // just beyond it.
        if (at < 0.0f || at > length + 0.01f) continue;
        // Shortening the ray to each crate found leaves the nearest. With crates at 7 and 4 the
        // length drops to 7, then 4; in the other order the one at 7 is rejected.
        length = at;
        distance = at;
        nearest = record;
    }
    return nearest;
}

bool cSampleBreaking::Break(int record, const tVect3& start, const tVect3& dir, float distance)
{
    // Records count from 1 and the table from 0; the range is checked before the table is read.
    cObjEntity* crate = m_entities && record >= 1 && record <= int(std::size(kCrates))
                            ? m_entities->FindByModel(kCrates[record - 1])
                            : nullptr;
    if (!crate) return false;
    const tVect3 centre = crate->GetPos();
    cModel* pieces[kPieces];
    for (int i = 0; i < kPieces; ++i)
    {
        // Each piece is a whole copy of the crate's brush model, made from the same record.
        pieces[i] = new cBspModel(*m_tree, record);
        // Bit 0 picks the side and bit 1 the depth: pieces 0 to 3 sit at (-0.3, -0.3), (0.3,
        // -0.3), (-0.3, 0.3) and (0.3, 0.3) from the centre.
        const float side = (i & 1) ? 0.3f : -0.3f, depth = (i & 2) ? 0.3f : -0.3f;
        pieces[i]->SetPos(centre + tVect3{side, 0.0f, depth});
    }
    // The crate itself goes below the level; its pieces take its place.
    crate->Move(centre - tVect3{0.0f, kBrokenCrateDrop, 0.0f});
    cFXBase* fx = StartEffect("crate_break", start + dir * distance, AnglesAlong(dir));
    // Null both when no effect was made and when it is of another class; the branch below handles
    // the two alike.
    auto* breaking = dynamic_cast<cFXBS*>(fx);
    if (!breaking)
    {
        // SetParticles has not been reached here, so no effect holds the pieces and they are
        // deleted on the spot.
        for (cModel* piece : pieces)
            delete piece;
        // End ignores a null effect, and otherwise destroys the one of the wrong class and gives
        // back its definition.
        End({fx, "crate_break"});
        return false;
    }
    breaking->SetParticles(kPieces, pieces);
    breaking->Update(0.0f);
    breaking->Push();
    m_effects.push_back({breaking, "crate_break"});
    return true;
}

void cSampleBreaking::End(tRunning running)
{
    if (!running.fx) return;
    // The effect goes before the definition it was made from is given back.
    cFXManager::DestroyFX(running.fx);
    if (fxManager) fxManager->UnloadFX(running.name);
}

// The builder's brush sides name no surface, so a pool could not find the floor it lies on: the
// side of the floor's brush below the point is given the world surface that lies on it.
void cSampleBreaking::LinkFloorBelow(const tVect3& point)
{
    tRayHitInfo hit;
    // Only a brush side that names no surface yet goes on, so a floor already linked is left as it
    // is. The index tests guard GetBrush, while m_tree itself must have been checked by the
    // caller.
    if (m_tree->RayHit(point, {0.0f, -1.0f, 0.0f}, 300.0f, hit, kPoolRayFlags) != 1 ||
        hit.kind != RAY_HIT_BRUSH || hit.surface >= 0 || hit.brush < 0 ||
        hit.brush >= m_tree->GetNumBrushes())
        return;
    // A cube 0.1 wide around the hit, enough to gather the surfaces lying at that spot.
    const tAABB box{hit.point - tVect3{0.05f, 0.05f, 0.05f}, hit.point + tVect3{0.05f, 0.05f, 0.05f}};
    tProjSurf found[32];
    int count = 0;
    m_tree->ProjSurfsInBound(box, found, count, 32, DECAL_SURFACE_MASK);
    const tBspBrush& brush = m_tree->GetBrush(hit.brush);
    // This is the loaded level itself, so a link made here also serves later rays.
    tBspLevel& level = m_tree->EditLevel();
    // A dot product above 0.99 means the normals differ by less than about 8 degrees. Both the
    // surface and the brush side must face as the hit does; if several surfaces fit, the last one
    // found is kept.
    for (int i = 0; i < count; ++i)
        if (found[i].vertexCount >= 3 && Dot(found[i].normal, hit.normal) > 0.99f)
            for (int k = brush.firstSide; k < brush.firstSide + brush.numSides; ++k)
                if (Dot(level.planes[size_t(level.brushSides[size_t(k)].plane)].normal, hit.normal) > 0.99f)
                    level.brushSides[size_t(k)].surf = found[i].surface;
}

void cSampleBreaking::Spill(const char* x, const char* y, const char* z)
{
    float point[3];
    if (!m_tree || !sample_arguments::ReadNumbers("spill", {x, y, z}, point)) return;
    const tVect3 at{point[0], point[1], point[2]};
    SpillAt(at);
    if (console)
        console->Print("spill: a pool under %.2f %.2f %.2f", double(at.x), double(at.y), double(at.z));
}

void cSampleBreaking::SpillAt(const tVect3& at)
{
    // Linked before the effect starts, so the floor already names its surface when the pool looks
    // for it.
    LinkFloorBelow(at);
    if (cFXBase* pool = StartEffect("barrel_pool", at, {0.0f, 0.0f, 0.0f}))
        m_effects.push_back({pool, "barrel_pool"});
}

const cObjEntity* cSampleBreaking::Barrel() const
{
    return m_entities ? m_entities->FindByModel(kBarrelModel) : nullptr;
}

float cSampleBreaking::BarrelOnRay(const tVect3& start, const tVect3& dir, float length) const
{
    const cObjEntity* barrel = Barrel();
    if (!barrel) return -1.0f;
    const float at = RayToBox(start, dir, barrel->GetPos(), kBarrelHalf);
    // A miss is already -1 and passes this test unchanged, so both a miss and a barrel too far
    // away come out negative.
    return at <= length + 0.01f ? at : -1.0f;
}

bool cSampleBreaking::LeakBarrel()
{
    const cObjEntity* barrel = Barrel();
    if (!barrel || !m_tree || m_barrelLeaked) return false;
    // Set before the spill and whatever comes of it, so later shots add no second pool.
    m_barrelLeaked = true;
    SpillAt(barrel->GetPos());
    return true;
}

void cSampleBreaking::Update(float seconds)
{
    // A return of 1 means the effect has finished. It is only marked with null here, because
    // erasing inside the loop would upset the iteration; the marked entries are removed together
    // afterwards.
    for (tRunning& running : m_effects)
        if (running.fx->Update(seconds) == 1)
        {
            End(running);
            running.fx = nullptr;
        }
    std::erase_if(m_effects, [](const tRunning& running) { return !running.fx; });
}

// In frame-sized steps, as the game would run them; a few seconds at most.
void cSampleBreaking::Step(const char* time)
{
    float seconds = 0.0f;
    if (!sample_arguments::ReadNumbers("breaking", {time}, &seconds)) return;
    if (seconds <= 0.0f)
    {
        if (console) console->Print("breaking: SECONDS must be more than 0");
        return;
    }
    // Rounds up, so a short time still runs: 0.05 seconds makes 2 steps, while 60 is cut to 10
    // seconds and makes 300.
    const int steps = int(std::ceil(std::min(seconds, 10.0f) / kStep));
    for (int i = 0; i < steps; ++i)
        Update(kStep);
    if (console) console->Print("breaking: ran %d steps, %d effects", steps, int(m_effects.size()));
}

void cSampleBreaking::Draw()
{
    for (const tRunning& running : m_effects)
        running.fx->Draw();
}

void cSampleBreaking::Stop()
{
    // m_tree is set only between Start and Stop, so a second Stop leaves the console's commands
    // alone.
    if (console && m_tree)
        for (const char* command : {"smash", "breaking", "spill"})
            console->RemoveSlot(command);
    // Effects are ended even without a tree, and before the list is cleared, as it holds the only
    // record of the definitions in use.
    for (const tRunning& running : m_effects)
        End(running);
    m_effects.clear();
    m_tree = nullptr;
}
