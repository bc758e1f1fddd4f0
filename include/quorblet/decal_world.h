// The world's decal manager: decal styles from their script, marks laid on world surfaces (a ring
// of 1000 that ages, fades and retires them), and the model decal buffers it lends to static
// models. One exists, `decalManager`, made by InitDecalManager after InitMaterials.
#pragma once

#include "quorblet/bsp_model.h"
#include "quorblet/decal_manager.h"
#include "quorblet/decal_projection.h"

#include <memory>
#include <vector>

class cBspTree;
class cMaterialManager;
struct m3x3;

// What the decal manager asks of the level; the world's own is made by SetBsp.
class cDecalWorld
{
public:
    virtual ~cDecalWorld() = default;
    virtual int GetNumLeafs() const = 0;
    virtual int GetNumSurfaces() const = 0;
    // The material index the surface's shader names; -1 when the surface has no shader.
    virtual int GetSurfMaterial(int surface) const = 0;
    virtual void ProjectDecal(int leaf, int surface, int shader, const tDecalSquare& square,
                              tDecalProjection& out) = 0;
    virtual void GetSurfaceColor(int surface, const tVect3& point, uint32_t& colour) const = 0;
};

// A style as the script defines it; models read the part they share (`style`).
struct tWorldDecalStyle
{
    tDecalStyle style;
    int secondShader;
    int value;
    float life; // seconds; -1 endless
};

// Also the styles brush-model decals use, installed for them while the manager lives.
class cWorldDecalManager : public cDecalManager, public cBspDecalStyles
{
public:
    static constexpr int CAPACITY = 1000;
    static constexpr float DEFAULT_FADE = 2.0f;
    static constexpr float RETIRE_SHARE = 0.9f;

    static int ndbuffers;
    static int ndbuffertris;
    static int bQuickBlood;
    // Pool sizes, read when the manager is made.
    static void SetNumberOfBuffers(int count);
    static void SetNumberOfBufferTris(int count);

    cWorldDecalManager();
    ~cWorldDecalManager() override;
    cWorldDecalManager(const cWorldDecalManager&) = delete;
    cWorldDecalManager& operator=(const cWorldDecalManager&) = delete;

    void SetBsp(cBspTree* world);
    // A level of the caller's, kept alive by the caller.
    void SetWorld(cDecalWorld* world);
    void SetMaterials(cMaterialManager* materials) { m_pMaterials = materials; }

    // --- styles ---
    // Runs the style script; styles accumulate. Nothing for a null or empty path.
    void LoadDecalStyles(const char* path);
    // The same for a script's text; 0 when it cannot be run (logged).
    int LoadDecalStylesBuffer(const char* text);
    int GetStyleCount() const { return static_cast<int>(m_styles.size()); }
    const tWorldDecalStyle* GetWorldStyle(int number) const;
    void DefineStyle(const tWorldDecalStyle& style) { m_styles.push_back(style); }
    void SetLastStyleLife(float seconds);
    // Brush-model decals' view of the styles and the materials' decals.
    int GetLastStyle() const override { return GetStyleCount() - 1; }
    bool GetStyle(int style, tStyle& out) const override;
    int GetMaterialDecal(int material, int style) const override;

    // --- world decals ---
    void AddDecal(int leaf, int surface, const tVect3& position, const tVect3& normal, int style, float scale,
                  float angle);
    // Takes one finished polygon (a triangle list).
    void AddDecalData(int leaf, int surface, int style, int shader, std::vector<tVXColor> vertices,
                      std::vector<uint16_t> indices, const tVect3& position);
    void Update(float frameTime);
    void Draw();
    void Reset();
    void Info() {}

    void GetSurfaceColor(int surface, const tVect3& point, uint32_t& colour) const;
    void UpdateLightOnSrf(int surface);
    void ForceUpdateLight();
    void UpdateDecalsColor() { m_bRelight = 1; }
    void UseSurfaceColor(int use) { m_bUseSurfaceColor = use; }
    // flags bit 2 turns by rotation, bit 1 then adds offset; first is a ring position.
    void UpdatePosRotOnSrf(int first, const tVect3& offset, const m3x3& rotation, int flags);
    // The first decal on a surface (a ring position), -1 for none.
    int GetFirstOnSurface(int surface) const;

    // --- the ring, as tests and drawing see it ---
    struct tDecal
    {
        int style = -1;
        int leaf = -1;
        int surface = -1; // -1 when free
        int previous = -1, next = -1;
        int shader = -1;
        std::vector<tVXColor> vertices;
        std::vector<uint16_t> indices;
        tVect3 position{0.0f, 0.0f, 0.0f};
        float life = 0.0f;
    };
    int GetDecalCount() const { return m_nDecals; }
    int GetHead() const { return m_nHead; }
    int GetTail() const { return m_nTail; }
    int IsEmpty() const { return m_bEmpty; }
    const tDecal& GetDecal(int position) const { return m_ring[static_cast<size_t>(position)]; }
    float GetTime() const { return m_fTime; }

    // --- model decal buffers ---
    const tDecalStyle* GetStyle(int number) override;
    int AddDecalInBuffer(int buffer, int shader, int vertexCount, const tVXMesh* vertices) override;
    int FindFreeBuffer(const void* owner, int shader, int mesh) override;
    const void* GetBufferOwner(int buffer) const override;
    // The queue holds one entry a buffer; beyond it the oldest entry is dropped (counted, logged).
    void DrawDBuffer(int buffer, const m4x4& matrix) override;
    void FlushDBuffers() override;
    void FlushDBuffer(int buffer, const m4x4& matrix);
    int GetBufferCount() const { return static_cast<int>(m_buffers.size()); }
    int GetBufferVertexCount(int buffer) const { return m_buffers[static_cast<size_t>(buffer)].vertexCount; }
    const tVXMesh* GetBufferVertices(int buffer) const
    {
        return m_buffers[static_cast<size_t>(buffer)].vertices.data();
    }
    int GetQueueLength() const { return m_nQueue; }
    int GetDroppedDraws() const { return m_nDroppedDraws; }

private:
    struct tBuffer
    {
        int shader = -1;
        const void* owner = nullptr;
        float lastUse = 0.0f;
        int vertexCount = 0;
        std::vector<tVXMesh> vertices;
        std::vector<uint16_t> indices;
        int vertexBuffer = -1;
        int indexBuffer = -1;
    };
    struct tQueued
    {
        m4x4 world;
        int buffer;
    };

    int Full() const { return !m_bEmpty && m_nHead == m_nTail; }
    int Next(int position) const { return (position + 1) % CAPACITY; }
    int SmallestTimedLife() const;
    int TakePosition(float styleLife);
    void DelDecal(int position);
    void LinkOnSurface(int position, int surface);
    void RetireOneEndless();
    void AgeHead(float frameTime);
    void SetAlpha(tDecal& decal, float life) const;
    void RecolourDecal(tDecal& decal);
    void AddFragments(const tDecalProjection& projection, int material, int style, const tVect3& position);
    void MakeBuffers();
    void FreeBuffers();
    void UploadBuffer(tBuffer& buffer);
    void DrawBuffer(const tBuffer& buffer, const m4x4& world);
    void ResetBuffers();

    std::vector<tWorldDecalStyle> m_styles;
    std::vector<tDecal> m_ring;
    std::vector<int> m_surfaceFirst;
    int m_nDecals = 0;
    int m_nHead = 0;
    int m_nTail = 0;
    int m_bEmpty = 1;
    std::vector<tBuffer> m_buffers;
    std::vector<tQueued> m_queue;
    int m_nQueue = 0;
    int m_nDroppedDraws = 0;
    std::unique_ptr<cDecalWorld> m_pOwnWorld;
    cDecalWorld* m_pWorld = nullptr;
    cMaterialManager* m_pMaterials = nullptr;
    int m_bRelight = 0;
    int m_bUseSurfaceColor = 1;
    float m_fTime = 0.0f;
    std::unique_ptr<tDecalProjection> m_pProjection;
};

// Makes `decalManager` (a cWorldDecalManager) over the level and the materials.
void InitDecalManager(cBspTree* world, cMaterialManager* materials);
void CloseDecalManager();
// The manager InitDecalManager made; null outside.
cWorldDecalManager* GetWorldDecalManager();
