// Report dialogs 102 (failed assertion) and 103 (unhandled exception) as message boxes. The
// "Write full memory dump" check box is a button that flips its mark and shows the box again.
#include "dbghelp/bounded_text.h"
#include "dbghelp/dbghelp_constants.h"
#include "dialog/message_box.h"
#include "quorblet/debug_system.h"

namespace
{
constexpr int kFullDumpToggle = 1003;

struct tDialogResource
{
    int id;
    const char* caption;
    bool canContinue;
};

constexpr tDialogResource kDialogs[] = {
    {DH_DIALOG_ASSERTION, "ASSERTION FAILED", true},
    {DH_DIALOG_EXCEPTION, "UNHANDELED EXCEPTION INFORMATION", false},
};

const tDialogResource* FindDialog(int id)
{
    for (const tDialogResource& dialog : kDialogs)
        if (dialog.id == id) return &dialog;
    return nullptr;
}

// EXIT, BREAK, CONTINUE when the dialog has it, and the full-dump toggle; the default is
// CONTINUE where there is one, else EXIT.
int DialogButtons(const tDialogResource& dialog, bool fullDump, platform::tMessageBoxButton (&buttons)[4])
{
    int count = 0;
    buttons[count++] = {DH_RESULT_EXIT, "EXIT", !dialog.canContinue};
    buttons[count++] = {DH_RESULT_BREAK, "BREAK", false};
    if (dialog.canContinue) buttons[count++] = {DH_RESULT_CONTINUE, "CONTINUE", true};
    buttons[count++] = {kFullDumpToggle,
                        fullDump ? "[x] Write full memory dump" : "[ ] Write full memory dump", false};
    return count;
}
} // namespace

int DhMessageBox(tWindowHandle owner, const char* text, int dialogId, int* result, int* fullDump)
{
    const tDialogResource* dialog = FindDialog(dialogId);
    if (!dialog) return 0;
    static char shown[kDialogTextLength + 1];
    CopyText(shown, sizeof shown, text ? text : "");
    bool dump = false;
    for (;;)
    {
        platform::tMessageBoxButton buttons[4];
        const int count = DialogButtons(*dialog, dump, buttons);
        const int pressed = platform::ShowMessageBox(owner, dialog->caption, shown, buttons, count);
        if (pressed == platform::kMessageBoxUnavailable) return 0;
        if (pressed == kFullDumpToggle)
            dump = !dump;
        else if (pressed != platform::kMessageBoxClosed) // closing the box is not a choice
        {
            if (result) *result = pressed;
            if (fullDump) *fullDump = dump ? 1 : 0;
            return 1;
        }
    }
}
