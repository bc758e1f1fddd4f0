// The engine imports of a compiled project: its EXP names matched, by position, against the engine's
// export table. The first project fixes the maps; every later one must name the same entries.
#pragma once

#include "quorblet/xsc_format.h"

#include <vector>

// Import maps: engine class import -> replicator index (-1: cBaseClass), function import ->
// m_stFnc position, variable import -> m_stVar position.
struct tPrjImports
{
    std::vector<int> classes;
    std::vector<int> functions;
    std::vector<int> variables;
    // Per class import: the project's class flags (applied to the export information at commit).
    std::vector<int> classFlags;
};

// Builds the maps from the export names; false (logged) when a name is not exported here.
bool BuildImports(const tXscExp& exp, tPrjImports& imports);
// Checks the export names against the maps in use; false (logged) when they differ.
bool CheckExp(const tXscExp& exp, const tPrjImports& current);
// Makes the maps the class manager's and gives the replicators their project flags.
void ApplyImports(const tPrjImports& imports);
// The class manager's maps, as in use now (empty when no project was loaded).
tPrjImports CurrentImports();
