// Feeds arbitrary bytes to the host state reader, as a host restoring a damaged or foreign
// session would; whatever it accepts must write back into a chunk, and reading that chunk
// must return (XML cannot carry every text exactly, so the trees may differ).

#include <vesk_plugin/common/HostStateChunk.h>

#include <cstdint>
#include <cstdlib>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    const auto tree = vesk::HostStateChunk::read (data, (int) size);

    if (!tree.has_value())
        return 0;

    const auto chunk = vesk::HostStateChunk::writeSerialised (*tree);
    if (chunk.isEmpty())
        std::abort();

    vesk::HostStateChunk::read (chunk.getData(), (int) chunk.getSize());

    return 0;
}
