// Fuzzes the model definition file reader over an exact copy of the input: the header, the
// skeleton, the key block, the parts with their clips and base-clip links (the character's legs
// and torso seed them), the custom properties and the transform, then writing a loaded
// definition back. A refused file must leave the definition empty. The first byte picks the byte
// order (bit 0 set: written big-endian); the file is the rest.
#include "model_def_fuzz.h"

#include "quorblet/model_def.h"

#include "support/fuzz_model_stream.h"
#include "support/model_file_bytes.h"
#include "support/vfs_fuzz_harness.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::FuzzInitialize(test::CharacterModelSeeds(testchar::MODEL_FILE));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const int bigEndian = data[0] & 1;
    cModelDef* def = cModelDef::Create();
    def->SetName("/fuzz.model");
    {
        const test::cFuzzModelStream input(data, size);
        if (def->Load(input.Stream()) == MODEL_DEF_OK)
        {
            cModelFileSave::SetBigEndian(bigEndian);
            test::ModelFileBytes([def](cModelFileSave* stream) { def->Save(stream, "fuzz", def->GetCRC()); });
        }
        else if (def->GetBoneSkel() || def->GetCustomProps() || def->GetByteBlock().GetCapacity() ||
                 def->GetPartCount())
            __builtin_trap();
    }
    cModelFileSave::SetBigEndian(0);
    cModelDef::Destroy(def);
    return 0;
}
