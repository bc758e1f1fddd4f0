// The skeleton chunk of definition and skin files: the skeleton's class name, then its block.
#pragma once

#include "quorblet/model_file.h"

class cBoneSkeleton;

// The loaded skeleton; null (logged) for an unknown class or a damaged block, with truncated set
// when the class name ran past the file.
cBoneSkeleton* ReadSkeletonChunk(cModelFileLoad* file, bool& truncated);
