// Seeds of the ragdoll fuzz targets: definition files holding a ragdoll of each kind built in code,
// and the game records of instances of them.
#pragma once

#include "quorblet/model_def.h"
#include "quorblet/model_file.h"

#include "support/ragdoll_builders.h"

#include <cstdio>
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
    FILE* file = std::tmpfile();
    cModelFileSave* stream = cModelFileSaveStd::Create(nullptr);
    stream->SetHandle(file);
    def->Save(stream, "doll", 0);
    stream->BeginChunk(MCT_END);
    stream->Destroy();
    std::string bytes(size_t(std::ftell(file)), '\0');
    std::rewind(file);
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
    std::fclose(file);
    cModelDef::Destroy(def);
    return std::string(1, '\0') + bytes;
}
} // namespace test
