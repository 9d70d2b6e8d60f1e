#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>
#include <vector>

namespace sonaplex::audio
{
/**
    The voices of every plug-in instance of this module that news of a library reaches: once the
    sounds of a library of the libraries folder are found in a new place (the folder stored in its
    "NewSamplesPath.txt"), each voice whose choice names that library, however spelled, reads it
    again, in the instance whose editor found them and in every other; once an editor sees the
    library's folder there (a library put back after it was gone), each voice that found it gone
    reads it again. Which voices those are is
    theirs to say (TessivDSP::librarySoundsFound), by the library's key as the failure record
    knows it; kept beside that record, which the module's voices share too. Each module has its
    own (a host that loads both the VST3 and the LV2 has two): the news does not cross them.

    Threads: voices are added and removed on the threads that make and delete them; the news is
    told on the message thread. One mutex guards the voices, held while the news is told, so no
    voice goes meanwhile: a voice told must not add or remove a voice. Telling touches no disk.
*/
class FindRegistry
{
public:
    /** A voice the news reaches. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** Message thread: the sounds of the library libraryKey names were found in a new place. */
        virtual void librarySoundsFound (const juce::String& libraryKey) = 0;
        /** Message thread: the folder of the library libraryKey names is in the libraries folder. */
        virtual void libraryFolderSeen (const juce::String& libraryKey) { juce::ignoreUnused (libraryKey); }
    };

    /** The registry of every voice of this module. */
    static FindRegistry& shared();

    FindRegistry() = default;

    /** Any thread: listener hears the news from now on, until removed (before it goes), while
        isOpen (when given) answers true as the news is told: the instance it belongs to is open,
        fully built and not yet closed. Asked with the registry's mutex held: it must not wait. */
    void add (Listener& listener, std::function<bool()> isOpen = {});
    void remove (Listener& listener);

    /** Where the module's statics go: the shared registry is never destroyed (see
        vesk::outlivingStore), and a voice still listening then hears nothing more. */
    void letGo();

    /** Message thread: the sounds of the library libraryName of the libraries folder root were
        found in a new place: every voice hears it, with the library's key. */
    void soundsFound (const juce::String& libraryName, const juce::File& root);

    /** Message thread: an editor saw the folder of the library libraryName in the libraries folder
        root: every voice hears it, with the library's key. */
    void folderSeen (const juce::String& libraryName, const juce::File& root);

    /** The key of the libraries folder's entry libraryName as LibraryPlacement::libraryKeyOf has
        it (the entry under root as root is spelled), from the text alone: the disk is not asked. */
    static juce::String keyOfLibraryNamed (const juce::String& libraryName, const juce::File& root);

private:
    /** Tells every voice of an open instance, with the key of libraryName under root. */
    void tell (const juce::String& libraryName, const juce::File& root, void (Listener::*news) (const juce::String&));

    struct Entry
    {
        Listener* listener;
        std::function<bool()> isOpen;
    };

    std::mutex lock;
    std::vector<Entry> listeners;

    FindRegistry (const FindRegistry&) = delete;
    FindRegistry& operator= (const FindRegistry&) = delete;
};
} // namespace sonaplex::audio
