// Clips that pose bones: the part gives their controls to its bones and reads their blend times
// and sampled bounds; clips of other kinds have none of these.
#pragma once

#include "quorblet/anim_clip.h"

inline cModelAnimBone* AsBoneClip(cModelAnim* clip)
{
    return clip && clip->IsKindOf(MODEL_REPLICATOR(cModelAnimBone)) ? static_cast<cModelAnimBone*>(clip)
                                                                    : nullptr;
}

inline const cModelAnimBone* AsBoneClip(const cModelAnim* clip)
{
    return AsBoneClip(const_cast<cModelAnim*>(clip));
}
