// cModelPartLink: a part named by its model's owner entity and its index, and the entity
// references of game saves.
#include "quorblet/model_part.h"

#include "quorblet/byte_stream.h"
#include "quorblet/model.h"

namespace
{
// Refers to a part through its model's owner entity and a part index, so that the link can be
// saved and looked up anew on use. Assignment stores that pair, and conversion back gives null
// once the pair no longer leads to a part. Loading is split into ReadRecord and Apply, which lets
// a caller check a whole save before links change. This pointer is borrowed and must outlive its
// use.
cEntityReferences* g_pEntityReferences = nullptr;
} // namespace

void SetEntityReferences(cEntityReferences* references)
{
    g_pEntityReferences = references;
}

int FindEntityReference(const cSafePtr* pointer)
{
    return g_pEntityReferences ? g_pEntityReferences->FindEntityReference(pointer) : -1;
}

void AddEntityPtr4Relink(cSafePtr* pointer)
{
    if (g_pEntityReferences) g_pEntityReferences->AddEntityPtr4Relink(pointer);
}

cModelPartLink& cModelPartLink::operator=(cModelPart* part)
{
    cModel* model = part ? part->GetModel() : nullptr;
    m_entity.Set(model ? model->GetOwner() : nullptr);
    m_nIndex = part ? part->GetPartIndex() : -1;
    return *this;
}

void cModelPartLink::Unlink()
{
    m_entity.Set(nullptr);
    m_nIndex = -1;
}

int cModelPartLink::IsValid() const
{
    const cObjEntity* entity = m_entity.Get();
    cModel* model = entity ? entity->GetModel() : nullptr;
    // The index is tested against the model the entity has now.
    return model && m_nIndex >= 0 && m_nIndex < model->GetPartCount();
}

cModelPartLink::operator cModelPart*() const
{
    return IsValid() ? GetPart() : nullptr;
}

cModelPart* cModelPartLink::GetPart() const
{
    // Nothing is checked here, so IsValid must hold.
    return m_entity.Get()->GetModel()->GetPart(m_nIndex);
}

int cModelPartLink::GameSave(cByteStream& stream)
{
    // A lone -1 with no index byte after it; ReadRecord stops there too.
    if (!IsValid()) return stream.WriteInt32(-1);
    return stream.WriteInt32(FindEntityReference(&m_entity)) &&
           stream.WriteByte(static_cast<uint8_t>(m_nIndex));
}

int cModelPartLink::ReadRecord(cByteStream& stream, tRecord& record)
{
    if (!stream.Read(&record.reference, sizeof record.reference)) return 0;
    return record.reference == -1 || stream.Read(&record.index, sizeof record.index);
}

void cModelPartLink::Apply(const tRecord& record)
{
    if (record.reference == -1) return;
    m_entity.SetReference(record.reference);
    m_nIndex = record.index;
    // The stored reference is a number from the save until it is relinked to an entity.
    AddEntityPtr4Relink(&m_entity);
}

int cModelPartLink::GameLoad(cByteStream& stream)
{
    tRecord record;
    if (!ReadRecord(stream, record)) return 0;
    Apply(record);
    return 1;
}
