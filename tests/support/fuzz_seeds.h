// Seed inputs of the fuzz targets. scripts/fuzz.sh runs each target once with the environment
// variable FUZZ_WRITE_SEEDS naming its corpus folder; the seeds are written there as seed_0,
// seed_1 ... and nothing is written on any other run.
#pragma once

#include <string>
#include <vector>

namespace test
{
void WriteFuzzSeeds(const std::vector<std::string>& seeds);

// A seed made of bytes.
template <class tBytes> std::string SeedOf(const tBytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The seeds a function makes for variants 0 .. count - 1.
template <class tMakeSeed> std::vector<std::string> SeedVariants(int count, tMakeSeed makeSeed)
{
    std::vector<std::string> seeds;
    for (int variant = 0; variant < count; ++variant)
        seeds.push_back(makeSeed(variant));
    return seeds;
}
} // namespace test
