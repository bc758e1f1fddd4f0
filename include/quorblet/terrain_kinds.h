// The two terrain kinds a map holds: the colour-map terrain (chunk 40), whose blocks each name a
// shader and are drawn through the renderer's mesh call, and the blended terrain (chunk 41), whose
// layers follow the samples in an extra block and which the back end's blended-terrain pipeline
// draws from its own buffers.
#pragma once

#include "quorblet/terrain.h"

#include <string>

class cColormapTerrain : public cTerrain
{
public:
    cColormapTerrain();
    ~cColormapTerrain() override;
    eTerrainType GetType() const override { return TERRAIN_COLORMAP; }
    int GetNumSplits() const override { return m_numBlocks; }
    int GetSplitShader(int index) const override;
    int LoadExtra(const uint8_t* data, size_t size, std::vector<tTerBlock>& blocks, int blockSize) override;
    void LoadShaders() override;
    void ReloadShaders() override { LoadShaders(); }

    // The batch's vertex: position in grid terms, colour, the block's texture coordinates.
    struct tVertex
    {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };

protected:
    void RenderBlocks(const tTFrustum& frustum) override;

private:
    class cSink;
    void FlushMesh(int numVertices, int numIndices);

    std::vector<tVertex> m_vertices;
    std::vector<uint16_t> m_indices;
    int m_curShader = -1;
    m4x4 m_world;
};

// The values of the blended kind's extra block that drawing uses; the rest is kept as read.
struct tBlendTerrainExtra
{
    int32_t layerCount = 0;
    std::string shaderBase;
    int32_t layerTexture = -1;
    int32_t colourMapTexture = -1;
    int32_t firstCaustics = -1;
    int32_t causticsCount = 0;
    int32_t byteMapSize = 0;
    size_t byteMapOffset = 0;
};

// One batch of the blended kind as its flush hands it to the back end.
struct tBlendTerrainDraw
{
    int caustics = 0, colourMapOnly = 0, waterPass = 0;
    float waterHeight = 0;
    int colourMapPass = 0;
    float radius = 0;
    tVect3 blockOrigin{0, 0, 0};
    tVect3 unitSizes{0, 0, 0};
    float blockWidth = 0;
    int maxTextures = 0, useVMap = 0, layerMask = 0;
    int layerTexture = -1, colourMapTexture = -1, firstCaustics = -1, causticsCount = 0;
    int vertexCount = 0, indexCount = 0;
    const m4x4* world = nullptr;
    int shader = -1;
};

// Where the blended kind's batches go: the back end's terrain buffers and pipeline. Tests put a
// recording stand-in in its place.
class cBlendTerrainBackEnd
{
public:
    virtual ~cBlendTerrainBackEnd() = default;
    virtual float* LockVertices() = 0;
    virtual uint16_t* LockIndices() = 0;
    virtual void UnlockVertices() = 0;
    virtual void UnlockIndices() = 0;
    // Draws the unlocked buffers with the shader's blended-terrain pipeline; nothing when the
    // shader has no pipeline script parameters.
    virtual void Draw(const tBlendTerrainDraw& batch) = 0;
};

class cBlendTerrain : public cTerrain
{
public:
    ~cBlendTerrain() override;
    eTerrainType GetType() const override { return TERRAIN_BLEND; }
    int LoadExtra(const uint8_t* data, size_t size, std::vector<tTerBlock>& blocks, int blockSize) override;
    void SaveExtra(std::vector<uint8_t>& out) const override;
    void LoadShaders() override;
    void ReloadShaders() override { LoadShaders(); }

    const tBlendTerrainExtra& GetExtra() const { return m_extraValues; }
    // The block's layer mask (bit j: texture slot j is drawn on it).
    int GetLayerMask(int block) const;
    // The block's byte map (one byte per sample), null without byte maps.
    const uint8_t* GetByteMap(int block) const;
    // The shader name of a block: the base name with the block's z and x.
    std::string BlockShaderName(int block) const;

    // The back end the flush draws through; null restores the Direct3D one.
    static void SetBackEnd(cBlendTerrainBackEnd* backEnd);
    static int forceColormap;

protected:
    void RenderBlocks(const tTFrustum& frustum) override;

private:
    class cSink;
    void FlushMesh();
    void RenderPass(const tTFrustum& frustum, int flushType, int walkFlags, cSink& sink);
    void UpdateRadiusTab(float inner, float outer);

    std::vector<uint8_t> m_extra;
    tBlendTerrainExtra m_extraValues;
    float* m_lockedVertices = nullptr;
    uint16_t* m_lockedIndices = nullptr;
    int m_flushType = 0;
    int m_numVertices = 0, m_numIndices = 0;
    int m_curLayerMask = 0, m_curShader = -1, m_curBlock = 0;
    m4x4 m_world;
    float m_innerRadius = 0, m_outerRadius = 0;
    std::array<std::array<float, 4>, TER_MAX_LEVELS> m_radiusTab{};
};
