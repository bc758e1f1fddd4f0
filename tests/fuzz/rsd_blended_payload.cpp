// Fuzzes the skinned Direct3D stream-data payload (block and payload) in either byte order: byte 0
// picks it (bit 0 set: written big-endian), the rest is the payload. An accepted payload is also
// skinned and ray-tested.
#include "rsd_payload_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    rsd_fuzz::Initialize<cRSDBlendedDX>("RSDBlendedDX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    rsd_fuzz::Run<cRSDBlendedDX>("RSDBlendedDX", data, size);
    return 0;
}
