// Fixtures of the definition and skin tests: the test character's files as bytes in either byte
// order, a stand-in for the model manager's definition cache, and an instance that borrows a skin.
#pragma once

#include "../../tools/test_character/character_model.h"

#include "quorblet/model_def.h"
#include "quorblet/model_def_source.h"
#include "quorblet/model_file.h"
#include "quorblet/model_skin.h"

#include "support/fuzz_model_stream.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace test
{
struct ModelDefDeleter
{
    void operator()(cModelDef* def) const { cModelDef::Destroy(def); }
};
using ModelDefPtr = std::unique_ptr<cModelDef, ModelDefDeleter>;

// The bytes of a file written in the byte order, after an order byte (cFuzzModelStream's layout).
inline std::string CharacterFileBytes(const std::string& name, int bigEndian)
{
    TempDir dir;
    cModelFileSave::SetBigEndian(bigEndian);
    const bool written = testchar::WriteCharacterModel(dir.Path());
    cModelFileSave::SetBigEndian(0);
    EXPECT_TRUE(written);
    return std::string(1, static_cast<char>(bigEndian)) + ReadWholeFile(dir.File(name));
}

// Reads the bytes (order byte first) into a new definition of the name; the Load result in result.
inline ModelDefPtr LoadDefBytes(const std::string& bytes, int& result, const char* name = "/hero.model")
{
    ModelDefPtr def(cModelDef::Create());
    def->SetName(name);
    const cFuzzModelStream input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    result = def->Load(input.Stream());
    cModelFileSave::SetBigEndian(0);
    return def;
}

// What the model manager does for skins: definitions by path, read from a stream or handed in.
class DefCache : public cModelDefSource
{
public:
    DefCache() { SetModelDefSource(this); }
    ~DefCache() override { SetModelDefSource(nullptr); }
    DefCache(const DefCache&) = delete;
    DefCache& operator=(const DefCache&) = delete;

    cModelDef* PrecacheModel(const char* path) override
    {
        for (const ModelDefPtr& def : defs)
            if (std::string(def->GetName()) == path) return def.get();
        return nullptr;
    }
    cModelDef* PrecacheModel(const char* path, cModelFileLoad* file) override
    {
        ModelDefPtr def(cModelDef::Create());
        def->SetName(path);
        if (!def->Precache(file)) return nullptr;
        defs.push_back(std::move(def));
        return defs.back().get();
    }
    int TestLoadOptions(uint16_t bits) override { return (options & bits) == bits; }

    std::vector<ModelDefPtr> defs;
    uint16_t options = 0;
};

// Reads skin bytes (order byte first) into a new skin named "/hero.skin"; null unless it loads.
inline cModelSkin* LoadSkinBytes(const std::string& bytes, int& result)
{
    cModelSkin* skin = cModelSkin::Create(nullptr);
    skin->SetName("/hero.skin");
    const cFuzzModelStream input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    result = skin->Load(input.Stream(), 0);
    cModelFileSave::SetBigEndian(0);
    if (result == MODEL_SKIN_OK) return skin;
    cModelSkin::Destroy(skin);
    return nullptr;
}

// An instance drawing a skin (a clone when the skin must be cloned).
class SkinUser : public cModelDefInstance
{
public:
    explicit SkinUser(cModelSkin* skin) : m_pSkin(skin->Clone()) {}
    ~SkinUser() override
    {
        if (m_pSkin->IsAClone()) cModelSkin::Destroy(m_pSkin);
    }
    SkinUser(const SkinUser&) = delete;
    SkinUser& operator=(const SkinUser&) = delete;
    cModelSkin* GetSkin() const override { return m_pSkin; }
    void Destroy() override { delete this; }

private:
    cModelSkin* m_pSkin;
};
} // namespace test
