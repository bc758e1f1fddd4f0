// Spawning the entities of a level's key/value text.
#include "quorblet/entity_spawn.h"

#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"
#include "quorblet/obj_entity.h"
#include "quorblet/obj_manager.h"

#include <string>
#include <utility>
#include <vector>

namespace
{
using tKeys = std::vector<std::pair<std::string, std::string>>;

// Reads the text token by token: braces and quoted strings, white space between them.
class cEntityText
{
public:
    cEntityText(const char* text, size_t size) : m_text(text), m_size(size) {}

    // The next brace, or 0 at the end of the text; -1 for anything else.
    int Brace()
    {
        SkipSpace();
        if (m_pos == m_size) return 0;
        const char c = m_text[m_pos];
        if (c != '{' && c != '}') return -1;
        ++m_pos;
        return c;
    }
    // The keys up to the closing brace; false when the block is damaged.
    bool Keys(tKeys& keys)
    {
        for (;;)
        {
            SkipSpace();
            if (m_pos < m_size && m_text[m_pos] == '}')
            {
                ++m_pos;
                return true;
            }
            std::string key;
            std::string value;
            if (!Quoted(key) || !Quoted(value)) return false;
            keys.emplace_back(std::move(key), std::move(value));
        }
    }

private:
    void SkipSpace()
    {
        while (m_pos < m_size && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\r' ||
                                  m_text[m_pos] == '\n'))
            ++m_pos;
    }
    bool Quoted(std::string& out)
    {
        SkipSpace();
        if (m_pos == m_size || m_text[m_pos] != '"') return false;
        for (++m_pos; m_pos < m_size; ++m_pos)
        {
            const char c = m_text[m_pos];
            if (c == '"')
            {
                ++m_pos;
                return true;
            }
            if (c == '\n' || c == '\0') return false;
            out.push_back(c);
        }
        return false;
    }

    const char* m_text;
    size_t m_size;
    size_t m_pos = 0;
};

int Damaged(int block)
{
    cDebugSystem::SendToLog(LOG_CHANNEL_RUNTIME, "SpawnEntities: entity block %d is damaged\n", block);
    return -1;
}

// 1 when the entity joined the manager.
int Spawn(const tKeys& keys, cObjManager& manager)
{
    if (keys.empty() || keys.front().first != "classname") return 0;
    cObjEntity* entity = cObjManager::CreateEntity(keys.front().second.c_str(), 0);
    if (!entity) return 0;
    for (size_t i = 1; i < keys.size(); ++i)
        entity->HandleKey(keys[i].first.c_str(), keys[i].second.c_str());
    if (cObjEntity::ScenarioShouldSkipEntity() || manager.AddEntity(entity) < 0)
    {
        entity->Release();
        return 0;
    }
    // Its keys were read before it had a manager to link it by.
    entity->LinkToLevel();
    return 1;
}
} // namespace

int SpawnEntities(const char* text, size_t size, cObjManager& manager)
{
    if (!text) return 0;
    cEntityText in(text, size);
    int spawned = 0;
    for (int block = 0;; ++block)
    {
        const int brace = in.Brace();
        if (brace == 0) return spawned;
        tKeys keys;
        if (brace != '{' || !in.Keys(keys)) return Damaged(block);
        spawned += Spawn(keys, manager);
    }
}
