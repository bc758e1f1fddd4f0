// Turns a checked and emitted unit into the compiled project stream's records: each file's list
// finished on its own (class operands and calls into other files become link ids with their
// link records), then one section per file with its functions, classes, strings, constants,
// instances and code, and the project's debug tables in the first.
#pragma once

#include "quorblet/xsc_format.h"

#include <string>
#include <vector>

class cScrUnit;
class cScrEmitter;
class cIntCodePool;

struct tProjectBuild
{
    tXscProject project;
    std::vector<std::vector<tScrInstruction>> code; // finished code per file
    std::vector<std::vector<int>> lines;            // source line per instruction per file
    std::string error;                              // empty on success
};

// `paths`: the path each source file was read from, by file index.
tProjectBuild ScrBuildProject(cScrUnit& unit, cScrEmitter& emitter, cIntCodePool& pool,
                              const std::vector<std::string>& paths);
