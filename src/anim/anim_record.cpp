// Class names of animation records.
#include "anim_record.h"

#include "quorblet/model_file.h"

// Reads a length byte, then that many characters, and adds the closing zero; on failure name may
// be partly written.
bool ReadAnimClassName(cModelFileLoad* file, char (&name)[ANIM_CLASS_NAME_MAX + 1])
{
    unsigned char length = 0;
    if (file->Read(&length, 1) != 1 || length == 0 || length > ANIM_CLASS_NAME_MAX) return false;
    if (file->ReadMem(name, length) != length) return false;
    name[length] = '\0';
    return true;
}
