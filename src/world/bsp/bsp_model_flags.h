// Flag bits of static model instances and definitions that the set-up after load and the level's
// services read and write.
#pragma once

#include <cstdint>

namespace bspflags
{
// tBspModelDef::flags
constexpr int32_t DEF_WATER_CONTENT = 0x4;
constexpr int32_t DEF_CTB_CULLED = 0x10;
constexpr int32_t DEF_WATER_SURFACE = 0x40;
constexpr int32_t DEF_INVERSE_CLASS = 0x80;
constexpr int32_t DEF_INSTANCING_FAILED = 0x200;
constexpr int32_t DEF_CHANGED_SINCE_COMPILE = 0x400;
constexpr int32_t DEF_NEEDS_CALLBACK = 0x800;
// tBspModel::flags
constexpr int32_t MODEL_CLASSED = 0x10;
constexpr int32_t MODEL_BLENDED = 0x20;
constexpr int32_t MODEL_WATER_SURFACE = 0x40;
constexpr int32_t MODEL_INVERSE_CLASS = 0x100;
constexpr int32_t MODEL_WATER_REFLECTION = 0x400;
constexpr int32_t MODEL_OWN_LIST = 0x2000;
constexpr int32_t MODEL_BILLBOARD_ROWS = 0x4000;
constexpr int32_t MODEL_BILLBOARD = 0x10000;
constexpr int32_t MODEL_GLOBAL_COLOUR = 0x200000 | 0x800000;
// cModelStatic colour word of a model without a global colour.
constexpr uint32_t NO_GLOBAL_COLOUR = 0xFFFF00FFu;
} // namespace bspflags
