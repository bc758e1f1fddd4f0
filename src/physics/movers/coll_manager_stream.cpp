// The "CollManager" stream: the tag, the model count, every model's type word, then every model's
// block (a compound's followed by its members' own stream). A load builds every model aside and
// adds them only when the whole stream was sound.
#include "quorblet/coll_manager.h"

#include "quorblet/byte_stream.h"
#include "quorblet/debug_system.h"

#include <cstring>
#include <memory>

namespace
{
constexpr char kTag[12] = "CollManager";
// The least a model takes in the stream: its type word and block.
constexpr int kMinModelBytes = 4 + cCollModel::BLOCK_BYTES;

struct tStaged
{
    std::vector<cCollModel*> models;
    ~tStaged()
    {
        for (cCollModel* model : models)
            delete model;
    }
};
} // namespace

int cCollManager::Save(cByteStream& stream)
{
    stream.InternalWrite(sizeof kTag, kTag);
    stream.WriteDWord(uint32_t(m_models.size()));
    for (cCollModel* model : m_models)
        stream.WriteDWord(model->GetType());
    for (cCollModel* model : m_models)
        model->Save(stream);
    return 1;
}

int cCollManager::Load(cByteStream& stream)
{
    return LoadAt(stream, 0);
}

bool cCollManager::ReadModels(cByteStream& stream, int depth, std::vector<cCollModel*>& staged)
{
    char tag[sizeof kTag];
    if (stream.GetReadByteSize() < int(sizeof tag) + 4 || !stream.InternalRead(sizeof tag, tag) ||
        std::memcmp(tag, kTag, sizeof tag) != 0)
        return false;
    const uint32_t count = stream.ReadDWord();
    if (!stream.IsValid() || count > uint32_t(stream.GetReadByteSize() / kMinModelBytes)) return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t type = stream.ReadDWord();
        cCollModel* model = CreateCollModel(type);
        if (!model) return false;
        staged.push_back(model);
        // Only a kind's own type word names it.
        if (model->GetType() != type) return false;
    }
    for (cCollModel* model : staged)
    {
        auto* compound = dynamic_cast<cCMComplex*>(model);
        const int loaded = compound ? compound->LoadMembers(stream, depth + 1) : model->Load(stream);
        if (!loaded) return false;
    }
    return true;
}

int cCollManager::LoadAt(cByteStream& stream, int depth)
{
    const uint32_t start = stream.GetCurPos();
    tStaged staged;
    if (depth > MAX_NESTING || !ReadModels(stream, depth, staged.models))
    {
        stream.SetCurPos(start);
        if (depth == 0)
            cDebugSystem::SendToLog(LOG_CHANNEL_COLL,
                                    "There was an error reading the CollManager stream at byte %u; "
                                    "nothing loaded\n",
                                    (start + 7) / 8);
        return 0;
    }
    for (cCollModel* model : staged.models)
        AddModel(model);
    staged.models.clear();
    return 1;
}

int cCMComplex::LoadMembers(cByteStream& stream, int depth)
{
    const uint32_t start = stream.GetCurPos();
    const uint32_t flags = m_flags, mask = m_collMask;
    const tVect3 dimension = m_dimension;
    if (!cCollModel::Load(stream)) return 0;
    if (LoadAt(stream, depth)) return 1;
    m_flags = flags;
    m_collMask = mask;
    m_dimension = dimension;
    stream.SetCurPos(start);
    return 0;
}
