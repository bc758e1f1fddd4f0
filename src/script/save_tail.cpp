// Words of a saved object's tail: every count is checked against the words that are left before
// anything is sized by it.
#include "script/save_tail.h"

#include <cstring>

namespace
{
class cTailWriter
{
public:
    void Word(uint32_t word) { m_words.push_back(word); }
    void Int(int value) { Word(static_cast<uint32_t>(value)); }
    // Length in bytes, then the bytes in whole words.
    void Bytes(const void* bytes, size_t count)
    {
        // The exact byte count is stored, because the words alone would not tell how many bytes of
        // the last one are used.
        Int(static_cast<int>(count));
        const size_t at = m_words.size();
        // Rounds up to whole words and zeroes them: 5 bytes take two words, and the last three
        // bytes stay zero.
        m_words.resize(at + (count + 3) / 4, 0);
        if (count) std::memcpy(m_words.data() + at, bytes, count);
    }
    void Text(const std::string& text) { Bytes(text.data(), text.size()); }
    void Words(const std::vector<tScrTailWord>& words)
    {
        Int(static_cast<int>(words.size()));
        for (const tScrTailWord& word : words)
        {
            Word(word.kind);
            Word(word.value);
        }
    }
    // Moves the words out, so it has to be the last call on a writer.
    std::vector<uint32_t> Take() { return std::move(m_words); }

private:
    std::vector<uint32_t> m_words;
};

// A failure sticks: once m_ok is false nothing sets it back, and Count, Text and Bytes deliver
// nothing more. Callers can thus read straight through and ask Ok at the end. The words are held
// by reference and must outlive the reader.
class cTailReader
{
public:
    explicit cTailReader(const std::vector<uint32_t>& words) : m_words(words) {}

    bool Ok() const { return m_ok; }
    void Fail() { m_ok = false; }
    bool AtEnd() const { return m_at == m_words.size(); }
    uint32_t Word()
    {
        if (m_at >= m_words.size())
        {
            m_ok = false;
            return 0;
        }
        return m_words[m_at++];
    }
    int Int() { return static_cast<int>(Word()); }
    // A count of items of `wordsEach` words that the rest can hold.
    int Count(size_t wordsEach)
    {
        const int count = Int();
        // Three items of two words need 6, so with 5 words left this fails and gives 0. The
        // subtraction cannot wrap, as m_at never passes the size.
        if (count < 0 || static_cast<size_t>(count) * wordsEach > m_words.size() - m_at) m_ok = false;
        return m_ok ? count : 0;
    }
    bool Bytes(void* out, size_t count)
    {
        const size_t words = (count + 3) / 4;
        // A refused read moves neither the position nor any byte of the target.
        if (!m_ok || words > m_words.size() - m_at) return m_ok = false;
        if (count) std::memcpy(out, m_words.data() + m_at, count);
        m_at += words;
        return true;
    }
    std::string Text(int limit)
    {
        const int length = Int();
        // Checked before the string is allocated: with two words left, a length above 8 fails
        // whatever the limit.
        if (length < 0 || length > limit || static_cast<size_t>(length) > (m_words.size() - m_at) * 4)
            m_ok = false;
        std::string text(m_ok ? static_cast<size_t>(length) : 0, '\0');
        // A zero byte inside the text fails the parse, but the text is still returned, so the
        // caller has to look at Ok.
        if (m_ok && Bytes(text.data(), text.size()) && text.find('\0') != std::string::npos) m_ok = false;
        return text;
    }
    void Words(std::vector<tScrTailWord>& words)
    {
        // Every entry is a kind and a value, hence two words each.
        words.resize(static_cast<size_t>(Count(2)));
        for (tScrTailWord& word : words)
        {
            word.kind = Word();
            word.value = Word();
            if (word.kind > TAIL_FOREIGN_ADDRESS) m_ok = false;
        }
    }

private:
    const std::vector<uint32_t>& m_words;
    size_t m_at = 0;
    bool m_ok = true;
};

void WriteSuspended(cTailWriter& out, const tScrSaveTail& tail)
{
    out.Int(tail.suspended ? 1 : 0);
    if (!tail.suspended) return;
    out.Word(tail.resume);
    out.Int(tail.objectPos);
    out.Int(tail.framePos);
    out.Words(tail.data);
    out.Words(tail.call);
    out.Int(static_cast<int>(tail.strings.size()));
    for (const tScrTailString& string : tail.strings)
    {
        out.Int(string.index);
        out.Text(string.text);
    }
}

void ReadSuspended(cTailReader& in, tScrSaveTail& tail)
{
    const int flag = in.Int();
    // Any other flag fails the parse and is then handled as not suspended.
    if (flag != 0 && flag != 1) in.Fail();
    tail.suspended = flag == 1;
    if (!tail.suspended) return;
    tail.resume = in.Word();
    tail.objectPos = in.Int();
    tail.framePos = in.Int();
    in.Words(tail.data);
    in.Words(tail.call);
    // Even an empty string takes two words, its index and its length, which bounds the list before
    // it is resized.
    tail.strings.resize(static_cast<size_t>(in.Count(2)));
    for (tScrTailString& string : tail.strings)
    {
        string.index = in.Int();
        string.text = in.Text(1 << 24);
    }
}
} // namespace

// Bits of the word after the magic; a tail with both has 3, and decoding refuses every other bit.
enum : uint32_t
{
    TAIL_NAMED = 1,
    TAIL_CONTAINER = 2,
};

std::vector<uint32_t> ScrEncodeSaveTail(const tScrSaveTail& tail)
{
    cTailWriter out;
    out.Word(kScrSaveTailMagic);
    out.Word((tail.named ? TAIL_NAMED : 0) | (tail.container ? TAIL_CONTAINER : 0));
    if (tail.named) out.Text(tail.name);
    out.Int(tail.parent);
    out.Bytes(tail.engine.data(), tail.engine.size());
    WriteSuspended(out, tail);
    return out.Take();
}

bool ScrDecodeSaveTail(const std::vector<uint32_t>& words, tScrSaveTail& tail, bool& found)
{
    // Set before any parsing, so that the caller can tell foreign words from a damaged tail.
    found = !words.empty() && words[0] == kScrSaveTailMagic;
    if (!found) return false;
    cTailReader in(words);
    in.Word();
    const uint32_t flags = in.Word();
    if (flags & ~(TAIL_NAMED | TAIL_CONTAINER)) in.Fail();
    // The tail is filled while it is parsed, so after a false result its contents are incomplete
    // and must not be used.
    tail.named = flags & TAIL_NAMED;
    tail.container = flags & TAIL_CONTAINER;
    if (tail.named) tail.name = in.Text(kScrSaveTailMaxName);
    tail.parent = in.Int();
    // -2 is no parent, -1 the globals, and values from 0 up are sequence numbers.
    if (tail.parent < tScrSaveTail::kNoParent) in.Fail();
    const int engineBytes = in.Int();
    // A rough bound that keeps a wild length from sizing the buffer; the Bytes call below checks
    // against the words really left.
    if (engineBytes < 0 || static_cast<size_t>(engineBytes) > words.size() * 4) in.Fail();
    tail.engine.resize(in.Ok() ? static_cast<size_t>(engineBytes) : 0);
    in.Bytes(tail.engine.data(), tail.engine.size());
    ReadSuspended(in, tail);
    // Left-over words fail as well: the tail must use up the whole list.
    return in.Ok() && in.AtEnd();
}
