// Lists of export keys (a class's functions and variables, the static lists), from their pool.
#pragma once

#include "quorblet/list.h"

class cExportKey;

cList<cExportKey*>* CreateExportKeyList();
// Destroys every key, then the list; null is ignored.
void DestroyExportKeyList(cList<cExportKey*>*& keys);
