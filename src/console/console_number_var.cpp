// The six number and character variables: formats, clamping and number conversion.
#include "quorblet/console_var.h"

#include "console/console_text_form.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Integers are read as the C library reads "%d" and "%u", then cut to the stored type's low bits
// ("300" in a byte gives 44, "-1" in a dword 4294967295).
bool ParseInteger(const char* text, long long& out)
{
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // strtoll leaves end at text when it finds no number, which is how "abc" and an empty text are
    // refused while out keeps its value. Anything after the digits is ignored, so "12abc" reads as
    // 12.
    if (end == text) return false;
    out = value;
    return true;
}

bool ParseUnsigned(const char* text, unsigned long long& out)
{
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text) return false;
    out = value;
    return true;
}

// Truncation toward zero that stays defined for every float.
long long TruncateToInteger(float number)
{
    // 9.2e18 sits just below 2^63 (about 9.223e18), the first value a long long cannot hold, so
    // the cast below stays in range. Infinities, NaN and anything at or past the limit give 0.
    constexpr float kLimit = 9.2e18f;
    if (!std::isfinite(number) || std::fabs(number) >= kLimit) return 0;
    return static_cast<long long>(number);
}

template <class T> struct tNumberFormat;

// byte, word and int: read as a signed integer that keeps its low bits, printed in decimal.
template <class T> struct tIntegerFormat
{
    static bool Parse(const char* text, T& out)
    {
        long long value;
        if (!ParseInteger(text, value)) return false;
        out = static_cast<T>(value);
        return true;
    }
    static void Print(char* out, T value) { std::snprintf(out, kConsoleValueSize, "%d", static_cast<int>(value)); }
    // The cast keeps the low bits here as well: for a byte, 300.7 becomes 300 and then 44, and
    // -1.5 becomes -1 and then 255.
    static T FromNumber(float number) { return static_cast<T>(TruncateToInteger(number)); }
    static int ToStack(T value) { return static_cast<int>(value); }
};

template <> struct tNumberFormat<unsigned char> : tIntegerFormat<unsigned char>
{
    static constexpr const char* kName = "byte";
};

// A char reads as the first character of the text, or from the escaped form; it prints as
// itself unless that would not read back.
template <> struct tNumberFormat<char>
{
    static constexpr const char* kName = "char";
    static bool Parse(const char* text, char& out)
    {
        if (!text[0]) return false;
        if (text[0] == '"')
        {
            const std::string decoded = ConsoleTextReadEscaped(text);
            // An escaped form with nothing in it, such as "", gives the double quote itself rather
            // than failing.
            out = decoded.empty() ? text[0] : decoded[0];
            return true;
        }
        out = text[0];
        return true;
    }
    static void Print(char* out, char value)
    {
        const unsigned char c = static_cast<unsigned char>(value);
        // Plain covers '!' to '~' without the three excluded characters; the rest goes through the
        // escaped writer, so a space prints as " " and ';' as "\x3b".
        const bool plain = c > ' ' && c < 0x7F && c != ';' && c != '=' && c != '"';
        // A zero character prints as an empty text, because %c writes the terminator itself.
        if (plain || !c)
        {
            std::snprintf(out, kConsoleValueSize, "%c", value);
            return;
        }
        const char text[2] = {value, '\0'};
        ConsoleTextWriteEscaped(out, kConsoleValueSize, text);
    }
    static char FromNumber(float number) { return static_cast<char>(TruncateToInteger(number)); }
    // Going through signed char fixes the sign whatever the platform's plain char is: 0xFF gives
    // -1.
    static int ToStack(char value) { return static_cast<signed char>(value); }
};

template <> struct tNumberFormat<unsigned short> : tIntegerFormat<unsigned short>
{
    static constexpr const char* kName = "word";
};

template <> struct tNumberFormat<int> : tIntegerFormat<int>
{
    static constexpr const char* kName = "int";
};

template <> struct tNumberFormat<unsigned int>
{
    static constexpr const char* kName = "dword";
    static bool Parse(const char* text, unsigned int& out)
    {
        unsigned long long value;
        if (!ParseUnsigned(text, value)) return false;
        out = static_cast<unsigned int>(value);
        return true;
    }
    static void Print(char* out, unsigned int value) { std::snprintf(out, kConsoleValueSize, "%u", value); }
    static unsigned int FromNumber(float number)
    {
        // The detour through long long lets the upper half of the range through: 3e9 stays
        // 3000000000, and -1 wraps to 4294967295.
        return static_cast<unsigned int>(TruncateToInteger(number));
    }
    static int ToStack(unsigned int value) { return static_cast<int>(value); }
};

template <> struct tNumberFormat<float>
{
    static constexpr const char* kName = "float";
    static bool Parse(const char* text, float& out)
    {
        char* end = nullptr;
        const float value = std::strtof(text, &end);
        if (end == text) return false;
        out = value;
        return true;
    }
    // %g keeps six significant digits, so 1234567 prints as 1.23457e+06.
    static void Print(char* out, float value) { std::snprintf(out, kConsoleValueSize, "%g", value); }
    static float FromNumber(float number) { return number; }
    // The bits are passed on unchanged, not converted: 1.0f gives 0x3F800000, and the reader has
    // to turn them back into a float.
    static int ToStack(float value) { return std::bit_cast<int>(value); }
};
} // namespace

template <class T> void cCVarNumber<T>::Clamp(T& value) const
{
    // A float that is not a number compares false both ways and stays as it is.
    if (this->IsFlagSet(CSF_HAS_MIN) && value < this->m_min) value = this->m_min;
    // The maximum is applied last, so it wins if the two limits ever cross.
    if (this->IsFlagSet(CSF_HAS_MAX) && this->m_max < value) value = this->m_max;
}

template <class T> void cCVarNumber<T>::ScanTo(const char* text, T* dst)
{
    tNumberFormat<T>::Parse(text, *dst);
    // The limit being read is not held against itself, just against the other one: with a minimum
    // of 10 set, a new maximum of 5 is stored as 10.
    if (this->IsFlagSet(CSF_HAS_MIN) && dst != &this->m_min && *dst < this->m_min) *dst = this->m_min;
    if (this->IsFlagSet(CSF_HAS_MAX) && dst != &this->m_max && this->m_max < *dst) *dst = this->m_max;
    this->NotifyChangedValue();
}

template <class T> void cCVarNumber<T>::PrintFrom(char* out, const T* src)
{
    tNumberFormat<T>::Print(out, *src);
}

template <class T> void cCVarNumber<T>::SetNumber(float number)
{
    const T value = tNumberFormat<T>::FromNumber(number);
    this->m_value = value;
    if (this->m_pBound) *this->m_pBound = value;
    this->NotifyChangedValue();
}

template <class T> float cCVarNumber<T>::GetNumber()
{
    return static_cast<float>(*this->Live());
}

template <class T> int cCVarNumber<T>::GetStackValue()
{
    return tNumberFormat<T>::ToStack(*this->Live());
}

template <class T> void cCVarNumber<T>::PrintType(char* out)
{
    std::snprintf(out, kConsoleValueSize, "%s", tNumberFormat<T>::kName);
}

// Brings stored values back inside limits that changed after they were set; the latch is included
// so that applying it later does not bring back a value from outside the new range.
template <class T> void cCVarNumber<T>::ClampToRange()
{
    Clamp(this->m_value);
    Clamp(this->m_default);
    Clamp(this->m_latch);
    if (this->m_pBound) Clamp(*this->m_pBound);
}

template <class T> void cCVarNumber<T>::ScanRangeMin(const char* text)
{
    if (!text) return;
    ScanTo(text, &this->m_min);
    // The flag goes up before ClampToRange, since Clamp ignores a limit whose flag is not set.
    this->SetFlag(CSF_HAS_MIN);
    ClampToRange();
}

template <class T> void cCVarNumber<T>::ScanRangeMax(const char* text)
{
    if (!text) return;
    ScanTo(text, &this->m_max);
    this->SetFlag(CSF_HAS_MAX);
    ClampToRange();
}

template <class T> void cCVarNumber<T>::UpdateFromLatch()
{
    if (!this->IsFlagSet(CSF_LATCH_PENDING)) return;
    this->SetValue(this->GetLatch());
    this->ResetFlag(CSF_LATCH_PENDING);
}

// The member bodies live in this source file, so each type used elsewhere has to be instantiated
// here; a new one also needs a tNumberFormat specialization.
template class cCVarNumber<unsigned char>;
template class cCVarNumber<char>;
template class cCVarNumber<unsigned short>;
template class cCVarNumber<int>;
template class cCVarNumber<unsigned int>;
template class cCVarNumber<float>;

QB_DEFINE_CLASS_POOL(cCVarByte, 64, 4);
QB_DEFINE_CLASS_POOL(cCVarChar, 64, 4);
QB_DEFINE_CLASS_POOL(cCVarWord, 64, 4);
QB_DEFINE_CLASS_POOL(cCVarInt, 64, 4);
QB_DEFINE_CLASS_POOL(cCVarDWord, 64, 4);
QB_DEFINE_CLASS_POOL(cCVarFloat, 64, 4);
