// cBspModelDecals: adding decals to a brush model, the ring with its per-face chains, ageing and
// drawing in the model's frame.
#include "quorblet/bsp_model_decals.h"
#include "quorblet/bsp_model.h"
#include "quorblet/random.h"
#include "quorblet/render.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"

// Splits a decal rectangle over the faces of a brush model and keeps one ring item per piece.
// AddDecal picks style and size, cuts and welds the pieces, then hands them to AddDecalData, which
// writes at m_writePos and links the item into its face's chain, whose head lives in the owner.
// DelDecal removes at m_oldest, so items leave in the order they came. Update runs the timers of
// the oldest items and Draw sends the live ones to the render core. While m_styles is null,
// AddDecal does nothing.
cBspDecalStyles* cBspModelDecals::m_styles = nullptr;

namespace
{
// The material decal style of a face's shader, NO_MATERIAL when the shader has no material.
int FaceDecal(const cBspDecalStyles& styles, int shader, int style)
{
    const cShader* loaded = shader != -1 && shaderManager ? shaderManager->GetShader(shader) : nullptr;
    return loaded ? styles.GetMaterialDecal(loaded->GetMaterial(), style) : cBspDecalStyles::NO_MATERIAL;
}

bool ValidStyle(const cBspDecalStyles& styles, int style)
{
    return style >= 0 && style <= styles.GetLastStyle();
}
} // namespace

cBspModelDecals::cBspModelDecals(cBspModel* owner) : m_owner(owner), m_items(CAPACITY) {}

// Unlinking writes to the chain heads in the owner, so those must still exist when this runs.
cBspModelDecals::~cBspModelDecals()
{
    while (!m_empty)
        DelDecal();
}

int& cBspModelDecals::ChainHead(int part, int side)
{
    return m_owner->DecalHead(part, side);
}

void cBspModelDecals::AddDecal(const tVect3& position, tVect3 normal, int style, float scale)
{
    if (!m_styles || !m_owner || !VectNor(normal)) return;
    // A style out of range becomes -1, the same value that asks for the material's default decal.
    if (style < -1 || style > m_styles->GetLastStyle()) style = -1;
    if (m_owner->GetNumBrushes() < 1 || m_owner->GetBrush(0).sides.empty()) return;
    // The first side of the first brush chooses the style for the whole decal, whichever faces the
    // pieces land on.
    const int used = FaceDecal(*m_styles, m_owner->GetBrush(0).sides[0].shader, style);
    cBspDecalStyles::tStyle look;
    if (!ValidStyle(*m_styles, used) || !m_styles->GetStyle(used, look)) return;
    float size = look.minSize;
    // With minSize 4 and maxSize 8, a Rand() of 0 gives 4 and one of 32767 gives 8; scale is
    // applied afterwards.
    if (look.maxSize != look.minSize) size += float(Rand()) / 32767.0f * (look.maxSize - look.minSize);
    size *= scale;
    tModelSplitRectData pieces[MAX_PIECES];
    std::vector<tVXMesh> vertices(size_t(MAX_PIECES) * MAX_PIECE_VERTICES);
    const int count = SplitRect(position, normal, look.rect, size, 0.0f, pieces, vertices.data());
    Weld(pieces, count, vertices.data());
    cBspDecalStyles::tStyle drawn;
    for (int k = 0; k < count; ++k)
    {
        const tModelSplitRectData& piece = pieces[k];
        const int faceDefault =
            FaceDecal(*m_styles, m_owner->GetBrush(piece.part).sides[size_t(piece.side)].shader, -1);
        if (faceDefault != used || !m_styles->GetStyle(used, drawn)) continue;
        const tVXMesh* first = vertices.data() + piece.firstVertex;
        std::vector<uint16_t> indices;
        // A fan around vertex 0, counted from the piece's own first vertex: five vertices give
        // (0,2,1), (0,3,2), (0,4,3). Fewer than three give no indices.
        for (int i = 0; i + 2 < piece.vertexCount; ++i)
            indices.insert(indices.end(), {0, uint16_t(i + 2), uint16_t(i + 1)});
        AddDecalData(piece.part, piece.side, used, drawn.secondShader,
                     std::vector<tVXMesh>(first, first + piece.vertexCount), std::move(indices), position);
    }
}

void cBspModelDecals::Weld(const tModelSplitRectData* pieces, int count, tVXMesh* vertices)
{
    const float limit = WELD_DISTANCE * WELD_DISTANCE;
    for (int a = 0; a < count; ++a)
        for (int b = a + 1; b < count; ++b)
            for (int i = 0; i < pieces[a].vertexCount; ++i)
                for (int j = 0; j < pieces[b].vertexCount; ++j)
                {
                    tVect3& p = vertices[pieces[a].firstVertex + i].pos;
                    tVect3& q = vertices[pieces[b].firstVertex + j].pos;
                    if (VectLenSquared(p - q) >= limit) continue;
                    // Both corners move to their midpoint, so neighbouring pieces meet without a
                    // gap. This has to happen before AddDecal copies the vertices into separate
                    // items.
                    p = q = (p + q) * 0.5f;
                }
}

void cBspModelDecals::AddDecalData(int part, int side, int style, int shader, std::vector<tVXMesh> vertices,
                                   std::vector<uint16_t> indices, const tVect3& position)
{
    // m_writePos equals m_oldest both when the ring is full and when it is empty; m_empty tells
    // the two apart. The oldest item must go before the slot is written, or the new decal would
    // overwrite one still linked in a chain.
    if (!m_empty && m_writePos == m_oldest) DelDecal();
    tDecal& decal = m_items[size_t(m_writePos)];
    decal = tDecal{style,    part, side, -1, -1, shader, std::move(vertices), std::move(indices),
                   position, 0.0f, false};
    int& head = ChainHead(part, side);
    if (head == -1)
        head = m_writePos;
    else
    {
        // New items go to the tail, so a chain runs from oldest to newest.
        int last = head;
        while (m_items[size_t(last)].next != -1)
            last = m_items[size_t(last)].next;
        m_items[size_t(last)].next = m_writePos;
        decal.prev = last;
    }
    m_writePos = (m_writePos + 1) % CAPACITY;
    ++m_count;
    m_empty = false;
    // Above nine tenths full, an add starts one more timer, on the oldest item without one. Were
    // CAPACITY 100, the 90th live decal would start none and the 91st the first. Timed items
    // therefore form an unbroken run from m_oldest.
    if (m_count * 10 <= CAPACITY * 9) return;
    for (int i = 0, slot = m_oldest; i < m_count; ++i, slot = (slot + 1) % CAPACITY)
        if (!m_items[size_t(slot)].timed)
        {
            m_items[size_t(slot)].timed = true;
            m_items[size_t(slot)].life = FADE_TIME;
            return;
        }
}

void cBspModelDecals::DelDecal()
{
    if (m_empty) return;
    tDecal& decal = m_items[size_t(m_oldest)];
    if (decal.prev != -1)
        m_items[size_t(decal.prev)].next = decal.next;
    else
        ChainHead(decal.part, decal.side) = decal.next;
    if (decal.next != -1) m_items[size_t(decal.next)].prev = decal.prev;
    // Clearing comes after the unlinking, which needs prev and next; it also drops the vertex and
    // index lists.
    decal = tDecal{};
    m_oldest = (m_oldest + 1) % CAPACITY;
    m_empty = m_oldest == m_writePos;
    --m_count;
}

void cBspModelDecals::Update(float dt)
{
    // The count is taken beforehand because DelDecal lowers m_count during the loop.
    for (int slot = m_oldest, seen = 0, total = m_count; seen < total; ++seen)
    {
        tDecal& decal = m_items[size_t(slot)];
        // Timed items sit together at the old end, so nothing after the first untimed one is
        // timed.
        if (!decal.timed) return;
        decal.life -= dt;
        // Timers start oldest first, so the first to run out is the oldest.
        if (decal.life <= 0.0f && slot == m_oldest) DelDecal();
        slot = (slot + 1) % CAPACITY;
    }
}

void cBspModelDecals::Draw()
{
    if (m_empty || !render || !m_owner) return;
    render->SetWorld0(m_owner->GetTM());
    for (int i = 0, slot = m_oldest; i < m_count; ++i, slot = (slot + 1) % CAPACITY)
    {
        tDecal& decal = m_items[size_t(slot)];
        if (decal.indices.size() < 3) continue;
        render->SetShader(decal.shader);
        render->PushDynamicElements(decal.vertices.data(), int(decal.vertices.size()), decal.indices.data(),
                                    int(decal.indices.size()), RENDER_VERTEX_MESH, RENDER_PRIMITIVE_TRILIST,
                                    int(decal.indices.size() / 3), 3);
    }
}
