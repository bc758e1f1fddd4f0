// The material table and its lookups.
#include "quorblet/decal_materials.h"

#include <cstring>

// Holds the global material table, filled in script order and searched by index or name.
// InitMaterials drops the old table, installs the factory and only then loads, since Define calls
// the factory for each material.
cMaterialManager* materialManager = nullptr;

cMaterialManager::~cMaterialManager()
{
    Destroy();
}

cMaterialBase* cMaterialManager::Get(int index) const
{
    // GetMatIndex gives -1 for an unknown name, which becomes null here.
    return index >= 0 && index < GetCount() ? m_materials[static_cast<size_t>(index)] : nullptr;
}

cMaterialBase* cMaterialManager::Get(const char* name) const
{
    return Get(GetMatIndex(name));
}

int cMaterialManager::GetMatIndex(const char* name) const
{
    if (!name) return -1;
    // With duplicate names the first one defined is found.
    for (int i = 0; i < GetCount(); ++i)
        if (std::strcmp(m_materials[static_cast<size_t>(i)]->GetName(), name) == 0) return i;
    return -1;
}

void cMaterialManager::Destroy()
{
    for (cMaterialBase* material : m_materials)
        material->Destroy();
    m_materials.clear();
}

void cMaterialManager::Define(const char* name)
{
    cMaterialBase* material = m_pFactory ? m_pFactory() : new cMaterialBase;
    // A factory may decline by returning null; later keys then go to the previous material.
    if (!material) return;
    material->Set("name", name);
    m_materials.push_back(material);
}

void cMaterialManager::SetOnLast(const char* key, const char* value)
{
    if (!m_materials.empty()) m_materials.back()->Set(key, value);
}

int InitMaterials(const char* path, tMaterialFactory factory)
{
    CloseMaterials();
    materialManager = new cMaterialManager;
    materialManager->SetCreateMaterialCallback(factory);
    return materialManager->Init(path);
}

void CloseMaterials()
{
    delete materialManager;
    materialManager = nullptr;
}
