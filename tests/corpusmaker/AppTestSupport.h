#pragma once

#include <corpusmaker/app/MainContentComponent.h>
#include <corpusmaker/app/PathChooser.h>

#include <deque>
#include <memory>

namespace corpusmaker::test
{
/** Answers the window's questions from a queue (an empty File, like a cancelled chooser, when it runs dry). */
class QueuedPathChooser final : public PathChooser
{
public:
    void chooseFolder (const juce::String& title, const juce::File& startFolder, Answer answer) override;
    void chooseFile (const juce::String& title, const juce::File& startFolder, const juce::String& wildcard, Answer answer) override;

    std::deque<juce::File> answers;
    juce::StringArray titles;
    juce::StringArray wildcards;

private:
    void answerNext (Answer& answer);
};

/** A Corpusmaker window content with injected paths, driven through its own components. */
struct TestWindow
{
    explicit TestWindow (const juce::File& librariesRoot);

    /** Clicks a button the way a user does (the click arrives as a message) and lets it run. */
    static void click (juce::Button& button);

    /** Chooses folder through the folder button. */
    void chooseFolder (const juce::File& folder);

    /** Ticks the rates (indices 0..5) through their toggles. */
    void tickRates (std::initializer_list<int> indices);

    /** CREATE, then types the name and presses START. */
    void start (const juce::String& name);

    /** Waits for the running build to end and its report to arrive. */
    bool waitForBuild (int timeoutMs = 60000);

    /** The open message windows' texts, bottom first. */
    juce::StringArray messages() const { return content->getOpenMessages(); }

    /** Presses OK on every open message window. */
    void closeMessages();

    QueuedPathChooser* chooser = nullptr;
    std::unique_ptr<MainContentComponent> content;
};

/** Writes an image file; PNG unless the extension says JPEG. */
bool writeImage (const juce::File& file, int width, int height);
} // namespace corpusmaker::test
