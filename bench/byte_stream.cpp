// The bit stream's quantised write and read of a typical entity state (position, angles, flags
// and a few small integers) against a plain memcpy of the same state unquantised, side by side.
// Both report the unquantised state bytes they move per second; the summary line gives the
// stream's speed as a fraction of memcpy's, and the counters the stream's bits per entity.
#include "quorblet/byte_stream.h"
#include "quorblet/random.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int kEntities = 256; // one network frame of a busy level
constexpr float kPositionPrecision = 0.01f;

// What a game sends per entity, as it holds it.
struct tEntityState
{
    tVect3 position;
    tVect3 angles;
    bool onGround, crouching, firing, visible;
    int health;    // 0 to 255
    int ammo;      // 0 to 1023
    int animation; // 0 to 63
};
constexpr size_t kStateBytes = sizeof(tEntityState);

float RandomIn(float low, float high)
{
    return low + (high - low) * static_cast<float>(Rand()) / 32767.0f;
}

const tVect3 kViewer(500, 40, -300);

std::vector<tEntityState> MakeStates()
{
    SetSrand(77);
    std::vector<tEntityState> states(kEntities);
    for (tEntityState& s : states)
    {
        s.position = kViewer + tVect3(RandomIn(-300, 300), RandomIn(-20, 20), RandomIn(-300, 300));
        s.angles = tVect3(RandomIn(-60, 60), RandomIn(-180, 180), RandomIn(-10, 10));
        s.onGround = Rand() & 1;
        s.crouching = Rand() & 1;
        s.firing = Rand() & 1;
        s.visible = Rand() & 1;
        s.health = Rand() & 255;
        s.ammo = Rand() & 1023;
        s.animation = Rand() & 63;
    }
    return states;
}

void WriteState(cByteStream& stream, const tEntityState& s)
{
    stream.WritePosition(s.position, kPositionPrecision);
    stream.WriteAngle(s.angles);
    stream.WriteFlag(s.onGround);
    stream.WriteFlag(s.crouching);
    stream.WriteFlag(s.firing);
    stream.WriteFlag(s.visible);
    stream.WriteBitInt(s.health, 8);
    stream.WriteBitInt(s.ammo, 10);
    stream.WriteBitInt(s.animation, 6);
}

void ReadState(cByteStream& stream, tEntityState& s)
{
    stream.ReadPosition(s.position, kPositionPrecision);
    stream.ReadAngle(s.angles);
    s.onGround = stream.ReadFlag();
    s.crouching = stream.ReadFlag();
    s.firing = stream.ReadFlag();
    s.visible = stream.ReadFlag();
    s.health = stream.ReadBitInt(8);
    s.ammo = stream.ReadBitInt(10);
    s.animation = stream.ReadBitInt(6);
}

void EntityState_ByteStream(benchmark::State& state)
{
    const std::vector<tEntityState> states = MakeStates();
    std::vector<tEntityState> received(kEntities);
    cByteStream stream;
    stream.SetCompressionPoint(kViewer);
    for (auto _ : state)
    {
        stream.Empty();
        for (const tEntityState& s : states)
            WriteState(stream, s);
        stream.Rewind();
        for (tEntityState& s : received)
            ReadState(stream, s);
        benchmark::DoNotOptimize(received.data());
        benchmark::ClobberMemory();
    }
    if (!stream.IsValid() || received[kEntities - 1].ammo != states[kEntities - 1].ammo)
        state.SkipWithError("the stream did not read back what it wrote");
    state.SetBytesProcessed(state.iterations() * kEntities * kStateBytes);
    state.counters["bits_per_entity"] = static_cast<double>(stream.GetBitSize()) / kEntities;
    state.counters["bytes_unquantised"] = static_cast<double>(kStateBytes);
}

void EntityState_Memcpy(benchmark::State& state)
{
    const std::vector<tEntityState> states = MakeStates();
    std::vector<tEntityState> received(kEntities);
    std::vector<unsigned char> buffer(kEntities * kStateBytes);
    for (auto _ : state)
    {
        for (int i = 0; i < kEntities; ++i)
            std::memcpy(&buffer[i * kStateBytes], &states[i], kStateBytes);
        benchmark::ClobberMemory();
        for (int i = 0; i < kEntities; ++i)
            std::memcpy(&received[i], &buffer[i * kStateBytes], kStateBytes);
        benchmark::DoNotOptimize(received.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kEntities * kStateBytes);
}

BENCHMARK(EntityState_ByteStream)->Apply(bench::Repeated);
BENCHMARK(EntityState_Memcpy)->Apply(bench::Repeated);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunWithRatios(argc, argv,
                                {{"EntityState_ByteStream", "EntityState_Memcpy",
                                  "quantised entity state write + read, stream vs memcpy"}});
}
