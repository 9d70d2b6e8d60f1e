#include "AppTestSupport.h"

#include "MessagePump.h"
#include "TestAudio.h"

namespace corpusmaker::test
{
TestWindow::TestWindow (const juce::File& librariesRoot)
{
    auto queued = std::make_unique<sonaplex::test::QueuedPathChooser>();
    chooser = queued.get();
    content = std::make_unique<MainContentComponent> (std::move (queued), librariesRoot);
}

TestWindow::TestWindow (const juce::File& librariesRoot, std::unique_ptr<sonaplex::platform::PathChooser> pathChooser)
    : content (std::make_unique<MainContentComponent> (std::move (pathChooser), librariesRoot))
{
}

void TestWindow::click (juce::Button& button)
{
    button.triggerClick();
    sonaplex::test::pumpMessages (30);
}

void TestWindow::chooseFolder (const juce::File& folder)
{
    chooser->answers.push_back (folder);
    click (content->getFolderChooserArea().getFolderButton());
}

void TestWindow::tickRates (std::initializer_list<int> indices)
{
    for (const auto index : indices)
        click (content->getAnalysisSettingsArea().getRateToggle (index));
}

void TestWindow::start (const juce::String& name)
{
    click (content->getAnalysisSettingsArea().getCreateButton());
    content->getAnalysingPopUp().getNameEditor().setText (name, true);
    click (content->getAnalysingPopUp().getStartButton());
}

bool TestWindow::waitForBuild (int timeoutMs)
{
    const auto ended = sonaplex::test::pumpUntil ([this]
                                                  { return !content->isBuilding(); },
                                                  timeoutMs);
    sonaplex::test::pumpMessages (50); // the report is posted after the thread's last step
    return ended;
}

void TestWindow::closeMessages()
{
    while (auto* window = content->getErrorWindow())
    {
        if (!window->isVisible())
            break;
        click (window->getOkButton());
    }
    for (auto* child : content->getChildren())
        if (auto* window = dynamic_cast<ErrorWindow*> (child); window != nullptr && window->isVisible())
            click (window->getOkButton());
    sonaplex::test::pumpMessages (30);
}

juce::Image paintToImage (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

bool writeImage (const juce::File& file, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics (image).fillAll (juce::Colours::orange);
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (!stream.openedOk())
        return false;
    if (file.hasFileExtension ("jpg;jpeg"))
        return juce::JPEGImageFormat().writeImageToStream (image, stream);
    return juce::PNGImageFormat().writeImageToStream (image, stream);
}

juce::File makeMedia (const juce::File& parent, const juce::String& name, int files, int lengthSamples)
{
    const auto folder = parent.getChildFile (name);
    folder.createDirectory();
    for (int i = 0; i < files; ++i)
    {
        auto samples = noise (lengthSamples, static_cast<uint64_t> (100 + i), 0.2f);
        const auto tone = sine (lengthSamples, 110.0 * (i + 1), 44100.0, 0.4f);
        for (size_t s = 0; s < samples.size(); ++s)
            samples[s] += tone[s];
        writeMonoWav (folder.getChildFile ("sound " + juce::String (i).paddedLeft ('0', 2) + ".wav"), samples, 44100);
    }
    return folder;
}

void saveScreenshot (juce::Component& component, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("CORPUSMAKER_SCREENSHOT_DIR", {});
    if (!juce::File::isAbsolutePath (folder))
        return;
    const auto file = juce::File (folder).getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (component.createComponentSnapshot (component.getLocalBounds()), stream);
}
} // namespace corpusmaker::test
