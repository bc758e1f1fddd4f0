// The sky: face grids from the setup words, the record read with names forced to end, faces whose
// shader does not load left out, faces culled by the camera, fog off while the sky draws.
#include "frame_fixture.h"

#include "quorblet/bsp_sky.h"

#include <algorithm>
#include <random>
#include <set>

namespace
{
using test::FrameTest;

TEST(BspSkyFaces, GridsFollowTheHalfStretchAndHeightWords)
{
    // A whole face is 9 x 9 vertices and 8 x 8 cells of 6 indices: 81 and 384. A half side face
    // keeps 5 rows, so 45 and 4 x 8 x 6 = 192. Top and bottom stay whole even under a half sky.
    // Without stretching, a half face uses v only up to 0.5. A height scale of 0.5 lowers the top
    // edge from 5 to 2.5.
    struct tCase
    {
        int face, half, stretch;
        float height;
        int vertices, indices;
        float maxV, maxY;
    } cases[] = {
        {SKY_FACE_POS_X, 0, 0, 1.0f, 81, 384, 1.0f, 5.0f},
        {SKY_FACE_POS_X, 1, 0, 1.0f, 45, 192, 0.5f, 5.0f},
        {SKY_FACE_NEG_Z, 1, 1, 1.0f, 45, 192, 1.0f, 5.0f},
        {SKY_FACE_TOP, 1, 1, 1.0f, 81, 384, 1.0f, 5.0f},
        {SKY_FACE_BOTTOM, 1, 0, 1.0f, 81, 384, 1.0f, -5.0f},
        {SKY_FACE_POS_Z, 0, 0, 0.5f, 81, 384, 1.0f, 2.5f},
    };
    for (const tCase& c : cases)
    {
        tSkySetup setup;
        setup.halfSky = c.half;
        setup.stretchV = c.stretch;
        setup.heightScale = c.height;
        tSkyVertex vertices[cSky::MAX_FACE_VERTICES];
        uint16_t indices[cSky::MAX_FACE_INDICES];
        int indexCount = 0;
        const int count = cSky::BuildFace(c.face, setup, vertices, indices, indexCount);
        SCOPED_TRACE(testing::Message()
                     << "face " << c.face << " half " << c.half << " stretch " << c.stretch);
        ASSERT_EQ(c.vertices, count);
        ASSERT_EQ(c.indices, indexCount);
        EXPECT_TRUE(std::all_of(indices, indices + indexCount, [&](uint16_t i) { return i < count; }));
        // maxY starts far below the box because every vertex of the bottom face is at -5; starting
        // from 0 would hide that.
        float maxV = 0, maxY = -100, maxX = 0;
        for (int i = 0; i < count; ++i)
        {
            maxV = std::max(maxV, vertices[i].v);
            maxY = std::max(maxY, vertices[i].pos.y);
            maxX = std::max(maxX, std::fabs(vertices[i].pos.x));
        }
        EXPECT_FLOAT_EQ(c.maxV, maxV);
        EXPECT_FLOAT_EQ(c.maxY, maxY);
        EXPECT_FLOAT_EQ(5.0f, maxX) << "the height scale keeps the width";
    }
    // The upper half only: a half side face reaches down to the horizon and no further.
    tSkySetup half;
    half.halfSky = 1;
    tSkyVertex vertices[cSky::MAX_FACE_VERTICES];
    uint16_t indices[cSky::MAX_FACE_INDICES];
    int indexCount = 0;
    const int count = cSky::BuildFace(SKY_FACE_NEG_X, half, vertices, indices, indexCount);
    EXPECT_FLOAT_EQ(
        0.0f, std::min_element(vertices, vertices + count, [](auto& a, auto& b) { return a.pos.y < b.pos.y; })
                  ->pos.y);
}

class BspSky : public FrameTest
{
protected:
    // Draws one view and returns the faces found in it, matched by shader, so each face under test
    // needs a shader of its own. The device's draw list is left filled for the caller to look at
    // further, until the next call clears it.
    std::set<int> Drawn(const tVect3& dir, float fov = 90.0f)
    {
        camera.SetProjection(fov, 1.0f, 1.0f, 0.1f, 500.0f);
        camera.SetPosRot(eye, eye + dir, 0.0f);
        device.SetCamera(camera);
        device.bufferDraws.clear();
        sky.Draw();
        std::set<int> faces;
        for (const auto& draw : device.bufferDraws)
            for (int f = 0; f < SKY_FACES; ++f)
                if (sky.GetSkyBoxShader(f) == draw.shader) faces.insert(f);
        return faces;
    }
    // Gives each face its own loadable shader. Call it before sky.Init, which leaves out faces
    // whose shader does not load.
    void NameAll()
    {
        for (int f = 0; f < SKY_FACES; ++f)
        {
            const std::string name = "SkyFace" + std::to_string(f);
            Shader(name, false);
            std::strcpy(setup.faceShader[f], name.c_str());
        }
    }
    tSkySetup setup;
    cSky sky;
    // Away from the world origin, so a sky box that did not follow the camera would be noticed.
    tVect3 eye{100, 20, -30};
};

TEST_F(BspSky, FacesAreCulledByTheCameraDirection)
{
    NameAll();
    sky.Init(setup);
    // Narrow views: exactly the faces looked at.
    struct tCase
    {
        // With a 30 degree view, an axis direction sees one face and a diagonal sees the two that
        // meet at that edge. The last case looks about 16 degrees up, so its view reaches about 31
        // degrees, while the box's upper corner stands at about 35; the top face therefore stays
        // out.
        tVect3 dir;
        std::set<int> faces;
    } cases[] = {
        {{1, 0, 0}, {0}},  {{-1, 0, 0}, {3}},   {{0, 0, 1}, {2}},
        {{0, 0, -1}, {5}}, {{1, 0, 1}, {0, 2}}, {{1, 0.4f, -1}, {0, 5}},
    };
    for (const tCase& c : cases)
        EXPECT_EQ(c.faces, Drawn(c.dir, 30.0f)) << c.dir.x << " " << c.dir.y << " " << c.dir.z;
    // Reading front() of an empty list would be undefined, so the test stops here if nothing was
    // drawn.
    ASSERT_FALSE(device.bufferDraws.empty());
    EXPECT_EQ(eye, device.bufferDraws.front().origin) << "the box is centred on the camera";

    // Wide views in many directions against samples of each face: a face with a sample in view is
    // drawn, a face wholly behind the camera is not.
    std::mt19937 random(164);
    // The generator has a fixed seed, so a failing direction number can be reproduced. Scaling y
    // by 0.8 leans the views towards the horizon.
    std::uniform_real_distribution<float> any(-1.0f, 1.0f);
    for (int n = 0; n < 60; ++n)
    {
        const tVect3 dir = Unit(tVect3(any(random), 0.8f * any(random), any(random)));
        const std::set<int> drawn = Drawn(dir, 100.0f);
        for (int f = 0; f < SKY_FACES; ++f)
        {
            tSkyVertex vertices[cSky::MAX_FACE_VERTICES];
            uint16_t indices[cSky::MAX_FACE_INDICES];
            int indexCount = 0;
            // Uses the setup the sky was made from, so the samples are the drawn face's own
            // vertices, relative to the camera until eye is added.
            const int count = cSky::BuildFace(f, setup, vertices, indices, indexCount);
            bool seen = false, ahead = false;
            for (int i = 0; i < count; ++i)
            {
                const tVect3 p = vertices[i].pos + eye;
                ahead = ahead || Dot(dir, p - eye) > 0.0f;
                bool inside = true;
                // Plane normals point out of the view, so inside means below d for every plane.
                // The margin keeps a vertex lying almost on a plane from demanding a draw.
                for (int k = 0; k < CAMERA_PLANES; ++k)
                    inside = inside && Dot(camera.GetPlanes()[k].normal, p) < camera.GetPlanes()[k].d - 1e-3f;
                seen = seen || inside;
            }
            if (seen) EXPECT_TRUE(drawn.count(f)) << "face " << f << " in view, direction " << n;
            // The samples include the face's corners, so if none is ahead the whole flat face is
            // behind. A face that is ahead but has no sample in view is left unchecked, since it
            // may still cross the view between samples.
            if (!ahead) EXPECT_FALSE(drawn.count(f)) << "face " << f << " behind the camera, direction " << n;
        }
    }
}

TEST_F(BspSky, FogIsOffWhileTheSkyDrawsAndComesBackAsItWas)
{
    NameAll();
    sky.Init(setup);
    // Unusual values for colour, start and end, so fog that came back with other settings would
    // show.
    device.EnableFog(0xFF102030u, 4.0f, 90.0f);
    // Without a draw the loop below would check nothing and pass.
    ASSERT_FALSE(Drawn({1, 0, 0}, 100.0f).empty());
    for (const auto& draw : device.bufferDraws)
        EXPECT_FALSE(draw.fog);
    EXPECT_TRUE(device.GetFog());
    EXPECT_EQ(0xFF102030u, device.GetFogColor());
    EXPECT_EQ(4.0f, device.GetFogStart());
    EXPECT_EQ(90.0f, device.GetFogEnd());
    device.DisableFog();
    Drawn({1, 0, 0});
    EXPECT_FALSE(device.GetFog()) << "fog that was off stays off";
}

// The device keeps the sources of its buffers (shader deforms and the normals view read them every
// draw), so a face's vertices must outlive the call that made its buffers.
TEST_F(BspSky, TheDeviceReadsEachFacesVerticesWhenItDraws)
{
    Shader("SkyTop", false);
    std::strcpy(setup.faceShader[SKY_FACE_TOP], "SkyTop");
    std::vector<uint8_t> record(SKY_RECORD_SIZE);
    // The setup struct has the layout of the stored record, so its bytes serve as one.
    std::memcpy(record.data(), &setup, SKY_RECORD_SIZE);
    ASSERT_EQ(1, sky.Init(record.data(), record.size()));
    tSkyVertex vertices[cSky::MAX_FACE_VERTICES];
    uint16_t indices[cSky::MAX_FACE_INDICES];
    int indexCount = 0;
    // Builds the grid a second time as the expected value. It stays in box coordinates, without
    // the eye added, because the draw carries the camera position separately as its origin.
    ASSERT_GT(cSky::BuildFace(SKY_FACE_TOP, setup, vertices, indices, indexCount), 0);
    Drawn({0, 1, 0});
    ASSERT_EQ(1u, device.bufferDraws.size());
    EXPECT_EQ(vertices[0].pos, device.bufferDraws[0].firstVertex.pos);
}

TEST_F(BspSky, TheRecordMakesOnlyFacesWhoseShadersLoad)
{
    Shader("SkyTop", false);
    Shader("SkyBottom", false);
    std::strcpy(setup.faceShader[SKY_FACE_TOP], "SkyTop");
    std::strcpy(setup.faceShader[SKY_FACE_BOTTOM], "SkyBottom");
    std::strcpy(setup.faceShader[SKY_FACE_POS_X], "NoSuchSkyShader");
    // SkyBottom does load, so this word alone must be what keeps the bottom face out.
    setup.noBottom = 1;
    std::vector<uint8_t> record(SKY_RECORD_SIZE);
    std::memcpy(record.data(), &setup, SKY_RECORD_SIZE);
    EXPECT_EQ(0, sky.Init(record.data(), SKY_RECORD_SIZE - 1)) << "a short record";
    // A missing shader costs only its own face: Init still succeeds although NoSuchSkyShader
    // cannot be found.
    ASSERT_EQ(1, sky.Init(record.data(), record.size()));
    for (int f = 0; f < SKY_FACES; ++f)
        EXPECT_EQ(f == SKY_FACE_TOP, sky.GetSkyBoxShader(f) != -1) << "face " << f;
    // Face numbers run from 0 to 5, so both neighbours of that range must answer -1, the same as a
    // face without a shader.
    EXPECT_EQ(-1, sky.GetSkyBoxShader(6));
    EXPECT_EQ(-1, sky.GetSkyBoxShader(-1));
    // Looking up with a 100 degree view takes in side faces as well, but those have no shader and
    // must not be drawn.
    EXPECT_EQ(std::set<int>{SKY_FACE_TOP}, Drawn({0.3f, 1, 0}, 100.0f));

    // Names that fill their fields are cut at the last byte instead of running into the next field.
    std::memset(record.data(), 'A', SKY_FACES * SKY_NAME_SIZE);
    // The fill leaves no terminating zero in any name field. The words after the names keep their
    // earlier values, so the record is otherwise valid and still accepted.
    ASSERT_EQ(1, sky.Init(record.data(), record.size()));
    for (int f = 0; f < SKY_FACES; ++f)
        EXPECT_EQ(size_t(SKY_NAME_SIZE - 1), std::strlen(sky.GetSetup().faceShader[f]));
}
} // namespace
