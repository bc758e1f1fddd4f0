// The log channels: the id each subsystem gives cDebugSystem::SendToLog. OpenDebugChannels
// registers each one from 4 up under its name, the enumerator's last part ("DATA_" for 30);
// 0 to 2 have no name.
#pragma once

enum eLogChannel : int
{
    LOG_CHANNEL_GENERAL = 0,  // the library's own messages and those of no subsystem
    LOG_CHANNEL_MEMORY = 1,   // the tracked heap's reports
    LOG_CHANNEL_SHUTDOWN = 2, // the shutdown list
    LOG_CHANNEL_APP = 4,
    LOG_CHANNEL_INPUT = 5,
    LOG_CHANNEL_CPU = 6,
    LOG_CHANNEL_RUNTIME = 7,
    LOG_CHANNEL_SOUND = 10,
    LOG_CHANNEL_DS = 11,
    LOG_CHANNEL_EAX = 12,
    LOG_CHANNEL_NET_RDP = 15,
    LOG_CHANNEL_BASETEXTURE = 16,
    LOG_CHANNEL_DXTEXTURE = 17,
    LOG_CHANNEL_GLTEXTURE = 18,
    LOG_CHANNEL_TEXTUREMAN = 19,
    LOG_CHANNEL_SHADERMAN = 20,
    LOG_CHANNEL_RENDER = 21,
    LOG_CHANNEL_IRENDER = 22,
    LOG_CHANNEL_MESHMAN = 23,
    LOG_CHANNEL_LIGHTENGINE = 24,
    LOG_CHANNEL_FONT = 25,
    LOG_CHANNEL_CONSOLE = 26,
    LOG_CHANNEL_PHYS = 27,
    LOG_CHANNEL_NET = 28,
    LOG_CHANNEL_MENU = 29,
    LOG_CHANNEL_DATA = 30,
    LOG_CHANNEL_SCRIPT = 31,
    LOG_CHANNEL_PAK = 32,
    LOG_CHANNEL_SERVER = 33,
    LOG_CHANNEL_CLIENT = 34,
    LOG_CHANNEL_AI = 35,
    LOG_CHANNEL_FX = 36,
    LOG_CHANNEL_PATH = 37,
    LOG_CHANNEL_LOADSAVE = 38,
    LOG_CHANNEL_BSP = 39,
    LOG_CHANNEL_MATH = 40,
    LOG_CHANNEL_INSCRIPT = 41,
    LOG_CHANNEL_COLL = 42,
    LOG_CHANNEL_DEV1 = 43,
    LOG_CHANNEL_DEV2 = 44,
    LOG_CHANNEL_DEV3 = 45,
};
