// cLanLocalDriver: the in-process connection: the connect request and its acceptance, moving the
// byte streams between the two sides, reading them back into packets, and searches through UDP.
#include "quorblet/lan_local_driver.h"
#include "net/lan_local_slots.h"
#include "net/lan_time.h"
#include "net/lan_wire.h"
#include "quorblet/debug_system.h"
#include "quorblet/lan_udp_driver.h"

#include <cstring>
#include <strings.h>

namespace
{
constexpr int kConnectPolls = 10;
constexpr int kSearchBandwidth = 10240;
constexpr int kLogChannelUnnamed = LOG_CHANNEL_GENERAL;
constexpr int kLogChannelInput = LOG_CHANNEL_INPUT;

// Appends the outgoing bytes to the other side's incoming stream and empties them.
void MoveBytes(DataBuffer& from, DataBuffer& to)
{
    if (from.GetLength() > 0)
    {
        // The other side may not have parsed its earlier bytes yet, so new ones go at the end.
        // Writing leaves the position there too, which is why the stream has to be rewound before
        // it is parsed.
        to.Seek(0, 2);
        to.Write(from.GetData(), from.GetLength());
    }
    from.Clear();
}

// Packets the loopback does not use: logged with the side that got them, type byte consumed.
void LogUnusedPacket(int type, const char* side)
{
    // Indexed by the packet's type byte, so the order has to match the SEG_ values. The caller
    // checks the range from SEG_SYN to SEG_SERVERINFO first and handles the two data types itself.
    static const char* const kNames[] = {nullptr,
                                         "SEG_SYN",
                                         "SEG_SYN_ACK",
                                         "SEG_ACK",
                                         nullptr,
                                         "SEG_RST",
                                         "SEG_NUL",
                                         "SEG_NUL_ACK",
                                         "SEG_RESEND",
                                         nullptr,
                                         "SEG_SERVERINFO_REQUEST",
                                         "SEG_SERVERINFO"};
    const bool onInputChannel = type == SEG_SYN || type == SEG_SYN_ACK || type == SEG_RESEND;
    cDebugSystem::SendToLog(onInputChannel ? kLogChannelInput : kLogChannelUnnamed,
                            "SegmentParser: got %s (%s)\n", kNames[type], side);
}

// A copy of n payload bytes; null when fewer remain (the stream is then cut short).
uint8_t* CopyPayload(DataBuffer& buffer, int n)
{
    int got = 0;
    const uint8_t* bytes = buffer.Read(n, &got);
    if (n > 0 && (!bytes || got < n)) return nullptr;
    // An empty payload still gets one byte, so that a null result means only a short stream or a
    // failed allocation, never a valid packet of length 0.
    auto* copy = static_cast<uint8_t*>(cDebugSystem::SafeMalloc(n > 0 ? n : 1));
    if (copy && n > 0) std::memcpy(copy, bytes, static_cast<size_t>(n));
    return copy;
}
} // namespace

tLocalSlots& LocalSlots()
{
    // One set of slots for the whole process: both sides find each other and pass the connect
    // flags through it.
    static tLocalSlots slots;
    return slots;
}

cLanLocalDriver::cLanLocalDriver()
{
    // The flags are shared, so constructing a driver also withdraws a request another driver has
    // pending. Both drivers should exist before Open is called.
    LocalSlots().connectRequest = 0;
    LocalSlots().accepted = 0;
}

cLanLocalDriver::~cLanLocalDriver()
{
    // The channel belongs to the layer above: it is closed and cut loose, so that deleting it
    // later stays safe.
    cLanLocalChannel* channel = OwnChannel();
    if (channel && channel->m_pDriver == this) // the slot may hold another driver's channel
    {
        channel->m_nState = LOCAL_CLOSED;
        // Without this the channel's destructor would release its slot a second time, through a
        // driver that is gone.
        channel->m_pDriver = nullptr;
        LocalSlots().Release(channel);
    }
}

cLanLocalChannel* cLanLocalDriver::OwnChannel() const
{
    return m_bServer ? LocalSlots().server : LocalSlots().client;
}

cLanDataChannel* cLanLocalDriver::Listen(int port, int)
{
    // The first call fixes the server role and the port; while the driver stays a server, later
    // port arguments are ignored.
    if (!m_bServer)
    {
        m_bServer = 1;
        m_nPort = port;
    }
    tLocalSlots& slots = LocalSlots();
    // Meant to be called repeatedly: it gives null until a client's Open has raised the request.
    // The request stays raised here, and PollConnect lowers it once the client has its channel
    // too.
    if (!slots.connectRequest) return nullptr;
    auto* channel = new cLanLocalChannel(this);
    channel->m_nState = LOCAL_CONNECTED;
    slots.server = channel;
    slots.accepted = 1;
    return channel;
}

int cLanLocalDriver::Open(const char* host, int port)
{
    // Only this literal address is taken; a name such as localhost is refused.
    if (!host || strcasecmp(host, "127.0.0.1") != 0) return 0;
    m_bServer = 0;
    LocalSlots().connectRequest = 1;
    m_nPolls = 0;
    m_nPort = port;
    return 1;
}

int cLanLocalDriver::PollConnect(cLanDataChannel** out)
{
    // Ten polls are counted after each Open; the eleventh gives up with 0 and a null channel.
    if (m_nPolls >= kConnectPolls)
    {
        if (out) *out = nullptr;
        return 0;
    }
    ++m_nPolls;
    tLocalSlots& slots = LocalSlots();
    if (slots.connectRequest)
    {
        // Until the server has accepted, the poll returns 1 and leaves *out untouched, so a caller
        // has to tell waiting from connected by the channel and not by the result.
        if (slots.accepted)
        {
            auto* channel = new cLanLocalChannel(this);
            channel->m_nState = LOCAL_CONNECTED;
            slots.client = channel;
            slots.connectRequest = 0;
            if (out) *out = channel;
        }
        return 1;
    }
    // Neither flag is set, as after another driver's construction: the request is raised again and
    // this poll reports 0.
    if (!slots.accepted)
    {
        slots.connectRequest = 1;
        return 0;
    }
    return 1;
}

void cLanLocalDriver::SendQueued(cLanLocalChannel* channel)
{
    cSegmentList* list = channel->GetSegmentList();
    if (!list) return;
    for (void* cursor = list->Begin(); cursor != list->End();)
    {
        cDataSegment* segment = list->Get();
        // A nonzero send count means the segment has already gone out, so it is stepped over and
        // not written twice.
        if (!segment || segment->m_nSendCount != 0)
        {
            cursor = list->Next();
            continue;
        }
        if (segment->GetData() && segment->GetSize() > 0)
            channel->m_reliableOut.Write(segment->GetData(), segment->GetSize());
        const uint32_t now = LanTimeMs();
        ++segment->m_nSendCount;
        segment->m_nLastSendTime = now;
        segment->m_nFirstTime = now;
        cursor = list->Acknowleadge(); // nothing is lost in memory: no acknowledgement to wait for
    }
}

int cLanLocalDriver::Update()
{
    cLanLocalChannel* own = OwnChannel();
    tLocalSlots& slots = LocalSlots();
    // No packet tells of a close in memory: a side whose other side disconnected or went is closed.
    cLanLocalChannel* other = own == slots.server ? slots.client : slots.server;
    // Remembers that the other side has been seen. A server's channel exists before the client's
    // does, and without this flag the missing client would count as a disconnect and close the
    // server at once.
    if (own && other) own->m_bPeered = 1;
    if (own && own->m_bPeered && !own->IsClosed() && (!other || other->IsClosed()))
        own->m_nState = LOCAL_CLOSED;
    // Done before the move below, so segments queued by now reach the other side's incoming stream
    // within this same call.
    if (own && !own->IsClosed()) SendQueued(own);

    // Until both channels exist, bytes wait in the outgoing streams. Either driver's Update moves
    // all four streams, but each driver parses only its own side, so incoming bytes can pile up
    // over several calls until that side is updated.
    if (slots.server && slots.client)
    {
        MoveBytes(slots.server->m_reliableOut, slots.client->m_reliableIn);
        MoveBytes(slots.server->m_unreliableOut, slots.client->m_unreliableIn);
        MoveBytes(slots.client->m_reliableOut, slots.server->m_reliableIn);
        MoveBytes(slots.client->m_unreliableOut, slots.server->m_unreliableIn);
        for (cLanLocalChannel* side : {slots.server, slots.client})
        {
            side->m_reliableIn.Rewind();
            side->m_unreliableIn.Rewind();
        }
    }

    own = OwnChannel();
    if (own && !own->IsClosed())
        for (DataBuffer* incoming : {&own->m_reliableIn, &own->m_unreliableIn})
            if (incoming->GetLength() > 0)
            {
                incoming->Rewind();
                SegmentParser(own, *incoming);
                incoming->Clear();
            }
    if (m_pSearch) m_pSearch->Update();
    return 0;
}

void cLanLocalDriver::SegmentParser(cLanLocalChannel* channel, DataBuffer& buffer)
{
    const char* side = m_bServer ? "SERVER" : "CLIENT";
    while (buffer.GetPosition() < buffer.GetLength())
    {
        // A packet is a type byte, four sequence bytes, two length bytes and the payload. With a
        // 3-byte payload the position goes from 0 to 1, 5, 7 and 10, where the next packet starts.
        const int type = buffer.ReadByte(-1);
        if (type == SEG_DATA || type == SEG_UNRELIABLE)
        {
            const int32_t sequence = buffer.ReadDword(0);
            // A complete length lies between 0 and 65535, so -1 can only mean that the stream
            // ended inside the header.
            const int n = buffer.ReadWord(-1);
            uint8_t* payload = n < 0 ? nullptr : CopyPayload(buffer, n);
            if (!payload)
            {
                cDebugSystem::SendToLog(kLogChannelUnnamed, "SegmentParser: truncated packet (%s)\n", side);
                // Without the payload there is no telling where the next packet begins, so parsing
                // stops and Update clears what is left. Packets queued before this one are kept.
                return;
            }
            auto& queue = type == SEG_DATA ? channel->m_reliable : channel->m_unreliable;
            // The queue now owns the payload, until TakeFirst hands it out or the channel's
            // destructor frees it.
            queue.push_back({sequence, n, payload});
        }
        else if (type >= SEG_SYN && type <= SEG_SERVERINFO)
        {
            LogUnusedPacket(type, side);
        }
        else
        {
            // Only the type byte has been consumed, so parsing goes on at the very next byte; each
            // round uses at least one, which ends the loop.
            cDebugSystem::SendToLog(kLogChannelUnnamed, "Receiver: Invalid packet type %d\n", type);
        }
    }
}

int cLanLocalDriver::RequestServerInfo(int port, const char* host)
{
    // The UDP driver is made on the first search and kept for later ones. Update has to keep
    // running for it to make progress, whether or not a local channel exists.
    if (!m_pSearch) m_pSearch = std::make_unique<cLanUdpDriver>(kSearchBandwidth);
    m_pSearch->RequestServerInfo(port, host);
    return 1;
}

int cLanLocalDriver::GetServerInfo(tServerInfo* out)
{
    // Before any search there is no UDP driver, which reads the same as no server found; otherwise
    // the caller takes over the blob in the record.
    return m_pSearch ? m_pSearch->GetServerInfo(out) : 0;
}
