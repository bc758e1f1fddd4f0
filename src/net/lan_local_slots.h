// The process-wide state of the loopback transport: one server-side and one client-side channel,
// the client's connect request and the server's acceptance.
#pragma once

class cLanLocalChannel;

struct tLocalSlots
{
    cLanLocalChannel* server = nullptr;
    cLanLocalChannel* client = nullptr;
    int connectRequest = 0;
    int accepted = 0;

    // Frees whichever slot holds the channel.
    void Release(const cLanLocalChannel* channel)
    {
        if (server == channel) server = nullptr;
        if (client == channel) client = nullptr;
    }
};

tLocalSlots& LocalSlots();
