// The source and listener operations of the manager: handles checked, then passed to the entry.
#include "quorblet/sound_driver.h"

#include "sound/sound_engine.h"
#include "sound/sound_listener.h"
#include "sound/sound_log.h"

namespace
{
// Turns the game's integer handles into entries of m_source, the one table that sources and
// listeners share, and forwards each operation to the entry found. Creating either kind takes the
// lowest free slot, and a slot is reused after deletion, so an old handle may later name another
// entry. Source records belong to a pool and are only lent to the table, while listeners are
// allocated one by one. Some calls report a bad handle, others quietly return a neutral value.
constexpr char kIndexInRange[] = "index>=0 && index<m_source.GetSize()";
constexpr char kIndexHeld[] = "m_source[index] != NULL";
} // namespace

cSoundObject* cSoundEngine::GetEntry(int index) const
{
    return index >= 0 && index < static_cast<int>(m_source.size()) ? m_source[index] : nullptr;
}

// The kind is tested before the cast, so a listener's handle gives null just like an empty or
// out-of-range one.
cSoundSource* cSoundEngine::GetSource(int index) const
{
    cSoundObject* entry = GetEntry(index);
    return entry && entry->Kind() == SOUND_OBJECT_SOURCE ? static_cast<cSoundSource*>(entry) : nullptr;
}

// Looks at slot 0 alone: after that listener is deleted the result is null, even if slot 1 is
// held, until NewListener fills slot 0 again.
const cSoundListener* cSoundEngine::FirstListener() const
{
    cSoundObject* entry = GetEntry(m_listeners[0]);
    return entry && entry->Kind() == SOUND_OBJECT_LISTENER ? static_cast<const cSoundListener*>(entry)
                                                           : nullptr;
}

void cSoundEngine::ReportBadSourceIndex(int index, const char* rangeMessage, const char* emptyMessage) const
{
    // Repeats the range test of CheckSourceIndex to tell which of its two conditions failed.
    if (index < 0 || index >= static_cast<int>(m_source.size()))
        SND_FAIL(kIndexInRange, rangeMessage);
    else
        SND_FAIL(kIndexHeld, emptyMessage);
}

bool cSoundEngine::TakeVoices(int count)
{
    // All or nothing: with 3 free, a request for 4 changes nothing, and one for 3 leaves 0.
    if (count > m_nFreeVoices) return false;
    m_nFreeVoices -= count;
    return true;
}

// The record is not reserved here: a second call returns the same one until its InUse becomes
// true. The pool keeps ownership.
cSoundSource* cSoundEngine::TakeSourceRecord()
{
    for (auto& record : m_sourcePool)
        if (!record->InUse()) return record.get();
    return nullptr;
}

// The caller must have checked that the slot is held. Clearing it first means a lookup of this
// handle during the destruction finds nothing. A source is only destroyed in place, because its
// record belongs to m_sourcePool; deleting it would free it twice.
void cSoundEngine::DestroyEntry(int index)
{
    cSoundObject* entry = m_source[index];
    m_source[index] = nullptr;
    if (entry->Kind() == SOUND_OBJECT_SOURCE)
        static_cast<cSoundSource*>(entry)->Destroy();
    else
        delete entry;
}

int cSoundEngine::NewSource(int protoIndex)
{
    if (!CheckProtoIndex(protoIndex, "Sound prototype has not been loaded",
                         "Sound prototype has not been loaded, BUT VALID INDEX HAS BEEN SENT"))
        return -1;
    cSoundProto& proto = *m_sound[protoIndex];
    // For such a prototype a source that already exists is shared: the caller gets the same handle
    // and one more reference, which DeleteSource takes off again.
    if (proto.m_nFlags & PROTO_LOAD_ONCE)
    {
        const int shared = FindSource(protoIndex);
        if (shared != -1)
        {
            ++m_source[shared]->m_nRefs;
            return shared;
        }
    }
    int index = 0;
    while (index < static_cast<int>(m_source.size()) && m_source[index])
        ++index;
    // The table is checked before a record is taken, so a full table leaves the pool untouched.
    if (index == static_cast<int>(m_source.size())) return -1;
    cSoundSource* source = TakeSourceRecord();
    if (!source || !source->Create(proto)) return -1;
    // Stored only once Create has succeeded, so the table does not hold a half-made source.
    m_source[index] = source;
    return index;
}

int cSoundEngine::GetProto(int index) const
{
    const cSoundSource* source = GetSource(index);
    return source ? source->m_pProto->m_nIndex : -1;
}

// When several sources use the prototype, the one in the lowest slot is returned.
int cSoundEngine::FindSource(int protoIndex) const
{
    const cSoundProto* proto = GetPrototype(protoIndex);
    if (!proto) return -1;
    for (size_t i = 0; i < m_source.size(); ++i)
    {
        const cSoundSource* source = GetSource(static_cast<int>(i));
        if (source && source->m_pProto == proto) return static_cast<int>(i);
    }
    return -1;
}

int cSoundEngine::CheckLoaded(int index) const
{
    return GetSource(index) ? 1 : 0;
}

void cSoundEngine::DeleteSource(int index)
{
    if (!CheckSourceIndex(index, "Invalid source index - DeleteSource",
                          "Source has been unloaded - DeleteSource"))
        return;
    // CheckSourceIndex also accepts listeners, which must go through DeleteListener so that their
    // slot in m_listeners and the listener count are updated.
    if (m_source[index]->Kind() != SOUND_OBJECT_SOURCE)
    {
        SND_FAIL("m_source[index]->GetKind() == SOURCE", "Not a source - DeleteSource");
        return;
    }
    // A shared source with 2 references survives the first call with 1 left, and the second call
    // destroys it.
    if (--m_source[index]->m_nRefs <= 0) DestroyEntry(index);
}

int cSoundEngine::Play(int index)
{
    cSoundObject* entry = GetEntry(index);
    if (!entry)
    {
        cDebugSystem::SendToLog(kSoundChannel, "Invalid index: Play(%d)\n", index);
        return 0;
    }
    cSoundSource* source = GetSource(index);
    // A listener's handle is valid, so nothing is logged, but there is nothing to play.
    if (!source) return 0;
    source->Play();
    return 1;
}

int cSoundEngine::Stop(int index, int immediate)
{
    cSoundObject* entry = GetEntry(index);
    if (!entry)
    {
        cDebugSystem::SendToLog(kSoundChannel, "Invalid index: Stop(%d)\n", index);
        return 0;
    }
    cSoundSource* source = GetSource(index);
    if (!source) return 1;
    source->Stop(immediate);
    // The entry can vanish within this call; afterwards the handle is empty and source must not be
    // used.
    if (source->MayBeReleased()) DestroyEntry(index);
    return 1;
}

// Asks about the state of the source, whereas SourceGetIsPlaying asks whether one of its voices is
// playing.
int cSoundEngine::IsPlaying(int index) const
{
    const cSoundSource* source = GetSource(index);
    return source && !source->IsStopped() ? 1 : 0;
}

// Ids are not checked for uniqueness; with duplicates the lowest slot wins.
int cSoundEngine::GetByID(int id) const
{
    for (size_t i = 0; i < m_source.size(); ++i)
    {
        const cSoundSource* source = GetSource(static_cast<int>(i));
        if (source && source->m_nUserId == id) return static_cast<int>(i);
    }
    return -1;
}

int cSoundEngine::SourceHasId(int index, int id) const
{
    const cSoundSource* source = GetSource(index);
    return source && source->m_nUserId == id ? 1 : 0;
}

// Can be const because it changes the source and not the engine's table.
int cSoundEngine::SourceSetId(int index, int id) const
{
    cSoundSource* source = GetSource(index);
    if (!source) return 0;
    source->m_nUserId = id;
    return 1;
}

int cSoundEngine::SourceGetId(int index) const
{
    const cSoundSource* source = GetSource(index);
    return source ? source->m_nUserId : -1;
}

int cSoundEngine::SourceGetIsPlaying(int index) const
{
    const cSoundSource* source = GetSource(index);
    return source && source->AnyVoicePlaying() ? 1 : 0;
}

int cSoundEngine::SourceGetPlayingStatus(int index, int& playing, float& position, float& length) const
{
    const cSoundSource* source = GetSource(index);
    // On a return of 0 the three outputs are left as the caller had them.
    if (!source) return 0;
    source->GetPlayingStatus(playing, position, length);
    return 1;
}

int cSoundEngine::Set(int index, FLS_ENUMS what, const tVect3& value)
{
    if (!CheckSourceIndex(index, "Invalid source index - Set2", "Source has been unloaded - Set2")) return 0;
    // Tests the caller's value before any replacement, so a non-finite vector is refused however
    // many listeners there are.
    if (!SoundValueFinite(value, "Non-finite value refused - Set2")) return 0;
    cSoundObject* entry = m_source[index];
    // With two or more listeners every vector set here, for sources and listeners alike, becomes
    // nullVect.
    const tVect3& vector = m_nListeners >= 2 ? nullVect : value;
    if (entry->Kind() == SOUND_OBJECT_SOURCE) // the game moves its sources every frame: inline
        static_cast<cSoundSource*>(entry)->SetVector(what, vector);
    else
        entry->SetVector(what, vector);
    return 1;
}

int cSoundEngine::Set(int index, FLS_ENUMS what, float value)
{
    if (!CheckSourceIndex(index, "Invalid source index - Set1", "Source has been unloaded - Set1")) return 0;
    m_source[index]->SetValue(what, value);
    return 1;
}

int cSoundEngine::Get(int, FLS_ENUMS, tVect3&) const
{
    return 1;
}

int cSoundEngine::Get(int index, FLS_ENUMS what, float& value) const
{
    if (!CheckSourceIndex(index, "Invalid source index - Get", "Source has been unloaded - Get")) return 0;
    m_source[index]->GetValue(what, value);
    return 1;
}

// --- listeners ---

int cSoundEngine::NewListener()
{
    int slot = 0;
    while (slot < kSoundListenerSlots && m_listeners[slot] != -1)
        ++slot;
    int index = 0;
    while (index < static_cast<int>(m_source.size()) && m_source[index])
        ++index;
    // Both searches are finished before anything is allocated, so a failure leaves the tables and
    // the count unchanged.
    if (slot == kSoundListenerSlots || index == static_cast<int>(m_source.size())) return -1;
    m_source[index] = new cSoundListener(*this);
    m_listeners[slot] = index;
    ++m_nListeners;
    return index;
}

void cSoundEngine::DeleteListener(int index)
{
    if (!CheckSourceIndex(index, "Invalid listener index - DeleteListener",
                          "Listener has been unloaded - DeleteListener"))
        return;
    if (m_source[index]->Kind() != SOUND_OBJECT_LISTENER)
    {
        SND_FAIL("m_source[index]->GetKind() == LISTENER", "Not a listener - DeleteListener");
        return;
    }
    // Frees the slot in m_listeners for NewListener; without this it would keep an index that a
    // later source could occupy.
    for (int& slot : m_listeners)
        if (slot == index) slot = -1;
    DestroyEntry(index);
    // Set reads this count, so going from 2 listeners to 1 lets the caller's vectors through
    // again.
    --m_nListeners;
}
