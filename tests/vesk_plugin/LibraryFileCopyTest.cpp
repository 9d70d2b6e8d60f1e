/*
 * Checks copying preset files into a library, and listing that library recursively, against real
 * files in a temporary folder. Each test builds its own library: a root on disk, registered with a
 * super root, and a second folder beside it that supplies sources from outside. The tests arrange
 * files, links and permissions directly on disk, call the library objects, then read the disk
 * again, so a result is judged by what is really there and not just by what the call returned.
 * Permissions taken away during a test are given back when its library goes.
 */
#include <vesk_plugin/presets/LibraryDiskFile.h>
#include <vesk_plugin/presets/LibrarySuperRoot.h>

#include <TestEnvironment.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
using vesk::LibraryDiskFile;
using vesk::LibraryFile;

// A preset library with a root, a source folder outside it, and the usual guards' material.
struct CopyLibrary
{
    // The members are already built here, but they only name paths; both folders must exist on
    // disk before a test writes into them.
    CopyLibrary()
    {
        rootFolder.createDirectory();
        outside.createDirectory();
        superRoot->addLibraryRoot (root);
    }

    ~CopyLibrary()
    {
        // Gives write permission back before the members are destroyed, temp last of them. Where a
        // test made no Locked folder, the chmod fails and the result is ignored.
        for (const auto& f : {rootFolder, rootFolder.getChildFile ("Locked")})
            ::chmod (f.getFullPathName().toRawUTF8(), 0755);

        // The root was built with a pointer to the super root and then added to it; the tie is
        // undone while both still exist.
        superRoot->clearLibraryRoots();
    }

    // The size is passed explicitly, so a zero byte inside the data is written like any other.
    juce::File writeOutside (const juce::String& name, const void* data, size_t size)
    {
        const auto f = outside.getChildFile (name);
        f.replaceWithData (data, size);
        return f;
    }

    // A new object on each call, with no parent and so no library. The name may stand for a
    // folder, a pipe or nothing at all, as the refusals need.
    LibraryFile::Ptr source (const juce::String& name) const { return new LibraryDiskFile (outside.getChildFile (name), nullptr); }

    // Declaration order matters: both folders are derived from temp, and root takes its pointer
    // from superRoot.
    sonaplex::test::ScopedTempFolder temp;
    juce::File rootFolder = temp.get().getChildFile ("root");
    juce::File outside = temp.get().getChildFile ("Downloads");
    juce::ReferenceCountedObjectPtr<vesk::LibrarySuperRoot> superRoot = new vesk::LibrarySuperRoot ("root");
    LibraryFile::Ptr root = new LibraryDiskFile (rootFolder, "User Presets", superRoot.get(), true);
};

TEST (LibraryFileCopy, CopiesTextIntoTheLibraryAndKeepsTheSource)
{
    CopyLibrary lib;
    const char text[] = "<current name=\"Pad\"/>";
    // sizeof counts the terminating zero, so one is taken off and only the text reaches the disk.
    const auto original = lib.writeOutside ("Pad.preset", text, sizeof (text) - 1);

    ASSERT_TRUE (lib.source ("Pad.preset")->copyTo (lib.root->getChild ("Pad.preset")).wasOk());
    EXPECT_EQ (lib.rootFolder.getChildFile ("Pad.preset").loadFileAsString(), text);
    EXPECT_EQ (original.loadFileAsString(), text);

    // Inside the library too, from one folder to another.
    lib.rootFolder.getChildFile ("Sub").createDirectory();
    ASSERT_TRUE (lib.root->getChild ("Pad.preset")->copyTo (lib.root->getChild ("Sub")->getChild ("Pad.preset")).wasOk());
    EXPECT_EQ (lib.rootFolder.getChildFile ("Sub/Pad.preset").loadFileAsString(), text);
}

TEST (LibraryFileCopy, RefusalsLeaveBothSidesAsTheyWere)
{
    CopyLibrary lib;
    const char text[] = "<a/>";
    // Four bytes with a zero in the middle and no terminator, so here sizeof is the exact length.
    const char binary[] = {'<', 'a', 0, '>'};
    lib.writeOutside ("Pad.preset", text, sizeof (text) - 1);
    lib.writeOutside ("Binary.preset", binary, sizeof (binary));
    lib.outside.getChildFile ("Folder.preset").createDirectory();
    // Opening a pipe for reading blocks until a writer comes; a copy that simply opened it would
    // hang here.
    ASSERT_EQ (::mkfifo (lib.outside.getChildFile ("Pipe.preset").getFullPathName().toRawUTF8(), 0644), 0);

    lib.rootFolder.getChildFile ("Taken.preset").replaceWithText ("kept");
    lib.rootFolder.getChildFile ("Locked").createDirectory();
    ::chmod (lib.rootFolder.getChildFile ("Locked").getFullPathName().toRawUTF8(), 0555);
    // This folder is a sibling of the root, so a path through Link begins inside the library but
    // ends outside it.
    ASSERT_TRUE (lib.temp.get().getChildFile ("elsewhere").createDirectory());
    ASSERT_TRUE (lib.temp.get().getChildFile ("elsewhere").createSymbolicLink (lib.rootFolder.getChildFile ("Link"), true));

    const struct
    {
        const char* what;
        LibraryFile::Ptr from;
        LibraryFile::Ptr to;
        const char* error;
    } cases[] = {
        {"onto an existing file", lib.source ("Pad.preset"), lib.root->getChild ("Taken.preset"), "A file or folder with this name already exists"},
        {"onto a folder", lib.source ("Pad.preset"), lib.root, "A file or folder with this name already exists"},
        {"a folder", lib.source ("Folder.preset"), lib.root->getChild ("Folder.preset"), "Only preset files can be copied, not folders."},
        {"a missing file", lib.source ("Gone.preset"), lib.root->getChild ("Gone.preset"), "File not found"},
        {"binary data", lib.source ("Binary.preset"), lib.root->getChild ("Binary.preset"), "The file holds binary data, not text."},
        {"a named pipe", lib.source ("Pipe.preset"), lib.root->getChild ("Pipe.preset"), "The file is a pipe, socket or device, not a regular file, and was not read."},
        {"into a read-only folder", lib.source ("Pad.preset"), lib.root->getChild ("Locked")->getChild ("Pad.preset"), "Trying to write into a read-only folder."},
        {"out through a link", lib.source ("Pad.preset"), lib.root->getChild ("Link")->getChild ("Pad.preset"), "A preset can only be saved inside the preset library."},
        {"nowhere", lib.source ("Pad.preset"), nullptr, "There is no place to copy to."},
        {"onto the super root", lib.source ("Pad.preset"), lib.superRoot.get(), "A file or folder with this name already exists"},
        {"from the super root", lib.superRoot.get(), lib.root->getChild ("x.preset"), "Only preset files can be copied, not folders."},
    };

    // A successful copy has an empty message, so it fails the comparison too. EXPECT lets the
    // remaining rows run.
    for (const auto& c : cases)
        EXPECT_EQ (c.from->copyTo (c.to).getErrorMessage(), c.error) << c.what;

    EXPECT_EQ (lib.rootFolder.getChildFile ("Taken.preset").loadFileAsString(), "kept");
    EXPECT_EQ (lib.rootFolder.getChildFile ("Locked").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (lib.temp.get().getChildFile ("elsewhere").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    // Only Taken.preset may be counted: a partial copy left in the root would make it 2.
    EXPECT_EQ (lib.rootFolder.getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST (LibraryFileCopy, RecursiveListingGivesEachFileItsOwnFolderAsParent)
{
    CopyLibrary lib;

    for (const auto* path : {"A.preset", "Pads/B.preset", "Pads/Soft/C.preset"})
    {
        const auto f = lib.rootFolder.getChildFile (path);
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("x");
    }

    // What the listing takes besides: files behind links, folders behind links; not other cases
    // of the extension, nor names that merely end in it.
    lib.outside.getChildFile ("Linked.preset").replaceWithText ("x");
    ASSERT_TRUE (lib.outside.getChildFile ("Linked.preset").createSymbolicLink (lib.rootFolder.getChildFile ("Link.preset"), true));
    // Creates the missing Shared folder as well, which the link below needs as its target.
    lib.outside.getChildFile ("Shared/D.preset").create();
    ASSERT_TRUE (lib.outside.getChildFile ("Shared").createSymbolicLink (lib.rootFolder.getChildFile ("Shared"), true));
    lib.rootFolder.getChildFile ("Upper.PRESET").replaceWithText ("x");
    lib.rootFolder.getChildFile ("nopreset").replaceWithText ("x");

    LibraryFile::List all;
    lib.root->getChildFilesRecursive (all, "preset");
    juce::StringArray names;

    for (auto* file : all)
        names.add (file->getName());

    // The comparison includes the order, which goes by file name across folders: Link.preset lies
    // in the root yet comes after D.preset from Shared.
    EXPECT_EQ (names, juce::StringArray ({"A.preset", "B.preset", "C.preset", "D.preset", "Link.preset"}));

    // Deleting a link leaves its target alone. With the links gone, the three files left really
    // lie under the root, as the checks below require.
    for (const auto* name : {"Link.preset", "Shared", "Upper.PRESET", "nopreset"})
        lib.rootFolder.getChildFile (name).deleteFile();

    LibraryFile::List files;
    lib.root->getChildFilesRecursive (files, "preset");
    // Stops here on a wrong count, since the loop would pass without checking anything on an empty
    // list.
    ASSERT_EQ (files.size(), 3);

    for (auto* file : files)
    {
        const auto* disk = dynamic_cast<LibraryDiskFile*> (file);
        // The pointer returned by getParent() is a temporary, so the raw one is good only while
        // something else holds the parent.
        const auto* parent = dynamic_cast<LibraryDiskFile*> (file->getParent().get());
        ASSERT_TRUE (disk != nullptr && parent != nullptr);
        // For C.preset the parent must be Pads/Soft, not Pads or the root where the listing began.
        EXPECT_EQ (parent->getFile(), disk->getFile().getParentDirectory()) << file->getName();
        EXPECT_TRUE (file->isWithin (lib.root));
        EXPECT_TRUE (disk->isInsideItsRoot());
    }
}
} // namespace
