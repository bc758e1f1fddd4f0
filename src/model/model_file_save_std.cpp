// The model-file writer over a standard-library file.
#include "model/model_file_pool.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_file.h"

#include "quorblet/model_log.h"
#include <new>

// Writes model files through stdio, creating the file or emptying an existing one. A null path
// gives a stream that has not opened a file, while a path that cannot be opened gives null. Create
// sets m_bOwnsFile after a successful open, and the destructor closes the file on that flag.
// Without a file, seeks and writes do nothing.
cModelFileSaveStd* cModelFileSaveStd::Create(const char* path)
{
    auto* stream = new (ModelFileStreamMemory(sizeof(cModelFileSaveStd))) cModelFileSaveStd;
    if (!stream || !path) return stream;
    stream->m_pFile = std::fopen(path, "wb");
    if (!stream->m_pFile)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Couldn't open '%s' for writing\n", path);
        stream->Destroy();
        return nullptr;
    }
    stream->m_bOwnsFile = true;
    return stream;
}

cModelFileSaveStd::~cModelFileSaveStd()
{
    if (m_bOwnsFile && m_pFile) std::fclose(m_pFile);
}

void cModelFileSaveStd::SetPos(unsigned position)
{
    if (m_pFile) std::fseek(m_pFile, static_cast<long>(position), SEEK_SET);
}

unsigned cModelFileSaveStd::GetPos()
{
    return m_pFile ? static_cast<unsigned>(std::ftell(m_pFile)) : 0;
}

void cModelFileSaveStd::WriteMem(const void* data, unsigned bytes)
{
    if (m_pFile && bytes) std::fwrite(data, 1, bytes, m_pFile);
}
