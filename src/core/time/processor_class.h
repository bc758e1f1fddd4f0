// The processor classification table behind TestProcesor, separate from the instructions that
// read the processor so that it can be checked with any register values.
#pragma once

// What TestProcesor reads with CPUID.
struct tCpuidFeatures
{
    unsigned int signature;   // EAX of leaf 1, compared as a whole number
    unsigned int standardEdx; // EDX of leaf 1
    unsigned int extendedEdx; // EDX of leaf 0x80000001; 0 when that leaf does not exist
};

struct tProcessorClass
{
    unsigned int processorClass;
    int standardFeatures;
    int simdFeatures;
};

// The last of the table's tests that the features pass decides; class 0 when none does.
tProcessorClass ClassifyProcessor(const tCpuidFeatures& features);
