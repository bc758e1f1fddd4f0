// The entries of the engine's source table: cSoundObject, the common base of sources and
// listeners, with position, velocity and the level leaf and zone it is in.
#pragma once

#include "quorblet/sound_types.h"
#include "quorblet/vector.h"

class cFont;
class cSoundEngine;

enum eSoundObjectKind
{
    SOUND_OBJECT_PLAIN = 0,
    SOUND_OBJECT_SOURCE = 1,
    SOUND_OBJECT_LISTENER = 2,
};

class cSoundObject
{
public:
    explicit cSoundObject(cSoundEngine& engine, int kind = SOUND_OBJECT_PLAIN)
        : m_engine(engine), m_nKind(kind)
    {
    }
    virtual ~cSoundObject() = default;
    cSoundObject(const cSoundObject&) = delete;
    cSoundObject& operator=(const cSoundObject&) = delete;

    virtual void Update(float dt) {}
    virtual void SetVector(FLS_ENUMS what, const tVect3& value) {}
    virtual void SetValue(FLS_ENUMS what, float value) {}
    virtual void GetVector(FLS_ENUMS what, tVect3& value) const {}
    virtual void GetValue(FLS_ENUMS what, float& value) const {}
    virtual int GetKind() const { return m_nKind; }
    virtual void DebugDraw(cFont* font) {}

    // The kind without the virtual call, for the engine's walks through its table.
    int Kind() const { return m_nKind; }
    const tVect3& GetPosition() const { return m_position; }
    int GetZone() const { return m_nZone; }

    tVect3 m_position{0.0f, 0.0f, 0.0f};
    tVect3 m_velocity{0.0f, 0.0f, 0.0f};
    int m_bMoved = 0;
    int m_nLeaf = -1;
    int m_nZone = -1;
    int m_nRefs = 1;

protected:
    // Stores a new position; true when it differs from the old one in any coordinate.
    bool MoveTo(const tVect3& position)
    {
        const bool moved = position.x != m_position.x || position.y != m_position.y || position.z != m_position.z;
        if (moved) m_position = position;
        return moved;
    }

    cSoundEngine& m_engine;

private:
    int m_nKind;
};
