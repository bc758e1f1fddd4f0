// The global console and text console window: start-up, shut-down and rebuild.
#include "quorblet/cmd_line.h"
#include "quorblet/console.h"
#include "quorblet/console_wnd.h"
#include "quorblet/debug_system.h"

cConsole* console = nullptr;

namespace
{
constexpr char kConfigFile[] = "Cfg\\console.cfg";

cConsoleWnd* consoleWnd = nullptr;

bool HasSwitch(const char* name)
{
    // Search returns a token index, so a switch in first place gives 0 and still counts. Without a
    // command line no switch is set.
    return command_line && command_line->Search(name, 0) >= 0;
}

void OpenConsoleWnd()
{
    consoleWnd = new cConsoleWnd;
    consoleWnd->Init();
}

void DoneConsole()
{
    delete consoleWnd;
    consoleWnd = nullptr;
    delete console;
    console = nullptr;
}

tTermInfo g_doneConsole{DoneConsole, "DoneConsole", nullptr};
} // namespace

// Has to run after the command line is set up: HasSwitch finds nothing while command_line is null,
// and no text window opens.
void InitConsole()
{
    if (HasSwitch("-console") || HasSwitch("-dedicated"))
        OpenConsoleWnd();
    else if (HasSwitch("-console98"))
    {
        OpenConsoleWnd();
        cDebugSystem::WaitAfterTrace(1);
    }
    console = new cConsole;
    console->Load(kConfigFile);
    cDebugSystem::RegisterShutdownFunction(&g_doneConsole);
}

void ConsoleRestart()
{
    console = new cConsole;
}

// Drops the console alone; the text window stays until DoneConsole, so GetConsoleHandle still
// answers between this and ConsoleRestart.
void ConsoleShutDown()
{
    delete console;
    console = nullptr;
}

void* GetConsoleHandle()
{
    return consoleWnd ? consoleWnd->GetConsoleHandle() : nullptr;
}
