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

// What one look at the disk did: how many sources it handled, the moves it made, and why it stopped.
struct PresetMoveCopyOperation::Step
{
    enum class Outcome
    {
        done,
        conflict,
        failed
    };

    int handled = 0;
    Mode mode = ask;
    Outcome outcome = Outcome::done;
    juce::String reason;
    std::vector<std::pair<vesk::LibraryEntryAddress, vesk::LibraryEntryAddress>> moves;
};

void PresetMoveCopyOperation::run()
{
    if (sources.isEmpty())
    {
        finished = true;
        return;
    }

    if (mode == abort)
        return;

    std::vector<vesk::LibraryEntryAddress> addresses;

    for (auto* source : sources)
        addresses.push_back (vesk::LibraryEntryAddress::of (source));

    view.changeLibrary ([this, addresses, to = vesk::LibraryEntryAddress::of (destination), startMode = mode, isCopy = copy]() -> PresetManagerView::Answer
                        {
                            auto step = runOnDisk (addresses, to, startMode, isCopy);
                            return [this, step]
                            { stepDone (step); }; });
}

PresetMoveCopyOperation::Step PresetMoveCopyOperation::runOnDisk (std::vector<vesk::LibraryEntryAddress> sources, const vesk::LibraryEntryAddress& destinationAddress, Mode mode, bool copy)
{
    // Entries of the disk looks' thread's own, from the addresses.
    Step step;
    const auto destination = destinationAddress.makeEntry();

    for (; step.handled < (int) sources.size(); ++step.handled)
    {
        const auto& sourceAddress = sources[(size_t) step.handled];
        const auto source = sourceAddress.makeEntry();
        const auto destinationEntry = destination != nullptr && source != nullptr ? destination->getChild (source->getName()) : nullptr;
        const auto exists = destinationEntry != nullptr && destinationEntry->exists();

        if (exists && mode == skip)
        {
            mode = ask;
            continue;
        }

        if (exists && mode == skipAll)
            continue;

        if (const auto problem = checkPair (source, destinationEntry, copy); problem.isNotEmpty())
        {
            step.outcome = Step::Outcome::failed;
            step.reason = problem;
            break;
        }

        if (exists && mode == ask)
        {
            step.outcome = Step::Outcome::conflict;
            break;
        }

        if (const auto result = transfer (source, destinationEntry, exists, copy); result.failed())
        {
            step.outcome = Step::Outcome::failed;
            step.reason = result.getErrorMessage();
            break;
        }

        if (!copy)
            step.moves.emplace_back (sourceAddress, vesk::LibraryEntryAddress::of (destinationEntry));

        if (mode == replace)
            mode = ask;
    }

    step.mode = mode;
    return step;
}

void PresetMoveCopyOperation::stepDone (const Step& step)
{
    sources.removeRange (0, step.handled);
    mode = step.mode;

    for (const auto& [from, to] : step.moves)
        view.getTarget().entryMoved (from.makeEntry(), to.makeEntry());

    switch (step.outcome)
    {
        case Step::Outcome::done:
            finished = true;
            break;
        case Step::Outcome::conflict:
            showConflictPrompt();
            break;
        case Step::Outcome::failed:
            fail (step.reason);
            break;
    }
}

juce::Result PresetMoveCopyOperation::transfer (const vesk::LibraryFile::Ptr& source, const vesk::LibraryFile::Ptr& destinationEntry, bool replacing, bool copy)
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
    // What moved before the failure shows in its new place: the change's answer lists anew.
    view.postError ("Could not move or copy file. (" + reason + ")");
    mode = abort;
    finished = true;
}
