#include "LibraryDeletion.h"

#include <vesk_core/utils/ErrorReporter.h>
#include <vesk_plugin/presets/LibraryNames.h>
#include <vesk_plugin/presets/LibraryTrash.h>

namespace library_browser
{
LibraryDeletion::~LibraryDeletion()
{
    cancelPendingUpdate();
}

juce::Result LibraryDeletion::checkName (const juce::File& root, const juce::String& name)
{
    if (const auto nameCheck = vesk::checkLibraryName (name); nameCheck.failed())
        return nameCheck;

    const auto folder = root.getChildFile (name);

    if (folder.getParentDirectory() != root)
        return juce::Result::fail ("The name does not name a folder inside the libraries folder.");

    return juce::Result::ok();
}

juce::Result LibraryDeletion::deleteLibraryFolder (const juce::File& root, const juce::String& name)
{
    const auto key = root.getFullPathName() + "\n" + name;

    if (const auto known = outcomes.find (key); known != outcomes.end())
        return known->second;

    auto result = moveToTrash (root, name);

    if (result.failed())
        vesk::reportError (2, juce::String (__LINE__), __FILE__, "The library \"" + name + "\" was not deleted. " + result.getErrorMessage());

    outcomes.emplace (key, result);
    triggerAsyncUpdate();
    return result;
}

juce::Result LibraryDeletion::moveToTrash (const juce::File& root, const juce::String& name) const
{
    if (const auto nameCheck = checkName (root, name); nameCheck.failed())
        return nameCheck;

    const auto folder = root.getChildFile (name);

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
    outcomes.clear();
}
} // namespace library_browser
