// cRSDGeometry: the bones of a geometry and its stream-data block in model files.
#include "quorblet/rsd_geometry.h"

#include "quorblet/debug_system.h"
#include "quorblet/file.h"
#include "quorblet/model_file.h"
#include "quorblet/render.h"

#include <cstdarg>
#include <cstring>

QB_DEFINE_RSD_CLASS(cRSDGeometry);

// Stream-data block, in the model file's byte order:
//   u16 version (0x0100)   u16 geometry flags   u32 bone count N
//   N model-file strings (u8 length n, n characters): bone names
//   N x 6 f32: per bone min x, y, z, max x, y, z
// The class's own payload follows.
namespace
{
// The least a bone takes in the block: an empty name (its length byte) and its bound.
constexpr unsigned MIN_BONE_BYTES = 1 + 6 * 4;
// A stand-alone string's length byte counts its terminating zero.
constexpr size_t MAX_STANDALONE_STRING = 254;
// GetNumBones reports 16 bits.
constexpr uint32_t MAX_BONES = 0xFFFF;
// The pipeline parameter block holds the two matrix arrays and the bone mask of a draw.
constexpr unsigned PIPELINE_PARAM_BYTES = 3 * sizeof(void*);

// No bound may be flat: a flat axis gets a little thickness on both sides.
void Thicken(tAABB& bound)
{
    for (float tVect3::*axis : {&tVect3::x, &tVect3::y, &tVect3::z})
        if (bound.min.*axis == bound.max.*axis)
        {
            bound.min.*axis -= cRSDGeometry::FLAT_BOUND_MARGIN;
            bound.max.*axis += cRSDGeometry::FLAT_BOUND_MARGIN;
        }
}
} // namespace

void cRSDGeometry::tBones::Free()
{
    for (int i = 0; names && i < count; ++i)
        if (names[i]) cDebugSystem::SafeFree(names[i]);
    if (names) cDebugSystem::SafeFree(names);
    if (bounds) cDebugSystem::SafeFree(bounds);
    *this = tBones{};
}

cRSDGeometry::cRSDGeometry()
{
    if (render)
        render->RequestPipelineParamSize(PIPELINE_PARAM_BYTES);
    else if (cRender::m_nPipelineParamSize < PIPELINE_PARAM_BYTES)
        cRender::m_nPipelineParamSize = PIPELINE_PARAM_BYTES;
}

cRSDGeometry::~cRSDGeometry()
{
    m_bones.Free();
}

const char* cRSDGeometry::GetBoneName(int bone) const
{
    return bone >= 0 && bone < m_bones.count ? m_bones.names[bone] : nullptr;
}

const tAABB* cRSDGeometry::GetBoneBound(int bone) const
{
    return bone >= 0 && bone < m_bones.count ? &m_bones.bounds[bone] : nullptr;
}

void cRSDGeometry::SetBones(int count, const char* const* names, const tAABB* bounds)
{
    m_bones.Free();
    if (count <= 0) return;
    m_bones.names = static_cast<char**>(cDebugSystem::SafeMalloc(count * static_cast<int>(sizeof(char*))));
    m_bones.bounds = static_cast<tAABB*>(cDebugSystem::SafeMalloc(count * static_cast<int>(sizeof(tAABB))));
    for (int i = 0; i < count; ++i)
    {
        m_bones.names[i] = cDebugSystem::sstrdup_dbg(names[i]);
        m_bones.bounds[i] = bounds[i];
        Thicken(m_bones.bounds[i]);
    }
    m_bones.count = count;
}

int cRSDGeometry::Fail(const char* format, ...)
{
    char reason[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    cDebugSystem::SendToLog(0, "Stream Class: '%s' %s\n", GetName(), reason);
    return 0;
}

int cRSDGeometry::Load(cModelFileLoad* file)
{
    uint16_t version = 0;
    if (!file || file->Read(&version, 1) != 1) return Fail("stream data block ends before its version");
    if (version != GetVersion())
    {
        cDebugSystem::SendToLog(0, "Stream Class: '%s' Version conflict: Current %d.%d File %d.%d\n",
                                GetName(), GetVersion() >> 8, GetVersion() & 0xFF, version >> 8,
                                version & 0xFF);
        return 0;
    }
    uint16_t flags = 0;
    if (file->Read(&flags, 1) != 1) return Fail("stream data block ends before its flags");
    tBones bones;
    if (!ReadBones(file, bones))
    {
        bones.Free();
        return 0;
    }
    for (int i = 0; i < bones.count; ++i)
        Thicken(bones.bounds[i]);
    m_bones.Free();
    m_bones = bones;
    m_nFlags = flags;
    return 1;
}

int cRSDGeometry::ReadBones(cModelFileLoad* file, tBones& bones)
{
    uint32_t count = 0;
    if (file->Read(&count, 1) != 1) return Fail("stream data block ends before its bone count");
    if (count == 0) return 1;
    const unsigned left = file->GetRemaining();
    if (count > MAX_BONES || count > left / MIN_BONE_BYTES)
        return Fail("bone count %u does not fit in the %u bytes left of the block", count, left);

    const int n = static_cast<int>(count);
    bones.count = n;
    bones.names = static_cast<char**>(cDebugSystem::SafeMalloc(n * static_cast<int>(sizeof(char*))));
    std::memset(bones.names, 0, sizeof(char*) * count);
    for (int i = 0; i < n; ++i)
        if (!file->ReadString(bones.names[i])) return Fail("stream data block ends inside bone name %d", i);

    bones.bounds = static_cast<tAABB*>(cDebugSystem::SafeMalloc(n * static_cast<int>(sizeof(tAABB))));
    for (int i = 0; i < n; ++i)
    {
        float v[6];
        if (file->Read(v, 6) != 6) return Fail("stream data block ends inside the bone bounds");
        bones.bounds[i] = tAABB(tVect3(v[0], v[1], v[2]), tVect3(v[3], v[4], v[5]));
    }
    return 1;
}

unsigned cRSDGeometry::Save(cModelFileSave* file) const
{
    const unsigned start = file->GetPos();
    file->Write(GetVersion());
    file->Write(m_nFlags);
    file->Write(static_cast<uint32_t>(m_bones.count));
    for (int i = 0; i < m_bones.count; ++i)
        file->WriteString(m_bones.names[i]);
    for (int i = 0; i < m_bones.count; ++i)
    {
        file->Write(m_bones.bounds[i].min);
        file->Write(m_bones.bounds[i].max);
    }
    return file->GetPos() - start;
}

void cRSDGeometry::Add2BoneList(const char* name, cList<const char*>& list) const
{
    if (GetBoneIndex(name, list) >= 0) return;
    if (std::strcmp(name, "Bip") == 0 && list.Count() > 0)
    {
        const char* first = list[0]; // Add may move the items
        list.Add(first);
        list[0] = name;
        return;
    }
    list.Add(name);
}

int cRSDGeometry::GetBoneIndex(const char* name, const cList<const char*>& list) const
{
    for (int i = 0; i < list.Count(); ++i)
        if (std::strcmp(list[i], name) == 0) return i;
    return -1;
}

// Stand-alone string: u8 n (characters + 1), then the characters and a zero byte.
unsigned cRSDGeometry::SaveString(FILE* file, const char* text) const
{
    size_t length = text ? std::strlen(text) : 0;
    if (length > MAX_STANDALONE_STRING)
    {
        cDebugSystem::SendToLog(0, "String too long to save in a file! (%zu characters, cut to %zu)\n",
                                length, MAX_STANDALONE_STRING);
        length = MAX_STANDALONE_STRING;
    }
    const unsigned char count = static_cast<unsigned char>(length + 1);
    std::fwrite(&count, 1, 1, file);
    if (length) std::fwrite(text, 1, length, file);
    std::fputc(0, file);
    return count + 1u;
}

int cRSDGeometry::LoadStringA(cFile* file, char*& text)
{
    if (text) cDebugSystem::SafeFree(text);
    text = nullptr;
    unsigned char count = 0;
    if (!file || file->Read(&count, 1) != 1) return Fail("file ends before a string's length");
    char buffer[256];
    if (file->Read(buffer, count) != count) return Fail("file ends inside a string of %d bytes", count);
    buffer[count ? count - 1 : 0] = '\0'; // whatever the last byte holds, the string ends there
    text = cDebugSystem::sstrdup_dbg(buffer);
    return 1;
}
