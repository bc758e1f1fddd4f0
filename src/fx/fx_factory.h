// The classes behind the class ids of FXInfo and FXMod in create mode.
#pragma once

#include <cstdint>

class cFXBase;
class cModBase;

// A new effect of the class, or null for an id that names no effect class built here.
cFXBase* NewEffectOfClass(uint32_t classId);
// A new modifier of the class, or null for an id that names no modifier class built here.
cModBase* NewModifierOfClass(uint32_t classId);
// Whether the modifier writes its owner's particle records, so that it fits only the effect
// classes the class table lists for it.
bool ModifierWritesOwnerRecords(uint32_t classId);
