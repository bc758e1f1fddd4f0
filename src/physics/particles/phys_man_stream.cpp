// The "PhysManager" stream: the whole particle solver, its models and its links.
//
// | bytes  | content                                                                   |
// |--------|---------------------------------------------------------------------------|
// | 12     | "PhysManager" and its zero byte                                           |
// | 4      | model count M                                                             |
// | 4      | link count L                                                              |
// | 4 * M  | each model's type word                                                    |
// | 12 * L | each link's kind and the indices of its two models (-1: not in the solver) |
// | varies | each model's block (its MemSave)                                          |
// | 40 * L | each link's block (its Save)                                              |
//
// Saves are player data: every count, kind and index is checked against what the stream
// holds, and a load reads into a solver of its own that joins this one only when all of it
// has been read.
#include "quorblet/phys_man.h"

#include "physics/particles/particle_stream.h"

#include "quorblet/debug_system.h"
#include "quorblet/phys_base.h"
#include "quorblet/phys_link.h"

#include <cstring>

using namespace particles;

namespace
{
constexpr char kTag[12] = "PhysManager";
constexpr int kTagBytes = sizeof kTag;
constexpr int kCountsBytes = 2 * kWordBytes;
constexpr int kLinkHeadBytes = 3 * kWordBytes;
// The least a model and a link take in the rest of the stream: a cPhysBase block, a link block.
constexpr int64_t kMinModelBytes = kWordBytes + kWordBytes + kVectBytes;
constexpr int64_t kMinLinkBytes = kLinkHeadBytes + kVectBytes + cPhysBaseLink::PARAM_COUNT * kWordBytes;
// Compound models nest streams; a ragdoll needs two levels, hostile data could ask for more
// than the stack holds.
constexpr int kMaxNesting = 16;

int Fail(const char* format, long long a = 0, long long b = 0)
{
    cDebugSystem::SendToLog(kPhysChannel, "PhysManager: ");
    cDebugSystem::SendToLog(LOG_NO_PREFIX, format, a, b);
    return 0;
}

// Counts the streams being read inside one another.
class cNesting
{
public:
    cNesting() { ++s_depth; }
    ~cNesting() { --s_depth; }
    cNesting(const cNesting&) = delete;
    cNesting& operator=(const cNesting&) = delete;
    bool TooDeep() const { return s_depth > kMaxNesting; }

private:
    static inline thread_local int s_depth = 0;
};
} // namespace

void cPhysMan::MemSave(cByteStream& stream)
{
    stream.InternalWrite(kTagBytes, kTag);
    stream.WriteDWord(m_objects.Count());
    stream.WriteDWord(m_links.Count());
    for (int i = 0; i < m_objects.Count(); ++i)
        stream.WriteDWord(m_objects[i]->GetType());
    for (int i = 0; i < m_links.Count(); ++i)
    {
        const cPhysBaseLink& link = *m_links[i];
        stream.WriteDWord(link.GetType());
        stream.WriteInt32(FindObj(link.GetModel1()));
        stream.WriteInt32(FindObj(link.GetModel2()));
    }
    for (int i = 0; i < m_objects.Count(); ++i)
        m_objects[i]->MemSave(stream);
    for (int i = 0; i < m_links.Count(); ++i)
        m_links[i]->Save(stream);
}

int cPhysMan::MemLoad(cByteStream& stream)
{
    const cNesting nesting;
    if (nesting.TooDeep()) return Fail("compound models nested deeper than %lld\n", kMaxNesting);
    cPhysMan loaded;
    if (!loaded.ReadStream(stream)) return 0;
    Adopt(loaded);
    return 1;
}

int cPhysMan::ReadStream(cByteStream& stream)
{
    if (BytesLeft(stream) < kTagBytes + kCountsBytes) return Fail("stream cut short\n");
    char tag[kTagBytes];
    stream.InternalRead(kTagBytes, tag);
    if (std::memcmp(tag, kTag, kTagBytes) != 0)
    {
        cDebugSystem::SendToLog(kPhysChannel, "There was an error reading the \t\t\t\t\t\t\tPhysManager\n");
        return 0;
    }
    const uint32_t modelCount = stream.ReadDWord();
    const uint32_t linkCount = stream.ReadDWord();
    if (modelCount * kMinModelBytes + linkCount * kMinLinkBytes > BytesLeft(stream))
        return Fail("%lld models and %lld links do not fit in the stream\n", modelCount, linkCount);
    return ReadModelTypes(stream, modelCount) && ReadLinkHeads(stream, linkCount) && ReadBlocks(stream);
}

int cPhysMan::ReadModelTypes(cByteStream& stream, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        cPhysBase* model = CreatePhysBase(stream.ReadDWord());
        if (!model) return Fail("model %lld has a type word that makes no model\n", i);
        Append(model);
    }
    return 1;
}

int cPhysMan::ReadLinkHeads(cByteStream& stream, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t kind = stream.ReadDWord();
        const int32_t first = stream.ReadInt32();
        const int32_t second = stream.ReadInt32();
        cPhysBaseLink* link = CreatePhysLink(kind);
        if (!link) return Fail("link %lld has kind %lld, which makes no link\n", i, kind);
        Append(link);
        // -1 stands for a model of another solver, which a load cannot bring back: the link
        // then waits (the phases skip it) until its models are set.
        for (const int32_t index : {first, second})
            if (index < -1 || index >= m_objects.Count())
                return Fail("link %lld names model %lld\n", i, index);
        link->SetModels(GetModel(first), GetModel(second));
    }
    return 1;
}

int cPhysMan::ReadBlocks(cByteStream& stream)
{
    for (int i = 0; i < m_objects.Count(); ++i)
        if (!m_objects[i]->MemLoad(stream)) return Fail("block of model %lld is damaged\n", i);
    for (int i = 0; i < m_links.Count(); ++i)
        if (!m_links[i]->Load(stream)) return Fail("block of link %lld is damaged\n", i);
    return 1;
}
