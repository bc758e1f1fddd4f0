// The sky record: any bytes make a sky whose names end inside their fields and whose faces are
// built only for shaders that load; every face's grid stays inside its arrays.
#include "quorblet/bsp_sky.h"
#include "quorblet/debug_system.h"
#include "quorblet/shader_manager.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cDebugSystem::AddChannel(39, "BSP");
    // Static because shaderManager keeps this address after the function returns, and the shader
    // look-ups of every later run go through it.
    static cShaderManager shaders;
    // SkyA is the one shader declared here, so the target can test a face that got a shader by
    // comparing its name with this single string.
    shaders.ExecuteBuffer("function SkyA() BeginShader(); EndShader(); end");
    shaderManager = &shaders;
    tSkySetup setup;
    std::strcpy(setup.faceShader[SKY_FACE_TOP], "SkyA");
    std::strcpy(setup.faceShader[SKY_FACE_POS_X], "SkyA");
    setup.halfSky = setup.stretchV = 1;
    // The seed is the leading SKY_RECORD_SIZE bytes of the set-up struct, taken as they lie in
    // memory.
    std::vector<uint8_t> record(SKY_RECORD_SIZE);
    std::memcpy(record.data(), &setup, SKY_RECORD_SIZE);
    test::WriteFuzzSeeds({test::SeedOf(record)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    cSky sky;
    if (!sky.Init(bytes.data(), bytes.size())) return 0;
    for (int face = 0; face < SKY_FACES; ++face)
    {
        // A length equal to SKY_NAME_SIZE would already mean that the terminator lies outside the
        // field, hence >= and not >.
        if (std::strlen(sky.GetSetup().faceShader[face]) >= size_t(SKY_NAME_SIZE)) std::abort();
        if (sky.GetSkyBoxShader(face) != -1 && std::strcmp(sky.GetSetup().faceShader[face], "SkyA") != 0)
            std::abort();
        tSkyVertex vertices[cSky::MAX_FACE_VERTICES];
        uint16_t indices[cSky::MAX_FACE_INDICES];
        int indexCount = 0;
        const int count = cSky::BuildFace(face, sky.GetSetup(), vertices, indices, indexCount);
        // Indices count from zero, so with 4 vertices returned the highest one allowed is 3.
        for (int i = 0; i < indexCount; ++i)
            if (indices[i] >= count) std::abort();
    }
    return 0;
}
