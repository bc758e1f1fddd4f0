// Fuzzes the definition's ragdoll chunk: the class name, the physics type and sized state (built
// into a particle compound or a body and shape container) and the control records of every
// control class. A ragdoll that loads is cloned, taken over, written to a game record and saved
// back; a refused one leaves the definition without a ragdoll. The first byte picks the byte order.
#include "ragdoll_fuzz.h"

#include "quorblet/dyna_skeleton.h"

#include "support/fuzz_model_stream.h"
#include "support/model_file_bytes.h"
#include "support/vfs_fuzz_harness.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::vector<std::string> seeds;
    for (const test::tRagdollSeedKind& kind : test::kRagdollSeedKinds)
        seeds.push_back(test::RagdollDefSeed(kind));
    test::FuzzInitialize(seeds);
    return 0;
}

namespace
{
void ExerciseLoadedRagdoll(cModelDef& def)
{
    cDynaSkeleton* doll = def.GetDynaSkel();
    if (cDynaSkeleton* clone = doll->Clone(nullptr))
    {
        clone->PhysActivate(0, 0);
        for (int i = 0; i < clone->GetPosCount(); ++i)
            clone->SetPos(i, clone->GetPos(i));
        cByteStream record;
        clone->GameSave(record);
        clone->PhysDeactivate(0);
        clone->Destroy();
    }
    test::ModelFileBytes([&def](cModelFileSave* stream) { def.Save(stream, "fuzz", def.GetCRC()); });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    cModelDef* def = cModelDef::Create();
    def->SetName("/fuzz.model");
    {
        const test::cFuzzModelStream input(data, size);
        if (def->Load(input.Stream()) == MODEL_DEF_OK)
        {
            if (def->GetDynaSkel()) ExerciseLoadedRagdoll(*def);
        }
        else if (def->GetDynaSkel())
            __builtin_trap();
    }
    cModelFileSave::SetBigEndian(0);
    cModelDef::Destroy(def);
    return 0;
}
