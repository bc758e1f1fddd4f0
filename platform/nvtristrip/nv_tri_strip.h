// NvTriStrip stand-in: a cache-aware stripifier with the kit's call shapes. GenerateStrips turns a
// 16-bit triangle list into primitive groups of strips that cover the same triangles with the same
// winding; the caller releases them with DeleteStrips.
#pragma once

enum PrimType
{
    PT_LIST,
    PT_STRIP,
    PT_FAN,
};

// One group of indices; owns its index array.
struct PrimitiveGroup
{
    PrimType type = PT_STRIP;
    unsigned int numIndices = 0;
    unsigned short* indices = nullptr;

    PrimitiveGroup() = default;
    PrimitiveGroup(const PrimitiveGroup&) = delete;
    PrimitiveGroup& operator=(const PrimitiveGroup&) = delete;
    ~PrimitiveGroup() { delete[] indices; }
};

// The vertex cache size the strips are ordered for (default 16; 0 keeps the faces in list order).
void SetCacheSize(unsigned int cacheSize);
// Strips of indices[0 .. numIndices): true with a new[] array of *numGroups groups in *primGroups,
// each at most 65,535 indices, degenerate input triangles left out; false with nothing allocated
// when the count is not a whole number of triangles.
bool GenerateStrips(const unsigned short* indices, unsigned int numIndices, PrimitiveGroup** primGroups,
                    unsigned short* numGroups);

// The face record the stripifier works with: three vertex indices and three ids, -1 while unset.
struct NvFaceInfo
{
    int m_v0, m_v1, m_v2;
    int m_stripId;
    int m_testStripId;
    int m_experimentId;
};

// A new face, recorded in the set of live faces (made on first use).
NvFaceInfo* NewNvFaceInfo(int v0, int v1, int v2);
// Takes the face out of the live set and frees it.
void DeleteNvFaceInfo(NvFaceInfo* face);
// Frees every face still live, then the set.
void NvFaceInfoCleanUp();
// Deletes the groups of GenerateStrips, nulls the pointer and frees the faces left behind.
void DeleteStrips(PrimitiveGroup*& primGroups);
