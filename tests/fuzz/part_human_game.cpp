// Fuzzes the game record of human legs (their strafe state, then the part's own record) over an
// exact copy of the input. A record that fails must leave the legs as they were.
#include "quorblet/anim_clip.h"
#include "quorblet/byte_stream.h"
#include "quorblet/part_human_legs.h"

#include "support/fuzz_byte_stream.h"
#include "support/vfs_fuzz_harness.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{
// Legs of two clips, as a definition holds them.
cPartHumanLegs* NewFuzzLegs()
{
    auto* legs = static_cast<cPartHumanLegs*>(cPartHumanLegs::CreateModel());
    legs->SetName("legs");
    for (const char* name : {"idle", "walk"})
    {
        auto* clip = static_cast<cModelAnimBone*>(cModelAnimBone::CreateModel());
        clip->SetName(name);
        clip->SetLength(1.0f);
        clip->SetLoopable(1);
        clip->Create(0);
        legs->AddAnim(clip);
    }
    return legs;
}

// The record of fresh legs, and of legs walking off to one side that play "walk".
std::string FuzzLegsSeed(bool walking)
{
    cPartHumanLegs* legs = NewFuzzLegs();
    cByteStream stream(256, 0);
    if (walking)
    {
        stream.WriteInt32(-1);
        stream.WriteFloat(-22.5f);
        stream.WriteFloat(0.125f);
        stream.WriteFloat(0.25f);
        stream.WriteByte(0);
        stream.WriteInt16(1);
        stream.WriteFloat(0.5f);
        for (float value : {0.0f, 0.0f, 1.25f, 0.0f, 30.0f, 0.0f})
            stream.WriteFloat(value);
        stream.WriteInt16(-1);
        for (int link = 0; link < 3; ++link)
            stream.WriteInt32(-1);
        stream.WriteWord(0);
        stream.Rewind();
        legs->GameLoad(stream);
        stream.Empty();
    }
    legs->GameSave(stream);
    legs->Destroy();
    return test::SeedOfStream(stream);
}

struct tFuzzLegsState
{
    int direction;
    float offset, time;
    int align;
    tVect3 angles;
    int clip;

    explicit tFuzzLegsState(const cPartHumanLegs& legs)
        : direction(legs.GetStrafeDirection()), offset(legs.GetYawOffset()), time(legs.GetTransitionTime()),
          align(legs.GetAlignWithTorso()), angles(legs.GetRotAngles()), clip(legs.GetAnimIndex())
    {
    }
    bool operator==(const tFuzzLegsState& other) const
    {
        return direction == other.direction && std::memcmp(&offset, &other.offset, sizeof offset) == 0 &&
               std::memcmp(&time, &other.time, sizeof time) == 0 && align == other.align &&
               std::memcmp(&angles, &other.angles, sizeof angles) == 0 && clip == other.clip;
    }
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::FuzzInitialize({FuzzLegsSeed(false), FuzzLegsSeed(true)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cPartHumanLegs* legs = NewFuzzLegs();
    const tFuzzLegsState before(*legs);
    test::cFuzzByteStream input(data, size);
    if (!legs->GameLoad(input.Stream()) && !(tFuzzLegsState(*legs) == before)) __builtin_trap();
    legs->Destroy();
    return 0;
}
