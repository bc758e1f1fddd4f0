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
} // namespace test
