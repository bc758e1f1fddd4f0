/*
 * Checks how processor feature bits become a class number and two flags. ClassifyProcessor works
 * on plain values, so a table can feed it made-up processors, while TestProcesor queries the real
 * machine and is held only to broad limits.
 */
#include "core/time/processor_class.h"
#include "quorblet/processor.h"

#include <gtest/gtest.h>

namespace
{
// The extended feature word uses the same FPU, CMOV and MMX positions, so the table reuses these
// constants in both words.
constexpr unsigned int kFpu = 1u << 0, kCmov = 1u << 15, kMmxExt = 1u << 22, kMmx = 1u << 23;
constexpr unsigned int k3DNowExt = 1u << 30, k3DNow = 1u << 31;

TEST(Processor, TheLastFeatureTestPassedDecidesTheClass)
{
    struct Case
    {
        const char* name;
        tCpuidFeatures features;
        unsigned int processorClass;
        int standardFeatures, simdFeatures;
    } const cases[] = {
        {"nothing known", {0, 0, 0}, 0, 0, 0},
        {"old signature", {4, kFpu | kMmx, kFpu | kMmx}, 0, 0, 0},
        {"fpu", {5, kFpu, 0}, 1, 1, 0},
        {"mmx", {5, kFpu | kMmx, 0}, 2, 1, 1},
        {"cmov needs signature 6", {5, kFpu | kCmov | kMmx, 0}, 2, 1, 1},
        {"cmov", {6, kFpu | kCmov, 0}, 3, 1, 1},
        {"cmov and mmx, no extended leaf", {0x906EA, kFpu | kCmov | kMmx, 0}, 4, 1, 1},
        {"extended fpu and mmx", {0x800F12, kFpu | kCmov | kMmx, kFpu | kMmx}, 6, 0, 0},
        {"3dnow", {5, kFpu | kMmx, kFpu | kMmx | k3DNow}, 7, 0, 1},
        {"3dnow extensions",
         {6, kFpu | kCmov | kMmx, kFpu | kCmov | kMmx | kMmxExt | k3DNow | k3DNowExt},
         8,
         0,
         1},
        {"3dnow extensions need signature 6",
         {5, kFpu | kMmx, kFpu | kCmov | kMmx | kMmxExt | k3DNow | k3DNowExt},
         7,
         0,
         1},
    };
    // Later tests override earlier results and can clear flags: the extended FPU and MMX row ends
    // with both at 0, and 3DNow sets the SIMD flag again. A feature whose signature is too low
    // leaves the previous class, as with CMOV at signature 5, which stays at 2.
    for (const Case& c : cases)
    {
        const tProcessorClass decided = ClassifyProcessor(c.features);
        EXPECT_EQ(decided.processorClass, c.processorClass) << c.name;
        EXPECT_EQ(decided.standardFeatures, c.standardFeatures) << c.name;
        EXPECT_EQ(decided.simdFeatures, c.simdFeatures) << c.name;
    }
}

TEST(Processor, ThisMachineHasAClassAndAPlausibleClockRate)
{
    // These starting values would fail the checks below, so an output left unwritten shows up.
    int standardFeatures = -1, simdFeatures = -1;
    unsigned int processorClass = 99;
    float speed = 0;
    TestProcesor(standardFeatures, simdFeatures, processorClass, speed);
    // Every x86-64 processor has the FPU, MMX and conditional moves.
    EXPECT_TRUE(processorClass == 4 || (processorClass >= 6 && processorClass <= 8)) << processorClass;
    EXPECT_EQ(standardFeatures, processorClass == 4 ? 1 : 0);
    EXPECT_GT(speed, 100.0f);
    EXPECT_LT(speed, 20000.0f);
}
} // namespace
