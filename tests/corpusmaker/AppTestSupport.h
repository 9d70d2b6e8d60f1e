#pragma once

#include <corpusmaker/app/MainContentComponent.h>

#include <memory>

#include <QueuedPathChooser.h>
#include <TestEnvironment.h>
#include <WaitLimit.h>

namespace corpusmaker::test
{
/** How long a test waits for a step of a build (its first progress, a moment, its end): a few
    files at three rates take minutes under a sanitizer on a machine ten times oversubscribed. */
constexpr int buildWaitLimitMs = 5 * sonaplex::test::waitLimitMs;

/** A Corpusmaker window content with injected paths, driven through its own components. */
struct TestWindow
{
    explicit TestWindow (const juce::File& librariesRoot);
    /** A content that asks through the chooser given (chooser is then null). */
    TestWindow (const juce::File& librariesRoot, std::unique_ptr<sonaplex::platform::PathChooser> pathChooser);

    /** Clicks a button the way a user does (the click arrives as a message) and lets it run. */
    static void click (juce::Button& button);

    /** Chooses folder through the folder button. */
    void chooseFolder (const juce::File& folder);

    /** Ticks the rates (indices 0..5) through their toggles. */
    void tickRates (std::initializer_list<int> indices);

    /** CREATE, then types the name and presses START. */
    void start (const juce::String& name);

    /** Waits for the running build to end and its report to arrive. */
    bool waitForBuild (int timeoutMs = buildWaitLimitMs);

    /** The open message windows' texts, bottom first. */
    juce::StringArray messages() const { return content->getOpenMessages(); }

    /** Presses OK on every open message window. */
    void closeMessages();

    sonaplex::test::QueuedPathChooser* chooser = nullptr;
    std::unique_ptr<MainContentComponent> content;
};

/** Writes an image file; PNG unless the extension says JPEG. */
bool writeImage (const juce::File& file, int width, int height);

/** The folder parent/name with that many real-sounding WAV files (noise with a tone), each lengthSamples long at 44.1 kHz. */
juce::File makeMedia (const juce::File& parent, const juce::String& name, int files, int lengthSamples);

/** The component and its children painted as the screen shows them. */
juce::Image paintToImage (juce::Component& component);

/** Paints component to CORPUSMAKER_SCREENSHOT_DIR/name.png when that is set (tools/corpusmaker_screens). */
void saveScreenshot (juce::Component& component, const juce::String& name);

/** A temporary folder with the root of all libraries and the builds' staging root in it. */
struct Fixture
{
    sonaplex::test::ScopedTempFolder temp;
    juce::File root = temp.get().getChildFile ("Sonaplex Libraries");
    juce::File staging = LibraryBuilder::stagingRootFor (root);
};
} // namespace corpusmaker::test
