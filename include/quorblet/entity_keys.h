// Key properties: the typed keys an entity class understands in level data ("position" with the
// text "128 0 64"). Each knows its name, description, type and default, parses a value text and
// prints its declaration line of the level editor's class export. Values that do not parse are
// logged and give what was read (zero elsewhere).
#pragma once

#include "quorblet/vector.h"

#include <cstdint>
#include <cstdio>
#include <string>

class cKeyProperty
{
public:
    cKeyProperty(const char* name, const char* description) : m_szName(name), m_szDescription(description) {}
    virtual ~cKeyProperty() = default;

    // "\t<type>(id, \"<name>\", \"<description>\", <data>)\n"; nothing for a null file.
    virtual void Save(FILE* file);
    virtual const char* GetPropertyType() const { return m_szType ? m_szType : "NO_PROPERTY_TYPE"; }
    // The default as the export prints it; empty for the base.
    virtual std::string GetPropertyData() const { return {}; }

    const char* GetName() const { return m_szName; }
    const char* GetDescription() const { return m_szDescription; }

    const char* m_szName;
    const char* m_szDescription;
    int m_nIndex = -1;

protected:
    const char* m_szType = nullptr;
};

class cKeyIntProperty : public cKeyProperty
{
public:
    cKeyIntProperty(const char* name, const char* description, int value);
    std::string GetPropertyData() const override;
    int Read(const char* value) const;

    int m_nValue;
};

class cKeyFloatProperty : public cKeyProperty
{
public:
    cKeyFloatProperty(const char* name, const char* description, float value);
    std::string GetPropertyData() const override;
    float Read(const char* value) const;

    float m_fValue;
};

class cKeyVectorProperty : public cKeyProperty
{
public:
    cKeyVectorProperty(const char* name, const char* description, const tVect3& value);
    std::string GetPropertyData() const override;
    tVect3 Read(const char* value) const;

    tVect3 m_vValue;
};

class cKeyDirectionProperty : public cKeyVectorProperty
{
public:
    cKeyDirectionProperty(const char* name, const char* description, const tVect3& value);
};

class cKeyStringProperty : public cKeyProperty
{
public:
    cKeyStringProperty(const char* name, const char* description, const char* value);
    std::string GetPropertyData() const override;
    // A new copy (cDebugSystem::SafeMalloc) the caller frees; null for null.
    char* Read(const char* value) const;

    const char* m_szValue;
};

class cKeyFileNameProperty : public cKeyStringProperty
{
public:
    cKeyFileNameProperty(const char* name, const char* description, const char* value);
};

// One entry of a choice list; NewItemListElement puts the new entry in front of next.
struct tKeyItemList
{
    char* text;
    int value;
    tKeyItemList* next;
};
tKeyItemList* NewItemListElement(int value, const char* text, tKeyItemList* next);

class cKeyChoiceProperty : public cKeyProperty
{
public:
    // Takes the list over.
    cKeyChoiceProperty(const char* name, const char* description, int value, tKeyItemList* list);
    ~cKeyChoiceProperty() override;
    // A copy owns a copy of the list.
    cKeyChoiceProperty(const cKeyChoiceProperty& other);
    cKeyChoiceProperty& operator=(const cKeyChoiceProperty& other);
    std::string GetPropertyData() const override;
    int Read(const char* value) const;

    int m_nValue;
    tKeyItemList* m_pList;
};

class cKeyFlagsProperty : public cKeyChoiceProperty
{
public:
    cKeyFlagsProperty(const char* name, const char* description, int value, tKeyItemList* list);
};

class cKeyColorProperty : public cKeyProperty
{
public:
    // A << 24 | R << 16 | G << 8 | B.
    cKeyColorProperty(const char* name, const char* description, uint32_t value);
    std::string GetPropertyData() const override;
    // "A R G B", each from its low eight bits.
    uint32_t Read(const char* value) const;

    uint32_t m_nValue;
};
