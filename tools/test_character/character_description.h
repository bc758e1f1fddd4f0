// The test character: a small skinned biped described in code, deterministic, with analytic
// animation curves so that a test can compute a pose on its own. Shared by the test_character
// tool and the tests.
//
// Every float goes through Q (a multiple of 1/4096 below 8 in magnitude), so it is exact in the
// exporter's text, in a float and in the data-item text.
#pragma once

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace testchar
{
// Builds the test character as plain data: a bone list with parents given by index, meshes that
// name the bones they hang on, and clips whose keys name the bones they move. No state is kept, so
// each call to Bones, ModelMeshes, CollisionMeshes or Clips fills fresh vectors with the same
// values. Bone names tie the parts together, and a renamed bone must change in the meshes, limb
// targets and clips as well. The clips sample the curve functions at even steps and round through
// Q, so a pose computed straight from a curve can differ from a key by that rounding.
constexpr float PI = 3.14159265358979f;

inline float Q(double value)
{
    // For sqrt(0.5), 0.70710678 * 4096 is about 2896.31, which rounds to 2896 and gives
    // 0.70703125. Below 8 the rounded numerator needs at most 15 bits, well within a float's 24,
    // so the cast loses nothing.
    return static_cast<float>(std::round(value * 4096.0) / 4096.0);
}

// --- skeleton ---

struct tBone
{
    const char* boneClass;
    // Index into the list Bones returns, -1 for the root. A parent must come before its children,
    // because BuildSkeleton looks up the parent's node while it walks the list.
    int parent;
    const char* name;
    std::array<float, 3> position;
    std::array<float, 4> rotation; // quaternion x, y, z, w
    std::array<float, 3> scale;
    float pelvis;                    // "BoneBipBody" only
    std::array<const char*, 3> limb; // "BoneLimbTarget" only: upper, lower and end bone
    std::array<float, 4> limbInfo;   // upper and lower length, their twists
};

inline std::vector<tBone> Bones()
{
    constexpr std::array<float, 4> I = {0, 0, 0, 1};
    constexpr std::array<float, 3> ONE = {1, 1, 1};
    constexpr std::array<const char*, 3> NO_LIMB = {nullptr, nullptr, nullptr};
    constexpr std::array<float, 4> NO_INFO = {0, 0, 0, 0};
    const float turn = Q(std::sqrt(0.5)); // a quarter turn about Z: the arms point sideways
    // These five take indices 0 to 4, and the limbs below use two of them as literal parents: 3
    // (neck) for the clavicles and 0 (body) for the thighs. A bone inserted here shifts those
    // numbers.
    std::vector<tBone> bones = {
        {"BoneBipBody", -1, "Bip01", {0, 1, 0}, I, ONE, 0.5f, NO_LIMB, NO_INFO},
        {"BoneSpine", 0, "Bip01_Spine", {0, 0.125f, 0}, I, ONE, 0, NO_LIMB, NO_INFO},
        {"BoneSpine", 1, "Bip01_Spine1", {0, 0.25f, 0}, I, ONE, 0, NO_LIMB, NO_INFO},
        {"Bone", 2, "Bip01_Neck", {0, 0.25f, 0}, I, ONE, 0, NO_LIMB, NO_INFO},
        {"Bone", 3, "Bip01_Head", {0, 0.125f, 0}, I, {1.25f, 1.25f, 1.25f}, 0, NO_LIMB, NO_INFO},
    };
    for (int side = 0; side < 2; ++side)
    {
        // The left side lies at +X and comes first. Each pass adds seven bones, so the left
        // clavicle is 5 and the left thigh 9, the right ones 12 and 16.
        const float x = side ? -1.0f : 1.0f;
        const bool left = side == 0;
        // Taken before the push, so it is the index the clavicle is about to get. The forearm and
        // hand reach their parents as clavicle + 1 and + 2, which holds only while the four arm
        // bones are pushed in this order.
        const int clavicle = static_cast<int>(bones.size());
        // The quarter turn goes one way on the left and the other way on the right, which lays the
        // bone's own Y axis along the side it belongs to. The rest of the arm then needs no
        // rotation, just offsets along Y.
        bones.push_back({"Bone",
                         3,
                         left ? "Bip01_L_Clavicle" : "Bip01_R_Clavicle",
                         {0.125f * x, 0, 0},
                         {0, 0, -x * turn, turn},
                         ONE,
                         0,
                         NO_LIMB,
                         NO_INFO});
        bones.push_back({"Bone",
                         clavicle,
                         left ? "Bip01_L_UpperArm" : "Bip01_R_UpperArm",
                         {0, 0.125f, 0},
                         I,
                         ONE,
                         0,
                         NO_LIMB,
                         NO_INFO});
        bones.push_back({"Bone",
                         clavicle + 1,
                         left ? "Bip01_L_Forearm" : "Bip01_R_Forearm",
                         {0, 0.3125f, 0},
                         I,
                         ONE,
                         0,
                         NO_LIMB,
                         NO_INFO});
        bones.push_back({"Bone",
                         clavicle + 2,
                         left ? "Bip01_L_Hand" : "Bip01_R_Hand",
                         {0, 0.25f, 0},
                         I,
                         ONE,
                         0,
                         NO_LIMB,
                         NO_INFO});
        const int thigh = static_cast<int>(bones.size());
        // The quaternion {0, 0, 1, 0} is a half turn about Z, which points the thigh's Y axis
        // down. The calf and foot therefore hang below the hip although their Y offsets of 0.4375
        // are positive.
        bones.push_back({"Bone",
                         0,
                         left ? "Bip01_L_Thigh" : "Bip01_R_Thigh",
                         {0.125f * x, -0.0625f, 0},
                         {0, 0, 1, 0},
                         ONE,
                         0,
                         NO_LIMB,
                         NO_INFO});
        bones.push_back({"Bone",
                         thigh,
                         left ? "Bip01_L_Calf" : "Bip01_R_Calf",
                         {0, 0.4375f, 0},
                         I,
                         ONE,
                         0,
                         NO_LIMB,
                         NO_INFO});
        bones.push_back({"Bone",
                         thigh + 1,
                         left ? "Bip01_L_Foot" : "Bip01_R_Foot",
                         {0, 0.4375f, 0},
                         I,
                         ONE,
                         0,
                         NO_LIMB,
                         NO_INFO});
    }
    // Limb targets for the arms, hanging from the body.
    bones.push_back({"BoneLimbTarget",
                     0,
                     "Bip01_L_HandTarget",
                     {0.5f, 0.5f, 0.25f},
                     I,
                     ONE,
                     0,
                     {"Bip01_L_UpperArm", "Bip01_L_Forearm", "Bip01_L_Hand"},
                     {0.3125f, 0.25f, 0, 0}});
    // The mirror image of the left target. The lengths 0.3125 and 0.25 repeat the Y offsets of the
    // forearm and the hand above, so a change to the arm must be made in both places.
    bones.push_back({"BoneLimbTarget",
                     0,
                     "Bip01_R_HandTarget",
                     {-0.5f, 0.5f, 0.25f},
                     I,
                     ONE,
                     0,
                     {"Bip01_R_UpperArm", "Bip01_R_Forearm", "Bip01_R_Hand"},
                     {0.3125f, 0.25f, 0, 0}});
    return bones;
}

// --- meshes ---

struct tVertex
{
    std::array<float, 3> position;
    std::array<float, 3> normal;
    std::array<float, 2> uv;
    std::array<int, 3> color; // 0 .. 255, pre-lit meshes
    float firstWeight;        // of the mesh's first bone; the second takes the rest (blended meshes)
};

struct tMesh
{
    // The order matters: MeshExport uses the value as an index into its type names.
    enum eKind
    {
        RIGID,
        RIGID_PRELIT,
        BLENDED,
    } kind;
    std::string shader;
    // One name for the rigid kinds. A blended mesh names two, and their positions 0 and 1 here are
    // the bone numbers its vertex links use.
    std::vector<std::string> bones;
    std::vector<tVertex> vertices;
    std::vector<std::array<int, 3>> triangles;
};

// A box of six faces, four vertices each, with face normals.
inline void AddBox(tMesh& mesh, std::array<float, 3> center, std::array<float, 3> half)
{
    for (int axis = 0; axis < 3; ++axis)
        for (int sign = -1; sign <= 1; sign += 2)
        {
            // The axes follow each other cyclically, so u cross v points along +axis. For axis 1,
            // u is 2 and v is 0, and Z cross X is Y.
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            // Indices start from the vertices already present, so a box can be added to a mesh
            // that is not empty.
            const int first = static_cast<int>(mesh.vertices.size());
            for (int corner = 0; corner < 4; ++corner)
            {
                const float cu = (corner & 1) ? 1.0f : -1.0f, cv = (corner & 2) ? 1.0f : -1.0f;
                tVertex vertex{};
                vertex.position[axis] = Q(center[axis] + sign * half[axis]);
                // The extra sign mirrors u on the negative faces. Without it their triangles would
                // wind the other way and face into the box, against the normal set below.
                vertex.position[u] = Q(center[u] + cu * sign * half[u]);
                vertex.position[v] = Q(center[v] + cv * half[v]);
                vertex.normal[axis] = static_cast<float>(sign);
                vertex.uv = {(corner & 1) ? 1.0f : 0.0f, (corner & 2) ? 1.0f : 0.0f};
                vertex.firstWeight = 1;
                mesh.vertices.push_back(vertex);
            }
            mesh.triangles.push_back({first, first + 1, first + 2});
            mesh.triangles.push_back({first + 2, first + 1, first + 3});
        }
}

// A rigid head, a body blended over two spine bones and a pre-lit prop in the right hand.
inline std::vector<tMesh> ModelMeshes()
{
    tMesh head{tMesh::RIGID, "hero_head", {"Bip01_Head"}, {}, {}};
    AddBox(head, {0, 0.125f, 0}, {0.125f, 0.125f, 0.125f});

    tMesh body{tMesh::BLENDED, "hero_body", {"Bip01_Spine", "Bip01_Spine1"}, {}, {}};
    // Twelve vertices at heights 0, 0.25 and 0.5. The first bone's weight falls 1, 0.5, 0 from
    // ring to ring, which gives a vertex bound to each bone alone and an even split between them.
    constexpr int RINGS = 3, SIDES = 4;
    for (int ring = 0; ring < RINGS; ++ring)
        for (int side = 0; side < SIDES; ++side)
        {
            const float angle = 2 * PI * static_cast<float>(side) / SIDES;
            // At the quarter turns cos or sin leaves a tiny remainder instead of zero, and Q
            // rounds it away.
            const float c = Q(std::cos(angle)), s = Q(std::sin(angle));
            body.vertices.push_back({{Q(0.25 * c), Q(0.25 * ring), Q(0.25 * s)},
                                     {c, 0, s},
                                     {Q(static_cast<double>(side) / SIDES), Q(ring * 0.5)},
                                     {0, 0, 0},
                                     Q(1.0 - ring * 0.5)});
        }
    for (int ring = 0; ring + 1 < RINGS; ++ring)
        for (int side = 0; side < SIDES; ++side)
        {
            // The modulo closes the tube: on ring 0, side 3 gives a = 3 and b = 0, so the
            // triangles are {3, 7, 0} and {0, 7, 4}.
            const int a = ring * SIDES + side, b = ring * SIDES + (side + 1) % SIDES;
            body.triangles.push_back({a, a + SIDES, b});
            body.triangles.push_back({b, a + SIDES, b + SIDES});
        }

    tMesh prop{tMesh::RIGID_PRELIT, "hero_prop", {"Bip01_R_Hand"}, {}, {}};
    const std::array<int, 3> colors[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    // Bit 0 of the corner picks X and bit 1 picks Y, giving a flat quad in the plane z = 0 with
    // its normal along +Z.
    for (int corner = 0; corner < 4; ++corner)
        prop.vertices.push_back({{(corner & 1) ? 0.125f : -0.125f, (corner & 2) ? 0.375f : 0.125f, 0},
                                 {0, 0, 1},
                                 {(corner & 1) ? 1.0f : 0.0f, (corner & 2) ? 1.0f : 0.0f},
                                 colors[corner],
                                 1});
    prop.triangles = {{0, 1, 2}, {2, 1, 3}};
    return {head, body, prop};
}

// One collision box per limb bone.
inline std::vector<tMesh> CollisionMeshes()
{
    std::vector<tMesh> meshes;
    for (const char* limb : {"Bip01_L_UpperArm", "Bip01_L_Forearm", "Bip01_R_UpperArm", "Bip01_R_Forearm",
                             "Bip01_L_Thigh", "Bip01_L_Calf", "Bip01_R_Thigh", "Bip01_R_Calf"})
    {
        tMesh mesh{tMesh::RIGID, "collision", {limb}, {}, {}};
        // The box runs from y = 0 at the joint to 0.375 along the bone, whichever limb it is; the
        // limbs' own lengths are not used.
        AddBox(mesh, {0, 0.1875f, 0}, {0.0625f, 0.1875f, 0.0625f});
        meshes.push_back(mesh);
    }
    return meshes;
}

// --- clips ---

// The analytic curves the clips sample, by time in seconds.
inline float WalkThighAngle(float time, int right)
{
    // One full swing per second, with the legs opposed: at 0.25 s the left thigh is at 30 degrees
    // and the right at -30.
    return (right ? -30.0f : 30.0f) * std::sin(2 * PI * time);
}
inline float WalkCalfAngle(float time)
{
    // Runs from 0 up to 20 degrees at half a second and back, never below 0. Both calves share it.
    return 20.0f * (1 - std::cos(2 * PI * time)) * 0.5f;
}
inline std::array<float, 3> WalkRootPosition(float time)
{
    // The body bobs twice per second around its rest height of 1. The forward rate of 1.25 is also
    // the speed of the walk clip, and the two must stay equal.
    return {0, 1 + 0.03125f * std::sin(4 * PI * time), 1.25f * time};
}
// Smoothstep from 0 to 90 degrees over the clip.
inline float SwingArmAngle(float phase)
{
    // The curve is flat at both ends: phase 0.2 gives 9.36 degrees, 0.5 gives 45. Phase is not
    // clamped, so it must stay within 0 to 1.
    return 90.0f * phase * phase * (3 - 2 * phase);
}
inline float SwingHandScale(float phase)
{
    return 1 + 0.5f * phase;
}
// Hidden for the middle of the clip.
inline int BlinkVisibility(int key)
{
    // With five keys over one second, keys 2 and 3 fall at 0.5 s and 0.75 s.
    return key == 2 || key == 3 ? 0 : 65535;
}

// The rotation of angle degrees about one axis (0 x, 1 y, 2 z).
inline std::array<float, 4> AxisRotation(int axis, float degrees)
{
    // Dividing by 360 rather than 180 gives half the angle, as a quaternion needs. 90 degrees
    // about Z becomes {0, 0, 0.70703125, 0.70703125}, so after rounding the length is only close
    // to 1.
    const float half = degrees * PI / 360.0f;
    std::array<float, 4> q = {0, 0, 0, Q(std::cos(half))};
    // An axis of 3 would overwrite the cosine.
    q[axis] = Q(std::sin(half));
    return q;
}

// The keys of one bone: position, rotation, scale and visibility rows, each kind optional.
struct tControl
{
    // Keys store no time. A row's place among the rows of its kind gives it, spread evenly over
    // the clip, and an empty vector means the bone has no keys of that kind.
    std::string bone;
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 4>> rotations;
    std::vector<std::array<float, 3>> scales;
    std::vector<int> visibility; // 0 .. 65535
};

struct tClip
{
    std::string name;
    float duration;
    std::array<float, 3> speed;
    std::vector<tControl> controls;
};

// Keys at count evenly spaced times from 0 to the duration, both included.
inline float KeyTime(const tClip& clip, int key, int count)
{
    // The count must be at least 2, since count - 1 is the divisor. Eleven keys over one second
    // lie 0.1 s apart, and the last lands on the duration itself.
    return clip.duration * static_cast<float>(key) / static_cast<float>(count - 1);
}

// A looping walk, a one-shot arm swing and a visibility switch: every key kind.
inline std::vector<tClip> Clips()
{
    constexpr int WALK_KEYS = 11, SWING_KEYS = 6, BLINK_KEYS = 5;
    tClip walk{"walk", 1.0f, {0, 0, 1.25f}, {{"Bip01", {}, {}, {}, {}}}};
    // This order fixes the control indices 1 to 4 that the key loop below fills by number; 0 is
    // the body.
    for (const char* bone : {"Bip01_L_Thigh", "Bip01_R_Thigh", "Bip01_L_Calf", "Bip01_R_Calf"})
        walk.controls.push_back({bone, {}, {}, {}, {}});
    for (int key = 0; key < WALK_KEYS; ++key)
    {
        const float time = KeyTime(walk, key, WALK_KEYS);
        const std::array<float, 3> root = WalkRootPosition(time);
        walk.controls[0].positions.push_back({Q(root[0]), Q(root[1]), Q(root[2])});
        walk.controls[1].rotations.push_back(AxisRotation(0, WalkThighAngle(time, 0)));
        walk.controls[2].rotations.push_back(AxisRotation(0, WalkThighAngle(time, 1)));
        walk.controls[3].rotations.push_back(AxisRotation(0, WalkCalfAngle(time)));
        walk.controls[4].rotations.push_back(AxisRotation(0, WalkCalfAngle(time)));
    }

    tClip swing{"arm_swing",
                0.5f,
                {0, 0, 0},
                {{"Bip01_L_UpperArm", {}, {}, {}, {}}, {"Bip01_L_Hand", {}, {}, {}, {}}}};
    for (int key = 0; key < SWING_KEYS; ++key)
    {
        // The same fraction KeyTime would give after dividing by the duration, as the swing curves
        // take a phase and not seconds.
        const float phase = static_cast<float>(key) / (SWING_KEYS - 1);
        swing.controls[0].rotations.push_back(AxisRotation(2, SwingArmAngle(phase)));
        const float scale = Q(SwingHandScale(phase));
        swing.controls[1].scales.push_back({scale, scale, scale});
    }

    tClip blink{"hand_blink", 1.0f, {0, 0, 0}, {{"Bip01_R_Hand", {}, {}, {}, {}}}};
    for (int key = 0; key < BLINK_KEYS; ++key)
        blink.controls[0].visibility.push_back(BlinkVisibility(key));
    return {walk, swing, blink};
}
} // namespace testchar
