// The ring of world decals: slot choice, surface lists, ageing, fading and retirement.
#include "quorblet/decal_world.h"

#include <algorithm>

namespace
{
// Keeps world decals in a fixed ring and threads those on one surface into a list of ring
// positions. Adding a decal takes a slot, evicting one if the ring is full, fills it and links it
// to its surface; Update then ages and fades the timed decals and relights when asked. Timed
// decals must stay ahead of endless ones, because ageing and victim search stop at the first
// endless one. The decal count, head, tail and empty flag have to change together.
constexpr float kScanBound = 1000.0f;
} // namespace

int cWorldDecalManager::SmallestTimedLife() const
{
    int found = -1;
    float smallest = kScanBound;
    for (int k = 0, position = m_nHead; k < m_nDecals; ++k, position = Next(position))
    {
        const float life = m_ring[static_cast<size_t>(position)].life;
        if (life < 0.0f) break;
        // On a tie the decal further from the head wins. Lives above the scan bound are not
        // picked, and if nothing is found the caller falls back on the head.
        if (life <= smallest)
        {
            smallest = life;
            found = position;
        }
        // Ageing stops timed lives at 0, so no smaller one can follow.
        if (life == 0.0f) break;
    }
    return found;
}

// Endless decals join at the tail, timed ones at the head (the old end), so ageing walks the
// timed ones first and stops at the first endless one.
int cWorldDecalManager::TakePosition(float styleLife)
{
    if (styleLife < 0.0f)
    {
        if (Full())
        {
            // DelDecal does not move the head, so that is done here; the freed slot is then the
            // one the tail takes.
            DelDecal(m_nHead);
            m_nHead = Next(m_nHead);
        }
        const int position = m_nTail;
        m_nTail = Next(m_nTail);
        return position;
    }
    if (!Full())
    {
        // CAPACITY is added first so that stepping back from 0 gives CAPACITY - 1 and not -1.
        m_nHead = (m_nHead + CAPACITY - 1) % CAPACITY;
        return m_nHead;
    }
    const int victim = SmallestTimedLife();
    const int position = victim >= 0 ? victim : m_nHead;
    // The new timed decal takes over the victim's slot, so head and tail stay put.
    DelDecal(position);
    return position;
}

void cWorldDecalManager::LinkOnSurface(int position, int surface)
{
    if (surface >= static_cast<int>(m_surfaceFirst.size()))
        m_surfaceFirst.resize(static_cast<size_t>(surface) + 1, -1);
    // Taken after the resize, which could move the array and leave the reference dangling.
    int& first = m_surfaceFirst[static_cast<size_t>(surface)];
    tDecal& decal = m_ring[static_cast<size_t>(position)];
    decal.previous = decal.next = -1;
    if (first < 0)
    {
        first = position;
        return;
    }
    int last = first;
    // New decals go to the end, so the list keeps the order in which they were laid.
    while (m_ring[static_cast<size_t>(last)].next >= 0)
        last = m_ring[static_cast<size_t>(last)].next;
    m_ring[static_cast<size_t>(last)].next = position;
    decal.previous = last;
}

void cWorldDecalManager::AddDecalData(int leaf, int surface, int style, int shader,
                                      std::vector<tVXColor> vertices, std::vector<uint16_t> indices,
                                      const tVect3& position)
{
    const tWorldDecalStyle* record = GetWorldStyle(style);
    // A negative surface marks a free slot in DelDecal, so such a decal must not enter the ring.
    if (!record || surface < 0) return;
    // Taking a slot may delete an older decal and lower the count, so the count is raised
    // afterwards.
    const int slot = TakePosition(record->life);
    ++m_nDecals;
    m_bEmpty = 0;
    tDecal& decal = m_ring[static_cast<size_t>(slot)];
    decal.style = style;
    decal.leaf = leaf;
    decal.surface = surface;
    decal.shader = shader;
    decal.vertices = std::move(vertices);
    decal.indices = std::move(indices);
    decal.position = position;
    decal.life = record->life;
    LinkOnSurface(slot, surface);
    // Thins the ring before it is full: past this share, each added decal starts one endless decal
    // fading.
    if (m_nDecals > RETIRE_SHARE * CAPACITY) RetireOneEndless();
}

void cWorldDecalManager::RetireOneEndless()
{
    // The first endless decal sits right behind the timed ones, so giving it a life keeps the
    // timed ones in front.
    for (int k = 0, position = m_nHead; k < m_nDecals; ++k, position = Next(position))
        if (m_ring[static_cast<size_t>(position)].life < 0.0f)
        {
            m_ring[static_cast<size_t>(position)].life = DEFAULT_FADE;
            return;
        }
}

void cWorldDecalManager::DelDecal(int position)
{
    tDecal& decal = m_ring[static_cast<size_t>(position)];
    if (m_bEmpty || decal.surface < 0) return;
    // Without a previous decal this one heads its surface's list, so the list's start must move on
    // instead.
    if (decal.previous >= 0)
        m_ring[static_cast<size_t>(decal.previous)].next = decal.next;
    else if (decal.surface < static_cast<int>(m_surfaceFirst.size()))
        m_surfaceFirst[static_cast<size_t>(decal.surface)] = decal.next;
    if (decal.next >= 0) m_ring[static_cast<size_t>(decal.next)].previous = decal.previous;
    // Clears the links and frees the geometry; must follow the unlinking, which still reads them.
    decal = tDecal{};
    --m_nDecals;
}

void cWorldDecalManager::SetAlpha(tDecal& decal, float life) const
{
    const tWorldDecalStyle* style = GetWorldStyle(decal.style);
    // A retired endless decal has a style life below 0, so it fades over DEFAULT_FADE.
    const float whole = style && style->life > 0.0f ? style->life : DEFAULT_FADE;
    const float share = std::clamp(life / whole, 0.0f, 1.0f);
    // With a style life of 8 and 2 seconds left, the share is 0.25 and the alpha 63, stored in the
    // top byte.
    const uint32_t alpha = static_cast<uint32_t>(share * 255.0f);
    for (tVXColor& v : decal.vertices)
        v.color = (v.color & 0x00FFFFFFu) | alpha << 24;
}

void cWorldDecalManager::AgeHead(float frameTime)
{
    // Deleting lowers m_nDecals, so the number of steps is fixed up front.
    const int live = m_nDecals;
    for (int k = 0, position = m_nHead; k < live && !m_bEmpty; ++k)
    {
        tDecal& decal = m_ring[static_cast<size_t>(position)];
        const int next = Next(position);
        if (decal.life < 0.0f) break;
        decal.life -= frameTime;
        if (decal.life > 0.0f)
            SetAlpha(decal, decal.life);
        else
        {
            decal.life = 0.0f;
            // Only the head can leave without opening a gap. A decal that expires further back
            // waits at 0 and goes once those before it are gone, within the same pass if they
            // expire too.
            if (position == m_nHead)
            {
                DelDecal(position);
                m_nHead = next;
                if (m_nHead == m_nTail) m_bEmpty = 1;
            }
        }
        position = next;
    }
}

void cWorldDecalManager::Update(float frameTime)
{
    m_fTime += frameTime;
    // A pending relight stays flagged while the ring is empty.
    if (m_bEmpty) return;
    AgeHead(frameTime);
    if (m_bRelight)
    {
        ForceUpdateLight();
        m_bRelight = 0;
    }
}

void cWorldDecalManager::GetSurfaceColor(int surface, const tVect3& point, uint32_t& colour) const
{
    // White is the answer when surface colours are off or there is no world.
    colour = 0xFFFFFFFFu;
    if (!m_bUseSurfaceColor || !m_pWorld) return;
    m_pWorld->GetSurfaceColor(surface, point, colour);
    colour |= 0xFF000000u;
}

void cWorldDecalManager::RecolourDecal(tDecal& decal)
{
    uint32_t colour = 0;
    GetSurfaceColor(decal.surface, decal.position, colour);
    for (tVXColor& v : decal.vertices)
        v.color = colour;
}

int cWorldDecalManager::GetFirstOnSurface(int surface) const
{
    return surface >= 0 && surface < static_cast<int>(m_surfaceFirst.size())
               ? m_surfaceFirst[static_cast<size_t>(surface)]
               : -1;
}

void cWorldDecalManager::UpdateLightOnSrf(int surface)
{
    for (int p = GetFirstOnSurface(surface); p >= 0; p = m_ring[static_cast<size_t>(p)].next)
        RecolourDecal(m_ring[static_cast<size_t>(p)]);
}

void cWorldDecalManager::ForceUpdateLight()
{
    for (int k = 0, position = m_nHead; k < m_nDecals; ++k, position = Next(position))
        RecolourDecal(m_ring[static_cast<size_t>(position)]);
}

// Starts from a ring position, not a surface number, and follows the list from there.
void cWorldDecalManager::UpdatePosRotOnSrf(int first, const tVect3& offset, const m3x3& rotation, int flags)
{
    for (int p = first; p >= 0 && p < CAPACITY; p = m_ring[static_cast<size_t>(p)].next)
        for (tVXColor& v : m_ring[static_cast<size_t>(p)].vertices)
        {
            // Rotation comes before the offset; the other way round the offset would be rotated
            // too.
            if (flags & 2) v.pos = v.pos * rotation;
            if (flags & 1) v.pos = v.pos + offset;
        }
}
