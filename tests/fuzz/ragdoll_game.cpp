// Fuzzes the game record of a ragdoll instance: the input is read as the record of an instance of
// each kind (the first byte picks the kind). A record that loads must leave an instance that takes
// over and saves again; a refused one must leave the instance as it was.
#include "ragdoll_fuzz.h"

#include "quorblet/byte_stream.h"
#include "quorblet/dyna_skeleton.h"

#include "support/vfs_fuzz_harness.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace
{
constexpr size_t kRagdollGameKinds = std::size(test::kRagdollSeedKinds);

// The kind's game record after the kind byte, from a fresh instance.
std::string RagdollGameSeed(size_t kind)
{
    cModelDef* def = test::NewRagdollSeedDef(test::kRagdollSeedKinds[kind]);
    std::string seed(1, char(kind));
    if (cDynaSkeleton* clone = def->GetDynaSkel()->Clone(nullptr))
    {
        cByteStream record;
        if (clone->GameSave(record))
            seed.append(reinterpret_cast<const char*>(record.GetBuf()), record.GetSize());
        clone->Destroy();
    }
    cModelDef::Destroy(def);
    return seed;
}

cModelDef* g_ragdollGameDefs[kRagdollGameKinds];
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::vector<std::string> seeds;
    for (size_t kind = 0; kind < kRagdollGameKinds; ++kind)
    {
        seeds.push_back(RagdollGameSeed(kind));
        g_ragdollGameDefs[kind] = test::NewRagdollSeedDef(test::kRagdollSeedKinds[kind]);
    }
    test::FuzzInitialize(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    cDynaSkeleton* clone = g_ragdollGameDefs[data[0] % kRagdollGameKinds]->GetDynaSkel()->Clone(nullptr);
    if (!clone) __builtin_trap();
    const int positions = clone->GetPosCount();
    cByteStream record;
    record.SetBuf(const_cast<uint8_t*>(data + 1), int(size - 1), 0);
    if (clone->GameLoad(record))
    {
        clone->PhysActivate(0, 0);
        cByteStream again;
        if (!clone->GameSave(again)) __builtin_trap();
        clone->PhysDeactivate(0);
    }
    else if (clone->GetPosCount() != positions)
        __builtin_trap();
    clone->Destroy();
    return 0;
}
