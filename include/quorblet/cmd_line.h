// cCmdLine: a text split into tokens at separator characters, double quotes grouping separators
// into a token; answers which token is where. InitCmd builds the global command_line from the
// game's command line, where the start-up code looks up its switches ("-console", "-dedicated",
// "-console98", "-exp", "-debug").
#pragma once

// Tokens in reading order. The separator text given to SetWhiteSpaces is not copied: it must
// outlive the object. A double quote left open swallows the rest of the text, and the next
// ReadFromString starts inside the quotes.
class cCmdLine
{
public:
    static constexpr int kMaxTokenLength = 1023;

    cCmdLine();
    virtual ~cCmdLine();
    // Token records belong to one object: a copy would free them twice.
    cCmdLine(const cCmdLine&) = delete;
    cCmdLine& operator=(const cCmdLine&) = delete;

    virtual void SetWhiteSpaces(const char* separators);
    // Appends the tokens of the text; 1.
    virtual int ReadFromString(const char* text);
    // Appends the tokens of a file read through the file manager; 0 when it cannot be opened.
    virtual int ReadFromFile(const char* path);
    // Index of the first token at or after start equal to name (ignoring case), or -1.
    virtual int Search(const char* name, int start = 0);
    virtual void Forget();
    // Token text, or null outside 0 .. count-1.
    virtual const char* Get(int index);
    // Joins the tokens with the separator into destination, stopping before maxLength would be
    // reached; the result and its terminator always fit in maxLength.
    virtual void WriteBuffer(char* destination, const char* separator, int maxLength);

private:
    struct tToken
    {
        char* text;
        tToken* next;
    };

    int IsWhiteSpace(char c) const;
    void AddToken(const char* text, int length);

    tToken* m_pFirst = nullptr;
    tToken* m_pLast = nullptr;
    const char* m_szWhiteSpaces;
    int m_nWhiteSpaces;
    int m_bInQuotes = 0;
};

// Null until InitCmd.
extern cCmdLine* command_line;

// Creates command_line, reads the text into it when one is given, and puts "DoneCmd" on the
// shutdown list, which deletes it again.
void InitCmd(const char* text);
