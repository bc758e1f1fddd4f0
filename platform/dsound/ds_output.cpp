// The OpenAL Soft back end chosen from the sound devices and servers the machine has.
#include "dsound/ds_output.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <vector>

namespace platform::ds
{
namespace
{
namespace fs = std::filesystem;

const char* Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

bool Exists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The "drivers" value of the general section of an OpenAL Soft configuration file; empty when the
// file or the key is missing.
std::string ConfiguredDrivers(const fs::path& file)
{
    std::ifstream in(file);
    bool general = true; // keys before the first section belong to it
    for (std::string line; std::getline(in, line);)
    {
        line = Trimmed(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        if (line.front() == '[')
        {
            general = line == "[general]";
            continue;
        }
        const size_t equals = line.find('=');
        if (general && equals != std::string::npos && Trimmed(line.substr(0, equals)) == "drivers")
            return Trimmed(line.substr(equals + 1));
    }
    return {};
}

// The files OpenAL Soft reads its configuration from, in its order (later ones win).
std::vector<fs::path> ConfigurationFiles(const fs::path& root)
{
    std::vector<fs::path> files{root / "etc/openal/alsoft.conf"};
    const char* dirs = Environment("XDG_CONFIG_DIRS");
    files.push_back(dirs ? fs::path(std::string(dirs).substr(0, std::string(dirs).find(':'))) / "alsoft.conf"
                         : root / "etc/xdg/alsoft.conf");
    if (const char* home = Environment("HOME")) files.push_back(fs::path(home) / ".alsoftrc");
    if (const char* config = Environment("XDG_CONFIG_HOME"))
        files.push_back(fs::path(config) / "alsoft.conf");
    else if (const char* home = Environment("HOME"))
        files.push_back(fs::path(home) / ".config/alsoft.conf");
    if (const char* named = Environment("ALSOFT_CONF")) files.push_back(named);
    return files;
}

// The back ends the user named, in the environment or else in the configuration; empty if none.
std::string UserDrivers(const fs::path& root)
{
    if (const char* drivers = Environment("ALSOFT_DRIVERS")) return drivers;
    std::string drivers;
    for (const fs::path& file : ConfigurationFiles(root))
        if (std::string configured = ConfiguredDrivers(file); !configured.empty()) drivers = configured;
    return drivers;
}

bool HasSoundServer(const fs::path& root)
{
    if (Environment("PULSE_SERVER")) return true;
    if (const char* runtime = Environment("XDG_RUNTIME_DIR"))
        if (Exists(fs::path(runtime) / "pulse/native")) return true;
    return Exists(root / "run/pulse/native");
}

// A playback device of ALSA: /dev/snd/pcmC<card>D<device>p.
bool HasAlsaCard(const fs::path& root)
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(root / "dev/snd", error))
    {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("pcmC") && name.ends_with("p")) return true;
    }
    return false;
}
} // namespace

tSoundMachine LookAtSoundMachine(const std::string& root)
{
    const fs::path base(root);
    const std::string user = UserDrivers(base);
    return {!user.empty(), user == "null", HasSoundServer(base), HasAlsaCard(base), Exists(base / "dev/dsp")};
}

tOutputChoice ChooseOutput(const tSoundMachine& machine)
{
    if (machine.userChoice)
        return {"", machine.userNull
                        ? "the OpenAL Soft back ends chosen (ALSOFT_DRIVERS or its configuration) are "
                          "only the null one"
                        : ""};
    std::string drivers;
    for (const auto& [present, name] :
         {std::pair{machine.soundServer, "pulse,"}, std::pair{machine.alsaCard, "alsa,"},
          std::pair{machine.ossDevice, "oss,"}})
        if (present) drivers += name;
    // Null last: it takes over when no back end before it starts.
    const bool none = drivers.empty();
    return {drivers + "null", none ? "no sound card or sound server was found" : ""};
}

const tOutputChoice& PrepareSystemOutput()
{
    static tOutputChoice choice;
    static std::once_flag prepared;
    std::call_once(prepared,
                   []
                   {
                       choice = ChooseOutput(LookAtSoundMachine("/"));
                       if (!choice.drivers.empty()) setenv("ALSOFT_DRIVERS", choice.drivers.c_str(), 1);
                   });
    return choice;
}
} // namespace platform::ds
