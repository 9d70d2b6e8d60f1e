#pragma once

#include <corpusmaker/app/MainContentComponent.h>

#include <memory>

#include <QueuedPathChooser.h>
#include <WaitLimit.h>

namespace corpusmaker::test
{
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
    bool waitForBuild (int timeoutMs = sonaplex::test::waitLimitMs);

    /** The open message windows' texts, bottom first. */
    juce::StringArray messages() const { return content->getOpenMessages(); }

    /** Presses OK on every open message window. */
    void closeMessages();

    sonaplex::test::QueuedPathChooser* chooser = nullptr;
    std::unique_ptr<MainContentComponent> content;
};

/** Writes an image file; PNG unless the extension says JPEG. */
bool writeImage (const juce::File& file, int width, int height);
} // namespace corpusmaker::test
