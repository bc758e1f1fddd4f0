// System error texts and drive types for the game.
#include "quorblet/io_tool.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>

const char* TranslateError(int code)
{
    static char text[512];
    text[0] = '\0';
    // strerrordesc_np knows which numbers have a message; the text itself comes in the user's
    // language, from the environment's locale rather than the program's.
    if (!strerrordesc_np(code)) return text;
    const locale_t user = newlocale(LC_MESSAGES_MASK, "", nullptr);
    const locale_t chosen = user ? user : newlocale(LC_MESSAGES_MASK, "C", nullptr);
    std::snprintf(text, sizeof text, "%s\n", chosen ? strerror_l(code, chosen) : strerrordesc_np(code));
    if (chosen) freelocale(chosen);
    return text;
}

unsigned GetDriveTypeA(char letter)
{
    return letter == 'C' || letter == 'c' ? kDriveFixed : kDriveNoRootDir;
}
