// A definition's file bytes in tests: read into a new definition, or written from one.
#pragma once

#include "model_part_fixtures.h"

#include "quorblet/model_def.h"
#include "quorblet/model_file.h"

#include "support/fuzz_model_stream.h"
#include "support/test_support.h"

#include <cstdint>
#include <functional>
#include <string>

namespace test
{
// Reads the bytes (order byte first) into a new definition named "/body.model".
inline DefPtr LoadDefBytes(const std::string& bytes, int& result)
{
    DefPtr def(cModelDef::Create());
    def->SetName("/body.model");
    const cFuzzModelStream input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    result = def->Load(input.Stream());
    cModelFileSave::SetBigEndian(0);
    return def;
}

// The definition saved as "body", in the byte order asked for.
inline std::string SavedDefBytes(const cModelDef& def, int bigEndian)
{
    return WriteModelBytes(bigEndian,
                           [&](cModelFileSave* file)
                           {
                               def.Save(file, "body", 1);
                               file->BeginChunk(MCT_END);
                           });
}
// A definition file with an empty key block and the given body of its parts chunk.
inline std::string PartsChunkBytes(const std::function<void(cModelFileSave*)>& body)
{
    return WriteModelBytes(0,
                           [&](cModelFileSave* file)
                           {
                               file->WriteHeader(MODEL_DEF_SIGNATURE, MODEL_DEF_VERSION, "body", 1);
                               file->Write(uint32_t(0));
                               file->Write(uint16_t(0));
                               file->BeginChunk(MCT_BYTES);
                               file->Write(uint32_t(0));
                               file->EndChunk();
                               file->BeginChunk(MCT_PARTS);
                               body(file);
                               file->EndChunk();
                               file->BeginChunk(MCT_END);
                           });
}
} // namespace test
