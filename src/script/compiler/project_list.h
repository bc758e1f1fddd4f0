// Expansion of a ".spl" project list into its source names: one name a line, empty lines
// ignored, a nested ".spl" expanded in place. A list that includes itself, directly or through
// other lists, is an error instead of an endless expansion.
#pragma once

#include <functional>
#include <string>
#include <vector>

class cScrDiagnostics;

// Reads a whole file by name; false when it cannot be opened.
using tScrListReader = std::function<bool(const std::string& name, std::string* text)>;

// Appends the source names of the list to files; false (with a diagnostic) on a missing list or
// a cycle.
bool ScrExpandProjectList(const std::string& name, const tScrListReader& read, cScrDiagnostics& diagnostics,
                          std::vector<std::string>* files);
