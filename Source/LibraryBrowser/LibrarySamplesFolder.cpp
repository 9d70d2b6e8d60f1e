#include "LibrarySamplesFolder.h"

#include <CommonSource/Audio/Library/LibraryFileChecks.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <vesk_plugin/presets/LibraryNames.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace library_browser
{
namespace
{
    constexpr size_t maxSamplesPathBytes = 64 * 1024;

    std::string canonicalPath (const juce::File& file)
    {
        std::error_code error;
        const auto path = std::filesystem::weakly_canonical (std::filesystem::path (file.getFullPathName().toStdString()), error);
        return error ? file.getFullPathName().toStdString() : path.string();
    }

    bool liesInside (const juce::File& file, const juce::File& folder)
    {
        const auto inner = canonicalPath (file);
        const auto outer = canonicalPath (folder) + "/";
        return inner.compare (0, outer.size(), outer) == 0;
    }

    juce::String systemError (int code)
    {
        return juce::String (juce::CharPointer_UTF8 (std::strerror (code)));
    }

    // Writes text into the regular file target as it stands, never creating, renaming or
    // replacing anything: for a library linked in from outside the libraries folder.
    juce::Result writeInPlace (const juce::File& target, const juce::String& text, const juce::String& name, const juce::String& where)
    {
        const auto fd = ::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
        {
            const auto code = errno;
            if (code == ENOENT)
                return juce::Result::fail ("The library \"" + name + "\" is a link to \"" + where + "\", outside the libraries folder, and has no \"" + target.getFileName() + "\" there: none is made there, so its new sound folder is not kept.");
            return juce::Result::fail ("Cannot write \"" + target.getFullPathName() + "\": " + systemError (code));
        }

        struct stat info
        {
        };
        const auto* utf8 = text.toRawUTF8();
        const auto size = text.getNumBytesAsUTF8();
        auto result = juce::Result::ok();
        if (::fstat (fd, &info) != 0 || !S_ISREG (info.st_mode))
            result = juce::Result::fail ("Cannot write \"" + target.getFullPathName() + "\": it is no regular file.");
        else if (::pwrite (fd, utf8, size, 0) != static_cast<ssize_t> (size) || ::ftruncate (fd, static_cast<off_t> (size)) != 0 || ::fsync (fd) != 0)
            result = juce::Result::fail ("Cannot write \"" + target.getFullPathName() + "\": " + systemError (errno));
        if (::close (fd) != 0 && result.wasOk())
            result = juce::Result::fail ("Cannot write \"" + target.getFullPathName() + "\": " + systemError (errno));
        return result;
    }
} // namespace

juce::File getSamplesFolder (const juce::File& librariesRoot, const juce::String& name)
{
    if (!vesk::checkLibraryName (name).wasOk())
        return {};

    const auto file = librariesRoot.getChildFile (name).getChildFile (kNewSamplesPathFileName);

    // A pipe or a device named like the file would block the message thread.
    if (sonaplex::audio::LibraryFileChecks::isRegularFile (file))
    {
        juce::FileInputStream stream (file);

        if (stream.openedOk())
        {
            juce::MemoryBlock head;
            stream.readIntoMemoryBlock (head, (juce::pointer_sized_int) maxSamplesPathBytes);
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

    // A library linked in from elsewhere is the user's, where it lies: a temporary file made
    // there and renamed over its file would create and replace outside the libraries folder.
    if (!liesInside (library, librariesRoot))
        return writeInPlace (target, samplesFolder, name, juce::String (canonicalPath (library)));

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (!out.openedOk())
            return juce::Result::fail ("Cannot write \"" + temporary.getFile().getFullPathName() + "\": " + out.getStatus().getErrorMessage());

        const auto* utf8 = samplesFolder.toRawUTF8();

        if (!out.write (utf8, samplesFolder.getNumBytesAsUTF8()))
            return juce::Result::fail ("Cannot write \"" + temporary.getFile().getFullPathName() + "\".");

        out.flush();

        if (out.getStatus().failed())
            return juce::Result::fail ("Cannot write \"" + temporary.getFile().getFullPathName() + "\": " + out.getStatus().getErrorMessage());
    }

    if (!temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("Cannot replace \"" + target.getFullPathName() + "\".");

    return juce::Result::ok();
}
} // namespace library_browser
