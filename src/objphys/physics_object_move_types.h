// The bits of a body's move type: the walking inputs a point list or SetMoveType gives.
#pragma once

#include <cstdint>

constexpr int32_t kMoveForward = 2;
constexpr int32_t kMoveBackward = 4;
constexpr int32_t kMoveLeft = 8;
constexpr int32_t kMoveRight = 16;
