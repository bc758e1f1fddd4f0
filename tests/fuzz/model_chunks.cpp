// Fuzzes the model file chunk reader over an exact copy of the input: the header, then the chunk
// tree read the way loaders read it, with strings and values taken from the bodies. The first
// byte picks the byte order (bit 0 set: written big-endian); the file is the rest.
#include "quorblet/file.h"
#include "quorblet/model_file.h"

#include "support/fuzz_model_stream.h"
#include "support/model_file_bytes.h"
#include "support/vfs_fuzz_harness.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
// A definition file of a mesh class and a skeleton of two bones.
void WriteSeedFile(cModelFileSave* stream)
{
    stream->WriteHeader(MODEL_DEF_SIGNATURE, MODEL_DEF_VERSION, "seed", 77);
    stream->BeginChunk(MCT_MESH_CLASS);
    stream->WriteString("ModelMesh");
    stream->EndChunk();
    stream->BeginChunk(MCT_SKELETON);
    stream->Write(uint16_t{2});
    for (int bone = 0; bone < 2; ++bone)
    {
        stream->BeginChunk(MCT_BONE);
        stream->WriteString(bone ? "Bip01 Spine" : "Bip01");
        stream->Write(tAABB(-1, -1, -1, 1, 1, 1));
        stream->EndChunk();
    }
    stream->EndChunk();
    stream->BeginChunk(MCT_END);
}

std::string SeedFile(int bigEndian)
{
    return test::WriteModelBytes(bigEndian, WriteSeedFile);
}

// Reads one list of chunks, descending into every chunk as if it held more.
void ReadChunkList(cModelFileLoad* stream, size_t size)
{
    for (;;)
    {
        unsigned length = 0;
        const uint16_t id = stream->BeginChunk(&length);
        if (id == MCT_INVALID) return;
        if (id == MCT_END) return stream->EndChunk();
        if (stream->GetPos() > size || stream->GetRemaining() != length) __builtin_trap();
        char text[256];
        tAABB box;
        uint16_t count = 0;
        if (id == MCT_MESH_CLASS || id == MCT_BONE) stream->ReadStaticString(text);
        if (id == MCT_BONE) stream->Read(&box, 1);
        if (id == MCT_SKELETON) stream->Read(&count, 1);
        if (stream->GetRemaining() >= 6) ReadChunkList(stream, size);
        stream->EndChunk();
        if (stream->GetPos() > size) __builtin_trap();
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::FuzzInitialize({SeedFile(0), SeedFile(1)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const test::cFuzzModelStream input(data, size);
    cModelFileLoad* stream = input.Stream();
    uint32_t crc = 0;
    if (stream->CheckHeader(MODEL_DEF_SIGNATURE, MODEL_DEF_VERSION, "fuzz", "model", crc) == MODEL_HEADER_OK)
        ReadChunkList(stream, input.Size());
    if (stream->GetChunkDepth() > MODEL_CHUNK_DEPTH) __builtin_trap();
    return 0;
}
