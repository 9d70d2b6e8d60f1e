#include "MainContentComponent.h"

#include <corpusmaker/engine/BuildMessages.h>
#include <corpusmaker/engine/CustomThumbnailList.h>
#include <corpusmaker/engine/LibraryFolders.h>
#include <corpusmaker/engine/LibraryLayout.h>
#include <corpusmaker/engine/MediaFolder.h>

#include <iostream>
#include <utility>

namespace corpusmaker
{
MainContentComponent::MainContentComponent (std::unique_ptr<sonaplex::platform::PathChooser> chooser, juce::File root)
    : juce::Thread ("Library Build")
    , pathChooser (std::move (chooser))
    , librariesRoot (root == juce::File() ? getLibrariesFolder() : std::move (root))
{
    jassert (pathChooser != nullptr);

    settingsAreaPopUp = std::make_unique<SettingsAreaPopUp>();
    addAndMakeVisible (*settingsAreaPopUp);
    topPanel = std::make_unique<TopPanel>();
    addAndMakeVisible (*topPanel);
    folderChooserArea = std::make_unique<FolderChooserArea> (*pathChooser);
    folderChooserArea->addListener (this);
    addAndMakeVisible (*folderChooserArea);
    analysisSettingsArea = std::make_unique<AnalysisSettingsArea> (*pathChooser);
    analysisSettingsArea->addListener (this);
    addAndMakeVisible (*analysisSettingsArea);
    analysisSettingsArea->setEnabled (false);
    settingsAreaPopUp->setVisible (true);
    settingsAreaPopUp->toFront (false);
    analysingPopUp = std::make_unique<AnalysingPopUp>();
    analysingPopUp->addListener (this);
    addChildComponent (*analysingPopUp);
    dbManager = std::make_unique<DBManager> (librariesRoot);
    dbManager->addListener (this);
    setSize (width, height);

    // A build that was killed may have left its staging folder, or a library set aside mid-replacement.
    LibraryStaging::cleanLeftovers (librariesRoot);
}

MainContentComponent::~MainContentComponent()
{
    // The build uses the manager and reports to the pop-up: both must outlive it. It ends at its
    // next stop check, so it is waited for; ending the whole process instead lost whatever else
    // was still being written when a slow machine took longer than a guess.
    stopBuild (-1);
    dbManager->removeListener (this);
    ErrorWindow::deleteOpenWindows (*this);
}

bool MainContentComponent::stopBuild (int timeoutMs)
{
    JUCE_ASSERT_MESSAGE_THREAD
    signalThreadShouldExit();
    return waitForThreadToExit (timeoutMs);
}

void MainContentComponent::stopBuildThen (std::function<void()> then)
{
    JUCE_ASSERT_MESSAGE_THREAD
    signalThreadShouldExit();
    afterStop.push_back (std::move (then));
    // A build posts its end as its last step: it is awaited there, not here.
    if (!isThreadRunning())
        runAfterStop();
}

void MainContentComponent::runAfterStop()
{
    for (auto& then : std::exchange (afterStop, {}))
        then();
}

void MainContentComponent::folderChosen (const juce::String& path)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (path.isEmpty())
        return;
    mediaFolderPath = path;
    analysingPopUp->setNameFromFolder (path);
    lockSettingsArea (false);
}

MainContentComponent::HandedFolder MainContentComponent::handOverFolder (const juce::File& folder)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (const auto problem = MediaFolder::checkReadable (folder))
    {
        showMessage (*problem);
        return HandedFolder::refused;
    }

    const auto path = folder.getFullPathName();
    if (!isBuilding())
    {
        folderChooserArea->folderSelected (path);
        return HandedFolder::shown;
    }

    // The build keeps the folder it started with; the question only decides what the window shows next.
    folderQuestions.push_back ({askToShowFolder (path, BuildMessages::showFolderWhileBuilding + path + BuildMessages::showFolderForNextLibrary), path});
    return HandedFolder::asked;
}

ErrorWindow* MainContentComponent::askToShowFolder (const juce::String& path, const juce::String& question)
{
    errorWindow = nullptr;
    errorWindow = new ErrorWindow (*this, question.toStdString(), "SHOW", "CANCEL", [safe = self, path] (bool show)
                                   {
                                       if (safe != nullptr && show)
                                           safe->folderChooserArea->folderSelected (path); });
    return errorWindow;
}

void MainContentComponent::closeRequested (std::function<void()> close)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (!isBuilding())
    {
        close();
        return;
    }
    if (auto* open = closeQuestion.getComponent(); open != nullptr && open->isVisible())
    {
        open->toFront (true);
        return;
    }
    errorWindow = nullptr;
    errorWindow = new ErrorWindow (*this, BuildMessages::closeWhileBuilding, BuildMessages::stopAndClose, BuildMessages::keepBuilding, [safe = self, close = std::move (close)] (bool stop)
                                   {
                                       if (safe == nullptr || !stop)
                                           return;
                                       // Stopped as CANCEL stops it: the staging folder goes, the libraries stay as they were.
                                       safe->signalThreadShouldExit();
                                       close(); });
    closeQuestion = errorWindow;
}

void MainContentComponent::settleQuestionsAboutTheBuild()
{
    // They spoke of the build that has just ended: closing needs no question now, and a folder
    // handed over meanwhile is asked about again in words that no longer speak of a build.
    delete closeQuestion.getComponent();
    const auto asked = std::exchange (folderQuestions, {});
    for (const auto& question : asked)
    {
        auto* window = question.window.getComponent();
        if (window == nullptr || !window->isVisible())
            continue; // answered already
        delete window;
        askToShowFolder (question.path, BuildMessages::showFolderAfterBuild + question.path + BuildMessages::showFolderForNextLibrary);
    }
}

void MainContentComponent::sampleRateToggled (int index, bool on)
{
    if (juce::isPositiveAndBelow (index, static_cast<int> (selectedRates.size())))
        selectedRates[static_cast<size_t> (index)] = on;
}

void MainContentComponent::createPressed (bool show)
{
    if (show)
    {
        analysingPopUp->toFront (false);
        analysingPopUp->setVisible (true);
    }
    else
    {
        analysingPopUp->setVisible (false);
    }
}

void MainContentComponent::customThumbnailChosen (bool custom)
{
    analysingPopUp->setUseCustomThumbnail (custom);
}

void MainContentComponent::thumbnailSizeWrong()
{
    showMessage (BuildMessages::thumbnailSizeWrong);
}

void MainContentComponent::libraryNameChanged (const juce::String& name)
{
    libraryName = name;
    if (!isThreadRunning())
        dbManager->setLibraryName (name);
}

LibraryBuilder::Settings MainContentComponent::currentSettings() const
{
    LibraryBuilder::Settings settings;
    settings.mediaFolder = juce::File::isAbsolutePath (mediaFolderPath) ? juce::File (mediaFolderPath) : juce::File();
    settings.libraryName = libraryName;
    for (size_t i = 0; i < selectedRates.size(); ++i)
        if (selectedRates[i])
            settings.rates.push_back (static_cast<int> (sampleRates[i]));
    settings.librariesRoot = librariesRoot;
    settings.idSeed = idSeed;
    return settings;
}

void MainContentComponent::backToNameState()
{
    analysingPopUp->setState (AnalysingPopUp::nameEntry);
}

void MainContentComponent::startPressed()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A cancelled build may still be winding down; it ends at its next check.
    if (isThreadRunning() && !waitForThreadToExit (2000))
    {
        backToNameState();
        hidePopup();
        showMessage (BuildMessages::cannotCreateDatabases);
        return;
    }

    const auto settings = currentSettings();
    if (const auto refusal = LibraryBuilder::checkRequest (settings))
    {
        backToNameState();
        hidePopup();
        showMessage (*refusal);
        return;
    }

    const auto existing = LibraryBuilder::librariesRootOf (settings).getChildFile (settings.libraryName);
    if (LibraryLayout::isValidLibraryName (settings.libraryName) && (existing.exists() || existing.isSymbolicLink()))
    {
        askBeforeReplacing (settings);
        return;
    }
    beginBuild (settings);
}

void MainContentComponent::askBeforeReplacing (const LibraryBuilder::Settings& settings)
{
    const auto question = "A library named \"" + settings.libraryName + "\" already exists.\nReplace it?";
    errorWindow = nullptr;
    errorWindow = new ErrorWindow (*this, question.toStdString(), "REPLACE", "CANCEL", [safe = self, settings] (bool replace)
                                   {
                                       if (safe == nullptr)
                                           return;
                                       if (replace)
                                       {
                                           safe->beginBuild (settings);
                                       }
                                       else
                                       {
                                           // Back to the name, so that another can be typed.
                                           safe->backToNameState();
                                       } });
}

void MainContentComponent::beginBuild (const LibraryBuilder::Settings& settings)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto builder = std::make_unique<LibraryBuilder> (*dbManager);
    const auto running = isThreadRunning();
    if (running || !builder->prepareLibraryFolder (settings))
    {
        if (!running)
            std::cerr << builder->getPrepareError() << std::endl;
        backToNameState();
        hidePopup();
        showMessage (running ? juce::String (BuildMessages::cannotCreateDatabases) : builder->getPrepareMessage (settings));
        return;
    }
    activeBuilder = std::move (builder);

    // The custom thumbnail's list entry is written whole, and only for a build that starts.
    if (analysingPopUp->isUsingCustomThumbnail())
    {
        const CustomThumbnailList list (getCustomThumbnailListFile());
        if (!list.appendImagePath (juce::File (analysisSettingsArea->getCustomThumbnailPath())) || !list.appendLibraryName (settings.libraryName))
            std::cerr << "cannot write " << list.getFile().getFullPathName() << ": " << list.getError() << std::endl;
    }

    buildSettings = settings;
    ++buildNumber;
    analysingPopUp->setProgress (0.0f);
    startThread (juce::Thread::Priority::high);
}

void MainContentComponent::run()
{
    const auto number = buildNumber.load();
    auto report = activeBuilder->run (buildSettings, [this]
                                      { return threadShouldExit(); });

    // Posted, never waited for: the message thread may itself be waiting for this thread to end.
    juce::MessageManager::callAsync ([safe = self, report = std::move (report), number]
                                     {
                                         if (safe != nullptr)
                                             safe->buildEnded (report, number); });
}

void MainContentComponent::buildEnded (const LibraryBuilder::Report& report, int number)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (number != buildNumber.load())
        return;
    // Posted as the thread's last step: only its return is left to wait for.
    waitForThreadToExit (-1);
    lastOutcome = report.outcome;
    settleQuestionsAboutTheBuild(); // under the report, which comes next
    showReport (report);
    runAfterStop();
}

void MainContentComponent::showReport (const LibraryBuilder::Report& report)
{
    if (report.outcome == LibraryBuilder::Outcome::stopped)
        return; // cancelled: the pop-up is back in its name state already, and nothing is reported

    if (analysisSettingsArea->getCustomToggle().getToggleState())
    {
        analysisSettingsArea->resetToDefaultThumbnail();
        analysingPopUp->setUseCustomThumbnail (false);
    }

    if (report.outcome == LibraryBuilder::Outcome::done)
    {
        analysingPopUp->setState (AnalysingPopUp::done); // shows the message that begins "Done!"
        for (int i = 1; i < report.messages.size(); ++i)
            showMessage (report.messages[i]);
    }
    else
    {
        backToNameState();
        for (const auto& message : report.messages)
            showMessage (message);
    }
    analysingPopUp->setProgress (100.0f);
}

void MainContentComponent::cancelPressed()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The build removes its staging folder itself when it stops; the library in the root is untouched.
    stopBuild (2000);
}

void MainContentComponent::hidePopup()
{
    analysingPopUp->setVisible (false);
}

void MainContentComponent::analysisFinished()
{
    showMessage (BuildMessages::done);
}

void MainContentComponent::progressChanged (float percent)
{
    analysingPopUp->setProgress (percent);
}

void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void MainContentComponent::resized()
{
    const auto a = static_cast<int> (625 * 0.1632);
    topPanel->setBounds (0, 0, 360, a);
    folderChooserArea->setBounds (0, a, 360, a + 7);
    analysisSettingsArea->setBounds (0, 2 * a + 7, 360, 625 - 2 * a - 7);
    settingsAreaPopUp->setBounds (analysisSettingsArea->getBounds());
    analysingPopUp->setBounds (0, a, getWidth(), getHeight());
}

void MainContentComponent::showMessage (const juce::String& text)
{
    JUCE_ASSERT_MESSAGE_THREAD
    errorWindow = nullptr; // forgotten, not deleted: each window closes on its own OK
    errorWindow = new ErrorWindow (*this, text.toStdString());
}

bool MainContentComponent::isFolderSmallEnough() const
{
    return LibraryBuilder::isFolderSmallEnough (juce::File (mediaFolderPath));
}

int MainContentComponent::countSelectedRates() const
{
    return static_cast<int> (std::count (selectedRates.begin(), selectedRates.end(), true));
}

void MainContentComponent::lockSettingsArea (bool locked)
{
    analysisSettingsArea->setEnabled (!locked);
    settingsAreaPopUp->setVisible (locked);
    if (locked)
        settingsAreaPopUp->toFront (false);
}

juce::StringArray MainContentComponent::getOpenMessages() const
{
    juce::StringArray messages;
    for (auto* child : getChildren())
        if (auto* window = dynamic_cast<ErrorWindow*> (child); window != nullptr && window->isVisible())
            messages.add (window->getMessage());
    return messages;
}
} // namespace corpusmaker
