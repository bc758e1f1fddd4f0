// Opening the sound device: the OpenAL Soft back end chosen from what a machine has (sound server,
// ALSA card, OSS device, the user's own choice in the environment or a configuration file), and
// on this machine, in a process of its own, a device that opens without a word on standard error
// and one log line when sound is off.
#include "dsound/ds_device.h"
#include "dsound/ds_output.h"

#include "quorblet/debug_system.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace
{
using platform::ds::tSoundMachine;

// Sets the environment variables the choice reads for one scope, and puts them back after it.
class cSoundEnvironment
{
public:
    cSoundEnvironment()
    {
        for (const char* name : kNames)
        {
            const char* value = std::getenv(name);
            m_saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    ~cSoundEnvironment()
    {
        for (size_t i = 0; i < std::size(kNames); ++i)
            if (m_saved[i])
                setenv(kNames[i], m_saved[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
    }
    cSoundEnvironment(const cSoundEnvironment&) = delete;
    cSoundEnvironment& operator=(const cSoundEnvironment&) = delete;

    static constexpr const char* kNames[] = {"ALSOFT_DRIVERS",  "ALSOFT_CONF", "XDG_CONFIG_DIRS",
                                             "XDG_CONFIG_HOME", "HOME",        "PULSE_SERVER",
                                             "XDG_RUNTIME_DIR"};

private:
    std::vector<std::optional<std::string>> m_saved;
};

bool SameMachine(const tSoundMachine& a, const tSoundMachine& b)
{
    return a.userChoice == b.userChoice && a.userNull == b.userNull && a.soundServer == b.soundServer &&
           a.alsaCard == b.alsaCard && a.ossDevice == b.ossDevice;
}

TEST(SoundOutput, TheChoiceFollowsWhatTheMachineHas)
{
    const struct
    {
        tSoundMachine machine;
        const char* drivers;
        bool silent;
    } cases[] = {
        {{}, "null", true},
        {{.soundServer = true}, "pulse,null", false},
        {{.alsaCard = true}, "alsa,null", false},
        {{.ossDevice = true}, "oss,null", false},
        {{.soundServer = true, .alsaCard = true, .ossDevice = true}, "pulse,alsa,oss,null", false},
        {{.userChoice = true, .alsaCard = true}, "", false},
        {{.userChoice = true, .userNull = true, .soundServer = true}, "", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.drivers);
        const platform::ds::tOutputChoice choice = platform::ds::ChooseOutput(c.machine);
        EXPECT_EQ(choice.drivers, c.drivers);
        EXPECT_EQ(choice.silence.empty(), !c.silent) << choice.silence;
    }
}

// Each case is a machine made of files under a folder of its own, with the environment pointing
// into it.
TEST(SoundOutput, TheMachineIsSeenFromItsFilesAndEnvironment)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;       // path under the root, content
        std::vector<std::pair<const char*, std::string>> environment; // "@" stands for the root
        tSoundMachine expected;
    } cases[] = {
        {"nothing", {{"dev/null", ""}}, {}, {}},
        {"alsa playback", {{"dev/snd/controlC0", ""}, {"dev/snd/pcmC0D0p", ""}}, {}, {.alsaCard = true}},
        {"alsa capture only", {{"dev/snd/pcmC0D0c", ""}}, {}, {}},
        {"oss", {{"dev/dsp", ""}}, {}, {.ossDevice = true}},
        {"server socket",
         {{"run/user/pulse/native", ""}},
         {{"XDG_RUNTIME_DIR", "@/run/user"}},
         {.soundServer = true}},
        {"system server", {{"run/pulse/native", ""}}, {}, {.soundServer = true}},
        {"server named", {}, {{"PULSE_SERVER", "tcp:localhost"}}, {.soundServer = true}},
        {"environment", {}, {{"ALSOFT_DRIVERS", "alsa"}}, {.userChoice = true}},
        {"environment null", {}, {{"ALSOFT_DRIVERS", "null"}}, {.userChoice = true, .userNull = true}},
        {"system file", {{"etc/openal/alsoft.conf", "# sound\ndrivers = pulse\n"}}, {}, {.userChoice = true}},
        {"home file",
         {{"home/.config/alsoft.conf", "[general]\ndrivers=null # quiet\n"}},
         {{"HOME", "@/home"}},
         {.userChoice = true, .userNull = true}},
        {"commented", {{"etc/openal/alsoft.conf", "#drivers = alsa\n"}}, {}, {}},
        {"other section", {{"etc/xdg/alsoft.conf", "[alsa]\ndrivers = x\n"}}, {}, {}},
        {"named file",
         {{"mine.conf", "drivers = oss\n"}},
         {{"ALSOFT_CONF", "@/mine.conf"}},
         {.userChoice = true}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const test::TempDir root;
        const cSoundEnvironment environment;
        for (const auto& [path, content] : c.files)
        {
            std::filesystem::create_directories(std::filesystem::path(root.File(path)).parent_path());
            test::WriteWholeFile(root.File(path), content);
        }
        for (const auto& [name, value] : c.environment)
            setenv(name, value.starts_with("@") ? (root.Path() + value.substr(1)).c_str() : value.c_str(), 1);
        EXPECT_TRUE(SameMachine(platform::ds::LookAtSoundMachine(root.Path()), c.expected));
    }
}

// In a process of its own, since OpenAL Soft picks its back end once a process: with no back end
// named by the user, the device opens, standard error stays empty, and when this machine has no
// sound output one log line says that sound is off.
TEST(SoundOutput, TheSystemDeviceOpensQuietly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("ALSOFT_DRIVERS");
            const bool silent =
                !platform::ds::ChooseOutput(platform::ds::LookAtSoundMachine("/")).silence.empty();
            if (!cDebugSystem::FindChannel(LOG_CHANNEL_APP)) cDebugSystem::AddChannel(LOG_CHANNEL_APP, "APP");
            cDebugSystem::OpenChannel(LOG_CHANNEL_APP, LOG_TO_FILE);
            test::LogCapture log;
            const bool opened = platform::ds::cDevice::Create() != nullptr;
            const std::string text = log.Text();
            const size_t line = text.find("Sound is off: ");
            const bool oneLine =
                line != std::string::npos && text.find("Sound is off: ", line + 1) == std::string::npos;
            std::exit(!opened ? 1 : silent != oneLine ? 2 : 0);
        },
        ::testing::ExitedWithCode(0), "^$");
}
} // namespace
