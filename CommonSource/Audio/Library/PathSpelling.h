#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::audio
{
/** A library path written one way, by its text alone: the disk is not asked. Any thread. */
namespace PathSpelling
{
    /**
        A library path written one way: separators not doubled, no "." components, no separator
        at the end ("/libs//R96/", "/libs/./R96" and "/libs/R96" are one). Text only: ".." and
        links are left as they are (a link is a name of its own, and the disk is not asked). A
        path that is not a full one comes back as it is.
    */
    juce::String normalisedPath (const juce::String& path);

    /** normalisedPath on a NUL-terminated UTF-8 path in place (it only ever gets shorter);
        allocates nothing. */
    void normalisePath (char* utf8Path) noexcept;
} // namespace PathSpelling
} // namespace sonaplex::audio
