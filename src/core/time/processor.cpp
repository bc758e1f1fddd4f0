// Processor identification with CPUID and clock-rate measurement with the time-stamp counter.
#include "quorblet/processor.h"

#include "core/time/processor_class.h"
#include "quorblet/clock.h"

#include <cpuid.h>
#include <pthread.h>
#include <sched.h>
#include <x86intrin.h>

namespace
{
// Reads the CPUID feature bits, matches them against a table of classes and times the time-stamp
// counter over a 100 ms window. TestProcesor runs both parts in turn and fills the caller's
// values. The measurement is a busy wait at raised priority, so the calling thread is held for at
// least 100 ms, and about twice that if the counter's low word wraps.
constexpr unsigned int Bit(int index)
{
    return 1u << index;
}

constexpr unsigned int kFpu = Bit(0), kCmov = Bit(15), kMmx = Bit(23);
constexpr unsigned int kMmxExtensions = Bit(22), k3DNowExtensions = Bit(30), k3DNow = Bit(31);

constexpr unsigned int kStandardLeaf = 1, kExtendedLeaf = 0x80000001;
constexpr unsigned int kMeasureMs = 100;
// Ticks in 100 ms times 10 are ticks per second, divided by a million is MHz: 300,000,000 ticks
// give 3000.
constexpr float kMegaHertzPerTicksIn100Ms = 0.00001f;

struct tFeatureTest
{
    unsigned int minSignature, standardBits, extendedBits;
    tProcessorClass result;
};

// In order; the last one passed decides. (The table once had a class 5 whose test never passed.)
constexpr tFeatureTest kFeatureTests[] = {
    {5, kFpu, 0, {1, 1, 0}},
    {5, kFpu | kMmx, 0, {2, 1, 1}},
    {6, kFpu | kCmov, 0, {3, 1, 1}},
    {6, kFpu | kCmov | kMmx, 0, {4, 1, 1}},
    {5, 0, kFpu | kMmx, {6, 0, 0}},
    {5, 0, kFpu | kMmx | k3DNow, {7, 0, 1}},
    {6, 0, kFpu | kCmov | kMmx | kMmxExtensions | k3DNow | k3DNowExtensions, {8, 0, 1}},
};

tCpuidFeatures ReadFeatures()
{
    // Zeroed first, so a leaf that cannot be read leaves no feature bits set.
    tCpuidFeatures features{};
    unsigned int eax, ebx, ecx, edx;
    // The highest leaves; clang's header gives them as int, GCC's as unsigned.
    const auto maxStandard = static_cast<unsigned int>(__get_cpuid_max(0, nullptr));
    const auto maxExtended = static_cast<unsigned int>(__get_cpuid_max(0x80000000, nullptr));
    if (maxStandard >= kStandardLeaf && __get_cpuid(kStandardLeaf, &eax, &ebx, &ecx, &edx))
    {
        features.signature = eax;
        features.standardEdx = edx;
        if (maxExtended >= kExtendedLeaf && __get_cpuid(kExtendedLeaf, &eax, &ebx, &ecx, &edx))
            features.extendedEdx = edx;
    }
    return features;
}

// The calling thread at the highest real-time priority for as long as this lives, when allowed.
class cRealTimePriority
{
public:
    // Saves the old policy before raising it, for the destructor to restore. If the system refuses
    // the change, the measurement goes on at the normal priority.
    cRealTimePriority()
    {
        pthread_getschedparam(pthread_self(), &m_policy, &m_param);
        sched_param raised{};
        raised.sched_priority = sched_get_priority_max(SCHED_FIFO);
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &raised);
    }
    ~cRealTimePriority() { pthread_setschedparam(pthread_self(), m_policy, &m_param); }
    cRealTimePriority(const cRealTimePriority&) = delete;
    cRealTimePriority& operator=(const cRealTimePriority&) = delete;

private:
    int m_policy = SCHED_OTHER;
    sched_param m_param{};
};

unsigned int CounterLow()
{
    return static_cast<unsigned int>(__rdtsc());
}

void WaitMs(unsigned int start, unsigned int milliseconds)
{
    // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFFF0 to
    // 0x10 is 32.
    while (SystemTimeMs() - start < milliseconds)
    {
    }
}

float MeasureSpeedMHz()
{
    cRealTimePriority priority;
    const unsigned int tick = SystemTimeMs();
    // Waits for the millisecond to change, so that the window starts at its beginning; starting
    // midway could cut the 100 ms short by almost one.
    while (SystemTimeMs() == tick)
    {
    }
    unsigned int start = SystemTimeMs();
    unsigned int first = CounterLow();
    WaitMs(start, kMeasureMs);
    unsigned int second = CounterLow();
    if (second < first)
    {
        // The low word wrapped during the window: measure the next 100 ms instead.
        start = SystemTimeMs();
        first = second;
        WaitMs(start, kMeasureMs);
        second = CounterLow();
    }
    return static_cast<float>(second - first) * kMegaHertzPerTicksIn100Ms;
}
} // namespace

tProcessorClass ClassifyProcessor(const tCpuidFeatures& features)
{
    tProcessorClass decided{0, 0, 0};
    for (const tFeatureTest& test : kFeatureTests)
    {
        // A mask of 0 passes for any register value, so a row tests just the bits it names. A
        // signature of 6 or more with FPU, CMOV and MMX but no extended bits passes the first four
        // rows and ends as class 4.
        if (features.signature >= test.minSignature &&
            (features.standardEdx & test.standardBits) == test.standardBits &&
            (features.extendedEdx & test.extendedBits) == test.extendedBits)
            decided = test.result;
    }
    return decided;
}

void TestProcesor(int& standardFeatures, int& simdFeatures, unsigned int& processorClass, float& speed)
{
    const tProcessorClass decided = ClassifyProcessor(ReadFeatures());
    processorClass = decided.processorClass;
    standardFeatures = decided.standardFeatures;
    simdFeatures = decided.simdFeatures;
    speed = MeasureSpeedMHz();
}
