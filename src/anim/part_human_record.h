// The numbers the human parts append to the part record of definition files.
#pragma once

#include "quorblet/model_file.h"

#include <cmath>

// Reads the floats, which must lie within the part's chunk and be finite; false otherwise.
template <int COUNT> bool ReadHumanPartFloats(cModelFileLoad* file, float (&values)[COUNT])
{
    if (file->GetRemaining() < sizeof values || file->Read(values, COUNT) != COUNT) return false;
    for (float value : values)
        if (!std::isfinite(value)) return false;
    return true;
}
