// Reference counting shared by the stand-in's objects: a counted implementation of an interface,
// and a holder that keeps one reference for as long as it holds the object.
#pragma once

#include "d3d8/d3d8.h"

#include <utility>

namespace platform::d3d8
{
// Implements AddRef/Release over a count that starts at one; the last release deletes.
template <typename Interface> class tRefCounted : public Interface
{
public:
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override
    {
        const ULONG left = --m_references;
        if (left == 0) delete this;
        return left;
    }

private:
    ULONG m_references = 1;
};

// Holds one reference on an object (or nothing); copies add one, destruction releases it.
template <typename Object> class cRef
{
public:
    cRef() = default;
    // Adopts the reference a creator returned.
    static cRef Adopt(Object* object)
    {
        cRef ref;
        ref.m_object = object;
        return ref;
    }
    explicit cRef(Object* object) : m_object(object)
    {
        if (m_object) m_object->AddRef();
    }
    cRef(const cRef& other) : cRef(other.m_object) {}
    cRef(cRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    cRef& operator=(cRef other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~cRef()
    {
        if (m_object) m_object->Release();
    }

    Object* Get() const { return m_object; }
    Object* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    // Hands out a new reference, as the platform's getters do.
    Object* Share() const
    {
        if (m_object) m_object->AddRef();
        return m_object;
    }

private:
    Object* m_object = nullptr;
};
} // namespace platform::d3d8
