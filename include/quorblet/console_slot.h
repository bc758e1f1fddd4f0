// The entries of the console's registry: cConsoleSlot (a named entry), cConsoleVar (a setting,
// always one of the seven typed classes of console_var.h) and cConsoleFunc (a command with up
// to nine typed parameters, called through an adapter made from its C++ signature).
#pragma once

#include "quorblet/class.h"
#include "quorblet/list.h"
#include "quorblet/mem_pool.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>

class cConsole;

// Kinds of slot (GetType).
enum : unsigned
{
    CONSOLE_SLOT_VAR = 1,
    CONSOLE_SLOT_FUNC = 2,
};

// Slot flags.
enum : unsigned
{
    CSF_HIDDEN = 0x001,        // left out of "help" and completion; still found by name
    CSF_READONLY = 0x002,      // typed assignments refused
    CSF_LATCH_PENDING = 0x008, // assignments go to the latched value
    CSF_LATCHED = 0x010,       // cConsole::Latch applies the pending value
    CSF_DEVELOPER = 0x020,     // invisible to typed input unless the console is in developer mode
    CSF_CHEAT = 0x040,         // invisible to typed input unless cheats are on
    CSF_SAVE = 0x080,          // written by cConsole::Save
    CSF_NOTIFY = 0x100,        // every store runs the command "sv_varchaged"
    CSF_HAS_MIN = 0x200,
    CSF_HAS_MAX = 0x400,
    CSF_ADDVAR = 0x800, // carried by the built-in "addvar"
};

// Variable type codes, as AddVar, command parameter lists and "addvar" take them.
enum eConsoleVarType
{
    CVAR_BYTE = 1,
    CVAR_CHAR = 2,
    CVAR_WORD = 3,
    CVAR_INT = 4,
    CVAR_DWORD = 5,
    CVAR_FLOAT = 6,
    CVAR_STRING = 7,
};

// What outside storage takes when a variable is bound to it (LinkWithVar).
enum eConsoleVarDefault
{
    CVAR_LINK_VALUE = 0,   // the variable's own value
    CVAR_LINK_DEFAULT = 1, // its default
    CVAR_LINK_KEEP = 2,    // what the storage already holds
};

// Room every Print-style call of a slot may fill, terminator included.
constexpr int kConsoleValueSize = 256;

// A named entry of the console. Created by its class's Create (or CreateCVar), owned by the
// console from AddVar/AddSlot on, and ended only by Destroy, which gives the object back to the
// pool of its own class.
class cConsoleSlot
{
    QB_POOLED_CLASS()

public:
    cConsoleSlot(const char* name, unsigned type);
    virtual ~cConsoleSlot();
    cConsoleSlot(const cConsoleSlot&) = delete;
    cConsoleSlot& operator=(const cConsoleSlot&) = delete;

    virtual void Destroy();
    virtual void SetName(const char* name);
    virtual void SetComment(const char* comment);
    virtual void Scan(const char*) {}
    virtual void Print(char*) {} // writes at most kConsoleValueSize bytes
    virtual void ResetToDefault() {}
    virtual void SetNumber(float) {}
    virtual void SetString(const char*) {}
    virtual float GetNumber() { return 0.0f; }
    virtual const char* GetString() { return nullptr; }

    void SetParent(cConsole* parent) { m_pParent = parent; }
    cConsole* GetParent() const { return m_pParent; }
    unsigned GetType() const { return m_nType; }
    void SetFlag(unsigned bits) { m_nFlags |= bits; }
    void ResetFlag(unsigned bits) { m_nFlags &= ~bits; }
    int IsFlagSet(unsigned bits) const { return (m_nFlags & bits) == bits; }
    const char* GetName() const { return m_szName; }
    const char* GetComment() const { return m_szComment; }

    static cConsoleSlot* Create(const char* name, unsigned type);

protected:
    cConsole* m_pParent = nullptr;
    char* m_szName = nullptr;
    char* m_szComment = nullptr;
    unsigned m_nFlags = 0;
    unsigned m_nType;
};

// A setting. The operations below are implemented by the typed classes (console_var.h); an
// untyped cConsoleVar does nothing.
class cConsoleVar : public cConsoleSlot
{
    QB_POOLED_CLASS()

public:
    explicit cConsoleVar(const char* name) : cConsoleSlot(name, CONSOLE_SLOT_VAR) {}

    virtual void ScanRangeMin(const char*) {}
    virtual void ScanRangeMax(const char*) {}
    virtual void PrintRangeMin(char*) {}
    virtual void PrintRangeMax(char*) {}
    virtual void UpdateFromLatch() {}
    virtual void ScanLatch(const char*) {}
    virtual void PrintLatch(char*) {}
    virtual void ScanDefault(const char*) {}
    virtual void PrintDefault(char*) {}
    virtual void PrintType(char*) {} // "byte" ... "string"
    // The value as a 32-bit command argument (a string's text is passed as a pointer instead).
    virtual int GetStackValue() { return 0; }
    // Binds the owner's storage, which must be of the variable's stored type; null unbinds.
    virtual void LinkWithVar(void*, eConsoleVarDefault) {}

    static cConsoleVar* Create(const char* name);

protected:
    // Runs "sv_varchaged" when the variable carries CSF_NOTIFY.
    void NotifyChangedValue();
};

// How one C++ parameter type is filled from a parameter variable, and which variable type holds it.
template <class A> struct tConsoleParam; // no specialisation: the type cannot be a command parameter

template <> struct tConsoleParam<unsigned char>
{
    static constexpr int kType = CVAR_BYTE;
    static unsigned char Get(cConsoleVar& v) { return static_cast<unsigned char>(v.GetStackValue()); }
};
template <> struct tConsoleParam<char>
{
    static constexpr int kType = CVAR_CHAR;
    static char Get(cConsoleVar& v) { return static_cast<char>(v.GetStackValue()); }
};
template <> struct tConsoleParam<unsigned short>
{
    static constexpr int kType = CVAR_WORD;
    static unsigned short Get(cConsoleVar& v) { return static_cast<unsigned short>(v.GetStackValue()); }
};
template <> struct tConsoleParam<int>
{
    static constexpr int kType = CVAR_INT;
    static int Get(cConsoleVar& v) { return v.GetStackValue(); }
};
template <> struct tConsoleParam<unsigned int>
{
    static constexpr int kType = CVAR_DWORD;
    static unsigned int Get(cConsoleVar& v) { return static_cast<unsigned int>(v.GetStackValue()); }
};
template <> struct tConsoleParam<float>
{
    static constexpr int kType = CVAR_FLOAT;
    static float Get(cConsoleVar& v) { return v.GetNumber(); }
};
template <> struct tConsoleParam<const char*>
{
    static constexpr int kType = CVAR_STRING;
    static const char* Get(cConsoleVar& v) { return v.GetString(); }
};
template <> struct tConsoleParam<char*>
{
    static constexpr int kType = CVAR_STRING;
    static char* Get(cConsoleVar& v) { return const_cast<char*>(v.GetString()); }
};

// A command's function with its signature erased. The function is kept as a pointer of a fixed
// type (a member function as its bytes); the thunk, instantiated from the real signature, turns it
// back into that signature and fills each argument from its parameter variable by the argument's
// own type.
struct tConsoleCallable
{
    using tThunk = void (*)(const tConsoleCallable& callable, cList<cConsoleVar*>& params);

    void (*staticFunction)() = nullptr;
    using tAnyMember = void (cClass::*)();
    alignas(tAnyMember) unsigned char memberFunction[sizeof(tAnyMember)] = {};
    cClass* object = nullptr;
    tThunk thunk = nullptr;
    int paramCount = 0;
    int paramTypes[9] = {};

    static constexpr int kMaxParams = 9;

    template <class R, class... A> static tConsoleCallable Static(R (*function)(A...))
    {
        static_assert(sizeof...(A) <= kMaxParams, "console commands take at most 9 parameters");
        tConsoleCallable callable = Typed<A...>();
        callable.staticFunction = reinterpret_cast<void (*)()>(function);
        callable.thunk = &CallStatic<R, A...>;
        return callable;
    }

    template <class C, class R, class... A> static tConsoleCallable Member(C* object, R (C::*function)(A...))
    {
        static_assert(sizeof...(A) <= kMaxParams, "console commands take at most 9 parameters");
        static_assert(std::is_base_of_v<cClass, C>, "member commands are called on a cClass");
        tConsoleCallable callable = Typed<A...>();
        callable.object = object;
        static_assert(sizeof function == sizeof callable.memberFunction,
                      "member function pointers differ in size");
        std::memcpy(callable.memberFunction, &function, sizeof function);
        callable.thunk = &CallMember<C, R, A...>;
        return callable;
    }

private:
    template <class... A> static tConsoleCallable Typed()
    {
        tConsoleCallable callable;
        callable.paramCount = static_cast<int>(sizeof...(A));
        int i = 0;
        ((callable.paramTypes[i++] = tConsoleParam<A>::kType), ...);
        return callable;
    }

    template <class R, class... A, std::size_t... I>
    static void CallStaticWith(const tConsoleCallable& c, cList<cConsoleVar*>& params,
                               std::index_sequence<I...>)
    {
        auto function = reinterpret_cast<R (*)(A...)>(c.staticFunction);
        function(tConsoleParam<A>::Get(*params[static_cast<int>(I)])...);
    }

    template <class R, class... A>
    static void CallStatic(const tConsoleCallable& c, cList<cConsoleVar*>& params)
    {
        CallStaticWith<R, A...>(c, params, std::index_sequence_for<A...>{});
    }

    template <class C, class R, class... A, std::size_t... I>
    static void CallMemberWith(const tConsoleCallable& c, cList<cConsoleVar*>& params,
                               std::index_sequence<I...>)
    {
        R (C::*function)(A...);
        std::memcpy(&function, c.memberFunction, sizeof function);
        (static_cast<C*>(c.object)->*function)(tConsoleParam<A>::Get(*params[static_cast<int>(I)])...);
    }

    template <class C, class R, class... A>
    static void CallMember(const tConsoleCallable& c, cList<cConsoleVar*>& params)
    {
        CallMemberWith<C, R, A...>(c, params, std::index_sequence_for<A...>{});
    }
};

// A command: a free or member function with its parameters held as unnamed variables. Parameter
// lists are all float or all non-float; a mixed list is a fatal error at registration.
class cConsoleFunc : public cConsoleSlot
{
    QB_POOLED_CLASS()

public:
    explicit cConsoleFunc(const char* name);
    ~cConsoleFunc() override;

    // Reads the parameters from text: each takes its value from the start of what is left, then
    // one word (a run in ' quotes counts as one) is skipped. Parameters without text keep theirs.
    void Scan(const char* text) override;
    void Print(char* out) override;

    int GetParamCount() const { return m_params.Count(); }
    cConsoleVar* GetParam(int index) { return m_params[index]; }
    void SetFunction(const tConsoleCallable& callable) { m_callable = callable; }
    void AddParam(cConsoleVar* param);
    // Adds each parameter, then checks the list as a registration does.
    void SetParams(std::initializer_list<cConsoleVar*> params);
    void TestFunction();
    void PrintParamInfo(char* out); // at most kConsoleValueSize bytes
    // Scans text into the parameters and calls the function. Nothing is called unless the
    // parameter list is the one the function's signature gave (at most nine).
    void CallFunction(const char* text);

    static cConsoleFunc* Create(const char* name);

private:
    cList<cConsoleVar*> m_params;
    tConsoleCallable m_callable;
    int m_bAllFloat = 1;
    int m_bNoFloat = 1;
};
