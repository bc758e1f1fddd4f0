// The seven typed console variables ("byte", "char", "word", "int", "dword", "float", "string"),
// their factory and the store their texts live in.
#pragma once

#include "quorblet/console_slot.h"

// A variable over a stored type T: its own value, a default, an optional range, an optional
// latched value, and optionally the owner's storage, which is then the live value. The owner's
// storage must be of type T; a string variable's storage is a char* that holds null or a text
// from ConsoleStrAlloc (every store releases the previous text with ConsoleStrFree).
template <class T> class cCVarBase : public cConsoleVar
{
public:
    explicit cCVarBase(const char* name) : cConsoleVar(name) {}

    // Parses text into *dst (clamped to the range), then notifies. Text that holds no value
    // leaves *dst as it was.
    virtual void ScanTo(const char* text, T* dst) = 0;
    // Writes *src in a form ScanTo reads back; at most kConsoleValueSize bytes.
    virtual void PrintFrom(char* out, const T* src) = 0;
    virtual T GetValue() { return m_value; }
    // Stores the own value only: no clamp, no write to the owner's storage, no notification.
    virtual void SetValue(T value) { m_value = value; }
    virtual T GetLatch() { return m_latch; }
    virtual void SetLatch(T value)
    {
        m_latch = value;
        SetFlag(CSF_LATCH_PENDING);
    }
    virtual T GetDefault() { return m_default; }
    virtual void SetDefault(T value) { m_default = value; }

    // Both the owner's storage and the own value are parsed; each clamps and notifies.
    void Scan(const char* text) override
    {
        if (!text) return;
        if (m_pBound) ScanTo(text, m_pBound);
        ScanTo(text, &m_value);
    }
    void Print(char* out) override { PrintFrom(out, Live()); }
    void PrintRangeMin(char* out) override
    {
        if (IsFlagSet(CSF_HAS_MIN)) PrintFrom(out, &m_min);
    }
    void PrintRangeMax(char* out) override
    {
        if (IsFlagSet(CSF_HAS_MAX)) PrintFrom(out, &m_max);
    }
    void ScanLatch(const char* text) override
    {
        if (!text) return;
        ScanTo(text, &m_latch);
        SetFlag(CSF_LATCH_PENDING);
    }
    void PrintLatch(char* out) override
    {
        if (out) PrintFrom(out, &m_latch);
    }
    void ScanDefault(const char* text) override
    {
        if (text) ScanTo(text, &m_default);
    }
    void PrintDefault(char* out) override
    {
        if (out) PrintFrom(out, &m_default);
    }
    // The storage takes the chosen value through the print form, clamped to the range set now.
    void LinkWithVar(void* address, eConsoleVarDefault mode) override
    {
        m_pBound = static_cast<T*>(address);
        if (!m_pBound) return;
        const T* source = mode == CVAR_LINK_DEFAULT ? &m_default
                          : mode == CVAR_LINK_KEEP  ? m_pBound
                                                    : &m_value;
        char text[kConsoleValueSize];
        PrintFrom(text, source);
        ScanTo(text, m_pBound);
    }

protected:
    T* Live() { return m_pBound ? m_pBound : &m_value; }

    T m_value{};
    T m_min{};
    T m_max{};
    T* m_pBound = nullptr;
    T m_default{};
    T m_latch{};
};

// The six number and character types: parse and print formats, clamping, number conversion.
template <class T> class cCVarNumber : public cCVarBase<T>
{
public:
    using cCVarBase<T>::cCVarBase;

    void ScanTo(const char* text, T* dst) override;
    void PrintFrom(char* out, const T* src) override;
    void ResetToDefault() override { this->m_value = this->m_default; }
    // Truncates toward zero and keeps the type's low bits; no clamp; notifies.
    void SetNumber(float number) override;
    float GetNumber() override;
    int GetStackValue() override;
    void PrintType(char* out) override;
    // Sets the bound, then brings the own value, default, latch and storage into the range.
    void ScanRangeMin(const char* text) override;
    void ScanRangeMax(const char* text) override;
    void UpdateFromLatch() override;

private:
    void Clamp(T& value) const;
    void ClampToRange();
};

extern template class cCVarNumber<unsigned char>;
extern template class cCVarNumber<char>;
extern template class cCVarNumber<unsigned short>;
extern template class cCVarNumber<int>;
extern template class cCVarNumber<unsigned int>;
extern template class cCVarNumber<float>;

// Each typed class draws its objects from a pool named after it.
#define QB_CONSOLE_NUMBER_VAR(Class, Stored)                                                                 \
    class Class final : public cCVarNumber<Stored>                                                           \
    {                                                                                                        \
        QB_POOLED_CLASS()                                                                                    \
    public:                                                                                                  \
        explicit Class(const char* name) : cCVarNumber<Stored>(name) {}                                      \
    };

QB_CONSOLE_NUMBER_VAR(cCVarByte, unsigned char)
QB_CONSOLE_NUMBER_VAR(cCVarChar, char)
QB_CONSOLE_NUMBER_VAR(cCVarWord, unsigned short)
QB_CONSOLE_NUMBER_VAR(cCVarInt, int)
QB_CONSOLE_NUMBER_VAR(cCVarDWord, unsigned int)
QB_CONSOLE_NUMBER_VAR(cCVarFloat, float)
#undef QB_CONSOLE_NUMBER_VAR

// A text variable. Every field holds a text of its own (never one shared with another field);
// ranges are not kept for texts. A value is read as one word, as a text in ' quotes, or as a text
// in " quotes with \\, \" and \xHH escapes, the form it prints in when it holds ';', a quote or
// a control character.
class cCVarString final : public cCVarBase<char*>
{
    QB_POOLED_CLASS()

public:
    explicit cCVarString(const char* name);
    ~cCVarString() override;

    void ScanTo(const char* text, char** dst) override;
    void PrintFrom(char* out, char* const* src) override;
    void SetValue(char* value) override;
    void SetLatch(char* value) override;
    void SetDefault(char* value) override;
    void ResetToDefault() override;
    // Own value and owner's storage each get a copy; no clamp; notifies.
    void SetString(const char* text) override;
    const char* GetString() override { return m_value; }
    void PrintType(char* out) override;
    void UpdateFromLatch() override;
};

// A typed variable for a type code (all values 0, a string empty), or null for another code.
cConsoleVar* CreateCVar(const char* name, int type);
// The type code of a type name (any letter case), or -1.
int CVarTypeFromName(const char* typeName);

// Texts of string variables: short texts come from two fixed pools, others from the tracked heap.
char* ConsoleStrAlloc(const char* text);
// Releases *text (null is ignored) and sets *text to null.
void ConsoleStrFree(char** text);
