// Surface materials: every world shader names one by index. A material says what kind of surface
// it is, whether rays hit it, and which decal style a hit leaves on it. The table is defined by a
// material script (DefineMaterial, Set); a game may install a factory so that its own subclass
// carries more keys. One table exists, `materialManager`, made by InitMaterials.
#pragma once

#include <memory>
#include <vector>

class cMaterialBase
{
public:
    static constexpr int NAME_SIZE = 32;
    static constexpr unsigned PROPERTY_RAY_HIT = 1;

    cMaterialBase() = default;
    virtual ~cMaterialBase() = default;
    cMaterialBase(const cMaterialBase&) = default;
    cMaterialBase& operator=(const cMaterialBase&) = default;

    virtual void Destroy() { delete this; }
    // "name": the name, cut to NAME_SIZE - 1 characters; "ray_hit": bit 0 set unless the value
    // reads as the integer 0. Other keys are the subclasses'.
    virtual void Set(const char* key, const char* value);
    // The decal style a hit asking for style leaves here.
    virtual int GetDecal(int style) { return style; }
    virtual unsigned GetProperties() { return m_nProperties; }

    const char* GetName() const { return m_szName; }

protected:
    char m_szName[NAME_SIZE] = {};
    unsigned m_nProperties = PROPERTY_RAY_HIT;
};

using tMaterialFactory = cMaterialBase* (*)();

class cMaterialManager
{
public:
    cMaterialManager() = default;
    virtual ~cMaterialManager();
    cMaterialManager(const cMaterialManager&) = delete;
    cMaterialManager& operator=(const cMaterialManager&) = delete;

    // Runs the material script at path; materials accumulate over calls. 0 for a null or empty
    // path or a script that cannot be read or run (logged).
    int Init(const char* path);
    // The same for a script's text.
    int LoadBuffer(const char* text);
    void SetCreateMaterialCallback(tMaterialFactory factory) { m_pFactory = factory; }

    int GetCount() const { return static_cast<int>(m_materials.size()); }
    cMaterialBase* Get(int index) const;
    // The first material of exactly that name; null when there is none.
    cMaterialBase* Get(const char* name) const;
    int GetMatIndex(const char* name) const;
    void Destroy();

    // What the script's functions do.
    void Define(const char* name);
    void SetOnLast(const char* key, const char* value);

private:
    std::vector<cMaterialBase*> m_materials; // owned, ended with Destroy()
    tMaterialFactory m_pFactory = nullptr;
};

// Makes `materialManager` with the factory (null for plain materials) and runs the script.
int InitMaterials(const char* path, tMaterialFactory factory);
void CloseMaterials();

extern cMaterialManager* materialManager;
