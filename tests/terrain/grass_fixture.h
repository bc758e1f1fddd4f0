// Grass on a flat 32 × 32 terrain whose western half (x below 16) the mask covers: the mask file
// mounted in a temporary folder, a shader manager with the grass shader, the recording render
// device as `render` with a camera looking down on the terrain's middle.
#pragma once

#include "../../tools/map_builder/grass_builder.h"
#include "../render/recording_render.h"
#include "terrain_fixture.h"

#include "quorblet/render_camera.h"
#include "quorblet/shader_manager.h"
#include "quorblet/terrain_grass.h"
#include "support/vfs_fixture.h"

#include <filesystem>
#include <fstream>
#include <memory>

namespace test
{
class GrassTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        m_savedRender = render;
        ASSERT_EQ(1, device.Init(nullptr, tRenderParam{}));
        render = &device;
        shaders = std::make_unique<cShaderManager>();
        shaderManager = shaders.get();
        shaders->ExecuteBuffer("function GrassShader() BeginShader(); EndShader(); end");
        mapbuilder::tTerrainDesc t;
        t.blocksX = t.blocksZ = 2;
        t.levels = 4;
        t.height = mapbuilder::FlatHeights(1000.0f); // 10 units high
        terrain = MakeTerrain(t);
        desc = mapbuilder::GrassDesc(14.0f, 28, 0.2f, 0.5f, "grass/mask.msk"); // n = 4, spacing 0.5
        desc.mask = mapbuilder::WesternHalf(desc.maskWidth);
        WriteMask(mapbuilder::GrassMaskFile(desc));
        Mount(dir.Path());
        LookDownAt(16.0f, 16.0f);
    }
    void TearDown() override
    {
        grass.reset();
        shaderManager = nullptr;
        shaders.reset();
        render = m_savedRender;
        cTerrainGrass::m_bDrawGrass = 1;
        cTerrainGrass::m_fLength = 0.0f;
        VfsTest::TearDown();
    }

    void WriteMask(const std::vector<uint8_t>& bytes)
    {
        std::filesystem::create_directories(dir.File("grass"));
        std::ofstream(dir.File("grass/mask.msk"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // A grass loaded from desc's chunk and bound to the terrain; Init's result in initResult.
    cTerrainGrass& MakeGrass()
    {
        grass = std::make_unique<cTerrainGrass>();
        const std::vector<uint8_t> chunk = mapbuilder::GrassChunk(desc);
        EXPECT_EQ(1, grass->Load(chunk.data(), chunk.size()));
        grass->SetMap(terrain.get());
        initResult = grass->Init();
        return *grass;
    }

    // The camera 20 units above (x, z), looking down with a slight tilt to the given side.
    void LookDownAt(float x, float z, float tiltX = 0.0f, float tiltZ = 0.001f)
    {
        Look({x, 30.0f, z}, {x + tiltX, 0.0f, z + tiltZ});
    }
    void Look(const tVect3& eye, const tVect3& target)
    {
        cRenderCamera camera = render->GetCamera();
        camera.SetProjection(90.0f, 1.0f, 1.0f, 0.1f, 2000.0f);
        camera.SetZ(0.1f, 2000.0f, 0.1f, 2000.0f);
        camera.SetPosRot(eye, target, 0.0f);
        render->SetCamera(camera);
    }

    cRecordingTank& Tank(int slot) const
    {
        return *static_cast<cRecordingTank*>(grass->GetCell(slot).tankObject);
    }
    template <class T> const T& Particle(int slot, _tRenderParticleTankFlag channel, int i) const
    {
        return reinterpret_cast<const T*>(Tank(slot).channel[channel].data())[i];
    }

    cRecordingRender device;
    std::unique_ptr<cShaderManager> shaders;
    std::unique_ptr<cTerrain> terrain;
    mapbuilder::tGrassDesc desc;
    std::unique_ptr<cTerrainGrass> grass;
    int initResult = 0;

private:
    cRender* m_savedRender = nullptr;
};
} // namespace test
