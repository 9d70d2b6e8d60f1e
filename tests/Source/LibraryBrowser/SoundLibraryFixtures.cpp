/*
 * Makes the sound libraries that tests read: one built from converted sounds and shared by the
 * process, and small ones whose database rows the caller writes as SQL. soundRows produces such
 * SQL for makeOddLibrary. Two helpers run command line tools to give a file's bytes and checksum
 * as text.
 */
#include "SoundLibraryFixtures.h"

#include <Source/Constants/LibraryFolders.h>

namespace library_browser::test
{
using namespace sonaplex::audio::test;

const SoundLibrary& getSoundLibrary()
{
    // The lambda runs on the first call only; later calls return the same object.
    static const SoundLibrary library = []
    {
        SoundLibrary made;
        made.name = "Browser Mix";
        made.mediaFolder = getLibrariesFolder().getSiblingFile ("browser media");
        // Clears what an earlier run left, so that no stale sound gets into the library.
        made.mediaFolder.deleteRecursively();
        made.mediaFolder.createDirectory();

        const struct
        {
            const char* sound;
            // The capital L tells a lower-cased order from a plain byte order, which would put
            // Loop_Amen.ogg first.
            const char* file;
        } sounds[] = {{"ambi_piano", "ambi_piano.wav"}, {"loop_amen", "Loop_Amen.ogg"}, {"ambi_choir", "ambi_choir.aif"}, {"bd_haus", "bd_haus.wav"}};

        for (const auto& s : sounds)
            convertWithSox (sonicPiSample (s.sound), made.mediaFolder.getChildFile (s.file));

        made.database = buildLibrary (made.mediaFolder, made.name, getLibrariesFolder());
        made.libraryFolder = getLibrariesFolder().getChildFile (made.name);
        // The engine leaves out sounds under a second: bd_haus is not in the library.
        made.soundNames = {"ambi_choir.aif", "ambi_piano.wav", "Loop_Amen.ogg"};
        return made;
    }();
    return library;
}

juce::File makeOddLibrary (const juce::String& name, const juce::String& rowsSql)
{
    const auto folder = getLibrariesFolder().getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    makeDatabase (folder, rowsSql);
    return folder;
}

juce::String soundRows (const juce::StringArray& names)
{
    juce::String sql;
    for (int i = 0; i < names.size(); ++i)
    {
        const auto id = juce::String (i + 1);
        // A quote inside a SQL string is written twice: it's becomes it''s.
        sql << "INSERT INTO hashcodeTOfilename VALUES (" << id << ", " << id << ", '" << names[i].replace ("'", "''") << "', '');"
            << "INSERT INTO AllTablesSC (ID, name) VALUES (" << id << ", " << id << ");";
    }
    return sql;
}

juce::String octalDump (const juce::File& file)
{
    return runProcess ({"od", "-An", "-c", file.getFullPathName()}).output;
}

juce::String checksum (const juce::File& file)
{
    return runProcess ({"sha256sum", file.getFullPathName()}).output.upToFirstOccurrenceOf (" ", false, false);
}
} // namespace library_browser::test
