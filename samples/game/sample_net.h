// The sample's LAN game: "-server [PORT]" hosts, "-connect HOST:PORT" joins, both together play
// host and guest in one process over the loopback driver. Each side sends its player's position
// unreliably every frame and the door's state reliably when it changes (and to a guest as it
// joins); each prints where it sees the other player and the door. Console commands: "netwalk X Z
// SECONDS" walks the local player to (X, Z) at eye height over the time given (scripted input),
// "netdoor" opens or shuts the door for everyone, "netshot X Z" writes a screenshot once the other
// player has stood at (X, Z) for a frame. A host starts its walk once a guest has joined. With a
// level, the local player is the level's camera (netwalk moves it with the console's "campos");
// host and guest in one process: the guest is the camera, the host's player walks by netwalk
// alone. The host's level crates go to its guests too (sample_net_crates.h).
#pragma once

#include "quorblet/vector.h"

#include <string>

class cSampleEntities;

struct tNetOptions
{
    int serverPort = -1; // -1: no server
    std::string connectHost;
    int connectPort = -1; // -1: no client
};

// Reads "-server [PORT]" or "-connect HOST:PORT" at argv[i], moving i past their words. False when
// argv[i] is neither; error is set when its value is bad.
bool ParseNetOption(int argc, char** argv, int& i, tNetOptions& net, std::string& error);

// Hosts and/or joins as the options say; nothing when they ask for neither. False when the server
// or the client could not start.
bool StartSampleNet(const tNetOptions& net);
// One frame of the network game: receive, handle, send, pump. False once a guest has no host
// (it never answered, or it left): the game ends then.
bool RefreshSampleNet(float seconds);
// Prints what the game saw of the other player and leaves.
void StopSampleNet();
// Where the other player is seen (for drawing them), and whether anyone is there.
bool GetSampleNetRemotePlayer(tVect3& position);
// Where the local player's eye is: the level's camera, each frame.
void SetSampleNetLocalPlayer(const tVect3& eye);
// The level's crates each frame: a host sends their changes, a guest takes its host's.
void SyncSampleNetCrates(cSampleEntities& entities);
