#include "PresetMoveCopyOperation.h"

#include "PresetManagerView.h"

#include <vesk_core/utils/ErrorReporter.h>
#include <vesk_plugin/presets/LibraryDiskFile.h>

PresetMoveCopyOperation::PresetMoveCopyOperation (PresetManagerView& owner, vesk::LibraryFile::Ptr destinationFolder, const vesk::LibraryFile::List& entries)
    : PresetFileOperation (owner)
    , copy (false)
    , destination (std::move (destinationFolder))
{
    checkDestination();
    sources = entries;
    run();
}

PresetMoveCopyOperation::PresetMoveCopyOperation (PresetManagerView& owner, vesk::LibraryFile::Ptr destinationFolder, const juce::StringArray& paths)
    : PresetFileOperation (owner)
    , copy (true)
    , destination (std::move (destinationFolder))
{
    checkDestination();

    for (const auto& path : paths)
        if (juce::File::isAbsolutePath (path))
            sources.add (new vesk::LibraryDiskFile (juce::File (path), nullptr));

    run();
}

PresetMoveCopyOperation::~PresetMoveCopyOperation() = default;

void PresetMoveCopyOperation::checkDestination()
{
    if (destination == nullptr)
    {
        vesk::reportError (2, "391", "..\\..\\Source\\Default Windows\\SonaplexProConfigurationView", "Error with destination.");
        mode = abort;
    }
    else if (destination->isReadOnly())
    {
        view.postError ("Destination folder is read-only");
        mode = abort;
    }
}

juce::String PresetMoveCopyOperation::checkPair (const vesk::LibraryFile::Ptr& source, const vesk::LibraryFile::Ptr& destinationEntry, bool isCopy)
{
    if (source == nullptr || destinationEntry == nullptr)
        return "Move or copy failed.";

    if (!isCopy)
        for (auto p = destinationEntry; p != nullptr; p = p->getParent())
            if (p->isSameEntry (source))
                return "Move destination is the same as, or inside, the source location.";

    if (isCopy && source->isSameEntry (destinationEntry))
        return "Source and destination are the same file.";

    return {};
}

void PresetMoveCopyOperation::run()
{
    for (;;)
    {
        if (sources.isEmpty())
        {
            finished = true;
            view.refresh();
            return;
        }

        if (mode == abort)
        {
            view.refresh();
            return;
        }

        const auto source = sources.getFirst();
        const auto destinationEntry = destination->getChild (source->getName());
        const auto exists = destinationEntry != nullptr && destinationEntry->exists();

        if (exists && mode == skip)
        {
            mode = ask;
            sources.remove (0);
            continue;
        }

        if (exists && mode == skipAll)
        {
            sources.remove (0);
            continue;
        }

        if (const auto problem = checkPair (source, destinationEntry, copy); problem.isNotEmpty())
        {
            fail (problem);
            return;
        }

        if (exists && mode == ask)
        {
            showConflictPrompt();
            view.refresh();
            return;
        }

        if (const auto result = transfer (source, destinationEntry, exists); result.failed())
        {
            fail (result.getErrorMessage());
            return;
        }

        if (mode == replace)
            mode = ask;

        sources.remove (0);
    }
}

juce::Result PresetMoveCopyOperation::transfer (const vesk::LibraryFile::Ptr& source, const vesk::LibraryFile::Ptr& destinationEntry, bool replacing)
{
    if (replacing)
    {
        // A replacement the user asked for: the entry that stood there goes to the trash, where
        // it can be found again; the entries themselves never replace anything.
        if (destinationEntry->isFolder() && !source->isFolder())
            return juce::Result::fail ("You cannot overwrite a folder with a file of the same name.");

        if (!destinationEntry->isFolder() && source->isFolder())
            return juce::Result::fail ("You cannot replace a file with a folder of the same name.");

        if (source->isWithin (destinationEntry) || vesk::getEntryIdentity (source).startsWith (vesk::getEntryIdentity (destinationEntry) + "/"))
            return juce::Result::fail ("The entry to replace holds the source.");

        if (const auto erased = destinationEntry->erase(); erased.failed())
            return erased;
    }

    return copy ? source->copyTo (destinationEntry) : source->moveTo (destinationEntry);
}

void PresetMoveCopyOperation::showConflictPrompt()
{
    answeredDialog = std::move (conflictDialog);
    conflictDialog = std::make_unique<vesk::GenericDialog>();
    conflictDialog->addButton ("Abort", juce::KeyPress (juce::KeyPress::escapeKey));
    conflictDialog->addButton ("Replace");
    conflictDialog->addButton ("Replace All");
    conflictDialog->addButton ("Skip");
    conflictDialog->addButton ("Skip All");
    vesk::GenericDialog::showOverEditor (&view, *conflictDialog);
    conflictDialog->setMessage ("A file with the same name was found in the target location. What do you want to do?");
    conflictDialog->setButtonCallback ([this] (int index)
                                       {
                                           mode = index >= abort && index <= ask ? (Mode) index : ask;
                                           run(); });
}

void PresetMoveCopyOperation::fail (const juce::String& reason)
{
    view.postError ("Could not move or copy file. (" + reason + ")");
    mode = abort;
    finished = true;
    // What moved before the failure shows in its new place.
    view.refresh();
}
