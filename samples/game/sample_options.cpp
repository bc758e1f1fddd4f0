/*
 * Turns the command line into tSampleOptions, reading the words from left to right.
 * ParseSampleOptions handles a switch and its value itself or hands the word to ParseNetOption,
 * which moves the shared index past what it used. The first bad value stops the parse with the
 * reason in error and leaves options partly filled, while an unknown word just adds a warning.
 */
#include "sample_options.h"

#include "sample_arguments.h"
#include "sample_camera_path.h"

#include <charconv>
#include <cstring>

namespace
{
bool ParseFrames(const char* text, int& frames)
{
    const char* end = text + std::strlen(text);
    const auto [stop, problem] = std::from_chars(text, end, frames);
    // The number must use up the whole word: "12x" stops at the x and is refused.
    return problem == std::errc() && stop == end && frames >= 0;
}

// "N" or "N:FRAMES".
bool ParseCameraPath(const char* text, tSampleOptions& options)
{
    const char* end = text + std::strlen(text);
    const auto [stop, problem] = std::from_chars(text, end, options.cameraPath);
    if (problem != std::errc()) return false;
    // Zero stands for no length given, which is why an explicit ":0" is refused below.
    options.cameraPathFrames = 0;
    if (stop != end)
    {
        if (*stop != ':') return false;
        const auto [framesStop, framesProblem] = std::from_chars(stop + 1, end, options.cameraPathFrames);
        // "3:" fails here as well, since no digits follow the colon; it does not fall back to the
        // path's own length.
        if (framesProblem != std::errc() || framesStop != end || options.cameraPathFrames == 0) return false;
    }
    return cSampleCameraPath::Valid(options.cameraPath, options.cameraPathFrames);
}
} // namespace

// error must be empty on entry, since a net switch is judged by its text. The camera path's
// default level is filled in after the loop, so "-campath" and "-level" may come in either order.
bool ParseSampleOptions(int argc, char** argv, tSampleOptions& options, std::string& error)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string name = argv[i];
        const bool takesValue = name == "-frames" || name == "-data" || name == "-render" ||
                                name == "-exec" || name == "-level" || name == "-campath";
        // Checked once here, so each argv[++i] in the branches below has a word to read.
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
        else if (name == "-campath")
        {
            if (!ParseCameraPath(argv[++i], options))
            {
                error = "-campath wants a path from 1 to " + std::to_string(cSampleCameraPath::kPathCount) +
                        ", optionally :FRAMES (2 to " + std::to_string(cSampleCameraPath::kMaxFrames) +
                        "), not \"" + std::string(argv[i]) + "\"";
                return false;
            }
        }
        else if (ParseNetOption(argc, argv, i, options.net, error))
        {
            // ParseNetOption returns true for its own switches even when the value is bad, so the
            // text in error tells failure from success.
            if (!error.empty()) return false;
        }
        else if (name != "-console")
            options.warnings.push_back("unknown argument \"" + name + "\" ignored");
    }
    // The paths go through the level "rooms".
    if (options.cameraPath && options.level.empty()) options.level = "rooms";
    return true;
}
