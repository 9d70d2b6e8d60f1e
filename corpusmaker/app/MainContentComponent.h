#pragma once

#include "AnalysingPopUp.h"
#include "AnalysisSettingsArea.h"
#include "ErrorWindow.h"
#include "FolderChooserArea.h"
#include "SettingsAreaPopUp.h"
#include "TopPanel.h"

#include <corpusmaker/engine/DBManager.h>
#include <corpusmaker/engine/LibraryBuilder.h>

#include <juce_gui_basics/juce_gui_basics.h>
#include <platform/PathChooser.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corpusmaker
{
/**
    Corpusmaker's window content: owns the panels and the DBManager, checks START and runs the build
    on its "Library Build" thread. The build thread never waits for the message thread: progress goes
    through an atomic and the report is posted; the message thread waits for the build only with a
    bound (cancel), once it has posted its end, or when the window goes. A close during a build
    waits for it without blocking (stopBuildThen).
*/
class MainContentComponent final : public juce::Component, public AnalysisSettingsArea::Listener, public FolderChooserArea::Listener, public AnalysingPopUp::Listener, public DBManager::Listener, public juce::Thread
{
public:
    /** Content asking chooser for paths; librariesRoot empty means getLibrariesFolder(). */
    explicit MainContentComponent (std::unique_ptr<sonaplex::platform::PathChooser> chooser, juce::File librariesRoot = {});

    /** Stops a running build, waits for it to end, and deletes open message windows. */
    ~MainContentComponent() override;

    static constexpr juce::int64 folderSizeLimit = LibraryBuilder::folderSizeLimit;
    static constexpr int width = 360;
    static constexpr int height = 625;

    // FolderChooserArea::Listener
    void folderChosen (const juce::String& path) override;

    // AnalysisSettingsArea::Listener
    void sampleRateToggled (int index, bool on) override;
    void createPressed (bool show) override;
    void customThumbnailChosen (bool custom) override;
    void thumbnailSizeWrong() override;

    // AnalysingPopUp::Listener
    void libraryNameChanged (const juce::String& name) override;
    void startPressed() override;
    void cancelPressed() override;
    void hidePopup() override;
    void analysisFinished() override;

    /** Build thread: forwards the percentage to the pop-up without waiting. */
    void progressChanged (float percent) override;

    /** The build (its thread "Library Build"). */
    void run() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Forgets the current message window and opens a new one on top. */
    void showMessage (const juce::String& text);

    /** True when the chosen folder's files add up to less than folderSizeLimit. */
    bool isFolderSmallEnough() const;

    /** The number of ticked rates. */
    int countSelectedRates() const;

    /** Locks (disables and dims) or unlocks the settings area. */
    void lockSettingsArea (bool locked);

    /** What became of a folder handed over from outside the window. */
    enum class HandedFolder
    {
        shown,  // chosen, as if through the folder button
        asked,  // a build runs: the user is asked whether to show it, and the build goes on
        refused // not a folder that can be read: a message says why
    };

    /** Takes a folder given on the command line or by a later start: chosen at once while no
        build runs, else only once the user agrees. A question still open when the build ends is
        asked again without the build in its words. */
    HandedFolder handOverFolder (const juce::File& folder);

    /**
        The window's close button. While no build runs, close runs at once. During a build the user
        is asked first: CONTINUE lets the build go on; STOP asks it to stop (a stopped build leaves
        the libraries as they were) and then runs close. The question goes when the build ends first.
    */
    void closeRequested (std::function<void()> close);

    /** The open question about closing during a build, or null. */
    ErrorWindow* getCloseQuestion() const { return closeQuestion.getComponent(); }

    /** True while a build runs. */
    bool isBuilding() const { return isThreadRunning(); }

    /** Asks a running build to stop and waits for it at most timeoutMs (-1: until it has stopped);
        true when no build runs afterwards. */
    bool stopBuild (int timeoutMs);

    /** Asks a running build to stop and calls then once it has ended, without waiting for it
        (at once when none runs). The build ends at its next stop check, however slow the machine;
        nothing cuts it short. Message thread. */
    void stopBuildThen (std::function<void()> then);

    /** Makes library identifiers reproducible (tests and tools). */
    void setIdSeed (std::optional<uint64_t> seed) { idSeed = seed; }

    /** The messages of the open message windows, bottom first. */
    juce::StringArray getOpenMessages() const;

    /** The most recent message window, or null. */
    ErrorWindow* getErrorWindow() const { return errorWindow.getComponent(); }

    /** The outcome of the last build that ended (refused when none has). */
    LibraryBuilder::Outcome getLastOutcome() const noexcept { return lastOutcome; }

    TopPanel& getTopPanel() noexcept { return *topPanel; }
    FolderChooserArea& getFolderChooserArea() noexcept { return *folderChooserArea; }
    AnalysisSettingsArea& getAnalysisSettingsArea() noexcept { return *analysisSettingsArea; }
    AnalysingPopUp& getAnalysingPopUp() noexcept { return *analysingPopUp; }
    SettingsAreaPopUp& getSettingsAreaPopUp() noexcept { return *settingsAreaPopUp; }

private:
    LibraryBuilder::Settings currentSettings() const;
    void backToNameState();
    void askBeforeReplacing (const LibraryBuilder::Settings& settings);
    void beginBuild (const LibraryBuilder::Settings& settings);
    void buildEnded (const LibraryBuilder::Report& report, int buildNumber);
    void showReport (const LibraryBuilder::Report& report);
    void runAfterStop();
    ErrorWindow* askToShowFolder (const juce::String& path, const juce::String& question);
    void settleQuestionsAboutTheBuild();

    std::unique_ptr<sonaplex::platform::PathChooser> pathChooser;
    juce::File librariesRoot;
    juce::String libraryName;
    std::unique_ptr<TopPanel> topPanel;
    std::unique_ptr<FolderChooserArea> folderChooserArea;
    std::unique_ptr<AnalysisSettingsArea> analysisSettingsArea;
    std::unique_ptr<AnalysingPopUp> analysingPopUp;
    std::unique_ptr<SettingsAreaPopUp> settingsAreaPopUp;
    std::unique_ptr<DBManager> dbManager;
    std::unique_ptr<LibraryBuilder> activeBuilder; // the current build's, with its staging folder; after dbManager, which it uses
    std::vector<bool> selectedRates = std::vector<bool> (6, false);
    std::vector<unsigned int> sampleRates{44100, 48000, 88200, 96000, 176400, 192000};
    juce::String mediaFolderPath;
    juce::Component::SafePointer<ErrorWindow> errorWindow;

    // Questions that speak of the running build, settled when it ends.
    struct FolderQuestion
    {
        juce::Component::SafePointer<ErrorWindow> window;
        juce::String path;
    };
    std::vector<FolderQuestion> folderQuestions;
    juce::Component::SafePointer<ErrorWindow> closeQuestion;
    std::vector<std::function<void()>> afterStop; // called once the running build has ended

    std::optional<uint64_t> idSeed;
    LibraryBuilder::Settings buildSettings; // written before the thread starts, read only by it
    std::atomic<int> buildNumber{0};
    LibraryBuilder::Outcome lastOutcome = LibraryBuilder::Outcome::refused;
    const juce::Component::SafePointer<MainContentComponent> self{this};

    JUCE_DECLARE_NON_COPYABLE (MainContentComponent)
};
} // namespace corpusmaker
