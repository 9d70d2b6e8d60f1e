/*
 * Moves a library folder to the trash once for requests that arrive together, and gives each
 * requester the outcome. A request either joins a Move already filed under its root and name or
 * files a new one and posts the work, whose returned function reports a failure and calls the
 * askers. The map serves only for joining: the async update empties it, while the posted work
 * keeps its Move alive through the shared pointer.
 */
#include "LibraryDeletion.h"

#include <platform/DiskLook.h>
#include <vesk_core/utils/ErrorReporter.h>
#include <vesk_plugin/presets/LibraryNames.h>
#include <vesk_plugin/presets/LibraryTrash.h>

namespace library_browser
{
LibraryDeletion::~LibraryDeletion()
{
    // JUCE wants no update pending when an AsyncUpdater is destroyed. Posted moves are unaffected,
    // as their functions capture no pointer to this object.
    cancelPendingUpdate();
}

juce::Result LibraryDeletion::checkName (const juce::File& root, const juce::String& name)
{
    if (const auto nameCheck = vesk::checkLibraryName (name); nameCheck.failed())
        return nameCheck;

    const auto folder = root.getChildFile (name);

    // getChildFile resolves separators, ".." and absolute paths, so the result is compared with
    // root: below /libs, "a/b" has the parent /libs/a and is refused.
    if (folder.getParentDirectory() != root)
        return juce::Result::fail ("The name does not name a folder inside the libraries folder.");

    return juce::Result::ok();
}

struct LibraryDeletion::Move
{
    std::vector<Told> askers;
};

void LibraryDeletion::deleteLibraryFolder (const juce::File& root, const juce::String& name, Told told)
{
    const auto key = root.getFullPathName() + "\n" + name;

    if (const auto known = moves.find (key); known != moves.end())
    {
        known->second->askers.push_back (std::move (told));
        return;
    }

    auto move = std::make_shared<Move>();
    move->askers.push_back (std::move (told));
    moves.emplace (key, move);
    // Empties the map once the message loop runs on, so a later request for the same library
    // starts a new move instead of joining one that may have answered already.
    triggerAsyncUpdate();

    sonaplex::platform::DiskLook::post ([move, root, name]() -> sonaplex::platform::DiskLook::Answer
                                        {
                                            // The name is checked inside this call, so a refused
                                            // name takes the same way out as a failed move: one
                                            // report, then the askers.
                                            const auto result = moveToTrash (root, name);
                                            return [move, name, result]
                                            {
                                                if (result.failed())
                                                    vesk::reportError (2, juce::String (__LINE__), __FILE__, "The library \"" + name + "\" was not deleted. " + result.getErrorMessage());

                                                for (const auto& asker : move->askers)
                                                    if (asker != nullptr)
                                                        asker (result);
                                            }; });
}

juce::Result LibraryDeletion::moveToTrash (const juce::File& root, const juce::String& name)
{
    if (const auto nameCheck = checkName (root, name); nameCheck.failed())
        return nameCheck;

    const auto folder = root.getChildFile (name);

    // exists() is false for a link whose target is gone, so the link test keeps such an entry from
    // passing as already deleted; the folder check below then refuses it.
    if (!folder.exists() && !folder.isSymbolicLink())
        return juce::Result::ok();

    if (!folder.isDirectory())
        return juce::Result::fail ("It is not a folder.");

    // A second attempt, as a folder briefly held open elsewhere may move a moment later.
    auto result = vesk::moveToTrash (folder);

    if (result.failed())
        result = vesk::moveToTrash (folder);

    return result;
}

void LibraryDeletion::handleAsyncUpdate()
{
    moves.clear();
}
} // namespace library_browser
