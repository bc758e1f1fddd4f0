#include "sample_net.h"

#include "sample_arguments.h"

#include "sample_net_crates.h"

#include "quorblet/class.h"
#include "quorblet/console.h"
#include "quorblet/debug_system.h"
#include "quorblet/net_client.h"
#include "quorblet/net_server.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kAppChannel = 4;
constexpr int kDefaultPort = 7777;
constexpr int kMaxGuests = 8;
// How long a guest goes on asking a host that does not answer (it may still be loading its level).
constexpr std::chrono::seconds kJoinTime{30};
constexpr float kEyeHeight = 1.7f;
constexpr float kReportDistance = 0.5f; // a remote player is reported again after moving this far
constexpr float kArrived = 0.05f;       // how near a spot "netshot" wants the other player

// The game's own messages inside net segments.
enum eSampleMessage : uint8_t
{
    MSG_POSITION = 'P', // 3 floats, unreliable every frame
    MSG_DOOR = 'D',     // 1 byte open, reliable
};

bool ParsePort(const std::string& text, int& port)
{
    const auto [stop, problem] = std::from_chars(text.data(), text.data() + text.size(), port);
    return problem == std::errc() && stop == text.data() + text.size() && port > 0 && port < 65536;
}

void SayText(const std::string& text)
{
    std::printf("%s\n", text.c_str());
    cDebugSystem::SendToLog(kAppChannel, "%s\n", text.c_str());
}

std::string PositionMessage(const tVect3& p)
{
    std::string m(1 + 3 * sizeof(float), '\0');
    m[0] = static_cast<char>(MSG_POSITION);
    const float xyz[3] = {p.x, p.y, p.z};
    std::memcpy(m.data() + 1, xyz, sizeof xyz);
    return m;
}

std::string DoorMessage(bool open)
{
    return {static_cast<char>(MSG_DOOR), static_cast<char>(open ? 1 : 0)};
}

// The host: every guest's messages, and the state (door, crates) that each new guest is told.
class cSampleServer : public cNetServer
{
public:
    template <class tWelcome, class tHandle>
    void Frame(const std::string& position, const tWelcome& welcome, const tHandle& handle)
    {
        const int joined = CheckNewClients();
        if (joined >= 0)
        {
            char name[64];
            GetClientById(joined)->GetRemoteIp(name, sizeof name);
            SayText("net: guest " + std::to_string(joined) + " joined from " + name);
            for (const std::string& message : welcome())
                SendMessageToClient(message.data(), static_cast<int>(message.size()), NET_SEND_RELIABLE,
                                    joined);
        }
        ReceiveClientMessages();
        for (int n = 0; n < GetClientCount(); ++n)
        {
            int length = 0;
            while (unsigned char* m = GetClientById(GetClientId(n))->m_state.ReadCustomMessage(&length))
            {
                handle(m, length);
                cNetGameState::ReleaseBuffer(m);
            }
        }
        Send(position, NET_SEND_UNRELIABLE);
        DispatchMessages();
    }
    void Send(const std::string& message, int mode)
    {
        SendMessageToClient(message.data(), static_cast<int>(message.size()), mode, -1);
    }
    void ClientDisconnected(int id) override
    {
        cNetServer::ClientDisconnected(id);
        SayText("net: guest " + std::to_string(id) + " left");
    }
};

// What one side (the host or the guest) has seen of the other.
struct tView
{
    const char* self;
    const char* other;
    tVect3 remote{}, reported{};
    int positions = 0;
    bool doorOpen = false;
};

class cSampleNet : public cClass
{
public:
    bool Start(const tNetOptions& options)
    {
        m_bBoth = options.serverPort > 0 && options.connectPort > 0;
        // Host and guest in one process talk through the loopback driver.
        cObjManager::SetDriverType(m_bBoth ? 0 : 1);
        if (options.serverPort > 0)
        {
            m_server = std::make_unique<cSampleServer>();
            m_server->Create(0, options.serverPort, kMaxGuests);
            SayText("net: hosting on port " + std::to_string(options.serverPort));
        }
        if (options.connectPort > 0)
        {
            m_joinHost = options.connectHost;
            m_joinPort = options.connectPort;
            m_joinStart = std::chrono::steady_clock::now();
            if (!OpenClient())
            {
                SayText("net: cannot reach " + options.connectHost);
                return false;
            }
            SayText("net: joining " + options.connectHost + ":" + std::to_string(options.connectPort));
        }
        if (console)
        {
            console->AddMemberFunc("netwalk", this, &cSampleNet::Walk);
            console->AddMemberFunc("netdoor", this, &cSampleNet::ToggleDoor);
            console->AddMemberFunc("netshot", this, &cSampleNet::ShootOnArrival);
        }
        return true;
    }

    bool Frame(float seconds)
    {
        StepWalk(seconds);
        if (m_server)
            m_server->Frame(
                PositionMessage(m_position),
                [this]
                {
                    std::vector<std::string> welcome = m_crates.AllMessages();
                    welcome.push_back(DoorMessage(m_doorOpen));
                    return welcome;
                },
                [this](const unsigned char* m, int length) { Handle(m_hostView, m, length); });
        // A guest in the host's process is the level's camera; the host's player walks by script.
        if (m_client) ClientFrame(PositionMessage(m_bBoth ? m_eye : m_position));
        CheckShot();
        return !m_bGaveUp && !m_bLost;
    }

    void Stop()
    {
        if (console)
            for (const char* command : {"netwalk", "netdoor", "netshot"})
                console->RemoveSlot(command);
        if (m_server) Report(m_hostView);
        if (m_client) Report(m_guestView);
        m_client.reset();
        m_server.reset();
    }

    // The other player of whoever is the camera: a host's guest, a guest's host (also when both
    // play in this process: the camera is the guest then).
    bool Remote(tVect3& position) const
    {
        const tView& view = m_client ? m_guestView : m_hostView;
        position = view.remote;
        return view.positions > 0;
    }

    // The level's camera; a walk in progress leads it instead.
    void SetLocal(const tVect3& eye)
    {
        m_eye = eye;
        if (!m_bBoth && m_walked >= m_walkTime) m_position = eye;
    }

    // The host sends what changed of the level's crates; a guest (alone in its process) puts its
    // crates in the state received.
    void SyncCrates(cSampleEntities& entities)
    {
        if (m_server)
        {
            for (const std::string& message : m_crates.ReadChanges(entities))
                m_server->Send(message, NET_SEND_RELIABLE);
            return;
        }
        std::vector<std::string> said;
        m_crates.Apply(entities, said);
        for (const std::string& line : said)
            SayText("net: guest sees " + line);
    }

private:
    static void Report(const tView& view)
    {
        char line[200];
        std::snprintf(line, sizeof line, "net: %s last saw %s at %.2f %.2f %.2f; %d positions; door %s",
                      view.self, view.other, double(view.remote.x), double(view.remote.y),
                      double(view.remote.z), view.positions, view.doorOpen ? "open" : "shut");
        SayText(line);
    }

    // A fresh client for another round of connection requests.
    bool OpenClient()
    {
        m_client = std::make_unique<cNetClient>();
        return m_client->Init(0, m_joinHost.c_str(), m_joinPort) != 0;
    }

    void ClientFrame(const std::string& position)
    {
        if (!m_client->ConnectionSucceeded())
        {
            if (!m_client->TryConnect() && !m_client->IsConnected() && !m_bGaveUp)
            {
                // A host still loading its level answers late: ask again until the join time is up.
                if (std::chrono::steady_clock::now() - m_joinStart < kJoinTime && OpenClient()) return;
                m_bGaveUp = true;
                SayText("net: no answer from the host");
            }
            if (m_client->IsConnected()) SayText(std::string("net: joined ") + m_client->GetRemoteName());
            return;
        }
        m_client->ReceiveServerMessages(-1);
        if (!m_client->IsConnected() && !m_bLost)
        {
            m_bLost = true;
            SayText("net: the host has gone");
        }
        int length = 0;
        while (unsigned char* m = m_client->ReadCustomMessage(&length))
        {
            Handle(m_guestView, m, length);
            cNetGameState::ReleaseBuffer(m);
        }
        SendToHost(position, NET_SEND_UNRELIABLE);
        m_client->SendMessages();
    }

    void SendToHost(const std::string& message, int mode)
    {
        m_client->SendCustomSegment(reinterpret_cast<const unsigned char*>(message.data()),
                                    static_cast<int>(message.size()), mode);
    }

    // A message of the other side; anything malformed is ignored.
    void Handle(tView& view, const unsigned char* m, int length)
    {
        if (length == 1 + 3 * int(sizeof(float)) && m[0] == MSG_POSITION)
        {
            float xyz[3];
            std::memcpy(xyz, m + 1, sizeof xyz);
            if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2])) return;
            view.remote = {xyz[0], xyz[1], xyz[2]};
            const tVect3 moved = view.remote - view.reported;
            if (view.positions++ == 0 ||
                std::sqrt(moved.x * moved.x + moved.y * moved.y + moved.z * moved.z) >= kReportDistance)
            {
                view.reported = view.remote;
                char line[160];
                std::snprintf(line, sizeof line, "net: %s sees %s at %.2f %.2f %.2f", view.self, view.other,
                              double(view.remote.x), double(view.remote.y), double(view.remote.z));
                SayText(line);
            }
        }
        else if (length > 0 && m[0] == cSampleNetCrates::kMessage)
        {
            // Only the host's crates count: a guest's word is not taken for them.
            if (&view == &m_guestView && !m_bBoth) m_crates.Take(m, length);
        }
        else if (length == 2 && m[0] == MSG_DOOR)
        {
            view.doorOpen = m[1] != 0;
            SayText(std::string("net: ") + view.self + " sees the door " + (view.doorOpen ? "open" : "shut"));
            if (&view == &m_guestView && !m_bBoth) SetDoor(view.doorOpen);
            // The host takes a guest's change and passes it on to every guest.
            if (&view == &m_hostView && view.doorOpen != m_doorOpen)
            {
                SetDoor(view.doorOpen);
                m_server->Send(DoorMessage(m_doorOpen), NET_SEND_RELIABLE);
            }
        }
    }

    // The level's door (its console command "door" toggles it; it starts shut) follows.
    void SetDoor(bool open)
    {
        if (open == m_doorOpen) return;
        m_doorOpen = open;
        if (console && console->FindSlot("door")) console->RealExec("door");
    }

    void ToggleDoor()
    {
        SetDoor(!m_doorOpen);
        (m_server ? m_hostView : m_guestView).doorOpen = m_doorOpen;
        SayText(std::string("net: door ") + (m_doorOpen ? "opened" : "shut") + " here");
        const std::string message = DoorMessage(m_doorOpen);
        if (m_server)
            m_server->Send(message, NET_SEND_RELIABLE);
        else if (m_client)
            SendToHost(message, NET_SEND_RELIABLE);
    }

    void Walk(const char* xWord, const char* zWord, const char* time)
    {
        float walk[3];
        if (!sample_arguments::ReadNumbers("netwalk", {xWord, zWord, time}, walk)) return;
        m_walkFrom = m_position;
        m_walkTo = {walk[0], kEyeHeight, walk[1]};
        m_walkTime = std::max(walk[2], 0.001f);
        m_walked = 0;
    }

    // A host walks once a guest is there to see it.
    void StepWalk(float seconds)
    {
        if (m_walked >= m_walkTime || (m_server && m_server->GetClientCount() == 0)) return;
        m_walked = std::min(m_walked + seconds, m_walkTime);
        m_position = m_walkFrom + (m_walkTo - m_walkFrom) * (m_walked / m_walkTime);
        // In one process the camera is the guest's: the host's player walks without it.
        if (!m_bBoth && console && console->FindSlot("campos"))
        {
            char command[96];
            std::snprintf(command, sizeof command, "campos %.4f %.4f %.4f", double(m_position.x),
                          double(m_position.y), double(m_position.z));
            console->RealExec(command);
        }
    }

    void ShootOnArrival(const char* xWord, const char* zWord)
    {
        float at[2];
        if (!sample_arguments::ReadNumbers("netshot", {xWord, zWord}, at)) return;
        m_shotAt = {at[0], 0.0f, at[1]};
        m_shotFrames = 0;
        m_bShotWanted = true;
    }

    // The second frame at the spot: the level has drawn the other player there by then.
    void CheckShot()
    {
        tVect3 remote;
        if (!m_bShotWanted || !Remote(remote)) return;
        const float dx = remote.x - m_shotAt.x, dz = remote.z - m_shotAt.z;
        m_shotFrames = std::sqrt(dx * dx + dz * dz) <= kArrived ? m_shotFrames + 1 : 0;
        if (m_shotFrames < 2) return;
        m_bShotWanted = false;
        if (console && console->FindSlot("screenshot")) console->RealExec("screenshot");
    }

    std::unique_ptr<cSampleServer> m_server;
    std::unique_ptr<cNetClient> m_client;
    bool m_bBoth = false;
    const tVect3 m_start{2.0f, kEyeHeight, 5.0f};
    tVect3 m_position = m_start;
    tVect3 m_eye = m_start; // the level's camera, once there is a level
    tVect3 m_walkFrom{}, m_walkTo{};
    float m_walkTime = 0, m_walked = 0;
    tVect3 m_shotAt{};
    int m_shotFrames = 0;
    bool m_bShotWanted = false;
    bool m_doorOpen = false;
    cSampleNetCrates m_crates;
    tView m_hostView{"host", "the guest"};
    tView m_guestView{"guest", "the host"};
    bool m_bGaveUp = false;
    std::string m_joinHost;
    int m_joinPort = 0;
    std::chrono::steady_clock::time_point m_joinStart;
    bool m_bLost = false;
};

std::unique_ptr<cSampleNet> s_net;
} // namespace

bool ParseNetOption(int argc, char** argv, int& i, tNetOptions& net, std::string& error)
{
    const std::string name = argv[i];
    if (name == "-server")
    {
        net.serverPort = kDefaultPort;
        if (i + 1 < argc && argv[i + 1][0] != '-' && !ParsePort(argv[++i], net.serverPort))
            error = "-server wants a port from 1 to 65535, not \"" + std::string(argv[i]) + "\"";
        return true;
    }
    if (name != "-connect") return false;
    const std::string value = i + 1 < argc ? argv[++i] : "";
    const size_t colon = value.rfind(':');
    if (colon == std::string::npos || colon == 0 || !ParsePort(value.substr(colon + 1), net.connectPort))
        error = "-connect wants HOST:PORT, not \"" + value + "\"";
    else
        net.connectHost = value.substr(0, colon);
    return true;
}

bool StartSampleNet(const tNetOptions& net)
{
    if (net.serverPort < 0 && net.connectPort < 0) return true;
    s_net = std::make_unique<cSampleNet>();
    return s_net->Start(net);
}

bool RefreshSampleNet(float seconds)
{
    return !s_net || s_net->Frame(seconds);
}

void StopSampleNet()
{
    if (s_net) s_net->Stop();
    s_net.reset();
}

bool GetSampleNetRemotePlayer(tVect3& position)
{
    return s_net && s_net->Remote(position);
}

void SetSampleNetLocalPlayer(const tVect3& eye)
{
    if (s_net) s_net->SetLocal(eye);
}

void SyncSampleNetCrates(cSampleEntities& entities)
{
    if (s_net) s_net->SyncCrates(entities);
}
