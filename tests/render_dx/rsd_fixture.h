// Fixtures of the Direct3D stream-data tests: mesh data items written in test code (a rigid pair
// of plates and a skinned arm of two bones), a skeleton for them, payloads saved to and read from
// memory in either byte order, posed triangles and a small rasteriser to compare frames with.
#pragma once

#include "render_dx/render_dx_fixture.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/data_item_file_model.h"
#include "quorblet/rsd_manager.h"
#include "render/dx/stream/rsd_blended_dx.h"
#include "render/dx/stream/rsd_rigid_dx.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test
{
// One "mesh" node as the model compiler writes it.
struct tMeshSource
{
    std::vector<std::string> bones;
    std::vector<tVect3> positions;
    std::vector<tVect3> normals;               // none when empty
    std::vector<tVect2> uvs;                   // none when empty
    std::vector<std::array<float, 4>> colours; // rgba; none when empty
    std::vector<std::array<int, 3>> triangles;
    std::vector<int> strip; // used instead of the triangles when not empty
    // Per vertex: weight 1, bone 1, weight 2, bone 2 (bones as positions in `bones`).
    std::vector<std::array<float, 4>> links;
};

// A model data item tree of meshes, owned with its file.
class cMeshItems
{
public:
    explicit cMeshItems(const std::vector<tMeshSource>& meshes);
    cDataItemNode* Root() const;
    cMeshItems(const cMeshItems&) = delete;
    cMeshItems& operator=(const cMeshItems&) = delete;

private:
    std::unique_ptr<cDataItemFile_Model> m_file;
};

// Two plates of two triangles each (a list and a strip), on bones "Left" and "Right".
std::vector<tMeshSource> RigidPlates();
// An arm along x from -0.8 to 0.8, a strip of quads blended from bone "Shoulder" to "Elbow", and
// a hand triangle list on "Elbow" and "Wrist".
std::vector<tMeshSource> SkinnedArm();
// A skeleton holding the named bones, each with the inverse bind transform of a shift by x.
struct tBindBone
{
    const char* name;
    float x;
};
std::unique_ptr<cBoneSkeleton> MakeSkeleton(const std::vector<tBindBone>& bones);
std::unique_ptr<cBoneSkeleton> ArmSkeleton();

// The bytes Save wrote, in the byte order asked for (the setting is put back).
std::vector<uint8_t> SavePayload(const cRSDGeometry& geometry, bool bigEndian);
// Loads a geometry of the class from the bytes, read in the byte order asked for; the result of
// Load in loaded.
class cPayloadReader
{
public:
    cPayloadReader(const std::vector<uint8_t>& bytes, bool bigEndian);
    ~cPayloadReader();
    cPayloadReader(const cPayloadReader&) = delete;
    cPayloadReader& operator=(const cPayloadReader&) = delete;
    cModelFileLoad* Stream() const { return m_stream; }

private:
    std::vector<uint8_t> m_bytes;
    cMemFile* m_file;
    cModelFileLoad* m_stream;
    int m_previousOrder;
};

// Triangles in clip space and the pixels a rasteriser covers with them: pixel centres inside,
// either winding.
struct tTriangle
{
    tVect3 a, b, c;
    bool strip = false; // of a strip: ray tests try both windings
};
std::vector<bool> Rasterise(const std::vector<tTriangle>& triangles);
// Pixels of the frame that differ from the rasterised cover, less those within a pixel of an
// edge; covered counts the frame's pixels that are not the background.
struct tCoverCompare
{
    int differing = 0;
    int covered = 0;
};
tCoverCompare CompareCover(const std::vector<uint32_t>& pixels, uint32_t background,
                           const std::vector<tTriangle>& triangles);

// The device with the render globals and a stream-data manager; a flat-colour shader "Flat".
class RSDTest : public RenderDXTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    template <class T> T* Make(const char* className)
    {
        return dynamic_cast<T*>(rsdManager->InstanceStreamData(className));
    }
    cRSDRigidDX* BuildRigid(const std::vector<tMeshSource>& meshes);
    cRSDBlendedDX* BuildBlended(const std::vector<tMeshSource>& meshes, cBoneSkeleton* skeleton);
    // A frame of clear colour 0xFF000000 with identity view and projection around draw.
    template <class Draw> std::vector<uint32_t> Frame(Draw draw)
    {
        m_render->SetView(i4x4);
        m_render->SetProj(i4x4);
        m_render->BeginFrame(kBackground);
        draw();
        m_render->EndFrame();
        return ReadBackBuffer();
    }

    static constexpr uint32_t kBackground = 0xFF000000u;
    std::optional<cRenderGlobals> m_globals;
    int m_flat = -1;
};
} // namespace test
