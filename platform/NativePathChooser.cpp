#include "NativePathChooser.h"

namespace sonaplex::platform
{
void NativePathChooser::chooseFolder (const juce::String& title, const juce::File& startFolder, Answer answer)
{
    launch (title, startFolder, "*", juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories, std::move (answer));
}

void NativePathChooser::chooseFile (const juce::String& title, const juce::File& startFolder, const juce::String& wildcard, Answer answer)
{
    launch (title, startFolder, wildcard, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, std::move (answer));
}

void NativePathChooser::launch (const juce::String& title, const juce::File& startFolder, const juce::String& wildcard, int flags, Answer answer)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (chooser != nullptr)
        return; // a question is open already

    chooser = std::make_shared<juce::FileChooser> (title, startFolder, wildcard);
    chooser->launchAsync (flags, [this, answer = std::move (answer)] (const juce::FileChooser& finished)
                          {
                              const auto result = finished.getResult();
                              // The chooser must outlive its own callback: it is released from the next message.
                              juce::MessageManager::callAsync ([finishedChooser = std::move (chooser)] {});
                              answer (result); });
}
} // namespace sonaplex::platform
