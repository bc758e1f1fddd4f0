// cObjRecord: one script object's record and its context.
#include "quorblet/class_manager.h"

#include "quorblet/script_object.h"
#include "quorblet/script_state.h"
#include "script/script_constants.h"

#include <new>

// Creates and frees script object records together with the cState each one owns, and resolves a
// record to its engine object or to words of its script object.
QB_DEFINE_CLASS_POOL(cObjRecord, 128, 4);

cObjRecord* cObjRecord::Create(int objectWords)
{
    auto* record = new cObjRecord;
    record->m_state = cState::Create(kScrRecordTag, script::kRecordStackWords, script::kRecordStackWords,
                                     script::kRecordScopeCapacity, script::kRecordScopeGrow);
    record->m_state->m_data->SetClassDim(objectWords);
    return record;
}

void cObjRecord::Release(cObjRecord*& record)
{
    if (!record) return;
    // The state goes first, while the record that holds its pointer still exists.
    cState::Destroy(record->m_state);
    delete record;
    record = nullptr;
}

void cObjRecord::Destroy(cObjRecord*& record)
{
    if (!record) return;
    // Only a record without a script class has its engine object destroyed here; the record and
    // its state are released in either case.
    if (!record->m_scrClass)
    {
        if (cBaseClass* object = record->GetObject()) object->DestroyClass();
    }
    Release(record);
}

cBaseClass* cObjRecord::GetObject() const
{
    return cBaseClass::FromHandle(m_object);
}

uint32_t* cObjRecord::ObjectWord(int i) const
{
    return m_state && !m_state->m_objectPos.IsNull() ? m_state->m_objectPos.WordAt(i) : nullptr;
}
