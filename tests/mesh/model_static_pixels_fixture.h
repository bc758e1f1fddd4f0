// Static models drawn headless through the Direct3D back end: the test character's files and a
// small board model written to a mounted folder, flat, textured and blending test shaders for
// their makeups, a model manager installed as `modelManager`, a parallel camera, and the pixel
// of a world point in the frame read back.
#pragma once

#include "render_dx/render_dx_fixture.h"

#include "quorblet/render_camera.h"
#include "quorblet/vector.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class cModelManager;
class cModelStatic;

namespace test::static_pixels
{
// The board: a definition of one bone "Root" and two skins of three levels of detail, each LOD a
// unit square in the plane z = 0 centred on the bone, LOD i drawn with stroke i of "Default"
// (a texture of BoardLODColour(i) times the model's colour). "Glass" has one stroke: the model's
// colour blended by its alpha, blend type 3 (blend and alpha test).
constexpr const char* BOARD_SKIN = "./board.skin";             // automatic switch distances
constexpr const char* BOARD_STEPS_SKIN = "./board_steps.skin"; // switch distances 10, 30 and 60
constexpr int BOARD_LOD_COUNT = 3;
uint32_t BoardLODColour(int lod);

// The character's "Default" strokes draw the model's colour; its "Red" strokes a texture of
// HeroRedColour(slot) times the model's colour.
uint32_t HeroRedColour(int slot);

// The channels of two colours, alpha aside, differ by at most tolerance.
::testing::AssertionResult ColourNear(uint32_t actual, uint32_t expected, int tolerance = 2);
// Texture times model colour, per channel.
uint32_t Modulated(uint32_t a, uint32_t b);
// What a draw of src blended by alpha (0 .. 255) leaves over dst.
uint32_t Blended(uint32_t src, unsigned alpha, uint32_t dst);

class StaticPixelsTest : public RenderDXFilesTest
{
protected:
    static constexpr uint32_t CLEAR = 0xFF203040u;

    void SetUp() override;
    void TearDown() override;

    // A static model of the name at the position; null (and a failure) when none is handed out.
    cModelStatic* Place(const char* name, const tVect3& position);
    // A parallel camera at position looking down -z over size x size world units.
    void LookFrom(const tVect3& position, float size);
    // One frame cleared to clear: queue() runs, then the manager's queue is flushed; the pixels.
    std::vector<uint32_t> Frame(const std::function<void()>& queue, uint32_t clear = CLEAR);
    // The frame's pixel under the world point.
    uint32_t PixelAt(const std::vector<uint32_t>& frame, const tVect3& point) const;

    std::unique_ptr<cModelManager> m_manager;

private:
    cModelManager* m_previousManager = nullptr;
    cRenderCamera m_camera;
};
} // namespace test::static_pixels
