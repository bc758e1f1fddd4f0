// Striper stand-in: a stripifier with the kit's call shapes. Init takes a 16-bit triangle list,
// Compute makes strips over the same triangles, kept by the Striper until it is destroyed or
// initialised again.
#pragma once

#include <vector>

// What to stripify and how.
struct STRIPERCREATE
{
    unsigned int NbFaces = 0;               // triangles in WFaces
    const unsigned short* WFaces = nullptr; // 3 * NbFaces vertex indices
    bool AskForWords = true;                // runs as 16-bit indices (the only kind made)
    bool OneSided = true;                   // keep every triangle's winding
    bool SGIAlgorithm = false;              // grow strips towards the least connected faces
    bool ConnectAllStrips = false;          // join the strips with degenerate triangles
};

// The strips of Compute, owned by the Striper.
struct STRIPERRESULT
{
    unsigned int NbStrips = 0;
    unsigned int* StripLengths = nullptr; // indices per strip
    void* StripRuns = nullptr;            // the strips' 16-bit indices, one after the other
    bool AskForWords = true;
};

class Striper
{
public:
    Striper() = default;
    Striper(const Striper&) = delete;
    Striper& operator=(const Striper&) = delete;

    // False (and nothing kept) for no faces, no indices, or runs of 32-bit indices asked for.
    bool Init(STRIPERCREATE& create);
    // False before a successful Init. Every strip holds at most 65,535 indices: connected strips
    // that would pass it start a new run. Degenerate input triangles are left out.
    bool Compute(STRIPERRESULT& result);

private:
    std::vector<unsigned short> m_faces;
    bool m_oneSided = true;
    bool m_sgiAlgorithm = false;
    bool m_connectAllStrips = false;
    std::vector<unsigned int> m_stripLengths;
    std::vector<unsigned short> m_stripRuns;
};
