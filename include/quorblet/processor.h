// TestProcesor: classifies the processor by its feature flags and measures its clock rate.
#pragma once

// Class 1-4 come from the standard feature flags (FPU, MMX, conditional moves), 6-8 from the
// extended ones (3DNow! and its extensions); 0 when nothing is known. standardFeatures is 1 when
// the class came from the standard flags, simdFeatures 1 when MMX or 3DNow! is there. The speed is
// the time-stamp counter's rate in MHz, measured over 100 ms (200 ms when the counter's low word
// wraps) with the calling thread raised to real-time priority where the system allows it: call
// once, early.
void TestProcesor(int& standardFeatures, int& simdFeatures, unsigned int& processorClass, float& speed);
