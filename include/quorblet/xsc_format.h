// The compiled project stream ".xsc" as plain records: one section per compiled source file, each
// an ordered list of chunks. The reader fills these records from bytes after checking every
// count, length and index against what the stream holds; the writer turns them back into the same
// bytes. Numbers inside (string, class, constant and instruction indices) stay file-relative here:
// the project loader relocates them.
#pragma once

#include "quorblet/script_instruction.h"

#include <cstdint>
#include <string>
#include <vector>

enum : uint8_t
{
    XSC_INFO = 1,
    XSC_EXP = 2,
    XSC_GLFNC = 3,
    XSC_CLS = 4,
    XSC_ID = 5,
    XSC_STR = 6,
    XSC_COD = 7,
    XSC_CLSINF = 8,
    XSC_DEP = 9,
    XSC_LNK = 10,
    XSC_FILEINFO = 11,
    XSC_DEBUGINFO = 12,
    XSC_GLOBALS = 13,
    XSC_GLOCST = 14,
    XSC_LAST_KIND = XSC_GLOCST,
};

constexpr int kXscHeaderSize = 8;
constexpr uint8_t kXscVersion = 8;
constexpr uint8_t kXscInfoTag = 2;
// Flags the compiler adds to the tag, so that a stream cut at a chunk boundary is told from a
// smaller project (readers that ignore the tag read the stream as before): the section ends in
// a GLOBALS chunk; another section follows this one.
constexpr uint8_t kXscInfoGlobalsFollow = 0x10;
constexpr uint8_t kXscInfoSectionFollows = 0x20;
// Longest texts the stream may carry; a longer one rejects the stream.
constexpr int kXscMaxName = 259;
constexpr int kXscMaxInfoText = 1023;
constexpr int kXscMaxString = 2047;

// The load flag that enables a chunk kind: bit `kind`, except that CLSINF (8) and DEP (9) trade
// bits, so the flags 0x7DFE every loader passes leave out class information only.
constexpr uint32_t XscLoadFlag(int kind)
{
    if (kind == XSC_CLSINF) return 1u << XSC_DEP;
    if (kind == XSC_DEP) return 1u << XSC_CLSINF;
    return 1u << kind;
}
static_assert(XscLoadFlag(XSC_CLSINF) == 0x200 && XscLoadFlag(XSC_DEP) == 0x100);

// A function of a class, a state or the global scope. inherit >= 0 (state records only) names the
// class's own function at that position and nothing else is stored.
struct tXscFunction
{
    int inherit = -1;
    int resultType = 0;
    int word = 0; // offset word, or a global function's first instruction in its file
    int frameBytes = 0;
    int latent = 0;
    std::string name;
    std::vector<uint32_t> params;
};

struct tXscVariable
{
    int type = 0;
    int offset = 0;
    int flags = 0;
    std::string name;
};

// A function entry or core function entry.
struct tXscEntry
{
    int start = -1;
    int frameWords = 0;
    int link = 0;
};

struct tXscState
{
    int type = 0;
    int offsetWord = 0;
    int reserved = 0;
    std::string name;
    bool hasBase = false; // false: the base length is stored as -1
    std::string baseName;
    std::vector<tXscFunction> functions;
    std::vector<tXscEntry> fncEntries;
    std::vector<tXscEntry> coreEntries;
};

struct tXscClass
{
    std::string name;
    std::string baseName; // empty: no script base class
    int varSize = 0;
    uint8_t baseKind = 0;
    int engineBase = -1;
    uint8_t extendsEngine = 0;
    int flags = 0;
    std::vector<tXscVariable> variables;
    std::vector<tXscFunction> functions;
    std::vector<tXscState> states;
    std::vector<tXscEntry> fncEntries;
    std::vector<tXscEntry> coreEntries;
};

// One entry of the export names the project was compiled against.
struct tXscExpEntry
{
    int fncCount = 0;
    int varCount = 0;
    int kind = 0; // 1 class, 3 function, 4 or 8 variable or constant
    int copied = 0;
    int classFlags = 0;
    std::string name;
};

struct tXscExp
{
    int functionCount = 0;             // F
    int variableCount = 0;             // V
    std::vector<tXscExpEntry> entries; // T entries, classes first
};

struct tXscLink
{
    int id = 0;
    int file = 0;
    std::string name;
};

struct tXscInstance
{
    int classString = 0;
    int nameString = 0;
    int parent = -1;
    int valueCount = 0;
    int file = 0;
};

struct tXscValue
{
    int offset = 0;
    int flags = 0; // low 4 bits: kind (2 string); bit 4: engine member
    uint32_t value = 0;
};

constexpr int kXscValueString = 2;
constexpr int kXscValueEngine = 0x10;

// One chunk; only the fields of its kind are used.
struct tXscChunk
{
    uint8_t kind = 0;
    // INFO
    uint8_t tag = kXscInfoTag;
    uint8_t version = kXscVersion;
    std::string versionText; // stored with a terminating zero when not empty
    std::string fileName;
    // STR, DEP, FILEINFO, CLSINF
    std::vector<std::string> texts;
    // EXP
    tXscExp exp;
    // GLFNC
    std::vector<tXscFunction> functions;
    // CLS
    std::vector<tXscClass> classes;
    // COD
    std::vector<tScrInstruction> code;
    // LNK
    std::vector<tXscLink> links;
    // GLOCST
    std::vector<uint32_t> constants;
    // DEBUGINFO: {16-bit instruction low, 16-bit value high}
    std::vector<uint32_t> fileTable;
    std::vector<uint32_t> lineTable;
    // GLOBALS
    std::vector<tXscInstance> instances;
    std::vector<tXscValue> values;
};

// A section: the chunks of one source file, INFO first.
struct tXscSection
{
    std::vector<tXscChunk> chunks;
};

struct tXscProject
{
    std::vector<tXscSection> sections;
};
