// Symbol names as call stacks print them: demangled, without parameter list, qualifiers or the
// compiler's clone suffixes ("cDebugSystem::AssertHelper", not its mangled or full signature).
#pragma once

// Writes the printable name of a (possibly mangled) symbol, cut to size-1 characters.
void PrintableSymbolName(const char* symbol, char* destination, int size);
