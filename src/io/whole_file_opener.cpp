// Whole-file reads of the lower layers (command-line files, Lua and shader scripts) go through the
// file manager: installed as cWholeFile's opener when the library loads.
#include "core/cmdline/whole_file.h"

#include "quorblet/file_manager.h"

namespace
{
constexpr unsigned short kDefaultReadMode = 0x101;

class cManagedFileInput final : public cWholeFileInput
{
public:
    cManagedFileInput(cFileManager* manager, cFile* file) : m_manager(manager), m_file(file) {}
    ~cManagedFileInput() override { m_manager->Close(m_file); }
    cManagedFileInput(const cManagedFileInput&) = delete;
    cManagedFileInput& operator=(const cManagedFileInput&) = delete;

    int64_t GetSize() const override { return m_file->GetSize(); }
    int64_t Read(void* buffer, int64_t size) override { return m_file->Read(buffer, size); }

private:
    cFileManager* m_manager;
    cFile* m_file;
};

std::unique_ptr<cWholeFileInput> OpenThroughFileManager(const char* path)
{
    cFile* file = fileManager ? fileManager->Open(path, kDefaultReadMode) : nullptr;
    if (!file) return nullptr;
    return std::make_unique<cManagedFileInput>(fileManager, file);
}

[[maybe_unused]] const bool g_installed = (SetWholeFileOpener(&OpenThroughFileManager), true);
} // namespace
