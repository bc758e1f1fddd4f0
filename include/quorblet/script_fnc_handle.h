// Handles of script members that engine code resolves once by name and then calls or reads
// through the class manager: cFncHandle names a script function (its start instruction and frame)
// or an exported engine function (its key); tVarHandle a script or engine variable's byte offset.
#pragma once

class cExportInf;
class cExportKey;

struct cFncHandle
{
    const char* name = nullptr; // shared with the machine's name table
    int bucket = 0;             // the name's bucket in a state's function-name hash
    int entry = 0;              // script function: start instruction pointer
    int frameSize = 0;          // script function: frame size in bytes; engine: key position
    int paramCount = 0;         // parameter words
    int returnType = 0;         // 0 for an engine function
    int classIndex = -1;        // the script class it was resolved for
    int engine = 0;             // 1: an exported engine function
    cExportInf* exportInf = nullptr;
    cExportKey* key = nullptr; // engine function: called through its typed adapter

    static cFncHandle* Create() { return new cFncHandle; }
    static void Destroy(cFncHandle*& handle)
    {
        delete handle;
        handle = nullptr;
    }
};

// A variable's byte offset: from the object position on its data stack (engine 0), or into the
// engine object (engine 1, an exported variable).
struct tVarHandle
{
    int offset = 0;
    int engine = 0;
    int type = 0;
};
