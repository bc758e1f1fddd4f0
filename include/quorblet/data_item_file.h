// cDataItemFile: reads and writes the data-item text format. A file is one node item: its key,
// optional properties in parentheses ("name", "count", "width"), and a block in braces holding
// child items introduced by declared keys, or values. It holds the root node and the definition
// pool of the keys it may contain, scans text held in memory into tokens, strings and numbers,
// writes a tree back with tab indentation, stamps new trees with header items and reports errors
// with the file name and line.
//
// Every error while reading or writing is traced and fails the operation: the readers return 0
// and keep no tree. The entry points that take a path (Load, Save, the importers) make such an
// error fatal; LoadText and the other in-memory readers only log it.
#pragma once

#include "quorblet/data_item.h"
#include "quorblet/data_item_def_pool.h"

#include <cstdio>

class cDataItemFile
{
public:
    enum TraceType
    {
        TRACE_ERROR = 0,
        TRACE_WARNING = 1,
        TRACE_INFO = 2,
        TRACE_SUGGESTION = 3,
    };
    static constexpr int PATH_SIZE = 260;
    static constexpr int TOKEN_MAX = 511;  // a token of 512 characters is an error
    static constexpr int STRING_MAX = 512; // a string of 513 too
    // Nodes inside nodes, counting the root.
    static constexpr int MAX_DEPTH = 64;

    cDataItemFile() = default;
    ~cDataItemFile();
    cDataItemFile(const cDataItemFile&) = delete;
    cDataItemFile& operator=(const cDataItemFile&) = delete;

    // Reading a whole file: 0 when it cannot be read; broken text is fatal.
    int Load(const char* path);
    // The same over text in memory, named name in messages: 0, logged, when it is broken.
    int LoadText(const char* name, const char* text, unsigned size);
    cDataItemNode* GetDataRoot() const { return m_pRoot; }
    cDataItemDefPool& GetDefPool() { return m_defPool; }
    const cDataItemDefPool& GetDefPool() const { return m_defPool; }

    // Writing the tree: 0 when there is no root or the file cannot be written; an item that
    // cannot be written is fatal.
    int Save(const char* path);

    // The five header keys: "author", "source", "generator" (each a date and a string),
    // "save_options" (a node) and "comment" (a string).
    void DeclareHeader();
    // Starts a new tree under a root of that key: "author" (now, the host name), "source" (the
    // path's file time and the path) with a path, "generator" (the program's file time and path,
    // the command line's first argument) with a command line. The root's user name is the path's
    // file name.
    void LoadHeader(const char* path, const char* commandLine, const char* rootKey);

    // 1 when the first 64 bytes of the file hold a "{".
    static int ValidFile(const char* path);
    // Copies the file to the same path with "~" appended; 0, traced, when it cannot.
    int BackupFile(const char* path);
    // The last-write time in seconds since 1970 (UTC), 0 when the file does not exist.
    static long GetFileTime(const char* path);
    // The part after the last slash or backslash, without its extension; in a static buffer.
    static const char* GetFileName(const char* path);
    // The process's command line (arguments joined by blanks, the first quoted when it holds
    // one); read once.
    static const char* GetProcessCommandLine();

    // A file that is not yet a data-item file is read with the loader (a member of the file
    // class taking the path) and, when that succeeds, backed up and saved over in this format.
    // 1 when the file was converted.
    template <class tFile> int Convert(const char* path, int (tFile::*loader)(const char*))
    {
        if (ValidFile(path)) return 0;
        if (!(static_cast<tFile*>(this)->*loader)(path)) return 0;
        return SaveConverted(path);
    }

    // "%s(%d) : %s : %s\n" with the file name, the line, the kind and the message on "MESHMAN";
    // an error also fails the reading or writing under way.
    void Trace(TraceType kind, const char* format, ...) __attribute__((format(printf, 3, 4)));
    int Failed() const { return m_bFailed; }
    // The path or name of the text being read or written.
    const char* GetPath() const { return m_szFileName; }

    // --- scanning the text in memory ---
    // The next character with comments removed; 0 at the end of the text.
    char ScanChar(int inString);
    void SkipWhiteSpaces();
    // The next word, number text or run of punctuation; null at the end of the text or on error.
    const char* ScanToken();
    // The next double-quoted string without its quotes; null at the end of the text or on error.
    const char* ScanString();
    // The next integer (decimal, or 0b, 0o, 0x prefixed) and its base. The end of the text, a
    // number without digits or one outside 32 bits is an error (0 is returned).
    int ScanInt(int* base = nullptr);
    // The next float, with an optional exponent; the end of the text, a number without digits or
    // one beyond the float range is an error.
    float ScanFloat();
    // The next token must be exactly expected; 0, traced, otherwise.
    int CheckToken(const char* expected);
    // Goes back to the start of the last token read.
    void PutBackToken();
    void PutBackChar(char c);
    // The next raw character, 0 at the end.
    char GetChar();
    int Eof() const { return m_nReadPos >= m_nReadSize; }
    // Bytes of text not yet read: what counts read from the text are checked against.
    unsigned GetRemaining() const { return m_nReadSize - m_nReadPos; }

    // An item of the key (which must be a float item) with count floats read; null on error.
    cDataItemFloat* LoadFloat(const char* key, int count);
    // A custom item of the key with subItems float sub-items and rows rows read; null on error.
    cDataItemCustom* LoadCustomFloat(const char* key, int rows, int subItems);

    // --- writing with indentation ---
    // 1 when the text reads back as the same string (no double quote, no comment opening);
    // 0, traced, otherwise.
    int CheckString(const char* text);
    // 1 when the text reads back as the same single word; 0, traced, otherwise.
    int CheckLiteral(const char* text);
    // Formats into 1024 characters and writes with the indentation of the block.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A text in double quotes, its line breaks written as they are (no indentation inside).
    void PrintString(const char* text);
    void BeginBlock(int multiLine);
    void EndBlock(int multiLine);
    void NextLine();

    // Nesting of nodes being read, for the depth limit.
    int EnterNode();
    void LeaveNode() { --m_nDepth; }

protected:
    // Reads a whole file into memory; 0 when it cannot be read.
    int OpenRead(const char* path);
    void OpenText(const char* name, const char* text, unsigned size);
    void Close();
    void Init(const char* name);
    void DestroyRoot();
    // Hands the file a new root (destroying the old one).
    void SetRoot(cDataItemNode* root);

    // Reads what the text holds with reader (a member of this file class) from a path or from
    // memory. On failure no tree is kept; with a path it is fatal.
    using tReader = int (cDataItemFile::*)();
    int LoadWith(const char* path, tReader reader);
    int ReadWith(const char* name, const char* text, unsigned size, tReader reader);
    int ReadOpenText(tReader reader);
    // Reads one data-item tree.
    int ReadTree();

private:
    int SaveConverted(const char* path);
    // Appends a date-and-string header item of the key, when the key is declared so.
    void AddDatedItem(const char* key, long time, const char* text);
    // The text of a number (sign, digits of the base, one point when allowed), cut at 512.
    int ScanNumberText(const char* digits, int allowPoint, int start);
    // Writes the text; with indentLines, each line break followed by text gets the indentation.
    void Write(const char* text, int indentLines);

    char m_szFileName[PATH_SIZE] = {};
    cDataItemNode* m_pRoot = nullptr;
    cDataItemDefPool m_defPool;
    int m_nIndent = 0;
    char* m_pReadBuffer = nullptr;
    const char* m_pText = nullptr;
    unsigned m_nReadSize = 0;
    unsigned m_nReadPos = 0;
    unsigned m_nTokenPos = 0;
    int m_nTokenLine = 0;
    FILE* m_pWrite = nullptr;
    int m_nLine = 0;
    int m_bLineStart = 0;
    int m_bFailed = 0;
    int m_nDepth = 0;
    char m_szToken[1024] = {};
};
