// Shared set-up of the compiler tests: a small export table written field by field, and a
// front end that compiles sources against it.
#pragma once

#include "quorblet/script_front_end.h"
#include "script/compiler/compile_unit.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace test
{
// Engine classes of the table: 0 cBaseClass (size 64), 1 cActor extends cBaseClass (size 128:
// float health at 64, int ammo at 68, short flags at 72; Move(float, float, float) float-only,
// latent Sleep(float), float GetHealth(), int Fire(int)), 2 cWidget without base (size 16: int
// width at 0). Statics: variable float gravity, constant int MAX_HP = 100, functions
// Print(string), int Random(int), GetInstance(int, any class).
std::vector<uint8_t> TestExportTable();

// A front end with the test table imported.
std::unique_ptr<cScrFrontEnd> NewFrontEnd();

// One source file "test" through parsing and the semantic passes.
struct tCompiled
{
    std::unique_ptr<cScrFrontEnd> frontEnd;
    bool parsed = false;
    int result = 0;

    cScrUnit& Unit() const { return frontEnd->Unit(); }
    // The first diagnostic line, or "" when there is none.
    std::string FirstDiagnostic() const;
};
tCompiled Compile(const std::string& source);
tCompiled CompileFiles(const std::vector<std::pair<std::string, std::string>>& files);

// Depth-first search of the checked tree.
cTreeNod* FindNode(cTreeNod* list, int op, int nth = 0);
// The node of a name, by identifier text.
cTreeNod* FindName(const cScrUnit& unit, cTreeNod* list, const char* name, int nth = 0);
// A class, function or variable definition of that name anywhere in the unit.
const cGlDef* FindDef(cScrUnit& unit, const char* name, int kind);
} // namespace test
