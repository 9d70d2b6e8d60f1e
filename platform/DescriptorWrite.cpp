#include "DescriptorWrite.h"

#include <cerrno>
#include <unistd.h>

namespace sonaplex::platform
{
bool writeAll (int fd, const char* data, std::size_t size) noexcept
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t> (written);
    }
    return true;
}
} // namespace sonaplex::platform
