// cBspRain and its RAIN chunk: construction, the checked reader, the writer, freeing and scaling.
// The reader fills locals and takes them over only when the whole body was good.
#include "bsp_chunk_reader.h"

#include "quorblet/bsp_rain.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"
#include "quorblet/shader_manager.h"

#include <cmath>
#include <cstring>

namespace
{
// Moves rain between its chunk and memory and looks after its two shaders. ReadBody checks the
// version first and then reads the streaks, their width, one streak list per leaf, the two shader
// names and the draw distance, in the order Save writes them. The number of leaf lists is not
// stored but taken from the level, so SetMap has to come before Load. A failed load, whether in
// the data or in the shaders, ends with the rain empty.
constexpr char kDefaultRainShader[] = "DefaultRainShader";

// Holds a chunk while it is being read, so that a bad one never reaches the members of cBspRain.
struct tRainBody
{
    int32_t reserved = 0;
    std::vector<tRainDrop> drops;
    float dropWidth = 0.0f;
    std::vector<std::vector<uint16_t>> leafDrops;
    char rainName[cBspRain::NAME_SIZE] = {};
    char splashName[cBspRain::NAME_SIZE] = {};
    float drawDistance = 0.0f;
};

// A name field of the chunk; one without its terminator is cut at the field's last byte.
void ReadName(cChunkReader& in, char* name, const char* what)
{
    // After a failed read the name is left as it was, zeroed by tRainBody.
    if (in.ReadBytes(name, cBspRain::NAME_SIZE, what)) name[cBspRain::NAME_SIZE - 1] = '\0';
}

void ReadLeafLists(cChunkReader& in, int leafCount, tRainBody& body)
{
    body.leafDrops.resize(size_t(leafCount));
    for (auto& list : body.leafDrops)
    {
        int32_t count = 0;
        if (!in.ReadCount(count, sizeof(uint16_t), "rain leaf list") ||
            !in.ReadArray(list, size_t(count), "rain leaf list"))
            return;
        for (uint16_t drop : list)
            if (drop >= body.drops.size())
            {
                in.Fail("rain leaf list names streak " + std::to_string(drop) + " of " +
                        std::to_string(body.drops.size()));
                return;
            }
    }
}

bool ReadBody(cChunkReader& in, int leafCount, tRainBody& body)
{
    float version = 0.0f;
    // Nothing behind the version is read until it matches. A mismatch logs its own message and
    // does not mark the reader as failed, so Load adds no second one.
    if (!in.Read(version, "rain version")) return false;
    if (version != cBspRain::VERSION)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL, "rain invalid version %f. Current is %f\n",
                                double(version), double(cBspRain::VERSION));
        return false;
    }
    int32_t count = 0;
    if (!in.ReadCount(count, sizeof(tRainDrop), "rain streak")) return false;
    // Zero streaks are refused. Save writes nothing after a zero count, so there would be no
    // further fields to read.
    if (count == 0)
    {
        in.Fail("no rain streaks");
        return false;
    }
    // The reads from here on are not tested one by one; the reader remembers a failure and the
    // last line asks for it.
    in.ReadArray(body.drops, size_t(count), "rain streaks");
    in.Read(body.dropWidth, "rain streak width");
    ReadLeafLists(in, leafCount, body);
    ReadName(in, body.rainName, "rain shader name");
    ReadName(in, body.splashName, "splash shader name");
    in.Read(body.reserved, "rain word");
    in.Read(body.drawDistance, "rain draw distance");
    return !in.Failed();
}

template <class T> void Put(std::vector<uint8_t>& out, const T& value)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

void PutBytes(std::vector<uint8_t>& out, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

// Sets the handle to -1 afterwards, so calling it again deletes nothing.
void DropShader(int& shader)
{
    if (shader != -1 && shaderManager) shaderManager->DeleteShader(shader);
    shader = -1;
}

// The first of the names that loads; -1 when none does.
int LoadFirst(std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (name[0])
            if (const int shader = shaderManager->LoadShader(name); shader != -1) return shader;
    return -1;
}
} // namespace

// m_splashes gets its full size once, which lets AddSlop write by index.
cBspRain::cBspRain() : m_splashes(MAX_SPLASHES)
{
    CreateSlopMesh();
}

cBspRain::~cBspRain()
{
    Free();
}

// Keeps the pointer without owning it. With no level set, Load expects no leaf lists at all.
void cBspRain::SetMap(cBspTree* level)
{
    m_level = level;
}

// Returns the rain to its empty state with default names and width, and may be called repeatedly.
// The negative spawn time makes the next StartSplashes begin its count afresh.
void cBspRain::Free()
{
    DropShader(m_rainShader);
    DropShader(m_splashShader);
    std::strcpy(m_rainShaderName, kDefaultRainShader);
    m_splashShaderName[0] = '\0';
    m_dropWidth = 0.01f;
    m_drops.clear();
    m_leafDrops.clear();
    m_splashCount = 0;
    m_lastSpawnTime = -1.0;
}

// Frees the old rain before anything is read, so a refused chunk leaves no rain instead of the
// previous one. Without withRender the data is loaded but no shader is.
int cBspRain::Load(const uint8_t* data, size_t size, int withRender)
{
    Free();
    const int leafCount = m_level ? m_level->GetNumLeafs() : 0;
    cChunkReader in(data, size);
    tRainBody body;
    if (!ReadBody(in, leafCount, body))
    {
        if (in.Failed()) cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "rain refused: %s\n", in.Error().c_str());
        return 0;
    }
    m_reserved = body.reserved;
    m_drops = std::move(body.drops);
    // A width that is infinite or not a number is replaced by the default of Free.
    m_dropWidth = std::isfinite(body.dropWidth) ? body.dropWidth : 0.01f;
    m_leafDrops = std::move(body.leafDrops);
    std::memcpy(m_rainShaderName, body.rainName, NAME_SIZE);
    std::memcpy(m_splashShaderName, body.splashName, NAME_SIZE);
    m_drawDistance = body.drawDistance;
    if (withRender && !LoadShaders())
    {
        // Also releases the one shader that may have loaded when the other did not.
        Free();
        return 0;
    }
    return 1;
}

bool cBspRain::LoadShaders()
{
    if (!shaderManager)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "rain dropped: no shader manager\n");
        return false;
    }
    // Candidates are tried in order, the map's own name first and the general fallbacks after it.
    // Both shaders are required.
    m_rainShader = LoadFirst({m_rainShaderName, kDefaultRainShader, "DefaultBSPShader"});
    m_splashShader = LoadFirst({m_splashShaderName, "DefaultFXShader"});
    if (m_rainShader == -1 || m_splashShader == -1)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "rain dropped: no suitable shader for its %s\n",
                                m_rainShader == -1 ? "streaks" : "splashes");
        return false;
    }
    return true;
}

// Appends to out in the order ReadBody expects. Leaf lists carry their own lengths but not their
// number, so the chunk fits a level with the same number of leaves.
void cBspRain::Save(std::vector<uint8_t>& out) const
{
    Put(out, VERSION);
    Put(out, int32_t(m_drops.size()));
    if (m_drops.empty()) return;
    PutBytes(out, m_drops.data(), m_drops.size() * sizeof(tRainDrop));
    Put(out, m_dropWidth);
    for (const auto& list : m_leafDrops)
    {
        Put(out, int32_t(list.size()));
        PutBytes(out, list.data(), list.size() * sizeof(uint16_t));
    }
    PutBytes(out, m_rainShaderName, NAME_SIZE);
    PutBytes(out, m_splashShaderName, NAME_SIZE);
    // Written back just as it was read; the code here makes no other use of it.
    Put(out, m_reserved);
    Put(out, m_drawDistance);
}

// Moves the streak ends in place about the origin; width and draw distance keep their values.
void cBspRain::Scale(float f)
{
    for (tRainDrop& drop : m_drops)
    {
        drop.top.pos *= f;
        drop.bottom.pos *= f;
    }
}
