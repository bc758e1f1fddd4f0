// Listeners: their vectors reach the driver, and their moves take them through the zones.
#include "sound/sound_listener.h"

#include "quorblet/sound_driver.h"
#include "quorblet/sound_level.h"

#include "sound/sound_engine.h"
#include "sound/sound_truncate.h"

// Passes a listener's vectors on to the driver and follows its position through the leaves and
// zones of the level. SetVector stores a value, forwards it and flags a changed position; Update
// then spends that flag, so the leaf lookup runs only after a move. Without a level Update returns
// with the flag still set, and the move is handled once a level is there.
void cSoundListener::Update(float)
{
    cSoundLevel* level = m_engine.GetLevel();
    if (!m_bMoved || !level) return;
    const int leaf = level->GetLeaf(m_position);
    // A lookup of -1 keeps the last known leaf and zone, so the listener does not leave its zone.
    if (leaf != -1 && leaf != m_nLeaf)
    {
        const int zone = level->GetLeafZone(leaf);
        if (zone != m_nZone)
        {
            if (m_nZone != -1) m_engine.LeaveZone(m_nZone, 0);
            m_engine.EnterZone(zone);
            m_nZone = zone;
        }
        m_nLeaf = leaf;
    }
    m_bMoved = 0;
}

void cSoundListener::SetVector(FLS_ENUMS what, const tVect3& value)
{
    cSndDrvBase* driver = m_engine.GetDriver();
    switch (what)
    {
    case FLS_ORIENTFRONT:
        m_front = value;
        break;
    case FLS_ORIENTTOP:
        m_top = value;
        break;
    case FLS_POSITION:
        if (MoveTo(value)) m_bMoved = 1;
        if (m_bMoved) m_engine.MarkListenerMoved();
        m_engine.SetLastListenerPosition(value);
        break;
    case FLS_VELOCITY:
        m_velocity = value;
        break;
    default:
        return;
    }
    if (driver) driver->SetListener(what, value);
}

void cSoundListener::SetValue(FLS_ENUMS what, float value)
{
    if (what != FLS_ENVIRONMENT) return;
    // The number is a zone index; the driver receives that zone's preset instead.
    const tSoundZone* zone = m_engine.GetZone(SoundTruncate(value));
    cSndDrvBase* driver = m_engine.GetDriver();
    if (zone && driver) driver->Set(FLS_ENVIRONMENT, static_cast<float>(zone->preset));
}

void cSoundListener::GetVector(FLS_ENUMS what, tVect3& value) const
{
    switch (what)
    {
    case FLS_ORIENTFRONT:
        value = m_front;
        break;
    case FLS_ORIENTTOP:
        value = m_top;
        break;
    case FLS_POSITION:
        value = m_position;
        break;
    case FLS_VELOCITY:
        value = m_velocity;
        break;
    default:
        break;
    }
}
