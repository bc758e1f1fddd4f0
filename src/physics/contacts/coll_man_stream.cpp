// The contact generator's stream: the geometry count, then each geometry's type word and record (a
// compound's record is its own manager's stream). A load builds every geometry aside and links
// them only when the whole stream was sound.
#include "quorblet/coll_man.h"

#include "physics/contacts/geom_record.h"
#include "quorblet/debug_system.h"

#include <memory>
#include <vector>

namespace COLLISION_BRUTE
{
namespace
{
// The smallest entry: a type word and an empty compound's count.
constexpr int kMinEntryBytes = 8;
} // namespace

int cCollMan::Save(cByteStream& stream)
{
    stream.WriteDWord(uint32_t(m_nGeoms));
    int bytes = 4;
    for (cCollGeom* g = m_pFirst; g; g = g->GetNext())
    {
        stream.WriteDWord(g->GetType());
        bytes += 4 + g->Save(stream);
    }
    return bytes;
}

int cCollMan::Load(cByteStream& stream)
{
    return LoadAt(stream, 0);
}

cCollGeom* cCollMan::ReadGeom(cByteStream& stream, int depth)
{
    uint32_t type = 0;
    if (!ReadWord(stream, type)) return nullptr;
    std::unique_ptr<cCollGeom> geometry;
    if (type == GEOM_COMPOUND)
    {
        if (depth >= MAX_NESTING) return nullptr;
        auto compound = std::make_unique<cCollComplex>();
        if (!compound->LoadAt(stream, depth + 1)) return nullptr;
        geometry = std::move(compound);
    }
    else
    {
        // A transform's wrapped geometry is not in the stream, so a transform cannot be rebuilt.
        geometry.reset(type == GEOM_PLANE ? new cCollPlane : CreateCollGeom(type, 0));
        if (!geometry || !geometry->Load(stream)) return nullptr;
    }
    geometry->m_bManaged = true;
    return geometry.release();
}

int cCollMan::LoadAt(cByteStream& stream, int depth)
{
    const uint32_t start = stream.GetCurPos();
    std::vector<std::unique_ptr<cCollGeom>> staged;
    uint32_t count = 0;
    bool sound = ReadWord(stream, count) && count <= uint32_t(stream.GetReadByteSize() / kMinEntryBytes);
    for (uint32_t i = 0; sound && i < count; ++i)
    {
        staged.emplace_back(ReadGeom(stream, depth));
        sound = staged.back() != nullptr;
    }
    if (!sound)
    {
        stream.SetCurPos(start);
        // Nested streams fail with their container, which reports it.
        if (depth == 0)
            cDebugSystem::SendToLog(COLL_LOG_CHANNEL,
                                    "Damaged collision geometry stream at byte %u; not loaded\n",
                                    (start + 7) / 8);
        return 0;
    }
    // Linked last first, so the list keeps the stream's order; the loaded ids stay (a compound's
    // is not in the stream: it gets a new one) and later ones come after them.
    for (auto it = staged.rbegin(); it != staged.rend(); ++it)
    {
        cCollGeom* geometry = it->release();
        const int id = geometry->m_id;
        Adopt(geometry);
        if (id < 0) continue;
        geometry->m_id = id;
        if (id >= m_nNextId) m_nNextId = id + 1;
    }
    return int((stream.GetCurPos() - start) / 8);
}
} // namespace COLLISION_BRUTE
