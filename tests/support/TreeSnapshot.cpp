/*
 * Turns a folder into text with a line for each entry it meets, so that two states of a tree can
 * be compared as plain strings, and builds a small tree with known contents. The walk is depth
 * first: a folder's own line comes before those of its entries, which follow in sorted order.
 * Entries are named relative to the root, as in "./Inner/photo.raw".
 */
#include "TreeSnapshot.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sonaplex::test
{
namespace
{
    // path serves the system calls, shownAs the text. Access time is left out of the line: the
    // reads below may move it, and two snapshots of an untouched tree would then differ.
    void describe (const juce::String& path, const juce::String& shownAs, juce::StringArray& lines)
    {
        struct stat info
        {
        };
        // lstat reports on a link itself, so a link to a folder fails the S_ISDIR check below and
        // the walk stays inside the tree.
        if (::lstat (path.toRawUTF8(), &info) != 0)
        {
            lines.add (shownAs + " missing");
            return;
        }
        juce::String line;
        line << shownAs << " mode " << juce::String::toHexString (static_cast<int> (info.st_mode)) << " inode " << juce::String (static_cast<juce::int64> (info.st_ino))
             << " size " << juce::String (static_cast<juce::int64> (info.st_size)) << " modified " << juce::String (static_cast<juce::int64> (info.st_mtim.tv_sec))
             << "." << juce::String (static_cast<juce::int64> (info.st_mtim.tv_nsec));
        if (S_ISLNK (info.st_mode))
        {
            std::vector<char> target (4096);
            // readlink adds no terminating zero and returns -1 on failure, so the length is passed
            // on, with a failure read as an empty target.
            const auto length = ::readlink (path.toRawUTF8(), target.data(), target.size());
            line << " link " << juce::String::fromUTF8 (target.data(), static_cast<int> (std::max<ssize_t> (0, length)));
        }
        else if (S_ISREG (info.st_mode))
        {
            juce::MemoryBlock bytes;
            juce::File (path).loadFileAsData (bytes);
            // Encoded so that zero bytes and line breaks in a file cannot cut or split its line.
            line << " bytes " << bytes.toBase64Encoding();
        }
        lines.add (line);
        if (!S_ISDIR (info.st_mode))
            return;

        std::vector<std::string> names;
        // The names are gathered and the folder closed before the recursion, so a deep tree does
        // not hold a handle for each level.
        if (auto* folder = ::opendir (path.toRawUTF8()))
        {
            while (const auto* entry = ::readdir (folder))
                if (std::string (entry->d_name) != "." && std::string (entry->d_name) != "..")
                    names.emplace_back (entry->d_name);
            ::closedir (folder);
        }
        // readdir promises no order; without the sort two equal trees could give different text.
        std::sort (names.begin(), names.end());
        for (const auto& name : names)
        {
            const auto child = juce::String::fromUTF8 (name.c_str(), static_cast<int> (name.size()));
            describe (path + "/" + child, shownAs + "/" + child, lines);
        }
    }
} // namespace

juce::String snapshotTree (const juce::File& folder)
{
    juce::StringArray lines;
    describe (folder.getFullPathName(), ".", lines);
    return lines.joinIntoString ("\n");
}

void fillWithKeepsakes (const juce::File& folder)
{
    folder.getChildFile ("Inner").createDirectory();
    folder.getChildFile ("letter.txt").replaceWithText ("kept as it is\n");
    // The length is explicit because the data starts with a zero byte: four escaped bytes, the
    // four of " raw" and the literal's own terminating zero make 9.
    folder.getChildFile ("Inner/photo.raw").replaceWithData ("\x00\x01\xfe\xff raw", 9);
    folder.getChildFile ("Inner/NewSamplesPath.txt").replaceWithText ("/somebody/else");
    // Named as what the programs make, so that a program taking it for its own would touch it.
    folder.getChildFile ("build-1-1").createDirectory();
    folder.getChildFile ("build-1-1/kept.txt").replaceWithText ("not a build");
    folder.getChildFile ("build-1-1.lock").replaceWithText ("");
    folder.getChildFile (".replaced Kept").createDirectory();
}
} // namespace sonaplex::test
