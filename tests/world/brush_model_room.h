// A room with brush models, shared by the brush-model tests. Models made here need no level
// headers, so tests that draw through a device (whose headers clash with the level's records) can
// use them too.
#pragma once

#include "quorblet/bsp_model.h"

#include <memory>

namespace test
{
// A room with a floating pillar, a box model (x 5..7, y 1..3, z 5..9), a thin slab model and one
// on the floor.
inline const char* kModelRoom = R"(
open 0 0 0 20 10 20
solid 9 2 9 10 4 10
model 5 1 5 7 3 9
model 12 0 12 13 0.2 13
model 14 0 2 16 2 4
)";

// Record `record` of the room written to mapPath, its shader table naming shader handle `shader`.
std::unique_ptr<cBspModel> MakeRoomModel(const char* mapPath, int record, int shader);
} // namespace test
