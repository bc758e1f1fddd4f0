// cBoneStatic's bone record in model files, its pose snapshot and its creation from a data item.
#include "quorblet/bone_static.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/byte_stream.h"
#include "quorblet/data_item.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_file.h"
#include "quorblet/model_geometry.h"
#include "quorblet/model_log.h"
#include "quorblet/quaternion.h"

#include <cstring>
#include <string>

namespace
{
// count floats of row 0 of the item: the fields of a custom item or the values of a float item.
bool ReadItemFloats(const cDataItem* item, float* values, int count)
{
    // A custom item supplies one value per field and a float item one value per row. Both the
    // types and the counts are checked before values is touched.
    if (item->GetType() == cDataItem::CUSTOM)
    {
        const auto* custom = static_cast<const cDataItemCustom*>(item);
        if (custom->GetSubItemCount() < count || custom->GetItemCount() < 1) return false;
        for (int field = 0; field < count; ++field)
            if (custom->GetSubItem(field)->GetType() != cDataItem::FLOAT) return false;
    }
    else if (item->GetType() != cDataItem::FLOAT || item->GetItemCount() < count)
        return false;
    // The two layouts swap the indices: value 2 is field 2 of row 0 in a custom item, but row 2 of
    // field 0 in a float item.
    for (int i = 0; i < count; ++i)
        values[i] =
            item->GetType() == cDataItem::CUSTOM ? DataItemFloat(item, i, 0) : DataItemFloat(item, 0, i);
    return true;
}

// The values of the key when the node has it; an item with too few values is fatal.
bool ReadKey(cDataItemNode* node, const char* key, float* values, int count, const char* boneName)
{
    const cDataItem* item = node->Get(key);
    // A missing key is no error; values stays unset and the caller must not use it.
    if (!item) return false;
    if (!ReadItemFloats(item, values, count))
        QB_FATAL(MESHMAN_CHANNEL, "Invalid %s for bone %s\n", key, boneName ? boneName : "");
    return true;
}
} // namespace

// The fields are read in the order Save writes them, except for the type, which has to be consumed
// before this call. Everything goes into locals first, so a record that is cut short leaves the
// bone as it was.
int cBoneStatic::Load(cModelFileLoad* file)
{
    char name[MODEL_STRING_MAX + 2];
    uint8_t partIndex = 0;
    uint16_t flags = 0;
    tVect3 position, angles, scale;
    if (!file->ReadStaticString(name) || file->Read(&partIndex, 1) != 1 || file->Read(&flags, 1) != 1 ||
        file->Read(&position, 1) != 1 || file->Read(&angles, 1) != 1 || file->Read(&scale, 1) != 1)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Bone record cut short\n");
        return 0;
    }
    // The clash is caught here because SetName would treat it as fatal, while a bad file should
    // only fail to load.
    if (name[0] && IsNameTaken(name))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Two bones named '%s' in one skeleton\n", name);
        return 0;
    }
    // Must precede the merging of flags: SetName clears the borrowed bit for the name it now owns,
    // and the merge keeps that state.
    SetName(name);
    m_nPartIndex = partIndex;
    // Whether the name is borrowed is the node's own business, not the file's.
    m_nFlags = static_cast<uint16_t>((flags & ~BONE_BORROWED_NAME) | (m_nFlags & BONE_BORROWED_NAME));
    m_vPosRel = position;
    m_mRotRel = AnglesToRotation(angles);
    m_vScaleRel = scale;
    // The stored matrix belongs to the old pose, so it is marked stale before GetTM rebuilds it.
    // The inverse then records the loaded pose as the initial one, including whichever parent is
    // linked at this moment.
    InvalidateTM();
    m_mInvInitTM = ModelMatInv(GetTM());
    return 1;
}

void cBoneStatic::Save(cModelFileSave* file) const
{
    GetReplicator()->WriteType(file);
    file->WriteString(m_szName);
    // The part index takes one byte in the file, so it has to lie between 0 and 255.
    file->Write(static_cast<unsigned char>(m_nPartIndex));
    file->Write(m_nFlags);
    file->Write(m_vPosRel);
    // The rotation is stored as three angles and rebuilt by AnglesToRotation in Load.
    file->Write(RotationToAngles(m_mRotRel));
    file->Write(m_vScaleRel);
}

// Writes the members as raw bytes, in the order RestoreState reads them. The rotation stays a
// matrix, so it returns exactly, with no trip through angles. Name, hierarchy and bound are not
// included.
void cBoneStatic::SaveState(cByteStream* stream) const
{
    stream->Write(&m_nFlags, sizeof m_nFlags);
    stream->Write(&m_vPosRel, sizeof m_vPosRel);
    stream->Write(&m_mRotRel, sizeof m_mRotRel);
    stream->Write(&m_vScaleRel, sizeof m_vScaleRel);
    stream->Write(&m_mWorldTM, sizeof m_mWorldTM);
    stream->Write(&m_mInvInitTM, sizeof m_mInvInitTM);
}

int cBoneStatic::RestoreState(cByteStream* stream)
{
    // Locals take the values first, so a stream that ends early changes nothing.
    uint16_t flags;
    tVect3 position, scale;
    m3x3 rotation;
    m4x4 world, invInit;
    if (!stream->Read(&flags, sizeof flags) || !stream->Read(&position, sizeof position) ||
        !stream->Read(&rotation, sizeof rotation) || !stream->Read(&scale, sizeof scale) ||
        !stream->Read(&world, sizeof world) || !stream->Read(&invInit, sizeof invInit))
        return 0;
    m_nFlags = static_cast<uint16_t>((flags & ~BONE_BORROWED_NAME) | (m_nFlags & BONE_BORROWED_NAME));
    m_vPosRel = position;
    m_mRotRel = rotation;
    m_vScaleRel = scale;
    m_mWorldTM = world;
    m_mInvInitTM = invInit;
    // Marks the restored world matrix stale too, along with the descendants, so the next GetTM
    // works from the restored relative pose.
    InvalidateTM();
    return 1;
}

// Each key is optional, and a missing one leaves that part of the pose unchanged.
int cBoneStatic::Create(cDataItemNode* node)
{
    float values[4];
    if (ReadKey(node, "position", values, 3, m_szName))
    {
        const tVect3 position(values[0], values[1], values[2]);
        cBoneStatic* target = this;
        // A clavicle's position goes to a separate holder bone when the skeleton has one: for
        // "LeftClavicle" that is "LeftClaviclePos". Rotation and scale still apply to the clavicle
        // itself.
        if (m_szName && std::strstr(m_szName, "Clavicle") && m_pSkeleton)
            if (cBoneStatic* holder = m_pSkeleton->GetBone((std::string(m_szName) + "Pos").c_str()))
                target = holder;
        target->SetPosRel(position);
    }
    if (ReadKey(node, "rotation", values, 4, m_szName))
    {
        const tQuat rotation(values[0], values[1], values[2], values[3]);
        // A quaternion of four zeros describes no rotation and can't be turned into a usable
        // matrix.
        if (rotation.x == 0 && rotation.y == 0 && rotation.z == 0 && rotation.w == 0)
            QB_FATAL(MESHMAN_CHANNEL, "Invalid rotation for bone %s\n", m_szName ? m_szName : "");
        m3x3 matrix;
        rotation.ConvertToMatrix(matrix);
        SetRotRel(matrix);
    }
    if (ReadKey(node, "scale", values, 3, m_szName))
    {
        const tVect3 scale(values[0], values[1], values[2]);
        // The length of the whole vector is tested, so (0, 0, 0) is refused while (1, 1, 0.5)
        // passes.
        if (VectLen(scale) < 1e-7f)
            QB_FATAL(MESHMAN_CHANNEL, "Invalid scale for bone %s\n", m_szName ? m_szName : "");
        SetScaleRel(scale);
    }
    return 1;
}
