// The symbol handler behind the Dh lookups: the process's modules with their symbol tables and
// line tables (elfutils), opened by DhInit.
#pragma once

// True once DhInit has opened the handler; lookups and call stacks need it.
bool SymbolsReady();
