// Fuzzes the rigid Direct3D stream-data payload (block and payload), read by the rigid class and by
// the toon class, in either byte order: byte 0 picks it (bit 0 set: written big-endian), the rest is
// the payload.
#include "rsd_payload_fuzz.h"
#include "render/dx/stream/rsd_toon_dx.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    rsd_fuzz::Initialize<cRSDRigidDX>("RSDRigidDX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    rsd_fuzz::Run<cRSDRigidDX>("RSDRigidDX", data, size);
    // The toon class reads the same payload, then refuses what its programs cannot draw.
    rsd_fuzz::Run<cRSDToonRigidDX>("RSDToonRigidDX", data, size);
    return 0;
}
