// Fuzzes the stream-data block reader over an exact copy of the input. The first byte picks the
// byte order (bit 0 set: the block was written big-endian); the block is the rest.
#include "quorblet/file.h"
#include "quorblet/model_file.h"
#include "quorblet/rsd_geometry.h"
#include "quorblet/rsd_manager.h"

#include "support/fuzz_model_stream.h"
#include "support/vfs_fuzz_harness.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
std::string Block(bool bigEndian, std::vector<std::string> names, uint16_t flags)
{
    auto u16 = [&](uint16_t v) { return bigEndian ? ModelSwap16(v) : v; };
    auto u32 = [&](uint32_t v) { return bigEndian ? ModelSwap32(v) : v; };
    std::string out(1, bigEndian ? '\1' : '\0');
    auto raw = [&out](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
    const uint16_t head[2] = {u16(0x0100), u16(flags)};
    raw(head, sizeof head);
    const uint32_t count = u32(static_cast<uint32_t>(names.size()));
    raw(&count, 4);
    for (const std::string& name : names)
    {
        out.push_back(static_cast<char>(name.size()));
        out += name;
    }
    for (size_t i = 0; i < names.size() * 6; ++i)
    {
        float value = static_cast<float>(i % 6 < 3 ? -1.0f - i : 1.0f + i);
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        bits = u32(bits);
        raw(&bits, 4);
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::FuzzInitialize({
        Block(false, {"Bip", "Spine", "Head"}, 7),
        Block(true, {"Bip", ""}, 35),
        Block(false, {}, 0),
    });
    rsdManager = new cRSDManager;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const test::cFuzzModelStream block(data, size);
    auto* geometry = static_cast<cRSDGeometry*>(rsdManager->InstanceStreamData("RSDGeometry"));
    if (geometry->Load(block.Stream()))
    {
        // Every bone took its length byte and its bound from the block.
        if (geometry->GetNumBones() * 25u > block.Size()) __builtin_trap();
        for (int i = 0; i < geometry->GetNumBones(); ++i)
        {
            const char* name = geometry->GetBoneName(i);
            if (name && std::strlen(name) > 255) __builtin_trap(); // one length byte
            if (!geometry->GetBoneBound(i)) __builtin_trap();
        }
    }
    rsdManager->DeleteStreamData(geometry);
    return 0;
}
