// cModelAnim: the clip without bones (name, length, root motion, custom properties, record) and
// the animation canvas.
#include "quorblet/anim_clip.h"

#include "quorblet/anim_pak.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_file.h"

#include <cmath>
#include <cstring>

QB_REGISTER_MODEL_CLASS(cModelAnim, "ModelAnim", nullptr, 32, 8);

// The canvas is shared by all clips and channels: a definition or a pack, and the block in which
// channels resolve and take their keys.
cModelDef* cModelAnim::m_pModelDef = nullptr;
cModelAnimPak* cModelAnim::m_pModelAnimPak = nullptr;
cByteBlock* cModelAnim::m_pCanvasBlock = nullptr;

namespace
{
// Mostly compared with squared lengths, where it stands for a length of 0.001.
constexpr float TINY = 1e-6f;
constexpr float DEGREES_TO_RADIANS = 0.017453292f;

// Empty text becomes null, so users of these strings must expect null.
char* CopyText(const char* text)
{
    return text && *text ? cDebugSystem::sstrdup_dbg(text) : nullptr;
}

void FreeText(char*& text)
{
    if (text) cDebugSystem::SafeFree(text);
    text = nullptr;
}
} // namespace

// Newton's method from x / 2 until r * r is within 0.1% of x: for 9 it goes 4.5, 3.25, 3.0096,
// 3.00002. The early return also keeps the division away from zero.
float ApproxSqrt(float x)
{
    if (x <= TINY) return 0.0f;
    float r = x / 2;
    while (std::fabs(r * r - x) > 0.001f * x)
        r -= (r * r - x) / (2 * r);
    return r;
}

// The factor is not clamped; values outside 0..1 extrapolate.
tVect3 VectLerp(const tVect3& a, const tVect3& b, float f)
{
    return a + (b - a) * f;
}

void cModelAnim::SetAnimCanvas(cModelAnimPak* pack)
{
    m_pModelAnimPak = pack;
    m_pModelDef = nullptr;
    m_pCanvasBlock = pack ? &pack->GetBlock() : nullptr;
}

void cModelAnim::SetAnimCanvas(cModelDef* definition, cByteBlock* block)
{
    m_pModelDef = definition;
    m_pModelAnimPak = nullptr;
    m_pCanvasBlock = block;
}

void cModelAnim::ClearAnimCanvas()
{
    m_pModelDef = nullptr;
    m_pModelAnimPak = nullptr;
    m_pCanvasBlock = nullptr;
}

// A clone borrows its strings and properties from its source, which alone frees them and so must
// outlive its clones.
cModelAnim::~cModelAnim()
{
    if (IsClone()) return;
    FreeText(m_szName);
    FreeText(m_szFileName);
    FreeProps();
}

void cModelAnim::FreeProps()
{
    for (int i = 0; i < m_nProps; ++i)
    {
        FreeText(m_pProps[i].key);
        FreeText(m_pProps[i].value);
    }
    if (m_pProps) cDebugSystem::SafeFree(m_pProps);
    m_pProps = nullptr;
    m_nProps = 0;
}

void cModelAnim::SetName(const char* name)
{
    if (!IsClone()) FreeText(m_szName);
    m_szName = CopyText(name);
}

void cModelAnim::SetFileName(const char* name)
{
    if (!IsClone()) FreeText(m_szFileName);
    m_szFileName = CopyText(name);
}

void cModelAnim::SetScale(const tVect3& scale)
{
    m_vVelocity *= scale;
}

// Refused on a clone, whose table belongs to the source. A known key gets its value replaced, and
// an empty value is stored as null.
void cModelAnim::SetCustomProp(const char* key, const char* value)
{
    if (!key || IsClone()) return;
    for (int i = 0; i < m_nProps; ++i)
        if (std::strcmp(m_pProps[i].key, key) == 0)
        {
            FreeText(m_pProps[i].value);
            m_pProps[i].value = CopyText(value);
            return;
        }
    if (m_nProps == 0xFFFF) return;
    const int size = static_cast<int>((m_nProps + 1) * sizeof(tCustomProp));
    m_pProps = static_cast<tCustomProp*>(cDebugSystem::SafeRealloc(size, m_pProps));
    // The key is duplicated directly, not through CopyText, because an empty key must not become
    // null: the searches pass it to strcmp.
    m_pProps[m_nProps++] = {cDebugSystem::sstrdup_dbg(key), CopyText(value)};
}

// Null means an unknown key or an empty value; the two cannot be told apart.
const char* cModelAnim::GetCustomProp(const char* key) const
{
    for (int i = 0; key && i < m_nProps; ++i)
        if (std::strcmp(m_pProps[i].key, key) == 0) return m_pProps[i].value;
    return nullptr;
}

void cModelAnim::SetVelocity(const tVect3& velocity)
{
    m_vVelocity = velocity;
    CalcTrajectory();
}

void cModelAnim::SetRotVelocity(const tVect3& velocity)
{
    m_vRotVelocity = velocity;
    CalcTrajectory();
}

// Splits the velocity into a part along the turn axis and a sideways part, which the turn bends
// into a circle of radius speed / turn rate. Sideways speed 1 at 90 degrees per unit of time gives
// 1 / 1.5708 = 0.637. Without a turn or sideways motion the centre stays at zero.
void cModelAnim::CalcTrajectory()
{
    m_vSideVelocity = nullVect;
    m_vTurnCentre = nullVect;
    const float turn2 = m_vRotVelocity | m_vRotVelocity;
    if (turn2 <= TINY) return;
    const float turn = ApproxSqrt(turn2);
    const tVect3 axis = m_vRotVelocity * (1.0f / turn);
    m_vSideVelocity = m_vVelocity - axis * (axis | m_vVelocity);
    const float side2 = m_vSideVelocity | m_vSideVelocity;
    if (side2 <= TINY) return;
    const float radius = ApproxSqrt(side2) / (turn * DEGREES_TO_RADIANS);
    tVect3 toCentre = axis ^ m_vSideVelocity;
    VectNor(toCentre);
    m_vTurnCentre = toCentre * radius;
}

void cModelAnim::GetAnimTM(float t, m4x4& out) const
{
    const float length = m_fLength;
    out = i4x4;
    if (length <= TINY) return;
    const float cycles = t / length;
    // Wraps the time into one cycle, except that the exact end keeps the full length instead of
    // falling back to 0. With length 2, time 2 gives 2 and time 5 gives 1.
    const float tau = t == ANIM_TIME_END || t == length ? length : length * (cycles - std::trunc(cycles));
    if ((m_vRotVelocity | m_vRotVelocity) <= TINY)
    {
        out.SetRow(3, m_vVelocity * tau);
        return;
    }
    const tVect3 angles = m_vRotVelocity * tau;
    m4x4 rotation;
    rotation.AnglesToMat4x4(angles.z, angles.x, angles.y);
    // Moves the turn centre to the origin, rotates, then moves back. The circle already yields the
    // sideways motion, so only the velocity along the axis is added; at tau 0 the two centre terms
    // cancel.
    m4x4 toCentre = i4x4;
    toCentre.SetRow(3, -m_vTurnCentre);
    out = toCentre * rotation;
    out.SetRow(3, out.Row(3) + (m_vVelocity - m_vSideVelocity) * tau + m_vTurnCentre);
}

int cModelAnim::LoadProps(cModelFileLoad* file)
{
    uint16_t count = 0;
    // A pair takes at least two bytes, so an impossible count is rejected before the loop.
    if (file->Read(&count, 1) != 1 || count * 2u > file->GetRemaining()) return 0;
    char* key = nullptr;
    char* value = nullptr;
    int ok = 1;
    for (int i = 0; ok && i < count; ++i)
    {
        ok = file->ReadString(key) && file->ReadString(value) && key;
        // SetCustomProp copies both texts, so the buffers can be reused; of duplicate keys the
        // last value wins.
        if (ok) SetCustomProp(key, value);
    }
    FreeText(key);
    FreeText(value);
    return ok;
}

int cModelAnim::Load(cModelFileLoad* file)
{
    char* name = nullptr;
    uint8_t flags[2] = {};
    float values[2] = {};
    tVect3 velocities[2] = {};
    const bool read = file->ReadString(name) && file->Read(flags, 2) == 2 && file->Read(values, 2) == 2 &&
                      file->Read(velocities, 2) == 2;
    // Set before the checks so that the log can name a damaged clip.
    SetName(name);
    FreeText(name);
    // LoadProps stands last because the properties follow the fixed fields in the record and may
    // be read only once those succeeded.
    if (!read || !std::isfinite(values[1]) || values[1] < 0.0f || !LoadProps(file))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Damaged clip record \"%s\"\n", m_szName ? m_szName : "");
        return 0;
    }
    m_nLoopable = flags[0];
    m_nSkelClassId = flags[1];
    m_fSpeedFactor = values[0];
    m_fLength = values[1];
    m_vVelocity = velocities[0];
    m_vRotVelocity = velocities[1];
    // The side velocity and turn centre are not in the record and are derived again here.
    CalcTrajectory();
    return 1;
}

// The order of fields after the type must match what Load and LoadProps read.
void cModelAnim::Save(cModelFileSave* file) const
{
    GetReplicator()->WriteType(file);
    file->WriteString(m_szName);
    file->Write(m_nLoopable);
    file->Write(m_nSkelClassId);
    file->Write(m_fSpeedFactor);
    file->Write(m_fLength);
    file->Write(m_vVelocity);
    file->Write(m_vRotVelocity);
    file->Write(m_nProps);
    for (int i = 0; i < m_nProps; ++i)
    {
        file->WriteString(m_pProps[i].key);
        file->WriteString(m_pProps[i].value);
    }
}

// Copies pointers, not texts, so the target should be a fresh clip that owns nothing yet.
void cModelAnim::CopyTo(cModelAnim& clone) const
{
    clone.m_szName = m_szName;
    clone.m_szFileName = m_szFileName;
    clone.m_fLength = m_fLength;
    clone.m_vVelocity = m_vVelocity;
    clone.m_vRotVelocity = m_vRotVelocity;
    clone.m_vSideVelocity = m_vSideVelocity;
    clone.m_vTurnCentre = m_vTurnCentre;
    clone.m_fSpeedFactor = m_fSpeedFactor;
    clone.m_pBaseAnim = m_pBaseAnim;
    clone.m_pProps = m_pProps;
    clone.m_nProps = m_nProps;
    clone.m_nLoopable = m_nLoopable;
    clone.m_nSkelClassId = m_nSkelClassId;
    // A clone of a clone refers to the first source, the real owner, not to the clone between
    // them.
    clone.m_pCloneSource = m_pCloneSource ? m_pCloneSource : const_cast<cModelAnim*>(this);
}

cModelAnim* cModelAnim::Clone() const
{
    auto* clone = static_cast<cModelAnim*>(GetReplicator()->CreateInstance());
    if (clone) CopyTo(*clone);
    return clone;
}
