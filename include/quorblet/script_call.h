// tScrCall: a typed adapter that calls an exported engine function with script words.
//
// The adapter is generated from the function's C++ signature: each parameter type knows how many
// words it takes and how to turn them into the C++ value (tScrArg), and the result type how to
// become words again (tScrResult). Strings and objects travel as checked handles, so a stale word
// arrives as a null pointer. tVect2 and tVect3 take two and three words (x first). A pointer to a
// number or a vector is an "out" parameter: its word is an address word (script_address.h); the
// function works on a local copy read through the address and written back after the call, so it
// never holds script memory. A bad address is reported; the function then gets a zeroed copy that
// is not written back. A member function is only called on an object of its own class.
#pragma once

#include "quorblet/class.h"
#include "quorblet/script_address.h"
#include "quorblet/script_handle.h"
#include "quorblet/script_strings.h"
#include "quorblet/vector.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <typeinfo>
#include <utility>

class cBaseClass;

// Resolves an engine object handle (defined with cBaseClass).
cBaseClass* ScrResolveObject(tScrHandle handle);
tScrHandle ScrObjectHandle(const cBaseClass* object);

// A parameter of type "any class": the address word of a three-word object reference and the
// class filter the compiler passes with it.
struct tScrAnyClass
{
    uint32_t address;
    int classFilter;
};

template <class T, class = void> struct tScrArg;

template <class T> struct tScrArg<T, std::enable_if_t<std::is_integral_v<T>>>
{
    static constexpr int kWords = 1;
    // Narrow types keep the low bits of the word, as the script machine stores them.
    static T FromWords(const uint32_t* words)
    {
        if constexpr (std::is_same_v<T, bool>)
            return words[0] != 0;
        else
            return static_cast<T>(words[0]);
    }
};

template <> struct tScrArg<float>
{
    static constexpr int kWords = 1;
    static float FromWords(const uint32_t* words) { return std::bit_cast<float>(words[0]); }
};

template <> struct tScrArg<const char*>
{
    static constexpr int kWords = 1;
    static const char* FromWords(const uint32_t* words) { return cScrStrings::Get(words[0]); }
};

template <class T> struct tScrArg<T*, std::enable_if_t<std::is_base_of_v<cBaseClass, std::remove_cv_t<T>>>>
{
    static constexpr int kWords = 1;
    static T* FromWords(const uint32_t* words) { return dynamic_cast<T*>(ScrResolveObject(words[0])); }
};

template <> struct tScrArg<tScrAnyClass>
{
    static constexpr int kWords = 2;
    static tScrAnyClass FromWords(const uint32_t* words)
    {
        return tScrAnyClass{words[0], static_cast<int>(words[1])};
    }
};

template <> struct tScrArg<tVect2>
{
    static constexpr int kWords = 2;
    static tVect2 FromWords(const uint32_t* words)
    {
        return tVect2(std::bit_cast<float>(words[0]), std::bit_cast<float>(words[1]));
    }
};

template <> struct tScrArg<tVect3>
{
    static constexpr int kWords = 3;
    static tVect3 FromWords(const uint32_t* words)
    {
        return tVect3(std::bit_cast<float>(words[0]), std::bit_cast<float>(words[1]),
                      std::bit_cast<float>(words[2]));
    }
};

// Types an "out" parameter may point at: numbers (not characters, whose pointers are strings) and
// vectors.
template <class T>
constexpr bool
    kScrOutType = (std::is_integral_v<T> && !std::is_same_v<T, char> && !std::is_same_v<T, signed char> &&
                   !std::is_same_v<T, unsigned char>) ||
                  std::is_same_v<T, float> || std::is_same_v<T, tVect2> || std::is_same_v<T, tVect3>;

template <class T, class = void> struct tScrResult;

// The local copy behind an "out" parameter: read through the address when made, written back when
// the call is over.
template <class T> class tScrOutArg
{
public:
    explicit tScrOutArg(tScrAddress address) : m_address(address)
    {
        uint32_t words[tScrArg<T>::kWords] = {};
        const eScrAddressFault fault = ScrAddressRead(address, words, sizeof words);
        m_valid = fault == SCR_ADDR_OK;
        if (m_valid)
            m_value = tScrArg<T>::FromWords(words);
        else
            ScrReportAddressFault(address, fault);
    }
    ~tScrOutArg()
    {
        if (!m_valid) return;
        uint32_t words[tScrArg<T>::kWords] = {};
        tScrResult<T>::ToWords(m_value, words);
        ScrAddressWrite(m_address, words, sizeof words);
    }
    tScrOutArg(const tScrOutArg&) = delete;
    tScrOutArg& operator=(const tScrOutArg&) = delete;
    operator T*() { return &m_value; }

private:
    tScrAddress m_address;
    T m_value{};
    bool m_valid;
};

template <class T> struct tScrArg<T*, std::enable_if_t<kScrOutType<T>>>
{
    static constexpr int kWords = 1;
    static tScrOutArg<T> FromWords(const uint32_t* words) { return tScrOutArg<T>(words[0]); }
};

template <class T> struct tScrResult<T, std::enable_if_t<std::is_integral_v<T>>>
{
    static int ToWords(T value, uint32_t* out)
    {
        out[0] = static_cast<uint32_t>(value);
        return 1;
    }
};

template <> struct tScrResult<float>
{
    static int ToWords(float value, uint32_t* out)
    {
        out[0] = std::bit_cast<uint32_t>(value);
        return 1;
    }
};

template <> struct tScrResult<tVect2>
{
    static int ToWords(const tVect2& value, uint32_t* out)
    {
        out[0] = std::bit_cast<uint32_t>(value.x);
        out[1] = std::bit_cast<uint32_t>(value.y);
        return 2;
    }
};

template <> struct tScrResult<tVect3>
{
    static int ToWords(const tVect3& value, uint32_t* out)
    {
        out[0] = std::bit_cast<uint32_t>(value.x);
        out[1] = std::bit_cast<uint32_t>(value.y);
        out[2] = std::bit_cast<uint32_t>(value.z);
        return 3;
    }
};

// A returned text is copied into the string store; the caller owns the new handle.
template <> struct tScrResult<const char*>
{
    static int ToWords(const char* value, uint32_t* out)
    {
        out[0] = cScrStrings::Store(value);
        return 1;
    }
};

template <class T> struct tScrResult<T*, std::enable_if_t<std::is_base_of_v<cBaseClass, std::remove_cv_t<T>>>>
{
    static int ToWords(T* value, uint32_t* out)
    {
        out[0] = ScrObjectHandle(value);
        return 1;
    }
};

class tScrCall
{
public:
    // Most words a result can take.
    static constexpr int kMaxResultWords = 3;

    template <class C, class R, class... A> static tScrCall Member(R (C::*function)(A...))
    {
        return Make<R, A...>(function, &MemberThunk<C, decltype(function), R, A...>);
    }
    template <class C, class R, class... A> static tScrCall Member(R (C::*function)(A...) const)
    {
        return Make<R, A...>(function, &MemberThunk<const C, decltype(function), R, A...>);
    }
    template <class R, class... A> static tScrCall Static(R (*function)(A...))
    {
        return Make<R, A...>(function, &StaticThunk<R, A...>);
    }

    // Words the adapter reads from the argument buffer.
    int GetArgWords() const { return m_argWords; }
    // Calls with the argument words; the result words go to result. Returns the number of result
    // words, or -1 when nothing was called (no function, or an object of another class).
    int Invoke(cClass* object, const uint32_t* words, uint32_t* result) const
    {
        return m_thunk ? m_thunk(*this, object, words, result) : -1;
    }

private:
    using tThunk = int (*)(const tScrCall& call, cClass* object, const uint32_t* words, uint32_t* result);

    template <class... A> static constexpr std::array<int, sizeof...(A) + 1> WordOffsets()
    {
        std::array<int, sizeof...(A) + 1> offsets{};
        const int words[] = {tScrArg<A>::kWords..., 0};
        for (size_t i = 0; i < sizeof...(A); ++i)
            offsets[i + 1] = offsets[i] + words[i];
        return offsets;
    }

    template <class R, class... A, class F> static tScrCall Make(F function, tThunk thunk)
    {
        static_assert(sizeof(F) <= sizeof(m_target), "function pointer does not fit the adapter");
        tScrCall call;
        call.m_thunk = thunk;
        call.m_argWords = WordOffsets<std::decay_t<A>...>()[sizeof...(A)];
        std::memcpy(call.m_target, &function, sizeof(F));
        return call;
    }

    template <class F> F Target() const
    {
        F function;
        std::memcpy(&function, m_target, sizeof(F));
        return function;
    }

    // Runs the call with the decoded arguments and stores the result words.
    template <class R, class... A, class Call, size_t... I>
    static int Run(Call&& call, const uint32_t* words, uint32_t* result, std::index_sequence<I...>)
    {
        constexpr auto offsets = WordOffsets<A...>();
        if constexpr (std::is_void_v<R>)
        {
            call(tScrArg<A>::FromWords(words + offsets[I])...);
            return 0;
        }
        else
            return tScrResult<R>::ToWords(call(tScrArg<A>::FromWords(words + offsets[I])...), result);
    }

    // The object as a C, or null when its class is not C's. The last class found to be one is
    // remembered: the calls of a frame go mostly to objects of a few classes, which then need no
    // walk of the class tree.
    template <class C> static C* Receiver(cClass* object)
    {
        if (!object) return nullptr;
        static std::atomic<const std::type_info*> checked{nullptr};
        const std::type_info* type = &typeid(*object);
        if (type == checked.load(std::memory_order_relaxed)) return static_cast<C*>(object);
        C* receiver = dynamic_cast<C*>(object);
        if (receiver) checked.store(type, std::memory_order_relaxed);
        return receiver;
    }

    template <class C, class F, class R, class... A>
    static int MemberThunk(const tScrCall& self, cClass* object, const uint32_t* words, uint32_t* result)
    {
        C* receiver = Receiver<C>(object);
        if (!receiver) return -1;
        const F function = self.Target<F>();
        auto call = [&](std::decay_t<A>... args) -> R { return (receiver->*function)(args...); };
        return Run<R, std::decay_t<A>...>(call, words, result, std::index_sequence_for<A...>{});
    }

    template <class R, class... A>
    static int StaticThunk(const tScrCall& self, cClass*, const uint32_t* words, uint32_t* result)
    {
        const auto function = self.Target<R (*)(A...)>();
        auto call = [&](std::decay_t<A>... args) -> R { return function(args...); };
        return Run<R, std::decay_t<A>...>(call, words, result, std::index_sequence_for<A...>{});
    }

    tThunk m_thunk = nullptr;
    int m_argWords = 0;
    alignas(void*) unsigned char m_target[16] = {};
};
