// Game saves of a ragdoll: the live physics state as one sized record, so that a load reads
// exactly what the save wrote and can check it whole before anything changes.
#include "quorblet/dyna_skeleton.h"

#include "quorblet/model_log.h"

#include <vector>

int cDynaSkeleton::GameSave(cByteStream& stream)
{
    cByteStream state(8192, 0);
    if (!SavePhysState(state)) return 0;
    return stream.WriteDWord(state.GetSize()) &&
           (!state.GetSize() || stream.Write(state.GetBuf(), int(state.GetSize())));
}

int cDynaSkeleton::GameLoad(cByteStream& stream)
{
    const uint32_t size = stream.ReadDWord(0xFFFFFFFFu);
    const unsigned left = stream.GetSize() - stream.GetPos();
    if (IsOriginal() || size > left)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Ragdoll game record: %s\n",
                                IsOriginal() ? "a definition's ragdoll has none" : "cut short");
        return 0;
    }
    std::vector<uint8_t> bytes(size);
    if (size && !stream.Read(bytes.data(), int(size))) return 0;
    cByteStream state(1024, 0);
    if (size) state.Write(bytes.data(), int(size));
    state.Rewind();
    if (!TestPhysState(state))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Ragdoll game record: damaged physics state\n");
        return 0;
    }
    // The pieces are rebuilt: running solvers must not keep the old ones.
    PhysDeactivate(1);
    state.Rewind();
    return Create(state);
}
