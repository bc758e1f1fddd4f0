// The file system against the work underneath it, side by side in one process:
// - every member of a zip pack and of an ".ARC" archive (300 files, about 40 MB) read through
//   fileManager, against reading the same stored bytes from the pack and inflating them with
//   zlib directly (target: at least 0.9 of zlib's throughput);
// - mounting a folder tree of n files and looking up 2n names, for n up to 50,000, with the
//   time per n log n, which stays flat when the growth is no faster than n log n.
// - opening an ".ARC" member and missing a name with FileExists behind a folder of 1 file, a root
//   of 20,000 files and a 3,000-file folder named like the members' folder (target: a member
//   behind the 20,000-file root opens within 1.2x of the time behind the 1-file root).
#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"
#include "support/vfs_arc_writer.h"
#include "support/vfs_zip_writer.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace
{
constexpr int kMembers = 300;
constexpr size_t kSmallest = 20000;
constexpr size_t kLargest = 250000;
constexpr int kMountSizes[] = {6250, 12500, 25000, 50000};
constexpr int kFilesPerFolder = 100;

std::string g_root;

// Text-like bytes (words, numbers, line ends) that deflate about as well as game data does.
std::string MemberBytes(size_t size, unsigned seed)
{
    static const char* const kWords[] = {"vertex", "normal", "texture", "shader", "light", "model",  "bone",
                                         "frame",  "alpha",  "blend",   "scale",  "world", "entity", "sound"};
    std::string bytes;
    unsigned state = seed * 2654435761u + 7;
    while (bytes.size() < size)
    {
        state = state * 1103515245u + 12345u;
        bytes += kWords[(state >> 16) % (sizeof kWords / sizeof kWords[0])];
        bytes += ' ';
        bytes += std::to_string((state >> 8) % 10000);
        bytes += (state & 7) == 0 ? '\n' : ' ';
    }
    bytes.resize(size);
    return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One pack: its members' names and where their stored bytes lie.
struct Pack
{
    std::string path;
    std::vector<std::string> names;
    std::vector<test::PackedPlace> places;
    size_t totalSize = 0;
};

Pack g_zip, g_arc;

void WritePacks()
{
    std::vector<test::ZipMember> zipMembers;
    std::vector<test::ArcMember> arcMembers;
    for (int i = 0; i < kMembers; ++i)
    {
        const size_t size = kSmallest + (static_cast<size_t>(i) * 7919) % (kLargest - kSmallest);
        const std::string bytes = MemberBytes(size, static_cast<unsigned>(i));
        char name[64];
        std::snprintf(name, sizeof name, "textures/tex_%03d.dds", i);
        zipMembers.push_back({std::string("zip/") + name, bytes, 8});
        arcMembers.push_back({std::string("arc/") + name, bytes, true});
        g_zip.names.push_back(zipMembers.back().name);
        g_arc.names.push_back(arcMembers.back().name);
        g_zip.totalSize += size;
        g_arc.totalSize += size;
    }
    g_zip.path = g_root + "/packs/data.zip";
    g_arc.path = g_root + "/packs/data.arc";
    WriteFile(g_zip.path, test::WriteZip(zipMembers, "", &g_zip.places));
    WriteFile(g_arc.path, test::WriteArc(arcMembers, {}, &g_arc.places));
}

void ReadThroughFileManager(benchmark::State& state, const Pack& pack)
{
    InitPakFileManager(".zip", 2);
    fileManager->AddHomeDirectory((g_root + "/packs").c_str(), 0);
    std::vector<char> buffer(kLargest);
    for (auto _ : state)
    {
        for (const std::string& name : pack.names)
        {
            cFile* file = fileManager->Open(name.c_str(), FILE_MODE_READ);
            benchmark::DoNotOptimize(file->Read(buffer.data(), file->GetSize()));
            fileManager->Close(file);
        }
    }
    DonePakFileManager();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pack.totalSize));
}

void InflateWithZlib(benchmark::State& state, const Pack& pack, int windowBits)
{
    const int handle = open(pack.path.c_str(), O_RDONLY);
    std::vector<unsigned char> input(kLargest * 2), output(kLargest);
    for (auto _ : state)
    {
        for (const test::PackedPlace& place : pack.places)
        {
            benchmark::DoNotOptimize(
                pread(handle, input.data(), place.storedSize, static_cast<off_t>(place.offset)));
            z_stream stream{};
            inflateInit2(&stream, windowBits);
            stream.next_in = input.data();
            stream.avail_in = static_cast<uInt>(place.storedSize);
            stream.next_out = output.data();
            stream.avail_out = static_cast<uInt>(place.size);
            benchmark::DoNotOptimize(inflate(&stream, Z_FINISH));
            inflateEnd(&stream);
        }
    }
    close(handle);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pack.totalSize));
}

void ZipThroughFileManager(benchmark::State& state)
{
    ReadThroughFileManager(state, g_zip);
}
void ZipWithZlib(benchmark::State& state)
{
    InflateWithZlib(state, g_zip, -MAX_WBITS);
}
void ArcThroughFileManager(benchmark::State& state)
{
    ReadThroughFileManager(state, g_arc);
}
void ArcWithZlib(benchmark::State& state)
{
    InflateWithZlib(state, g_arc, MAX_WBITS);
}

std::string TreeFolder(int files)
{
    return g_root + "/tree" + std::to_string(files);
}

std::string TreeFile(int index)
{
    char name[64];
    std::snprintf(name, sizeof name, "Folder%03d/File_%05d.Dat", index / kFilesPerFolder, index);
    return name;
}

void WriteTrees()
{
    for (int files : kMountSizes)
        for (int i = 0; i < files; ++i)
            WriteFile(TreeFolder(files) + "/" + TreeFile(i), "");
}

// Mount n files, then look each one up twice, once in the engine's capitals.
void MountAndLookUp(benchmark::State& state)
{
    const int files = static_cast<int>(state.range(0));
    std::vector<std::string> names;
    for (int i = 0; i < files; ++i)
    {
        names.push_back(TreeFile(i));
        std::string upper = names.back();
        for (char& c : upper)
            c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        names.push_back(upper);
    }
    int found = 0;
    for (auto _ : state)
    {
        InitPakFileManager(".zip", 2);
        fileManager->AddHomeDirectory(TreeFolder(files).c_str(), 0);
        for (const std::string& name : names)
            found += fileManager->FileExists(name.c_str());
        DonePakFileManager();
    }
    if (found != static_cast<int>(state.iterations()) * files * 2)
        state.SkipWithError("a mounted name was not found");
    state.counters["names"] = static_cast<double>(names.size());
}

// Folders beside ".ARC" archives: the folder source is asked first for every member and every
// miss. The archive holds one small member under textures/.
constexpr int kLargeRoot = 20000;
constexpr int kLargeTextures = 3000;
const char* const kMember = "textures/wall.dds";
const char* const kMissing = "textures/missing.dds";

std::string BesideFolder(const char* kind)
{
    return g_root + "/beside_" + kind;
}

// Install trees are written long before a game starts; so are these, as far as their folders'
// time stamps tell.
void AgeFolders(const std::string& root)
{
    const timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    utimensat(AT_FDCWD, root.c_str(), old, 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_directory()) utimensat(AT_FDCWD, entry.path().c_str(), old, 0);
}

void WriteBesideFolders()
{
    const std::string arc = test::WriteArc({{kMember, MemberBytes(4000, 1), true}});
    WriteFile(BesideFolder("one") + "/data.arc", arc);
    WriteFile(BesideFolder("one") + "/readme.txt", "");
    WriteFile(BesideFolder("root") + "/data.arc", arc);
    for (int i = 0; i < kLargeRoot; ++i)
        WriteFile(BesideFolder("root") + "/file_" + std::to_string(i) + ".dat", "");
    WriteFile(BesideFolder("textures") + "/data.arc", arc);
    for (int i = 0; i < kLargeTextures; ++i)
        WriteFile(BesideFolder("textures") + "/Textures/tex_" + std::to_string(i) + ".dds", "");
    for (const char* kind : {"one", "root", "textures"})
        AgeFolders(BesideFolder(kind));
}

template <typename tLookUp> void BesideFolderRun(benchmark::State& state, const char* kind, tLookUp lookUp)
{
    InitPakFileManager(".zip", 2);
    fileManager->AddHomeDirectory(BesideFolder(kind).c_str(), 0);
    for (auto _ : state)
        lookUp(state);
    DonePakFileManager();
}

void OpenMember(benchmark::State& state, const char* kind)
{
    BesideFolderRun(state, kind,
                    [](benchmark::State& s)
                    {
                        cFile* file = fileManager->Open(kMember, FILE_MODE_READ);
                        if (!file) return s.SkipWithError("the member did not open");
                        fileManager->Close(file);
                    });
}

void MissName(benchmark::State& state, const char* kind)
{
    BesideFolderRun(state, kind,
                    [](benchmark::State&) { benchmark::DoNotOptimize(fileManager->FileExists(kMissing)); });
}

void MemberBehindOneFile(benchmark::State& state)
{
    OpenMember(state, "one");
}
void MemberBehindLargeRoot(benchmark::State& state)
{
    OpenMember(state, "root");
}
void MemberBehindLargeTextures(benchmark::State& state)
{
    OpenMember(state, "textures");
}
void MissBehindOneFile(benchmark::State& state)
{
    MissName(state, "one");
}
void MissBehindLargeRoot(benchmark::State& state)
{
    MissName(state, "root");
}
void MissBehindLargeTextures(benchmark::State& state)
{
    MissName(state, "textures");
}

// The machine is shared: medians of several runs, the two sides of a pair one after the other.
constexpr int kRepetitions = 5;
BENCHMARK(ZipThroughFileManager)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly();
BENCHMARK(ZipWithZlib)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly();
BENCHMARK(ArcThroughFileManager)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly();
BENCHMARK(ArcWithZlib)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly();
BENCHMARK(MemberBehindOneFile)->Unit(benchmark::kMicrosecond)->Apply(bench::Repeated);
BENCHMARK(MemberBehindLargeRoot)->Unit(benchmark::kMicrosecond)->Apply(bench::Repeated);
BENCHMARK(MemberBehindLargeTextures)->Unit(benchmark::kMicrosecond)->Apply(bench::Repeated);
BENCHMARK(MissBehindOneFile)->Unit(benchmark::kMicrosecond)->Apply(bench::Repeated);
BENCHMARK(MissBehindLargeRoot)->Unit(benchmark::kMicrosecond)->Apply(bench::Repeated);
BENCHMARK(MissBehindLargeTextures)->Unit(benchmark::kMicrosecond)->Apply(bench::Repeated);
BENCHMARK(MountAndLookUp)
    ->Arg(6250)
    ->Arg(12500)
    ->Arg(25000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

// Console output plus, at the end, the throughput ratios and the mount time per n log n (medians),
// and the look-up ratios beside large folders.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.aggregate_name == "min") m_best[run.run_name.function_name] = run.GetAdjustedCPUTime();
            if (run.aggregate_name == "median")
                m_times[run.run_name.function_name +
                        (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
                    run.GetAdjustedRealTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char* pack : {"Zip", "Arc"})
        {
            const double engine = m_times[std::string(pack) + "ThroughFileManager"];
            const double zlib = m_times[std::string(pack) + "WithZlib"];
            if (engine > 0 && zlib > 0)
                std::printf("%s: fileManager reads at %.2fx of zlib's throughput (target 0.9x)\n", pack,
                            zlib / engine);
        }
        // Look-ups take microseconds: the least processor time of the repetitions, as a busy machine
        // only ever makes a run slower.
        for (const char* beside : {"LargeRoot", "LargeTextures"})
        {
            const double member = m_best[std::string("MemberBehind") + beside];
            const double miss = m_best[std::string("MissBehind") + beside];
            if (m_best["MemberBehindOneFile"] > 0 && member > 0)
                std::printf("member behind %s: %.2fx the time behind a 1-file folder (target 1.2x at most)\n",
                            beside, member / m_best["MemberBehindOneFile"]);
            if (m_best["MissBehindOneFile"] > 0 && miss > 0)
                std::printf("FileExists miss behind %s: %.2f us, %.2fx the time behind a 1-file folder\n",
                            beside, miss, miss / m_best["MissBehindOneFile"]);
        }
        for (int files : kMountSizes)
        {
            const double time = m_times["MountAndLookUp/" + std::to_string(files)];
            if (time > 0)
                std::printf("mount %5d files, look up %6d names: %8.2f ms, %.1f ns per n log2 n\n", files,
                            2 * files, time, time * 1e6 / (files * std::log2(files)));
        }
    }

private:
    std::map<std::string, double> m_times;
    std::map<std::string, double> m_best; // the least processor time of the repetitions
};
} // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/vorz-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    g_root = pattern;
    for (int channel : {4, 32}) // mount messages would drown the results
    {
        cDebugSystem::AddChannel(channel, "QUIET");
        cDebugSystem::OpenChannel(channel, 0);
    }
    WritePacks();
    WriteTrees();
    WriteBesideFolders();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(g_root);
    return 0;
}
