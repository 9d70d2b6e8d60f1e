#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace vesk
{
/** The host's state chunk: the store's "current" tree as XML inside JUCE's binary XML wrapper. */
struct HostStateChunk
{
    /** The largest chunk read; anything longer is refused unread. */
    static constexpr std::size_t maximumBytes = 256u * 1024u * 1024u;

    /** The deepest element nesting read; our trees are a handful of levels deep. */
    static constexpr int maximumDepth = 200;

    /** The most elements a chunk may hold; the plug-in's own states hold a few hundred. Applying
        a tree costs the message thread time in proportion to its size, so larger chunks are
        refused (and reported) before they are parsed. */
    static constexpr int maximumElements = 20000;

    /** Message thread: the chunk of a "current" tree (object properties serialised; the tree is
        not changed). Empty when the tree is invalid. */
    static juce::MemoryBlock write (const juce::ValueTree& current);

    /** Any thread: the chunk of a tree whose objects are serialised already. */
    static juce::MemoryBlock writeSerialised (const juce::ValueTree& serialisedCurrent);

    /** Any thread: the tree of a chunk, or nothing for a chunk that is not JUCE binary XML,
        whose length is wrong, whose text is not valid UTF-8 or not XML, text the strict reader
        refuses, a chunk of more than maximumElements elements, or a root that is not a "current"
        tree; each such chunk is reported once through vesk::reportError with what was wrong.
        Nothing (and no report) for a null or empty chunk: there is nothing to restore. Parameter
        values that are not finite numbers are dropped (the defaults fill them in). Serialised
        objects are left as they are: they are rebuilt on the message thread, where the garbage
        collector lives. */
    static std::optional<juce::ValueTree> read (const void* data, int sizeInBytes);

    /** The number of elements in XML text that the strict reader accepts. */
    static int countElements (const char* text, std::size_t length) noexcept;
};
} // namespace vesk
