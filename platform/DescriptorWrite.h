#pragma once

#include <cstddef>

namespace sonaplex::platform
{
/** Writes all of data to the descriptor, taking up again after a partial write or a signal; false
    on an error (errno says which) or a write that takes nothing. Async-signal-safe: it calls only
    write(). */
bool writeAll (int fd, const char* data, std::size_t size) noexcept;
} // namespace sonaplex::platform
