#include "MainContentComponent.h"
#include "SingleInstanceChannel.h"

#include <corpusmaker/engine/BuildHold.h>
#include <corpusmaker/engine/BuildMessages.h>
#include <corpusmaker/engine/MediaFolder.h>

#include <juce_gui_basics/juce_gui_basics.h>
#include <platform/EmbeddedFaceLookAndFeel.h>
#include <platform/NativePathChooser.h>
#include <platform/QuitSignals.h>
#include <platform/WaitingWindowEvents.h>

#include <chrono>
#include <iostream>
#include <optional>

namespace corpusmaker
{
/** Corpusmaker's application object: one window, one instance per user. */
class SonaplexProOfflineToolApplication final : public juce::JUCEApplication
{
public:
    /** The single window; it owns its content. */
    class MainWindow final : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (const juce::String& name)
            : juce::DocumentWindow (name, juce::Colour (0xffd3d3d3), juce::DocumentWindow::minimiseButton | juce::DocumentWindow::maximiseButton | juce::DocumentWindow::closeButton)
        {
            setUsingNativeTitleBar (true);
            setContentOwned (new MainContentComponent (std::make_unique<sonaplex::platform::NativePathChooser>()), true);
            setResizable (false, false);
            centreWithSize (getWidth(), getHeight());
            setVisible (true);
        }

        // Only the close button asks while a build runs; a quit by signal stops the build without asking.
        void closeButtonPressed() override
        {
            // An open chooser closes unanswered first: JUCE's own dialog would hold the question's buttons.
            sonaplex::platform::NativePathChooser::closeEveryQuestion();
            const auto quit = []
            { juce::JUCEApplication::getInstance()->systemRequestedQuit(); };
            if (auto* content = getContent())
                content->closeRequested (quit);
            else
                quit();
        }

        MainContentComponent* getContent() const { return dynamic_cast<MainContentComponent*> (getContentComponent()); }

    private:
        // A click that a paint's completion check reads ahead would otherwise wait for the
        // pointer to move; most likely when the machine is busy.
        sonaplex::platform::WaitingWindowEvents waitingEvents;
    };

    const juce::String getApplicationName() override { return "Corpusmaker"; }
    const juce::String getApplicationVersion() override { return {}; }

    // JUCE's own forwarding between instances does nothing here; SingleInstanceChannel does it.
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        // Without a display the window cannot be placed, and JUCE would crash trying.
        if (const auto problem = findDisplayProblem())
        {
            std::cerr << "no display: " << *problem << std::endl;
            setApplicationReturnValue (1);
            quit();
            return;
        }

        if (!BuildHold::armFromEnvironment())
            std::cerr << "CORPUSMAKER_TEST_HOLD_AT and CORPUSMAKER_TEST_HOLD_FILE name no moment of a build and an absolute path: no build is held" << std::endl;

        // A folder given on the command line (for example by a file manager's "Open with").
        const auto folder = folderArgument();
        if (!channel.claim ([this] (const juce::String& handed)
                            { return anotherStart (handed); },
                            folder))
        {
            // Another Corpusmaker runs and has been handed the request; it says what it did with it.
            if (channel.getAnswer().isNotEmpty())
                std::cout << channel.getAnswer() << std::endl;
            else if (!channel.wasOtherSignalled())
                std::cerr << "another Corpusmaker holds " << channel.getFolder().getFullPathName() << " but does not answer" << std::endl;
            setApplicationReturnValue (channel.wasOtherSignalled() ? 0 : 1);
            quit();
            return;
        }
        if (channel.foundUnreachableInstance())
            std::cerr << channel.getProblem() << ": this start opens a second window" << std::endl;
        else if (channel.getProblem().isNotEmpty())
            std::cerr << channel.getProblem() << ": a second start of Corpusmaker will open a second window" << std::endl;

        // A logout, a shutdown or Ctrl+C ends the program as its close button does: a build under way
        // is stopped, which leaves the old library as it was. A build that does not stop (a read
        // from a stalled mount may never return) keeps the program no longer than quitBound, and a
        // second signal ends it at once; the libraries stay as they were all the same, and the next
        // start or build removes what that build left in its staging folder.
        const auto bound = juce::String (quitBound.count()) + " s";
        const auto leftBehind = juce::String (" The libraries stay as they were; the next start of Corpusmaker removes what a build left.\n");
        sonaplex::platform::QuitSignals::ForcedEnd forcedEnd{quitBound,
                                                             ("Corpusmaker ends now: it had not ended " + bound + " after the quit signal." + leftBehind).toStdString(),
                                                             ("Corpusmaker ends now, on a second quit signal." + leftBehind).toStdString()};
        quitSignals = std::make_unique<sonaplex::platform::QuitSignals> ([this] (int)
                                                                         { quitOnSignal(); },
                                                                         std::move (forcedEnd));

        // Every text without a face of its own resolves to the embedded faces, not the machine's.
        juce::Desktop::getInstance().setDefaultLookAndFeel (&embeddedFaces);
        mainWindow = std::make_unique<MainWindow> (getApplicationName());

        if (auto* content = mainWindow->getContent())
        {
            if (folder.isNotEmpty())
                content->handOverFolder (juce::File (folder));
            // Said in the window too: a start from a file manager has no terminal to say it in.
            if (channel.foundUnreachableInstance())
                content->showMessage (channel.wasOtherSilent() ? BuildMessages::otherDoesNotAnswer : BuildMessages::otherCannotBeReached);
        }
    }

    void shutdown() override
    {
        mainWindow.reset();
        juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
        quitSignals.reset();
    }

    void systemRequestedQuit() override
    {
        // A build stops at its next check and the program ends once it has. Ending it sooner,
        // after a guess at how long that takes, failed the close on a slow machine and left the
        // build's staging folder behind for the next start to clean: only a quit by signal, where
        // nobody may be left to ask again, is bounded (see initialise).
        sonaplex::platform::NativePathChooser::closeEveryQuestion();
        if (mainWindow != nullptr)
            if (auto* content = mainWindow->getContent(); content != nullptr && content->isBuilding())
            {
                content->stopBuildThen ([]
                                        { quit(); });
                return;
            }
        quit();
    }

    void anotherInstanceStarted (const juce::String&) override {}

private:
    // Far longer than a build takes to stop at its next check, even on a busy machine; short
    // enough for a logout, which waits for the program.
    static constexpr std::chrono::seconds quitBound{5};

    void quitOnSignal()
    {
        // Said where the signal most likely came from: a terminal's Ctrl+C.
        if (mainWindow != nullptr)
            if (auto* content = mainWindow->getContent(); content != nullptr && content->isBuilding())
                std::cerr << "Corpusmaker stops its build and then quits; a second quit signal ends it at once, and so does the build not stopping within "
                          << quitBound.count() << " s" << std::endl;
        systemRequestedQuit();
    }

    static std::optional<juce::String> findDisplayProblem()
    {
        const auto name = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
            return std::nullopt;
        if (name.isEmpty())
            return juce::String ("DISPLAY is not set and no X server answers on :0; Corpusmaker needs a graphical session");
        return "cannot open the X display \"" + name + "\"; Corpusmaker needs a graphical session";
    }

    // The first argument as an absolute path (a relative one is taken from where we were started).
    juce::String folderArgument() const
    {
        const auto arguments = getCommandLineParameterArray();
        if (arguments.isEmpty() || arguments[0].isEmpty())
            return {};
        return juce::File::getCurrentWorkingDirectory().getChildFile (arguments[0]).getFullPathName();
    }

    // A later start's request; its answer is what that start prints.
    juce::String anotherStart (const juce::String& folder)
    {
        bringToFront();
        auto* content = mainWindow != nullptr ? mainWindow->getContent() : nullptr;
        if (folder.isEmpty() || content == nullptr)
            return {};
        switch (content->handOverFolder (juce::File (folder)))
        {
            case MainContentComponent::HandedFolder::shown:
                return "Corpusmaker was running already and now shows the folder " + folder;
            case MainContentComponent::HandedFolder::asked:
                return "Corpusmaker was running already and is building a library: it asks whether to show the folder " + folder;
            case MainContentComponent::HandedFolder::refused:
                break;
        }
        return "Corpusmaker was running already and did not take the folder: " + MediaFolder::checkReadable (juce::File (folder)).value_or (folder);
    }

    void bringToFront()
    {
        if (mainWindow == nullptr)
            return;
        if (mainWindow->isMinimised())
            mainWindow->setMinimised (false);
        mainWindow->setVisible (true);
        mainWindow->toFront (true);
    }

    SingleInstanceChannel channel;
    sonaplex::platform::EmbeddedFaceLookAndFeel embeddedFaces;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<sonaplex::platform::QuitSignals> quitSignals;
};
} // namespace corpusmaker

START_JUCE_APPLICATION (corpusmaker::SonaplexProOfflineToolApplication)
