/*
 * Finds and changes the folder a library's sounds are read from, which is kept as text in a file
 * inside that library's folder. Reading reports no error: whenever the text cannot be used, the
 * answer is the factory folder for that name. Writing goes through the check first, then tests
 * where the library folder really lies, and only then replaces the file. Nothing is held in memory
 * between calls, so each read sees what the disk has at that moment.
 */
#include "LibrarySamplesFolder.h"

#include <CommonSource/Audio/Library/RegularFiles.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <vesk_plugin/presets/LibraryNames.h>

#include <filesystem>

namespace library_browser
{
namespace
{
    constexpr size_t maxSamplesPathBytes = 64 * 1024;

    std::string canonicalPath (const juce::File& file)
    {
        // Given an error code, the call reports a failure there instead of throwing. The weak form
        // also accepts a path whose last parts do not exist yet.
        std::error_code error;
        const auto path = std::filesystem::weakly_canonical (std::filesystem::path (file.getFullPathName().toStdString()), error);
        return error ? file.getFullPathName().toStdString() : path.string();
    }

    bool liesInside (const juce::File& file, const juce::File& folder)
    {
        const auto inner = canonicalPath (file);
        // The added slash makes the prefix end at a whole folder name: with "/libs" as the folder,
        // "/libs/Piano" is inside, but "/libs-old/Piano" and "/libs" itself are not.
        const auto outer = canonicalPath (folder) + "/";
        return inner.compare (0, outer.size(), outer) == 0;
    }
} // namespace

juce::File getSamplesFolder (const juce::File& librariesRoot, const juce::String& name)
{
    // Checked before the name is joined to a path, since getChildFile follows ".." and absolute
    // paths out of the root.
    if (!vesk::checkLibraryName (name).wasOk())
        return {};

    const auto file = librariesRoot.getChildFile (name).getChildFile (kNewSamplesPathFileName);

    // A pipe or a device named like the file would block the message thread.
    if (sonaplex::audio::RegularFiles::isRegularFile (file))
    {
        juce::FileInputStream stream (file);

        if (stream.openedOk())
        {
            juce::MemoryBlock head;
            stream.readIntoMemoryBlock (head, (juce::pointer_sized_int) maxSamplesPathBytes);
            // An empty file gives no lines, and index 0 of an empty StringArray is an empty
            // string, so it ends at the factory folder.
            const auto firstLine = juce::StringArray::fromLines (head.toString())[0];

            if (firstLine.isNotEmpty() && juce::File::isAbsolutePath (firstLine) && juce::File (firstLine).exists())
                return juce::File (firstLine);
        }
    }

    return getFactorySampleLibrariesFolder().getChildFile (name);
}

juce::Result checkNewSamplesPath (const juce::File& librariesRoot, const juce::String& name, const juce::String& samplesFolder)
{
    const auto nameCheck = vesk::checkLibraryName (name);

    if (!nameCheck.wasOk())
        return juce::Result::fail ("\"" + name + "\" is no library name: " + nameCheck.getErrorMessage());

    const auto library = librariesRoot.getChildFile (name);

    if (!library.isDirectory())
        return juce::Result::fail ("There is no library \"" + name + "\" in \"" + librariesRoot.getFullPathName() + "\".");

    // Only the first line is read back, so "/a\n/b" would return as "/a".
    if (samplesFolder.isEmpty() || samplesFolder.containsAnyOf ("\r\n"))
        return juce::Result::fail ("The new sound folder of \"" + name + "\" is empty or not one line.");

    return juce::Result::ok();
}

juce::Result writeNewSamplesPath (const juce::File& librariesRoot, const juce::String& name, const juce::String& samplesFolder)
{
    const auto check = checkNewSamplesPath (librariesRoot, name, samplesFolder);

    if (check.failed())
        return check;

    const auto library = librariesRoot.getChildFile (name);
    const auto target = library.getChildFile (kNewSamplesPathFileName);

    // A library linked in from elsewhere is the user's, where it lies, and no library the plug-in
    // loads: nothing is written, made or replaced there.
    if (!liesInside (library, librariesRoot))
        return juce::Result::fail ("The library \"" + name + "\" is a link to \"" + juce::String (canonicalPath (library))
                                   + "\", outside the libraries folder, and nothing is written there: its new sound folder is not kept. Move the library's folder into \""
                                   + librariesRoot.getFullPathName() + "\" to change where its sounds are.");

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        // The inner block closes the stream before the file is moved over the target.
        juce::FileOutputStream out (temporary.getFile());

        if (!out.openedOk())
            return juce::Result::fail ("Cannot write \"" + temporary.getFile().getFullPathName() + "\": " + out.getStatus().getErrorMessage());

        const auto* utf8 = samplesFolder.toRawUTF8();

        if (!out.write (utf8, samplesFolder.getNumBytesAsUTF8()))
            return juce::Result::fail ("Cannot write \"" + temporary.getFile().getFullPathName() + "\".");

        // Writes are buffered: without the flush, a full disk could go unnoticed and a cut-off
        // text replace the good one.
        out.flush();

        if (out.getStatus().failed())
            return juce::Result::fail ("Cannot write \"" + temporary.getFile().getFullPathName() + "\": " + out.getStatus().getErrorMessage());
    }

    if (!temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("Cannot replace \"" + target.getFullPathName() + "\".");

    return juce::Result::ok();
}
} // namespace library_browser
