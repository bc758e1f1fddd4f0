/*
 * Prepares what the billboard row needs before its level loads: a texture file, a shader that
 * samples it and the quad size on the character's skin. The shader and skin steps are each skipped
 * when their manager does not exist.
 */
#include "sample_billboards.h"

#include "quorblet/model_manager.h"
#include "quorblet/model_skin.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture.h"

#include <cstring>
#include <filesystem>

namespace sample_billboards
{
// The four models differ only in x, spaced 4 apart from -9 to 3.
const char kLines[] = R"(billboard Models/hero.skin 4
static -9 0 28 -8 3 29 Models/hero.skin flags=0x10000 billboard=0
static -5 0 28 -4 3 29 Models/hero.skin flags=0x10000 billboard=0
static -1 0 28 0 3 29 Models/hero.skin flags=0x10000 billboard=0
static 3 0 28 4 3 29 Models/hero.skin flags=0x10000 billboard=0
)";

namespace
{
// Quads 2 wide and 3 high standing on each model's floor centre.
void SizeQuads(cModelSkin* skin)
{
    if (!skin) return;
    tBillboardInfo info{};
    info.bytes[0] = 255; // half width: the rotation rows' full length
    info.bytes[1] = 255; // height
    const float scales[4] = {1.0f, 1.0f, 1.0f, 1.0f}, heights[2] = {3.0f, 0.0f};
    // Each copy takes its length from the destination, so the source arrays must be at least as
    // large as the fields they fill.
    std::memcpy(info.values, scales, sizeof(info.values));
    std::memcpy(info.words, heights, sizeof(info.words));
    skin->SetBillboardInfo(info);
}
} // namespace

void Define(const std::string& dataFolder)
{
    const std::filesystem::path texture =
        std::filesystem::path(dataFolder) / "Textures" / "Level" / "billboard.tga";
    std::error_code error;
    std::filesystem::create_directories(texture.parent_path(), error);
    // One texel is enough, as the quads have a single flat colour.
    cTexture::SaveTga(texture.string().c_str(), 1, 1, &kColour);
    if (shaderManager)
        shaderManager->ExecuteBuffer(
            "function BillboardShader() BeginShader(); BeginPipeline('BillboardPipe'); BeginStage(); "
            "Texture(\"Textures/Level/billboard.tga\"); EndStage(); EndPipeline(); EndShader(); end;");
    if (modelManager) SizeQuads(modelManager->PrecacheSkin("Models/hero.skin"));
}
} // namespace sample_billboards
