// The cache of reusable effect instances: 128 buckets by the byte sum of the name; each instance
// holds one use of its loaded effect and is reset when it is handed out again.
#include "quorblet/fx_manager.h"

#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"

#include <cstring>

namespace
{
// -1 for a null or empty name.
int BucketOf(const char* name)
{
    if (!name || !*name) return -1;
    unsigned sum = 0;
    for (const char* c = name; *c; ++c)
        sum += static_cast<unsigned char>(*c);
    return static_cast<int>(sum % cFXManager::CACHE_BUCKETS);
}
} // namespace

cFXBase* cFXManager::CreateCachedFX(const char* name)
{
    const int bucket = BucketOf(name);
    if (bucket < 0) return nullptr;
    for (tFXCacheNode& node : m_cache[static_cast<size_t>(bucket)])
        if (!node.inUse && !std::strcmp(node.fx->m_szName, name))
        {
            node.inUse = 1;
            node.fx->SendCmd(FX_CMD_RESET);
            return node.fx;
        }
    if (!LoadFX(name)) return nullptr;
    cFXBase* fx = CreateFX(name);
    if (!fx)
    {
        UnloadFX(name);
        return nullptr;
    }
    // The instance is found again by the name its script gave it.
    const int own = BucketOf(fx->m_szName);
    if (own < 0)
    {
        DestroyFX(fx);
        UnloadFX(name);
        return nullptr;
    }
    fx->Init();
    auto& nodes = m_cache[static_cast<size_t>(own)];
    nodes.insert(nodes.begin(), tFXCacheNode{fx, 1});
    return fx;
}

tFXCacheNode* cFXManager::FindCacheNode(const cFXBase* fx, int& bucket, size_t& at)
{
    bucket = fx ? BucketOf(fx->m_szName) : -1;
    if (bucket < 0) return nullptr;
    auto& nodes = m_cache[static_cast<size_t>(bucket)];
    for (at = 0; at < nodes.size(); ++at)
        if (nodes[at].fx == fx) return &nodes[at];
    return nullptr;
}

void cFXManager::DestroyCachedFX(cFXBase*& fx, int remove)
{
    if (!fx) return;
    int bucket = -1;
    size_t at = 0;
    tFXCacheNode* node = FindCacheNode(fx, bucket, at);
    if (!node)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_FX, "Try to destroy uncached fx (%s)!\n", fx->m_szName);
        fx = nullptr;
        return;
    }
    node->inUse = 0;
    if (remove)
    {
        auto& nodes = m_cache[static_cast<size_t>(bucket)];
        nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(at));
        char name[cFXBase::NAME_SIZE];
        std::memcpy(name, fx->m_szName, sizeof(name));
        DestroyFX(fx);
        UnloadFX(name);
    }
    fx = nullptr;
}

void cFXManager::PrecacheCachedFX(const char* name)
{
    cFXBase* fx = CreateCachedFX(name);
    DestroyCachedFX(fx, 0);
}

int cFXManager::IsCachedFX(const cFXBase* fx) const
{
    int bucket = -1;
    size_t at = 0;
    return const_cast<cFXManager*>(this)->FindCacheNode(fx, bucket, at) ? 1 : 0;
}
