// cBspModelDecals: the decal store of one brush model. A decal is cut out of the model's own faces
// in model space, so it moves with the model; the store is a ring of 80 decals, the oldest going
// first when it is full, and past 90 % full each addition gives the oldest untimed decal a
// two-second fade. The game calls AddDecal and Update; the model draws the store after itself.
#pragma once

#include "quorblet/render_types.h"

#include <cstdint>
#include <vector>

class cBspModel;

// What brush-model decals use of the decal styles and the surface materials; the decal manager
// installs one. Without it no decal is added.
class cBspDecalStyles
{
public:
    struct tStyle
    {
        int secondShader;
        float rect[4]; // ua, va, ub, vb
        float minSize, maxSize;
    };
    virtual ~cBspDecalStyles() = default;
    virtual int GetLastStyle() const = 0;
    // False outside the styles.
    virtual bool GetStyle(int style, tStyle& out) const = 0;
    // The style a material uses for a requested one (-1 asks for its default); NO_MATERIAL when the
    // material index names none.
    virtual int GetMaterialDecal(int material, int style) const = 0;
    static constexpr int NO_MATERIAL = -2;
};

// One face polygon of a split decal, in the split's vertex array.
struct tModelSplitRectData
{
    int part;
    int side;
    int firstVertex;
    int vertexCount;
};

class cBspModelDecals
{
public:
    static constexpr int CAPACITY = 80;
    static constexpr float FADE_TIME = 2.0f;
    static constexpr int MAX_PIECES = 32;
    static constexpr int MAX_PIECE_VERTICES = 32;
    static constexpr float WELD_DISTANCE = 0.016f;
    static constexpr float LIFT = 0.008f;
    static constexpr float MIN_FACING = 0.65f;

    explicit cBspModelDecals(cBspModel* owner);
    cBspModelDecals(const cBspModelDecals&) = delete;
    cBspModelDecals& operator=(const cBspModelDecals&) = delete;
    virtual ~cBspModelDecals();

    static void SetStyles(cBspDecalStyles* styles) { m_styles = styles; }
    static cBspDecalStyles* GetStyles() { return m_styles; }

    // Model-space position and normal; the style is checked against the materials of the faces.
    void AddDecal(const tVect3& position, tVect3 normal, int style, float scale);
    // The decal polygons on the owner's faces facing the normal within reach of size; at most
    // MAX_PIECES pieces of at most MAX_PIECE_VERTICES vertices, written to pieces and vertices.
    int SplitRect(const tVect3& position, const tVect3& normal, const float rect[4], float size, float angle,
                  tModelSplitRectData* pieces, tVXMesh* vertices) const;
    // Stores one decal of a face; the store takes the arrays.
    void AddDecalData(int part, int side, int style, int shader, std::vector<tVXMesh> vertices,
                      std::vector<uint16_t> indices, const tVect3& position);
    // Counts the timers of the oldest decals down, removing those that run out.
    void Update(float dt);
    void Draw();
    // Moves every pair of vertices of different pieces closer than WELD_DISTANCE to their midpoint.
    static void Weld(const tModelSplitRectData* pieces, int count, tVXMesh* vertices);

    int GetCount() const { return m_count; }
    int GetOldest() const { return m_oldest; }
    int GetWritePos() const { return m_writePos; }
    bool IsEmpty() const { return m_empty; }
    struct tDecal
    {
        int style = -1;
        int part = -1, side = -1;
        int prev = -1, next = -1;
        int shader = -1;
        std::vector<tVXMesh> vertices;
        std::vector<uint16_t> indices;
        tVect3 position{0, 0, 0};
        float life = 0.0f;
        bool timed = false;
    };
    const tDecal& GetDecal(int slot) const { return m_items[size_t(slot)]; }

private:
    void DelDecal();
    int& ChainHead(int part, int side);

    static cBspDecalStyles* m_styles;

    cBspModel* m_owner;
    int m_count = 0;
    int m_writePos = 0;
    int m_oldest = 0;
    bool m_empty = true;
    std::vector<tDecal> m_items;
};
