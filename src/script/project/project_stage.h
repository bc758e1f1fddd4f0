// Staging of a compiled project: the sections of a parsed ".xsc" stream checked against the tables
// they refer to and relocated to the machine's numbering, before anything is added to the machine.
// A project that fails a check is refused as a whole with one logged reason (channel 31), so the
// machine never holds part of a project.
#pragma once

#include "quorblet/script_vm.h"
#include "quorblet/xsc_format.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// What the machine already holds: the bases the project's file-relative numbers start from.
struct tPrjBase
{
    int files = 0;
    int strings = 0;
    int constants = 0;
    int classes = 0;
    int functions = 0;
    int totalCode = 0;
    // Engine class imports the loaded projects map (0 before the first project).
    int engineClasses = 0;
    std::function<bool(const std::string&)> isFileLoaded;
    // The machine's index of a loaded class, -1 when none has that name.
    std::function<int(const std::string&)> loadedClassIndex;
    std::function<bool(const std::string&)> isFunctionLoaded;
};

// One loaded source file: its name, its relocated code and the link records of its section
// (id -> name, each id naming one symbol).
struct tPrjFile
{
    std::string name;
    std::vector<tScrInstruction> code;
    std::map<int, std::string> links;
    // Positions of instructions whose operand waits for a link.
    std::vector<int> linkIps;
    int firstClass = 0; // the file's classes in tPrjStage::classes
    int classCount = 0;
};

// A global instance: its record (names relocated, parent an index of tPrjStage::instances, file
// the file's index in the project) and where its values start in tPrjStage::values.
struct tPrjInstance
{
    tXscInstance record;
    int firstValue = 0;
};

// A whole project, relocated: instruction pointers are file << 22 | index, string, constant and
// class numbers are the machine's, instance parents index tPrjStage::instances.
struct tPrjStage
{
    std::vector<tPrjFile> files;
    std::vector<std::string> strings;
    std::vector<uint32_t> constants;
    std::vector<tXscClass> classes;
    std::vector<tXscFunction> functions; // word: the entry instruction pointer
    std::vector<_tScrDbgNod> debug;
    // File-change entries: global instruction in the low half, FILEINFO index in the high half
    // (the machine adds where the project's paths start in its table).
    std::vector<uint32_t> debugFiles;
    std::vector<tPrjInstance> instances;
    std::vector<tXscValue> values;
    std::vector<tXscExp> exports;
    // Source paths of the project (FILEINFO, kept only when the loader asks for them) and where the
    // last list of them starts, which numbers the instances' files; -1 without one.
    std::vector<std::string> realFiles;
    int realFileBase = -1;
};

// Checks and relocates every section; false (reason logged) refuses the project.
bool StageProject(const tXscProject& project, const tPrjBase& base, tPrjStage& stage);
