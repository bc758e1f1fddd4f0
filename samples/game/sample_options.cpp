#include "sample_options.h"

#include "sample_arguments.h"

#include <charconv>
#include <cstring>

namespace
{
bool ParseFrames(const char* text, int& frames)
{
    const char* end = text + std::strlen(text);
    const auto [stop, problem] = std::from_chars(text, end, frames);
    return problem == std::errc() && stop == end && frames >= 0;
}
} // namespace

bool ParseSampleOptions(int argc, char** argv, tSampleOptions& options, std::string& error)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string name = argv[i];
        const bool takesValue =
            name == "-frames" || name == "-data" || name == "-render" || name == "-exec" || name == "-level";
        if (takesValue && i + 1 >= argc)
        {
            error = name + " needs a value";
            return false;
        }
        if (name == "-frames")
        {
            if (!ParseFrames(argv[++i], options.frames))
            {
                error =
                    "-frames wants a whole number of frames, 0 or more, not \"" + std::string(argv[i]) + "\"";
                return false;
            }
        }
        else if (name == "-data")
            options.data = argv[++i];
        else if (name == "-render")
        {
            const std::string device = argv[++i];
            if (device != "null")
            {
                error = "-render knows only \"null\", not \"" + device + "\"";
                return false;
            }
            options.nullRender = true;
        }
        else if (name == "-exec")
            options.exec = argv[++i];
        else if (name == "-level")
        {
            options.level = argv[++i];
            if (!sample_arguments::IsName(options.level.c_str()))
            {
                error =
                    "-level wants a level's name (letters, digits, _ and -), not \"" + options.level + "\"";
                return false;
            }
        }
        else if (ParseNetOption(argc, argv, i, options.net, error))
        {
            if (!error.empty()) return false;
        }
        else if (name != "-console")
            options.warnings.push_back("unknown argument \"" + name + "\" ignored");
    }
    return true;
}
