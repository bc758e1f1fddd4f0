// The ragdoll block of model files: class name, physics type, the sized physics state, then the
// control records. Reading checks every field before the ragdoll keeps anything.
#include "quorblet/dyna_skeleton.h"

#include "quorblet/collision_base_class.h"
#include "quorblet/model_file.h"
#include "quorblet/model_log.h"
#include "quorblet/physics_base_class.h"

#include <vector>

namespace
{
// Writes and reads a ragdoll as one block. Save builds the physics state in memory first, then
// writes it with its size and the controls behind it. Load works through the same parts after the
// class name, and a failure in the state test or the controls empties the ragdoll again.
constexpr unsigned kDynaBlockClassNameMax = 127;

void DynaBlockLog(const char* what)
{
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Ragdoll block: %s\n", what);
}

// A control's class name: a length of 1 to 127, then the characters.
bool DynaBlockReadClassName(cModelFileLoad* file, char (&name)[kDynaBlockClassNameMax + 1])
{
    unsigned char length = 0;
    // The length byte must leave room for the terminator, which is not in the file: "DynaLink" is
    // stored as 8 and its characters, and name[8] becomes 0.
    if (file->Read(&length, 1) != 1 || length == 0 || length > kDynaBlockClassNameMax) return false;
    if (file->ReadMem(name, length) != length) return false;
    name[length] = '\0';
    return true;
}
} // namespace

int cDynaSkeleton::SavePhysState(cByteStream& out)
{
    cPhysicsBaseClass* physics = GetPhysModel();
    // A missing physics or collision model adds nothing to the stream; only a physics model that
    // fails to save stops the work. The connections come last.
    if (physics && !physics->Save(out))
    {
        DynaBlockLog("the physics model could not be saved");
        return 0;
    }
    if (cCollisionBaseClass* collision = GetCollModel()) collision->Save(out);
    SavePhysCollConnections(out);
    return 1;
}

int cDynaSkeleton::WritePhysState(cByteStream& out)
{
    // A ragdoll that was only loaded has no physics model: its stored state is written as read.
    const bool live = HasLivePhysics();
    if (live && !SavePhysState(out)) return 0;
    if (!live && m_physData.GetSize()) out.Write(m_physData.GetBuf(), int(m_physData.GetSize()));
    // Save stores the size in 16 bits, where 70000 would turn into 4464 and the reader would lose
    // its place.
    if (out.GetSize() <= MAX_PHYS_DATA) return 1;
    cDebugSystem::SendToLog(MESHMAN_CHANNEL,
                            "Ragdoll block: a physics state of %u bytes does not fit (at most %u)\n",
                            out.GetSize(), MAX_PHYS_DATA);
    return 0;
}

int cDynaSkeleton::Save(cModelFileSave* file)
{
    cByteStream state(8192, 0);
    // Nothing has been written to the file yet, so a failure here leaves no partial block.
    if (!WritePhysState(state)) return 0;
    GetReplicator()->WriteType(file);
    file->Write(m_nPhysType);
    file->Write(static_cast<uint16_t>(state.GetSize()));
    if (state.GetSize()) file->WriteMem(state.GetBuf(), state.GetSize());
    file->Write(GetControlCount());
    for (cDynaControl* control : m_controls)
        control->Save(file);
    return 1;
}

int cDynaSkeleton::LoadControls(cModelFileLoad* file)
{
    uint16_t count = 0;
    // The comma expression logs the reason and returns 0.
    if (file->GetRemaining() < 2 || file->Read(&count, 1) != 1)
        return DynaBlockLog("cut short before the control count"), 0;
    if (count > MAX_CONTROLS) return DynaBlockLog("more controls than position codes can address"), 0;
    for (uint16_t i = 0; i < count; ++i)
    {
        char className[kDynaBlockClassNameMax + 1];
        if (!DynaBlockReadClassName(file, className)) return DynaBlockLog("bad control class name"), 0;
        // An unknown class cannot be skipped: its record has no length.
        cDynaControl* control = CreateControl(className);
        if (!control) return DynaBlockLog("a control of an unknown class"), 0;
        // CreateControl has already put the control in the list, so after a failure Load's
        // DestroyControls removes it with the others.
        if (!control->Load(file)) return DynaBlockLog("a control record is cut short"), 0;
    }
    return 1;
}

int cDynaSkeleton::Load(cModelFileLoad* file)
{
    DestroyControls();
    m_physData.Close();
    uint32_t type = 0;
    uint16_t size = 0;
    // Six bytes are the 4-byte physics type and the 2-byte state size.
    if (file->GetRemaining() < 6 || file->Read(&type, 1) != 1 || file->Read(&size, 1) != 1)
        return DynaBlockLog("cut short before the physics state"), 0;
    // Tested before the buffer is made, so a wrong size costs no allocation.
    if (size > file->GetRemaining()) return DynaBlockLog("the physics state runs past the block"), 0;
    std::vector<uint8_t> bytes(size);
    if (size && file->ReadMem(bytes.data(), size) != size)
        return DynaBlockLog("the physics state is cut short"), 0;
    m_nPhysType = type;
    if (size) m_physData.Write(bytes.data(), size);
    m_physData.Rewind();
    // The controls are read only when the state passes its test. The test may move the read
    // position, hence the rewind that follows for a later Clone.
    const int sound = TestPhysState(m_physData) && LoadControls(file);
    m_physData.Rewind();
    if (sound) return 1;
    DynaBlockLog("damaged; no ragdoll");
    // Undoes what was kept so far, including controls read before the bad one.
    DestroyControls();
    m_physData.Close();
    m_nPhysType = 0;
    return 0;
}
