// Fuzzes the skin file reader over an exact copy of the input: the makeups, the skeleton, the
// levels of detail with their mesh records, billboard data and an embedded definition, then what
// users do with a loaded skin: cloning, picking a level of detail, writing its levels back. A refused
// file must join no definition. The first byte picks the byte order (bit 0 set: written
// big-endian); the file is the rest.
#include "model_def_fuzz.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/model_coll.h"
#include "quorblet/model_def.h"
#include "quorblet/model_def_source.h"
#include "quorblet/model_lod.h"
#include "quorblet/model_skin.h"

#include "support/fuzz_model_stream.h"
#include "support/model_file_bytes.h"
#include "support/vfs_fuzz_harness.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
// The test character's definition for skins naming it, and the definitions skins embed.
class cFuzzDefSource : public cModelDefSource
{
public:
    cModelDef* PrecacheModel(const char* path) override
    {
        if (std::string(path) != "/hero.model") return nullptr;
        if (!m_pHero) m_pHero = testchar::BuildCharacterDef();
        return m_pHero;
    }
    cModelDef* PrecacheModel(const char* path, cModelFileLoad* file) override
    {
        cModelDef* def = cModelDef::Create();
        def->SetName(path);
        if (def->Precache(file)) return m_embedded.emplace_back(def);
        cModelDef::Destroy(def);
        return nullptr;
    }

    // Drops what the input left: embedded definitions, and the character's definition once a
    // skin merged bones into it.
    void Clear(bool heroChanged)
    {
        for (cModelDef*& def : m_embedded)
            cModelDef::Destroy(def);
        m_embedded.clear();
        if (heroChanged && m_pHero) cModelDef::Destroy(m_pHero);
    }
    int HeroSkinCount() const { return m_pHero ? m_pHero->GetSkinCount() : 1; }

private:
    cModelDef* m_pHero = nullptr;
    std::vector<cModelDef*> m_embedded;
};

cFuzzDefSource g_fuzzDefSource;

// Rays and points through the collision models read, against the definition's bones.
void UseCollModels(cModelSkin& skin)
{
    const cBoneSkeleton* skeleton = skin.GetModelDef() ? skin.GetModelDef()->GetBoneSkel() : nullptr;
    if (!skeleton || !skeleton->GetBoneCount()) return;
    for (cModelColl* model : {skin.GetPhysCollModel(), skin.GetMeshCollModel()})
    {
        if (!model) continue;
        tVect3 hit, normal;
        int mesh = -1;
        model->RayHit(tVect3(-2, 1, 0.01f), tVect3(2, 1.2f, -0.02f), hit, normal, mesh,
                      skeleton->GetBoneArray());
        model->PointInSolid(tVect3(0.2f, 1, 0), skeleton->GetBoneArray());
    }
}

void UseSkin(cModelSkin& skin, int bigEndian)
{
    skin.SetMustClone(1);
    cModelSkin* clone = skin.Clone();
    for (float distance : {0.0f, 6.0f, 40.0f, 1000.0f})
    {
        const tVect3 centre(distance, 0, 0);
        DefaultGetCurrentModelLOD(clone, tAABB(centre, centre));
    }
    cModelSkin::Destroy(clone);
    UseCollModels(skin);
    cModelFileSave::SetBigEndian(bigEndian);
    test::ModelFileBytes(
        [&skin](cModelFileSave* stream)
        {
            for (int i = 0; i < skin.GetLODCount(); ++i)
                skin.GetLOD(i)->Save(stream);
        });
    cModelFileSave::SetBigEndian(0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::vector<std::string> seeds = test::CharacterModelSeeds(testchar::SKIN_FILE);
    for (const std::string& seed : test::CharacterModelSeeds(testchar::SKIN_BY_REFERENCE_FILE))
        seeds.push_back(seed);
    test::FuzzInitialize(seeds);
    SetModelDefSource(&g_fuzzDefSource);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const int bigEndian = data[0] & 1;
    const int heroSkins = g_fuzzDefSource.HeroSkinCount();
    cModelSkin* skin = cModelSkin::Create(nullptr);
    skin->SetName("/hero.skin");
    int result = 0;
    {
        const test::cFuzzModelStream input(data, size);
        result = skin->Load(input.Stream(), 0);
    }
    cModelFileSave::SetBigEndian(0);
    bool merged = false;
    if (result == MODEL_SKIN_OK)
    {
        merged = skin->GetBoneSkel() != nullptr;
        UseSkin(*skin, bigEndian);
        skin->GetModelDef()->RemoveSkin(skin);
    }
    else
    {
        if (skin->GetLODCount() || skin->GetMakeupCount() || g_fuzzDefSource.HeroSkinCount() != heroSkins)
            __builtin_trap();
        cModelSkin::Destroy(skin);
    }
    g_fuzzDefSource.Clear(merged);
    return 0;
}
