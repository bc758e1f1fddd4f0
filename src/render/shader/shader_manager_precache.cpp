// The shader manager's device-reset block: the custom textures by name, then every compiled
// shader's name, script, slot, references, BSP copy slot, parameters, pass mask and its own block.
// BSP copies are not written; they are rebuilt from their sources.
#include "quorblet/debug_system.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture_manager.h"

#include <cstring>

namespace
{
// The one-byte length of the block limits a custom texture's name.
constexpr size_t kMaxCustomName = 255;

// Never gives null, so callers can measure the result directly. GetPrecacheSize and Precache both
// go through here and therefore agree on which names count as empty.
const char* TextureName(int texture)
{
    const cTexture* t = texture >= 0 && textureManager ? textureManager->GetTexture(texture) : nullptr;
    const char* name = t && t->GetName() ? t->GetName() : "";
    return std::strlen(name) <= kMaxCustomName ? name : ""; // a longer name is not kept
}

// The size, the shader count and the records all rest on this one test; if they chose differently,
// the block would not match its own header.
bool IsSaved(const cShader* shader)
{
    return shader && shader->GetCompiled() && !(shader->GetFlags() & SHADER_FLAG_BSP_COPY);
}

// Writes without a bounds check, so the buffer must hold at least the number of bytes that
// GetPrecacheSize returns.
class cBlockWriter
{
public:
    explicit cBlockWriter(unsigned char* at) : m_at(at) {}
    template <class T> void Put(const T& value)
    {
        // Copied bytewise because the strings before a value leave it at no particular alignment.
        std::memcpy(m_at, &value, sizeof value);
        m_at += sizeof value;
    }
    void PutBytes(const void* data, size_t size)
    {
        std::memcpy(m_at, data, size);
        m_at += size;
    }
    unsigned char* At() const { return m_at; }
    void Skip(size_t size) { m_at += size; }

private:
    unsigned char* m_at;
};

// Reads within the block's size; once a read would pass the end, every later read fails.
class cBlockReader
{
public:
    cBlockReader(const unsigned char* block, unsigned size) : m_at(block), m_end(block + size) {}
    // A failed read leaves value untouched, so the defaults set by the caller stay in force.
    template <class T> bool Get(T& value)
    {
        if (!Fits(sizeof value)) return false;
        std::memcpy(&value, m_at, sizeof value);
        m_at += sizeof value;
        return true;
    }
    bool GetBytes(std::string& text, size_t size)
    {
        if (!Fits(size)) return false;
        text.assign(reinterpret_cast<const char*>(m_at), size);
        m_at += size;
        return true;
    }
    bool GetString(std::string& text)
    {
        // The search covers only the bytes that are left, so a string without its terminator fails
        // instead of running past the block.
        const void* zero = m_ok ? std::memchr(m_at, 0, static_cast<size_t>(m_end - m_at)) : nullptr;
        if (!zero)
        {
            m_ok = false;
            return false;
        }
        const size_t length = static_cast<size_t>(static_cast<const unsigned char*>(zero) - m_at);
        text.assign(reinterpret_cast<const char*>(m_at), length);
        m_at += length + 1;
        return true;
    }
    const unsigned char* At() const { return m_at; }
    bool Skip(size_t size)
    {
        if (!Fits(size)) return false;
        m_at += size;
        return true;
    }

private:
    bool Fits(size_t size)
    {
        // Compares sizes rather than forming m_at + size, which could point outside the block.
        // Once m_ok is false it stays false.
        m_ok = m_ok && static_cast<size_t>(m_end - m_at) >= size;
        return m_ok;
    }

    const unsigned char* m_at;
    const unsigned char* m_end;
    bool m_ok = true;
};
} // namespace

// Must follow Precache field by field. A custom texture named A.TGA takes 4 + 1 + 5 = 10 bytes; a
// shader named glow with a script of the same name takes 5 + 1 + 24 = 30 bytes plus its own block.
unsigned cShaderManager::GetPrecacheSize() const
{
    unsigned size = 4;
    for (const tCustomTexture& entry : m_customTextures)
        size += 4 + 1 + static_cast<unsigned>(std::strlen(TextureName(entry.texture)));
    size += 4;
    for (int i = 0; i < m_pShaders->Count(); ++i)
    {
        cShader* shader = (*m_pShaders)[i];
        if (!IsSaved(shader)) continue;
        const char* script = std::strcmp(shader->GetScript(), shader->GetName()) ? shader->GetScript() : "";
        size += static_cast<unsigned>(std::strlen(shader->GetName()) + 1 + std::strlen(script) + 1);
        // The six four-byte fields are slot, references, copy slot, two parameters and pass mask.
        size += 6 * 4 + shader->GetPrecacheSize();
    }
    return size;
}

void cShaderManager::Precache(unsigned char* block) const
{
    cBlockWriter out(block);
    out.Put(static_cast<int32_t>(m_customTextures.size()));
    for (const tCustomTexture& entry : m_customTextures)
    {
        const char* name = TextureName(entry.texture);
        out.Put(static_cast<int32_t>(entry.type));
        out.Put(static_cast<uint8_t>(std::strlen(name)));
        out.PutBytes(name, std::strlen(name));
    }
    int32_t count = 0;
    for (int i = 0; i < m_pShaders->Count(); ++i)
        count += IsSaved((*m_pShaders)[i]);
    out.Put(count);
    for (int i = 0; i < m_pShaders->Count(); ++i)
    {
        cShader* shader = (*m_pShaders)[i];
        if (!IsSaved(shader)) continue;
        // An empty string stands for a script named like the shader. GetPrecacheSize makes the
        // same choice and has to change together with this.
        const char* script = std::strcmp(shader->GetScript(), shader->GetName()) ? shader->GetScript() : "";
        out.PutBytes(shader->GetName(), std::strlen(shader->GetName()) + 1);
        out.PutBytes(script, std::strlen(script) + 1);
        // Shaders that are not saved leave gaps, so a record's position does not tell its slot.
        out.Put(static_cast<int32_t>(i));
        out.Put(static_cast<int32_t>(shader->GetRef()));
        out.Put(static_cast<int32_t>(shader->GetDuplicateModelShader()));
        out.Put(shader->GetParam());
        out.Put(shader->GetParam2());
        out.Put(static_cast<uint32_t>(shader->GetDrawPassMask()));
        // The shader writes its own block in place; the writer does not see those bytes and is
        // moved past them afterwards.
        shader->Precache(out.At());
        out.Skip(shader->GetPrecacheSize());
    }
}

void cShaderManager::Restore(const unsigned char* block, unsigned size)
{
    cBlockReader in(block, size);
    int32_t customs = 0;
    in.Get(customs);
    // Clearing comes before the entries are added, so that they get the indexes they were saved
    // with. A count of zero, or a block too short to hold one, leaves the present list alone.
    if (customs > 0) ClearCustomTextures(0);
    for (int32_t i = 0; i < customs; ++i)
    {
        int32_t type = 0;
        uint8_t length = 0;
        std::string name;
        // The reader keeps failing after this, so the shader count below stays 0 and no shader is
        // restored.
        if (!in.Get(type) || !in.Get(length) || !in.GetBytes(name, length)) break;
        const int texture =
            name.empty() || !textureManager
                ? -1
                : textureManager->LoadTexture(TEXTURE_SOURCE_FILE, 0, name.c_str(), nullptr, -1, -1, 0);
        // Added even when no texture was loaded, because later entries would otherwise move to
        // lower indexes.
        m_customTextures.push_back({texture, type});
    }
    int32_t count = 0;
    in.Get(count);
    for (int32_t n = 0; n < count; ++n)
    {
        std::string name, script;
        int32_t slot = -1, references = 0, copy = -1;
        float param = 0.0f, param2 = 0.0f;
        uint32_t mask = 0;
        if (!in.GetString(name) || !in.GetString(script) || !in.Get(slot) || !in.Get(references) ||
            !in.Get(copy) || !in.Get(param) || !in.Get(param2) || !in.Get(mask) || slot < 0)
        {
            cDebugSystem::SendToLog(LOG_CHANNEL_SHADERMAN,
                                    "Shader reset block ends early; %d shaders restored\n", n);
            return;
        }
        cShader* shader = cShader::m_pInstanceFunction();
        shader->SetName(name.c_str());
        shader->SetScript(script.c_str());
        DestroySlot(slot);
        PlaceShader(slot, shader);
        ++m_nShaders;
        RunShaderScript(shader, shader->GetScript());
        // Set before compiling, since ConvertToCustomPipeline builds nothing while this flag is
        // off.
        cShader::m_bLoadTexture = m_bLoadTextures;
        shader->Compile();
        // The copy is built from the compiled source, and its slot is recorded only when the build
        // succeeds.
        if (copy >= 0)
        {
            DestroySlot(copy);
            if (BuildBspCopy(slot, copy))
            {
                ++m_nShaders;
                shader->SetDuplicateModelShader(copy);
            }
        }
        // Only raises the count; references the new shader already has are not taken away.
        while (shader->GetRef() < references)
            shader->AddRef();
        shader->SetParam(param);
        shader->SetParam2(param2);
        shader->SetDrawPassMask(mask);
        shader->ApplyParam();
        // The record holds no length for the shader's own block. The size comes from the rebuilt
        // shader, so compiling has to come first and give the same layout as when the block was
        // written.
        const unsigned own = shader->GetPrecacheSize();
        // Taken before Skip moves on; the shader reads from here only once its whole block is
        // known to fit.
        const unsigned char* at = in.At();
        if (!in.Skip(own))
        {
            cDebugSystem::SendToLog(LOG_CHANNEL_SHADERMAN,
                                    "Shader reset block ends early; %d shaders restored\n", n + 1);
            return;
        }
        shader->Restore(at);
    }
}
