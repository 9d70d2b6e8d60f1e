/*
 * Squeezes a full path in one forward pass over its own buffer; the juce::String form runs that
 * pass on a copy.
 */
#include "PathSpelling.h"

#include <cstring>
#include <string>

namespace sonaplex::audio::PathSpelling
{
juce::String normalisedPath (const juce::String& path)
{
    std::string text (path.toRawUTF8());
    normalisePath (text.data());
    // The pass leaves text.size() as it was, so the result is read up to its new NUL.
    return juce::String::fromUTF8 (text.c_str());
}

void normalisePath (char* utf8Path) noexcept
{
    if (utf8Path == nullptr || utf8Path[0] != '/')
        return;
    // Component by component: each kept one is copied down behind a single separator.
    const char* read = utf8Path;
    // write never gets ahead of read, since each kept component had a separator before it.
    char* write = utf8Path;
    while (*read != 0)
    {
        while (*read == '/')
            ++read;
        const auto* end = read;
        while (*end != 0 && *end != '/')
            ++end;
        const auto length = static_cast<size_t> (end - read);
        if (length > 0 && !(length == 1 && read[0] == '.'))
        {
            *write++ = '/';
            std::memmove (write, read, length);
            write += length;
        }
        read = end;
    }
    // Nothing was kept, as for "/" or "//.", so the root stays "/".
    if (write == utf8Path)
        *write++ = '/';
    *write = 0;
}
} // namespace sonaplex::audio::PathSpelling
