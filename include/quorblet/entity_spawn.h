// Entities made from a level's ENTITIES text: blocks of "key" "value" lines between braces, the
// "classname" naming the entity type, every other key handed to the new entity's HandleKey.
// An entity of another scenario than the active one is dropped; a block of an unknown type is
// logged and skipped; text that is not such blocks stops the spawning with a log line.
#pragma once

#include <cstddef>

class cObjManager;

// The number of entities added to the manager, or -1 when the text is damaged (those added
// before the damage stay).
int SpawnEntities(const char* text, size_t size, cObjManager& manager);
