// Seeds of the ragdoll fuzz targets: definition files holding a ragdoll of each kind built in code,
// and the game records of instances of them.
#pragma once

#include "quorblet/model_def.h"
#include "quorblet/model_file.h"

#include "support/model_file_bytes.h"
#include "support/ragdoll_builders.h"

#include <string>
#include <vector>

namespace test
{
// The kinds: ragdoll class and builder.
struct tRagdollSeedKind
{
    const char* className;
    void (*build)(cDynaSkeleton& doll);
};

inline void BuildParticleSeedDoll(cDynaSkeleton& doll)
{
    ragdoll_build::BuildComplexDoll(doll);
}
inline void BuildBodySeedDoll(cDynaSkeleton& doll)
{
    ragdoll_build::BuildRigidDoll(doll);
}
inline void BuildOffsetBodySeedDoll(cDynaSkeleton& doll)
{
    ragdoll_build::BuildRigidDoll(doll, "DynaRigid2");
}

inline const tRagdollSeedKind kRagdollSeedKinds[] = {
    {"DynaSkeleton", BuildParticleSeedDoll},
    {"DynaSkeletonRigid", BuildBodySeedDoll},
    {"DynaSkeletonRigid", BuildOffsetBodySeedDoll},
};

// A definition holding only a ragdoll of the kind; the caller destroys it.
inline cModelDef* NewRagdollSeedDef(const tRagdollSeedKind& kind)
{
    cModelDef* def = cModelDef::Create();
    def->SetName("doll");
    if (cDynaSkeleton* doll = def->CreateDynaSkel(kind.className)) kind.build(*doll);
    return def;
}

// The definition's file after the little-endian order byte.
inline std::string RagdollDefSeed(const tRagdollSeedKind& kind)
{
    cModelDef* def = NewRagdollSeedDef(kind);
    const std::string bytes = test::ModelFileBytes(
        [def](cModelFileSave* stream)
        {
            def->Save(stream, "doll", 0);
            stream->BeginChunk(MCT_END);
        });
    cModelDef::Destroy(def);
    return std::string(1, '\0') + bytes;
}
} // namespace test
