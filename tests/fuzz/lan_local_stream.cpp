// A byte stream as the loopback transport's other side would leave it, read back into packets:
// every length is bounded by the bytes that remain.
#include "net/lan_test_peers.h"
#include "quorblet/data_buffer.h"
#include "quorblet/debug_system.h"
#include "quorblet/lan_local_driver.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> Seeds()
{
    std::string stream;
    for (const char* text : {"one", "two"})
    {
        const std::vector<uint8_t> packet = test::DataPacket(SEG_DATA, text);
        stream.append(packet.begin(), packet.end());
    }
    const std::vector<uint8_t> unreliable = test::DataPacket(SEG_UNRELIABLE, "fast");
    std::string mixed(unreliable.begin(), unreliable.end());
    mixed += std::string{SEG_RST, SEG_SYN, 42};
    return {stream, mixed};
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The parser logs every packet it does not use: silence its channels.
    for (int channel : {0, 5})
    {
        cDebugSystem::AddChannel(channel, "NET");
        cDebugSystem::OpenChannel(channel, 0);
    }
    test::WriteFuzzSeeds(Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    cLanLocalDriver driver;
    cLanLocalChannel channel(&driver);
    DataBuffer stream;
    stream.Attach(bytes.data(), static_cast<int>(bytes.size()));
    driver.SegmentParser(&channel, stream);
    return 0;
}
