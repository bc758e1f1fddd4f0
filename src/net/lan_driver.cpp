// The parts of the LAN transport's interface that every driver shares: the published server-info
// packet, the list of found servers and the binding of a channel to its segment list.
#include "quorblet/lan_driver.h"

#include "net/lan_time.h"
#include "net/lan_wire.h"
#include "quorblet/debug_system.h"

#include <cstring>

namespace
{
// A search answered from many addresses cannot grow the list without bound.
constexpr size_t kMaxFoundServers = 256;
} // namespace

void ClearServerInfo(tServerInfo* info)
{
    if (!info) return;
    // Frees the blob and nulls the pointer, so clearing the same record twice frees nothing a
    // second time.
    if (info->blob) cDebugSystem::SafeFree(info->blob);
    info->blob = nullptr;
    info->blobLength = 0;
}

cSegmentList* cLanDataChannel::SetSegmentList(cSegmentList* list)
{
    m_pSegmentList = list;
    if (list) list->SetChannel(this);
    return list;
}

void cLanDataChannel::NumberSegment(cDataSegment& segment, int32_t& counter, int* sequence)
{
    const uint32_t now = LanTimeMs();
    // With the counter at 7 the segment and *sequence both get 7 and the counter moves on to 8.
    // The zero send count is what marks the segment as unsent for the loopback's SendQueued.
    segment.m_nSequence = counter;
    segment.m_nSendCount = 0;
    segment.m_nLastSendTime = now;
    segment.m_nFirstTime = now;
    if (sequence) *sequence = counter;
    ++counter;
}

cLanDriver::~cLanDriver()
{
    ClearServerList();
    if (m_pServerInfoPacket) cDebugSystem::SafeFree(m_pServerInfoPacket);
}

int cLanDriver::SetServerInfo(const uint8_t* bytes, unsigned length)
{
    // Checked before the size is computed and the length is narrowed to 16 bits. A null pointer is
    // accepted only with length 0, which publishes a bare header.
    if (length > kMaxPayload || (length > 0 && !bytes)) return 0;
    const int size = kServerInfoHeaderSize + static_cast<int>(length);
    auto* packet = static_cast<uint8_t*>(cDebugSystem::SafeMalloc(size));
    if (!packet) return 0;
    packet[0] = SEG_SERVERINFO;
    PutU16(packet + 1, static_cast<uint16_t>(length));
    if (length > 0) std::memcpy(packet + kServerInfoHeaderSize, bytes, length);
    // The old packet goes only after the new one is complete, so a failed allocation leaves the
    // earlier one published. The stored length counts the header too.
    if (m_pServerInfoPacket) cDebugSystem::SafeFree(m_pServerInfoPacket);
    m_pServerInfoPacket = packet;
    m_nServerInfoLength = size;
    return 1;
}

int cLanDriver::GetServerInfo(tServerInfo* out)
{
    if (m_servers.empty() || !out) return 0;
    *out = m_servers.front(); // the caller now owns the blob
    m_servers.pop_front();
    return 1;
}

void cLanDriver::AddServerInfo(const tServerInfo* info)
{
    if (!info || m_servers.size() >= kMaxFoundServers) return;
    // One entry per address: the first answer stays and later ones from the same address are
    // dropped, even if their contents differ.
    for (const tServerInfo& listed : m_servers)
        if (listed.address == info->address) return;
    tServerInfo copy = *info;
    copy.name[sizeof copy.name - 1] = '\0';
    // The struct copy shares the caller's blob pointer. It is cut here so that the list owns a
    // blob of its own and the caller keeps theirs; if the allocation below fails, the server is
    // not listed at all.
    copy.blob = nullptr;
    copy.blobLength = 0;
    if (info->blob && info->blobLength > 0)
    {
        copy.blob = static_cast<uint8_t*>(cDebugSystem::SafeMalloc(info->blobLength));
        if (!copy.blob) return;
        std::memcpy(copy.blob, info->blob, static_cast<size_t>(info->blobLength));
        copy.blobLength = info->blobLength;
    }
    m_servers.push_back(copy);
}

void cLanDriver::ClearServerList()
{
    for (tServerInfo& info : m_servers)
        ClearServerInfo(&info);
    m_servers.clear();
}
