// cModelMesh: models attached to its bones, and following another model's pose.
#include "quorblet/model_mesh.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_log.h"

#include <algorithm>

// Hangs models on the bones of a mesh and copies poses between meshes. An attachment is recorded
// twice, as a child of the bone and in m_attached, so attaching and detaching update both, and
// FindHost accepts a host only if its list agrees.
int cModelMesh::AttachModel(cModel* model, const char* tag)
{
    cBoneStatic* bone = model ? GetTag(tag) : nullptr;
    if (!bone || model == this) return 0;
    cModelMesh* host = FindHost(model);
    // A model has one host at a time, so another mesh must let go first. If this mesh is already
    // the host, the list entry stays and only the bone link is set, which avoids duplicates.
    if (host && host != this) host->DettachModel(model);
    if (!IsAttached(model)) m_attached.push_back(model);
    bone->AddChild(model);
    return 1;
}

bool cModelMesh::IsAttached(const cModel* model) const
{
    return std::find(m_attached.begin(), m_attached.end(), model) != m_attached.end();
}

// Climbs from the model to its parent bone, that bone's skeleton and the skeleton's model; a gap
// anywhere gives null.
cModelMesh* cModelMesh::FindHost(const cModel* model)
{
    const cBoneStatic* tag = model ? model->GetParent() : nullptr;
    const cBoneSkeleton* skeleton = tag ? tag->GetBoneSkel() : nullptr;
    auto* host = dynamic_cast<cModelMesh*>(skeleton ? skeleton->GetModel() : nullptr);
    return host && host->IsAttached(model) ? host : nullptr;
}

void cModelMesh::DettachModel(cModel* model)
{
    const auto found = std::find(m_attached.begin(), m_attached.end(), model);
    if (found == m_attached.end())
    {
        cDebugSystem::SendToLog(
            MESHMAN_CHANNEL, "Model %s was not linked with model %s! Couldn't be detached!\n",
            model && model->GetName() ? model->GetName() : "", GetName() ? GetName() : "");
        return;
    }
    model->UnlinkFromParent();
    m_attached.erase(found);
}

void cModelMesh::SyncWithModel(cModel* source)
{
    auto* other = dynamic_cast<cModelMesh*>(source);
    // Bones are paired by index below, which needs the same definition and an equal bone count;
    // otherwise the base class handles it.
    if (!other || other->m_pDef != m_pDef || other->BoneCount() != BoneCount())
    {
        cModel::SyncWithModel(source);
        return;
    }
    for (int i = 0; i < BoneCount(); ++i)
        Bones()[i]->SyncWith(other->Bones()[i]);
    SetPos(other->GetPos());
    SetRot(other->GetRot());
}
