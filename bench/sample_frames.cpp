// The sample game's frame rate: the level "rooms" at 640x480 on the Direct3D device (OpenGL
// underneath, Mesa's llvmpipe on this machine) along its three camera paths
// (samples/game/sample_camera_path.h), each run a fresh game process, headless on SDL's offscreen
// driver as the sample's ctests run it, with LP_NUM_THREADS (the rasteriser's threads) at 4, and
// with the crates dropped and the car on the hill (console commands "crates" and "vehicle", run
// while the path warms up) so that the physics has bodies to step. Prints
// every run's frames per second and the milliseconds a frame each subsystem took, then the median
// run of each path against the goal of 30 frames per second. The machine is shared: the load
// average is printed before and after, and the paths are run in a rotated order in each round so
// that a busy spell does not fall on one path only. Ends non-zero when a run gives no report.
// "--cpus 0-3" runs the game on those cores only (taskset); "--xvfb" in a window of a virtual X
// server (xvfb-run) instead of offscreen.
//   bench_sample_frames [--runs N] [--threads N] [--frames N] [--cpus LIST] [--xvfb] [--game PATH]
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kPaths = 3;
constexpr double kGoalFps = 30.0;
constexpr const char* kBodies = "crates; vehicle";
constexpr const char* kPathNames[kPaths] = {"rooms, corridor", "window, water, terrain",
                                            "fire, lights, character"};

struct tOptions
{
    int runs = 3;
    int threads = 4;
    int frames = 0; // 0: each path's own length
    std::string game = VORZ_GAME;
    std::string cpus;  // empty: wherever the system puts it; else taskset's list, e.g. "0-3"
    bool xvfb = false; // in a window of a virtual X server instead of SDL's offscreen driver
};

struct tRun
{
    int path = 0;
    int frames = 0;
    double seconds = 0, fps = 0, medianMs = 0, slowestMs = 0;
    std::vector<std::pair<std::string, double>> times; // subsystem, milliseconds a frame
};

bool ReadInt(const char* text, int low, int high, int& value)
{
    char* end = nullptr;
    const long read = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || read < low || read > high) return false;
    value = int(read);
    return true;
}

bool ParseOptions(int argc, char** argv, tOptions& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string name = argv[i];
        if (name == "--xvfb")
        {
            options.xvfb = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        bool good = true;
        if (name == "--runs")
            good = ReadInt(value, 1, 100, options.runs);
        else if (name == "--threads")
            good = ReadInt(value, 1, 64, options.threads);
        else if (name == "--frames")
            good = ReadInt(value, 2, 100000, options.frames);
        else if (name == "--cpus")
            good = !(options.cpus = value).empty();
        else if (name == "--game")
            good = !(options.game = value).empty();
        else
            good = false;
        if (!good) return false;
    }
    return true;
}

std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The game's two report lines ("campath N: ..." and "campath N ms a frame: ..."); the first of each
// (the log repeats them).
std::optional<tRun> ParseReport(const std::string& output, int path)
{
    tRun run;
    run.path = path;
    const std::string head = "campath " + std::to_string(path);
    const size_t summary = output.find(head + ": ");
    const std::string timesHead = head + " ms a frame:";
    const size_t times = output.find(timesHead);
    if (summary == std::string::npos || times == std::string::npos) return std::nullopt;
    if (std::sscanf(output.c_str() + summary + head.size(),
                    ": %d frames in %lf s, %lf fps, median frame %lf ms, slowest %lf ms", &run.frames,
                    &run.seconds, &run.fps, &run.medianMs, &run.slowestMs) != 5)
        return std::nullopt;
    const size_t itemsStart = times + timesHead.size();
    std::istringstream items(output.substr(itemsStart, output.find('\n', itemsStart) - itemsStart));
    std::string name;
    double ms = 0;
    while (items >> name >> ms)
        run.times.emplace_back(name, ms);
    if (run.times.empty()) return std::nullopt;
    return run;
}

std::optional<tRun> RunPath(const tOptions& options, const std::filesystem::path& work, int path)
{
    // xvfb-run gives the game a display of its own; without one the game draws offscreen.
    const std::string display =
        options.xvfb ? "xvfb-run -a -s '-screen 0 1024x768x24' env " : "env SDL_VIDEODRIVER=offscreen ";
    std::string command =
        "cd " + Quoted(work.string()) + " && " + display +
        "SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null LP_NUM_THREADS=" + std::to_string(options.threads) + " " +
        (options.cpus.empty() ? "" : "taskset -c " + Quoted(options.cpus) + " ") + Quoted(options.game) +
        " -data data -exec " + Quoted(kBodies) + " -campath " + std::to_string(path);
    if (options.frames) command += ":" + std::to_string(options.frames);
    command += " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string output;
    std::array<char, 4096> buffer;
    while (size_t read = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), read);
    const int status = pclose(pipe);
    std::optional<tRun> run = ParseReport(output, path);
    if (status != 0 || !run)
    {
        std::fprintf(stderr, "path %d: the game ended with %d and %s\n%s\n", path, status,
                     run ? "a report" : "no report", output.c_str());
        return std::nullopt;
    }
    return run;
}

void PrintHeader(const tRun& sample)
{
    std::printf("%-4s %-24s %7s %7s %8s", "path", "", "fps", "median", "slowest");
    for (const auto& [name, ms] : sample.times)
        std::printf(" %7s", name.c_str());
    std::printf("\n%-4s %-24s %7s %7s %8s", "", "", "", "ms", "ms");
    for (size_t i = 0; i < sample.times.size(); ++i)
        std::printf(" %7s", "ms");
    std::printf("\n");
}

void PrintRun(const tRun& run)
{
    std::printf("%-4d %-24s %7.2f %7.2f %8.2f", run.path, kPathNames[run.path - 1], run.fps, run.medianMs,
                run.slowestMs);
    for (const auto& [name, ms] : run.times)
        std::printf(" %7.2f", ms);
    std::printf("\n");
}
} // namespace

int main(int argc, char** argv)
{
    tOptions options;
    if (!ParseOptions(argc, argv, options))
    {
        std::fprintf(stderr,
                     "usage: %s [--runs 1-100] [--threads 1-64] [--frames 2-100000] [--cpus LIST] [--xvfb] "
                     "[--game PATH]\n",
                     argv[0]);
        return 2;
    }
    std::error_code error;
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("sample_frames_" + std::to_string(getpid()));
    std::filesystem::create_directories(work, error);
    std::printf("sample level \"rooms\" at 640x480 %s, LP_NUM_THREADS=%d, cores %s, %d run(s) a path; load "
                "average %s\n",
                options.xvfb ? "in an Xvfb window" : "offscreen", options.threads,
                options.cpus.empty() ? "any" : options.cpus.c_str(), options.runs, LoadAverage().c_str());
    std::map<int, std::vector<tRun>> byPath;
    bool header = false, failed = false;
    for (int round = 0; round < options.runs; ++round)
        for (int k = 0; k < kPaths; ++k)
        {
            const int path = (round + k) % kPaths + 1;
            const std::optional<tRun> run = RunPath(options, work, path);
            if (!run)
            {
                failed = true;
                continue;
            }
            if (!header) PrintHeader(*run);
            header = true;
            PrintRun(*run);
            byPath[path].push_back(*run);
        }
    std::printf("load average after: %s\nmedian run of each path (goal %.0f fps):\n", LoadAverage().c_str(),
                kGoalFps);
    for (auto& [path, runs] : byPath)
    {
        std::sort(runs.begin(), runs.end(), [](const tRun& a, const tRun& b) { return a.fps < b.fps; });
        const tRun& median = runs[runs.size() / 2];
        std::printf("  path %d (%s): %.2f fps over %d frames (runs %.2f to %.2f): goal %s\n", path,
                    kPathNames[path - 1], median.fps, median.frames, runs.front().fps, runs.back().fps,
                    median.fps >= kGoalFps ? "met" : "missed");
    }
    std::filesystem::remove_all(work, error);
    return failed ? 1 : 0;
}
