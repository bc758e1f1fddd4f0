// Data-item files: reading and writing whole files, the header items, messages, backups and
// conversion of files of other formats.
#include "quorblet/data_item_file.h"

#include "quorblet/model_log.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Owns one item tree and moves it between memory and text. Loading opens a file or borrows a text,
// runs a reader member function over it, closes the source and keeps the tree only if no error was
// traced. Saving writes the tree through the items' own Save. Init clears the position and failure
// state at each opening, and an error passed to Trace sets the flag that stops the work. Failed
// parsing of a file is fatal, whereas failed parsing of a text in memory is returned to the
// caller. Header items depend on DeclareHeader having filled the pool.
const char* const TRACE_WORDS[] = {"error", "warning", "info", "suggestion"};

// The program path of a command line: the quoted text when it begins with a quote, else the
// first argument.
std::string ProgramOf(const char* commandLine)
{
    if (commandLine[0] == '"')
    {
        const char* end = std::strchr(commandLine + 1, '"');
        // Without a closing quote the rest of the line is taken as the program.
        return end ? std::string(commandLine + 1, end) : std::string(commandLine + 1);
    }
    return std::string(commandLine, std::strcspn(commandLine, " \t\""));
}
} // namespace

cDataItemFile::~cDataItemFile()
{
    Close();
    DestroyRoot();
}

// Leaves the tree and the definition pool alone. Clearing the failure flag is what lets the object
// be used again after an error.
void cDataItemFile::Init(const char* name)
{
    std::snprintf(m_szFileName, sizeof(m_szFileName), "%s", name ? name : "");
    m_nLine = 0;
    m_nIndent = 0;
    m_bLineStart = 0;
    m_bFailed = 0;
    m_nDepth = 0;
}

void cDataItemFile::DestroyRoot()
{
    delete m_pRoot;
    m_pRoot = nullptr;
}

// Takes ownership and deletes the former tree, so the argument must not be part of that tree.
void cDataItemFile::SetRoot(cDataItemNode* root)
{
    DestroyRoot();
    m_pRoot = root;
}

// --- reading ---

int cDataItemFile::OpenRead(const char* path)
{
    FILE* in = path ? std::fopen(path, "rb") : nullptr;
    if (!in) return 0;
    struct stat info
    {
    };
    // Just regular files are read. The size limit keeps size + 1 within an int: 0x7FFFFFFE becomes
    // 0x7FFFFFFF.
    if (fstat(fileno(in), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > 0x7FFFFFFE)
    {
        std::fclose(in);
        return 0;
    }
    Close();
    Init(path);
    const auto size = static_cast<unsigned>(info.st_size);
    m_pReadBuffer = static_cast<char*>(cDebugSystem::SafeMalloc(static_cast<int>(size) + 1));
    const size_t read = std::fread(m_pReadBuffer, 1, size, in);
    std::fclose(in);
    m_pText = m_pReadBuffer;
    m_nReadSize = static_cast<unsigned>(read);
    m_nReadPos = 0;
    // A short read gives 0 with the buffer still held; LoadWith then frees it through Close.
    return read == size;
}

// The text is borrowed, not copied, and must stay valid until the reading ends. m_pReadBuffer
// stays null, so Close does not free the caller's memory.
void cDataItemFile::OpenText(const char* name, const char* text, unsigned size)
{
    Close();
    Init(name);
    m_pText = text;
    m_nReadSize = text ? size : 0;
    m_nReadPos = 0;
}

void cDataItemFile::Close()
{
    // Save releases any read buffer before it opens a file for writing, so the two states do not
    // overlap and this branch can return early.
    if (m_pWrite)
    {
        std::fclose(m_pWrite);
        m_pWrite = nullptr;
        return;
    }
    if (m_pReadBuffer) cDebugSystem::SafeFree(m_pReadBuffer);
    m_pReadBuffer = nullptr;
    m_pText = nullptr;
    m_nReadSize = m_nReadPos = 0;
}

// Returns 0 quietly if the file cannot be opened. Once it is open, a failed reading destroys the
// partial tree and is fatal.
int cDataItemFile::LoadWith(const char* path, tReader reader)
{
    if (!OpenRead(path))
    {
        Close();
        return 0;
    }
    const int read = ReadOpenText(reader);
    Close();
    if (!read)
    {
        DestroyRoot();
        QB_FATAL(MESHMAN_CHANNEL, "cannot continue\n");
    }
    return read;
}

int cDataItemFile::ReadWith(const char* name, const char* text, unsigned size, tReader reader)
{
    OpenText(name, text, size);
    const int read = ReadOpenText(reader);
    Close();
    if (!read) DestroyRoot();
    return read;
}

int cDataItemFile::ReadOpenText(tReader reader)
{
    // The scanner ends a token at a NUL byte, so what followed it would be lost on the next save.
    if (const auto* nul = static_cast<const char*>(m_pText ? std::memchr(m_pText, 0, m_nReadSize) : nullptr))
        return Trace(TRACE_ERROR, "NUL byte at offset %u: not a text file",
                     static_cast<unsigned>(nul - m_pText)),
               0;
    // Success needs both the reader's own result and a clear failure flag, so a traced error
    // counts even if the reader returns nonzero.
    return (this->*reader)() && !m_bFailed;
}

int cDataItemFile::ReadTree()
{
    DestroyRoot();
    const char* key = ScanToken();
    if (!key)
    {
        if (!m_bFailed) Trace(TRACE_ERROR, "premature EOF while expecting the root item");
        return 0;
    }
    // The root is attached before it is loaded, so a tree that fails halfway is still owned here
    // and is freed by the caller's DestroyRoot.
    SetRoot(new cDataItemNode(key));
    return m_pRoot->Load(*this);
}

int cDataItemFile::Load(const char* path)
{
    return LoadWith(path, &cDataItemFile::ReadTree);
}

int cDataItemFile::LoadText(const char* name, const char* text, unsigned size)
{
    return ReadWith(name, text, size, &cDataItemFile::ReadTree);
}

// Limits how deeply nodes may nest. The refusal is traced as an error, so the whole reading fails.
int cDataItemFile::EnterNode()
{
    if (m_nDepth >= MAX_DEPTH) return Trace(TRACE_ERROR, "items nested deeper than %d", MAX_DEPTH), 0;
    ++m_nDepth;
    return 1;
}

// --- bulk floats for the importers ---

cDataItemFloat* cDataItemFile::LoadFloat(const char* key, int count)
{
    cDataItem* item = m_defPool.CreateItem(key);
    QB_ASSERT(item && item->GetType() == cDataItem::FLOAT);
    if (!item || item->GetType() != cDataItem::FLOAT) return delete item, nullptr;
    auto* floats = static_cast<cDataItemFloat*>(item);
    // A number takes at least one character, so a count above the bytes left cannot be met: 1000
    // floats with 400 bytes remaining are refused before any space is set aside.
    if (count < 0 || count > static_cast<long long>(GetRemaining()) || !floats->SetItemCount(count))
        return Trace(TRACE_ERROR, "invalid %s count %d", key, count), delete floats, nullptr;
    for (int i = 0; i < count; ++i)
    {
        const float value = ScanFloat();
        if (m_bFailed) return delete floats, nullptr;
        floats->Set(value, i);
    }
    return floats;
}

// The text runs row by row while each sub-item stores a column. With 3 sub-items the sixth number
// goes to row 1 of sub-item 2. The caller owns the result, and null means failure.
cDataItemCustom* cDataItemFile::LoadCustomFloat(const char* key, int rows, int subItems)
{
    cDataItem* item = m_defPool.CreateItem(key);
    QB_ASSERT(item && item->GetType() == cDataItem::CUSTOM);
    QB_ASSERT(item && static_cast<cDataItemCustom*>(item)->GetSubItemCount() == subItems);
    if (!item || item->GetType() != cDataItem::CUSTOM) return delete item, nullptr;
    auto* custom = static_cast<cDataItemCustom*>(item);
    if (custom->GetSubItemCount() != subItems) return delete custom, nullptr;
    // The product is formed in long long because rows times subItems could overflow an int.
    if (rows < 0 || static_cast<long long>(rows) * subItems > static_cast<long long>(GetRemaining()) ||
        !custom->SetItemCount(rows))
        return Trace(TRACE_ERROR, "invalid %s count %d", key, rows), delete custom, nullptr;
    for (int row = 0; row < rows; ++row)
        for (int i = 0; i < subItems; ++i)
        {
            const float value = ScanFloat();
            if (m_bFailed) return delete custom, nullptr;
            cDataItem* values = custom->GetSubItem(i);
            // A column of another type stores nothing, but its number has been scanned, so the
            // following ones stay in step.
            if (values->GetType() == cDataItem::FLOAT) static_cast<cDataItemFloat*>(values)->Set(value, row);
        }
    return custom;
}

// --- writing ---

int cDataItemFile::Save(const char* path)
{
    if (!m_pRoot || !path) return 0;
    Close();
    // Opening empties an existing file at once, so its former content is gone even if the save
    // fails later.
    m_pWrite = std::fopen(path, "w");
    if (!m_pWrite) return 0;
    Init(path);
    const int saved = m_pRoot->Save(*this);
    // The stream's error state has to be read before fclose, after which the stream may not be
    // used.
    const int written = !std::ferror(m_pWrite);
    // fclose writes out what is still buffered, so a full disk may show only here.
    const int closed = std::fclose(m_pWrite) == 0;
    m_pWrite = nullptr;
    if (!saved) QB_FATAL(MESHMAN_CHANNEL, "cannot continue\n");
    if (written && closed) return 1;
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Could not write '%s'\n", path);
    return 0;
}

// --- header items ---

void cDataItemFile::DeclareHeader()
{
    // The order DATE, STRING is what AddDatedItem expects as sub-items 0 and 1. UNKNOWN ends each
    // list.
    m_defPool.AddItemDef("author", cDataItem::DATE, cDataItem::STRING, cDataItem::UNKNOWN);
    m_defPool.AddItemDef("source", cDataItem::DATE, cDataItem::STRING, cDataItem::UNKNOWN);
    m_defPool.AddItemDef("generator", cDataItem::DATE, cDataItem::STRING, cDataItem::UNKNOWN);
    m_defPool.AddItemDef("save_options", cDataItem::NODE, cDataItem::UNKNOWN);
    m_defPool.AddItemDef("comment", cDataItem::STRING, cDataItem::UNKNOWN);
}

void cDataItemFile::AddDatedItem(const char* key, long time, const char* text)
{
    // For an undeclared key CreateItem gives null, and the header goes without that entry.
    auto* item = dynamic_cast<cDataItemCustom*>(m_defPool.CreateItem(key));
    auto* date = item ? dynamic_cast<cDataItemDate*>(item->GetSubItem(0)) : nullptr;
    auto* string = item ? dynamic_cast<cDataItemString*>(item->GetSubItem(1)) : nullptr;
    if (!date || !string)
    {
        delete item;
        return;
    }
    date->Set(time, 0);
    string->Set(text, 0);
    m_pRoot->Add(item);
}

void cDataItemFile::LoadHeader(const char* path, const char* commandLine, const char* rootKey)
{
    // Replaces any tree already held; the dated items below are added to this new root.
    SetRoot(new cDataItemNode(rootKey));
    if (path && *path) m_pRoot->SetUserName(GetFileName(path));
    // gethostname may leave a cut name unterminated, so the last zero byte is kept out of its
    // reach.
    char host[cDataItem::USER_NAME_SIZE] = {};
    if (gethostname(host, sizeof(host) - 1) != 0) std::snprintf(host, sizeof(host), "unknown");
    AddDatedItem("author", static_cast<long>(std::time(nullptr)), host);
    if (path && *path) AddDatedItem("source", GetFileTime(path), path);
    if (commandLine && *commandLine)
    {
        const std::string program = ProgramOf(commandLine);
        AddDatedItem("generator", GetFileTime(program.c_str()), program.c_str());
    }
}

const char* cDataItemFile::GetProcessCommandLine()
{
    // Built on the first call and kept for the life of the process, so the returned pointer stays
    // valid.
    static std::string commandLine = []
    {
        std::string text;
        FILE* in = std::fopen("/proc/self/cmdline", "rb");
        if (!in) return text;
        std::string argument;
        for (int c = std::fgetc(in);; c = std::fgetc(in))
        {
            // Arguments are separated by NUL bytes in this file. The end of the file also closes
            // an argument, so a last one without a NUL is kept.
            if (c != 0 && c != EOF)
            {
                argument += static_cast<char>(c);
                continue;
            }
            if (!argument.empty())
            {
                // Only the first argument is quoted, and only if it holds a blank, so that
                // ProgramOf can find its end: "/opt/my tool" with -v becomes "/opt/my tool" -v,
                // quotes included.
                const bool quoted = text.empty() && argument.find_first_of(" \t") != std::string::npos;
                text += (text.empty() ? "" : " ") + (quoted ? "\"" + argument + "\"" : argument);
            }
            argument.clear();
            if (c == EOF) break;
        }
        std::fclose(in);
        return text;
    }();
    return commandLine.c_str();
}

// --- files ---

long cDataItemFile::GetFileTime(const char* path)
{
    struct stat info
    {
    };
    if (!path || stat(path, &info) != 0) return 0;
    // Times past 0x7FFFFFFF are held at that value. A missing file gives 0.
    return static_cast<long>(std::min<long long>(info.st_mtime, 0x7FFFFFFF));
}

const char* cDataItemFile::GetFileName(const char* path)
{
    // The result lives in a static buffer that the next call overwrites, so it must be used or
    // copied before then. "models/box.txt" gives "box"; only the last extension is dropped.
    static char name[PATH_SIZE];
    const char* start = path ? path : "";
    for (const char* c = start; *c; ++c)
        if (*c == '/' || *c == '\\') start = c + 1;
    std::snprintf(name, sizeof(name), "%s", start);
    if (char* dot = std::strrchr(name, '.')) *dot = 0;
    return name;
}

int cDataItemFile::ValidFile(const char* path)
{
    FILE* in = path ? std::fopen(path, "rb") : nullptr;
    if (!in) return 0;
    char head[64];
    const size_t read = std::fread(head, 1, sizeof(head), in);
    std::fclose(in);
    // A quick test, not a parse: an opening brace must occur within the first 64 bytes. An empty
    // file fails it.
    return std::memchr(head, '{', read) != nullptr;
}

int cDataItemFile::BackupFile(const char* path)
{
    // The copy goes beside the original with "~" added, replacing an earlier backup. The path must
    // not be null.
    const std::string backup = std::string(path) + "~";
    FILE* in = std::fopen(path, "rb");
    FILE* out = in ? std::fopen(backup.c_str(), "wb") : nullptr;
    bool copied = out != nullptr;
    char block[4096];
    for (size_t n; copied && (n = std::fread(block, 1, sizeof(block), in)) > 0;)
        copied = std::fwrite(block, 1, n, out) == n;
    // fread gives 0 both at the end and on an error, and ferror tells them apart.
    copied = copied && !std::ferror(in);
    // fclose stands first so that the file is closed even when the copy has already failed.
    if (out) copied = std::fclose(out) == 0 && copied;
    if (in) std::fclose(in);
    if (!copied) Trace(TRACE_ERROR, "could not backup file (read-only?)");
    return copied;
}

int cDataItemFile::SaveConverted(const char* path)
{
    Trace(TRACE_INFO, "converting");
    // The backup must succeed before Save, which empties the original on opening it.
    if (!BackupFile(path)) QB_FATAL(MESHMAN_CHANNEL, "cannot continue\n");
    if (!Save(path))
    {
        Trace(TRACE_ERROR, "could not save converted file (read-only?)");
        QB_FATAL(MESHMAN_CHANNEL, "cannot continue\n");
    }
    return 1;
}

// --- messages ---

void cDataItemFile::Trace(TraceType kind, const char* format, ...)
{
    // One error per reading: what follows the first is only its echo.
    if (kind == TRACE_ERROR && m_bFailed) return;
    // Longer messages are cut to 255 characters.
    char message[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    // m_nLine counts from 0, hence the added 1. The mask keeps the index within the four words,
    // whose order must match TraceType.
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "%s(%d) : %s : %s\n", m_szFileName, m_nLine + 1,
                            TRACE_WORDS[kind & 3], message);
    if (kind == TRACE_ERROR) m_bFailed = 1;
}
