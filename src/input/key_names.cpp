// The default key name table and the name and character look-ups.
#include "quorblet/input.h"

#include <cstdio>

namespace
{
// This is both the number of codes that own a record and the index of the first shared controller
// record. The table is indexed by code with no search, so the position of a row is its meaning:
// inserting or dropping one shifts the name of every code after it. With 270 own records and 56
// shared ones the table has 326 rows. A surplus row does not compile, but a missing one leaves a
// zero-filled record at the end, so an unused code still needs its "<>" row.
constexpr int kNamedCodes = KEY_JOY_BASE; // codes with a record of their own; controllers share the rest

// Codes 0 ... 269, then the 56 offsets of one controller, which all four share.
const tKeyInfo kDefaultKeyNames[kNamedCodes + KEY_JOY_CODES] = {
    {0, 0, "<>"},               // 0
    {0, 0, "escape"},           // 1
    {'1', '!', "1"},            // 2
    {'2', '@', "2"},            // 3
    {'3', '#', "3"},            // 4
    {'4', '$', "4"},            // 5
    {'5', '%', "5"},            // 6
    {'6', '^', "6"},            // 7
    {'7', '&', "7"},            // 8
    {'8', '*', "8"},            // 9
    {'9', '(', "9"},            // 10
    {'0', ')', "0"},            // 11
    {'-', '_', "minus"},        // 12
    {'=', '+', "equals"},       // 13
    {0, 0, "back"},             // 14
    {0, 0, "tab"},              // 15
    {'q', 'Q', "q"},            // 16
    {'w', 'W', "w"},            // 17
    {'e', 'E', "e"},            // 18
    {'r', 'R', "r"},            // 19
    {'t', 'T', "t"},            // 20
    {'y', 'Y', "y"},            // 21
    {'u', 'U', "u"},            // 22
    {'i', 'I', "i"},            // 23
    {'o', 'O', "o"},            // 24
    {'p', 'P', "p"},            // 25
    {'[', '{', "lbracket"},     // 26
    {']', '}', "rbracket"},     // 27
    {0, 0, "return"},           // 28
    {0, 0, "lcontrol"},         // 29
    {'a', 'A', "a"},            // 30
    {'s', 'S', "s"},            // 31
    {'d', 'D', "d"},            // 32
    {'f', 'F', "f"},            // 33
    {'g', 'G', "g"},            // 34
    {'h', 'H', "h"},            // 35
    {'j', 'J', "j"},            // 36
    {'k', 'K', "k"},            // 37
    {'l', 'L', "l"},            // 38
    {';', ':', "semicolon"},    // 39
    {'\'', '"', "apostrophe"},  // 40
    {'`', '~', "grave"},        // 41
    {0, 0, "lshift"},           // 42
    {'\\', '|', "backslash"},   // 43
    {'z', 'Z', "z"},            // 44
    {'x', 'X', "x"},            // 45
    {'c', 'C', "c"},            // 46
    {'v', 'V', "v"},            // 47
    {'b', 'B', "b"},            // 48
    {'n', 'N', "n"},            // 49
    {'m', 'M', "m"},            // 50
    {',', '<', "comma"},        // 51
    {'.', '>', "period"},       // 52
    {'/', '?', "slash"},        // 53
    {0, 0, "rshift"},           // 54
    {'*', '*', "multiply"},     // 55
    {0, 0, "l-alt"},            // 56
    {' ', ' ', "space"},        // 57
    {0, 0, "caps lock"},        // 58
    {0, 0, "F1"},               // 59
    {0, 0, "F2"},               // 60
    {0, 0, "F3"},               // 61
    {0, 0, "F4"},               // 62
    {0, 0, "F5"},               // 63
    {0, 0, "F6"},               // 64
    {0, 0, "F7"},               // 65
    {0, 0, "F8"},               // 66
    {0, 0, "F9"},               // 67
    {0, 0, "F10"},              // 68
    {0, 0, "numlock"},          // 69
    {0, 0, "scroll"},           // 70
    {'7', 0, "numpad7"},        // 71
    {'8', 0, "numpad8"},        // 72
    {'9', 0, "numpad9"},        // 73
    {'-', '-', "subtract"},     // 74
    {'4', 0, "numpad4"},        // 75
    {'5', 0, "numpad5"},        // 76
    {'6', 0, "numpad6"},        // 77
    {'+', '+', "add"},          // 78
    {'1', 0, "numpad1"},        // 79
    {'2', 0, "numpad2"},        // 80
    {'3', 0, "numpad3"},        // 81
    {'0', 0, "numpad0"},        // 82
    {'.', '.', "decimal"},      // 83
    {0, 0, "<>"},               // 84
    {0, 0, "<>"},               // 85
    {0, 0, "oem_102"},          // 86
    {0, 0, "F11"},              // 87
    {0, 0, "F12"},              // 88
    {0, 0, "<>"},               // 89
    {0, 0, "<>"},               // 90
    {0, 0, "<>"},               // 91
    {0, 0, "<>"},               // 92
    {0, 0, "<>"},               // 93
    {0, 0, "<>"},               // 94
    {0, 0, "<>"},               // 95
    {0, 0, "<>"},               // 96
    {0, 0, "<>"},               // 97
    {0, 0, "<>"},               // 98
    {0, 0, "<>"},               // 99
    {0, 0, "F13"},              // 100
    {0, 0, "F14"},              // 101
    {0, 0, "F15"},              // 102
    {0, 0, "<>"},               // 103
    {0, 0, "<>"},               // 104
    {0, 0, "<>"},               // 105
    {0, 0, "<>"},               // 106
    {0, 0, "<>"},               // 107
    {0, 0, "<>"},               // 108
    {0, 0, "<>"},               // 109
    {0, 0, "<>"},               // 110
    {0, 0, "<>"},               // 111
    {0, 0, "kana"},             // 112
    {0, 0, "<>"},               // 113
    {0, 0, "<>"},               // 114
    {0, 0, "abnt_c1"},          // 115
    {0, 0, "<>"},               // 116
    {0, 0, "<>"},               // 117
    {0, 0, "<>"},               // 118
    {0, 0, "<>"},               // 119
    {0, 0, "<>"},               // 120
    {0, 0, "convert"},          // 121
    {0, 0, "<>"},               // 122
    {0, 0, "noconvert"},        // 123
    {0, 0, "<>"},               // 124
    {0, 0, "yen"},              // 125
    {0, 0, "abnt_c2"},          // 126
    {0, 0, "<>"},               // 127
    {0, 0, "<>"},               // 128
    {0, 0, "<>"},               // 129
    {0, 0, "<>"},               // 130
    {0, 0, "<>"},               // 131
    {0, 0, "<>"},               // 132
    {0, 0, "<>"},               // 133
    {0, 0, "<>"},               // 134
    {0, 0, "<>"},               // 135
    {0, 0, "<>"},               // 136
    {0, 0, "<>"},               // 137
    {0, 0, "<>"},               // 138
    {0, 0, "<>"},               // 139
    {0, 0, "<>"},               // 140
    {'=', '=', "numpadequals"}, // 141
    {0, 0, "<>"},               // 142
    {0, 0, "<>"},               // 143
    {0, 0, "prevtrack"},        // 144
    {0, 0, "at"},               // 145
    {0, 0, "colon"},            // 146
    {'_', '_', "underline"},    // 147
    {0, 0, "kanji"},            // 148
    {0, 0, "stop"},             // 149
    {0, 0, "ax"},               // 150
    {0, 0, "unlabeled"},        // 151
    {0, 0, "<>"},               // 152
    {0, 0, "nexttrack"},        // 153
    {0, 0, "<>"},               // 154
    {0, 0, "<>"},               // 155
    {0, 0, "numenter"},         // 156
    {0, 0, "rcontrol"},         // 157
    {0, 0, "<>"},               // 158
    {0, 0, "<>"},               // 159
    {0, 0, "mute"},             // 160
    {0, 0, "calculator"},       // 161
    {0, 0, "playpause"},        // 162
    {0, 0, "<>"},               // 163
    {0, 0, "mediastop"},        // 164
    {0, 0, "<>"},               // 165
    {0, 0, "<>"},               // 166
    {0, 0, "<>"},               // 167
    {0, 0, "<>"},               // 168
    {0, 0, "<>"},               // 169
    {0, 0, "<>"},               // 170
    {0, 0, "<>"},               // 171
    {0, 0, "<>"},               // 172
    {0, 0, "<>"},               // 173
    {0, 0, "volumedown"},       // 174
    {0, 0, "<>"},               // 175
    {0, 0, "volumeup"},         // 176
    {0, 0, "<>"},               // 177
    {0, 0, "webhome"},          // 178
    {',', ',', "numpadcomma"},  // 179
    {0, 0, "<>"},               // 180
    {'/', '/', "divide"},       // 181
    {0, 0, "<>"},               // 182
    {0, 0, "sysrq"},            // 183
    {0, 0, "r-alt"},            // 184
    {0, 0, "<>"},               // 185
    {0, 0, "<>"},               // 186
    {0, 0, "<>"},               // 187
    {0, 0, "<>"},               // 188
    {0, 0, "<>"},               // 189
    {0, 0, "<>"},               // 190
    {0, 0, "<>"},               // 191
    {0, 0, "<>"},               // 192
    {0, 0, "<>"},               // 193
    {0, 0, "<>"},               // 194
    {0, 0, "<>"},               // 195
    {0, 0, "<>"},               // 196
    {0, 0, "pause"},            // 197
    {0, 0, "<>"},               // 198
    {0, 0, "home"},             // 199
    {0, 0, "up"},               // 200
    {0, 0, "PgUp"},             // 201
    {0, 0, "<>"},               // 202
    {0, 0, "left"},             // 203
    {0, 0, "<>"},               // 204
    {0, 0, "right"},            // 205
    {0, 0, "<>"},               // 206
    {0, 0, "end"},              // 207
    {0, 0, "down"},             // 208
    {0, 0, "PgDown"},           // 209
    {0, 0, "insert"},           // 210
    {0, 0, "delete"},           // 211
    {0, 0, "<>"},               // 212
    {0, 0, "<>"},               // 213
    {0, 0, "<>"},               // 214
    {0, 0, "<>"},               // 215
    {0, 0, "<>"},               // 216
    {0, 0, "<>"},               // 217
    {0, 0, "<>"},               // 218
    {0, 0, "lwin"},             // 219
    {0, 0, "rwin"},             // 220
    {0, 0, "apps"},             // 221
    {0, 0, "power"},            // 222
    {0, 0, "sleep"},            // 223
    {0, 0, "<>"},               // 224
    {0, 0, "<>"},               // 225
    {0, 0, "<>"},               // 226
    {0, 0, "wake"},             // 227
    {0, 0, "<>"},               // 228
    {0, 0, "websearch"},        // 229
    {0, 0, "webfavorites"},     // 230
    {0, 0, "webrefresh"},       // 231
    {0, 0, "webstop"},          // 232
    {0, 0, "webforward"},       // 233
    {0, 0, "webback"},          // 234
    {0, 0, "mycomputer"},       // 235
    {0, 0, "mail"},             // 236
    {0, 0, "mediaselect"},      // 237
    {0, 0, "<>"},               // 238
    {0, 0, "<>"},               // 239
    {0, 0, "<>"},               // 240
    {0, 0, "<>"},               // 241
    {0, 0, "<>"},               // 242
    {0, 0, "<>"},               // 243
    {0, 0, "<>"},               // 244
    {0, 0, "<>"},               // 245
    {0, 0, "<>"},               // 246
    {0, 0, "<>"},               // 247
    {0, 0, "<>"},               // 248
    {0, 0, "<>"},               // 249
    {0, 0, "<>"},               // 250
    {0, 0, "<>"},               // 251
    {0, 0, "<>"},               // 252
    {0, 0, "<>"},               // 253
    {0, 0, "<>"},               // 254
    {0, 0, "<>"},               // 255
    {0, 0, "Mouse 1"},          // 256
    {0, 0, "Mouse 2"},          // 257
    {0, 0, "Mouse 3"},          // 258
    {0, 0, "Mouse 4"},          // 259
    {0, 0, "Mouse 5"},          // 260
    {0, 0, "Mouse 6"},          // 261
    {0, 0, "Mouse 7"},          // 262
    {0, 0, "Mouse 8"},          // 263
    {0, 0, "Mouse x+"},         // 264
    {0, 0, "Mouse x-"},         // 265
    {0, 0, "Mouse y+"},         // 266
    {0, 0, "Mouse y-"},         // 267
    {0, 0, "Wheel Up"},         // 268
    {0, 0, "Wheel Dn"},         // 269
    {0, 0, "B1"},               // controller offset 0
    {0, 0, "B2"},               // controller offset 1
    {0, 0, "B3"},               // controller offset 2
    {0, 0, "B4"},               // controller offset 3
    {0, 0, "B5"},               // controller offset 4
    {0, 0, "B6"},               // controller offset 5
    {0, 0, "B7"},               // controller offset 6
    {0, 0, "B8"},               // controller offset 7
    {0, 0, "B9"},               // controller offset 8
    {0, 0, "B10"},              // controller offset 9
    {0, 0, "B11"},              // controller offset 10
    {0, 0, "B12"},              // controller offset 11
    {0, 0, "B13"},              // controller offset 12
    {0, 0, "B14"},              // controller offset 13
    {0, 0, "B15"},              // controller offset 14
    {0, 0, "B16"},              // controller offset 15
    {0, 0, "B17"},              // controller offset 16
    {0, 0, "B18"},              // controller offset 17
    {0, 0, "B19"},              // controller offset 18
    {0, 0, "B20"},              // controller offset 19
    {0, 0, "B21"},              // controller offset 20
    {0, 0, "B22"},              // controller offset 21
    {0, 0, "B23"},              // controller offset 22
    {0, 0, "B24"},              // controller offset 23
    {0, 0, "B25"},              // controller offset 24
    {0, 0, "B26"},              // controller offset 25
    {0, 0, "B27"},              // controller offset 26
    {0, 0, "B28"},              // controller offset 27
    {0, 0, "B29"},              // controller offset 28
    {0, 0, "B30"},              // controller offset 29
    {0, 0, "B31"},              // controller offset 30
    {0, 0, "B32"},              // controller offset 31
    {0, 0, "AxeX-"},            // controller offset 32
    {0, 0, "AxeX+"},            // controller offset 33
    {0, 0, "AxeY-"},            // controller offset 34
    {0, 0, "AxeY+"},            // controller offset 35
    {0, 0, "AxeZ-"},            // controller offset 36
    {0, 0, "AxeZ+"},            // controller offset 37
    {0, 0, "RotX-"},            // controller offset 38
    {0, 0, "RotX+"},            // controller offset 39
    {0, 0, "RotY-"},            // controller offset 40
    {0, 0, "RotY+"},            // controller offset 41
    {0, 0, "RotZ-"},            // controller offset 42
    {0, 0, "RotZ+"},            // controller offset 43
    {0, 0, "S1-"},              // controller offset 44
    {0, 0, "S1+"},              // controller offset 45
    {0, 0, "S2-"},              // controller offset 46
    {0, 0, "S2+"},              // controller offset 47
    {0, 0, "Hat1"},             // controller offset 48
    {0, 0, "Hat2"},             // controller offset 49
    {0, 0, "Hat3"},             // controller offset 50
    {0, 0, "Hat4"},             // controller offset 51
    {0, 0, "Hat5"},             // controller offset 52
    {0, 0, "Hat6"},             // controller offset 53
    {0, 0, "Hat7"},             // controller offset 54
    {0, 0, "Hat8"},             // controller offset 55
};
} // namespace

// Points the look-ups at the built-in table. Until this has run, or a custom table has been set,
// GetKeyName answers "Invalid key" and Scan2ASCII answers 0 for every code. It replaces whatever
// table was selected before, so a custom table set ahead of an Init that calls this is lost and
// has to be set again afterwards. Calling it again is also the way back from a custom table to the
// default names.
void cInputSystem::InitKeyTables()
{
    // Only the address is taken. The default table is a constant with static storage, so the
    // pointer stays good until the program ends and there is nothing to release when another table
    // takes its place.
    m_keyNames = kDefaultKeyNames;
}

// Replaces names and characters together, since both look-ups read the same records. The table
// must have the layout of the default one: a record for each code below kNamedCodes, then
// KEY_JOY_CODES records shared by the controllers. No length is passed and none is checked, so a
// shorter table would be read past its end. Null does not bring the defaults back; it switches
// both look-ups off until a table is set again.
void cInputSystem::SetCustomKeyNames(const tKeyInfo* table)
{
    // The records are not copied. The caller's table has to stay alive for as long as it is
    // selected, and later changes to it show up in the next look-up. Names handed out earlier for
    // codes below kNamedCodes still point to the text of the previous table.
    m_keyNames = table;
}

// Turns a code into display text in one of three ways: a fixed text for a code out of range, the
// record's own name for keyboard and mouse codes, and a composed name for controller codes. With
// the default table, 30 gives "a", 256 gives "Mouse 1" and 270 gives "Joy1-B1". A code in range
// that has no key gives "<>", not "Invalid key", so a caller that wants to skip unused codes has
// to test for both texts.
const char* cInputSystem::GetKeyName(int code)
{
    // Without a table (before Init, or a null custom table) no code is known.
    if (!m_keyNames || code < 0 || code >= KEY_CODE_COUNT) return "Invalid key";
    // These names come straight from the table, so unlike the composed ones they survive later
    // calls. The test must also stay ahead of the arithmetic below, which needs a code at or above
    // KEY_JOY_BASE: for 269 the difference is -1, which would give controller 0 with offset -1 and
    // so pick the record of the wheel instead of a controller's.
    if (code < kNamedCodes) return m_keyNames[code].name;
    // One buffer for every call: the next call overwrites it.
    static char joyName[32];
    // Controller codes lie in consecutive blocks of KEY_JOY_CODES, one block for each controller,
    // and the division gives the block counted from 0. Codes 270 to 325 give 0, and 326 gives 56 /
    // 56 = 1, the first code of the second controller.
    const int controller = (code - KEY_JOY_BASE) / KEY_JOY_CODES;
    // The remainder is the place within the block, 0 to 55, whichever controller the code belongs
    // to. This is what lets the controllers share one set of records: 272 and 328 both give 2, the
    // record "B3". Divisor and base must match those of the line above, or number and name would
    // come from different blocks.
    const int offset = (code - KEY_JOY_BASE) % KEY_JOY_CODES;
    // Controllers are counted from 1 in the text. Code 358 traced through: 358 - 270 = 88, so the
    // controller is 1 and the offset 32; record 270 + 32 = 302 is "AxeX-", and the result is
    // "Joy2-AxeX-". The default names fit easily, but a custom one can be any length: snprintf
    // cuts the text at 31 characters and still ends it with a zero. The prefix takes five of them,
    // which leaves 26 for the name.
    std::snprintf(joyName, sizeof joyName, "Joy%d-%s", controller + 1, m_keyNames[kNamedCodes + offset].name);
    return joyName;
}

// Gives the character a key types according to the selected table, or 0 when it types none, as for
// "escape" or "F1". The keyboard layout set in the operating system plays no part, so another
// layout needs a custom table. Only the argument shifted chooses between the two characters; the
// state of caps lock is not looked at, and a caller that wants it to count has to work it into
// that argument.
int cInputSystem::Scan2ASCII(int code, int shifted)
{
    // The upper limit is inclusive, so the first mouse button still reaches the table, while the
    // codes above it get 0 without a look-up. In the default table the mouse and controller
    // records hold no characters, so the limit makes a difference only for a custom table that has
    // characters there.
    if (!m_keyNames || code < 0 || code > KEY_MOUSE_BUTTON_1) return 0;
    // The shifted character is stored, not computed, because no rule links the two: code 3 gives
    // '2' or '@', and code 30 gives 'a' or 'A'. Any nonzero value of shifted counts as shifted. A
    // record may also have just one of them: code 71, "numpad7", gives '7' plain but 0 when
    // shifted, whereas code 78, "add", gives '+' both ways.
    return shifted ? m_keyNames[code].shifted : m_keyNames[code].normal;
}
