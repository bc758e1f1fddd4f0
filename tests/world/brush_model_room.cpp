/*
 * Writes the model room to a file, loads it back and makes one brush model from it.
 */
#include "brush_model_room.h"

#include "world_level.h"

#include "quorblet/bsp_tree.h"

namespace test
{
std::unique_ptr<cBspModel> MakeRoomModel(const char* mapPath, int record, int shader)
{
    cBspTree tree;
    if (mapbuilder::WriteLevel(Describe(kModelRoom), mapPath) != 1 ||
        tree.Load(mapPath, LOAD_GEOMETRY | LOAD_MODELS) != 1)
        return nullptr;
    // Overwriting each reference makes the model use the caller's shader handle.
    for (tBspShaderRef& ref : tree.EditLevel().brushModelShaders)
        ref.index = shader;
    return std::make_unique<cBspModel>(tree, record);
}
} // namespace test
