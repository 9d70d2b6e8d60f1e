#include "MainContentComponent.h"
#include "SingleInstanceChannel.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <platform/EmbeddedFaceLookAndFeel.h>
#include <platform/NativePathChooser.h>
#include <platform/QuitSignals.h>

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

        void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }

        MainContentComponent* getContent() const { return dynamic_cast<MainContentComponent*> (getContentComponent()); }
    };

    const juce::String getApplicationName() override { return "Corpusmaker"; }
    const juce::String getApplicationVersion() override { return {}; }

    // JUCE's own forwarding between instances does nothing here; SingleInstanceChannel does it.
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override
    {
        // Without a display the window cannot be placed, and JUCE would crash trying.
        if (const auto problem = findDisplayProblem())
        {
            std::cerr << "no display: " << *problem << std::endl;
            setApplicationReturnValue (1);
            quit();
            return;
        }

        if (!channel.claim ([this]
                            { bringToFront(); }))
        {
            // Another Corpusmaker runs and has been asked to come to the front.
            setApplicationReturnValue (channel.wasOtherSignalled() ? 0 : 1);
            quit();
            return;
        }

        // A logout, a shutdown or Ctrl+C ends the program as its close button does: a build under way
        // is stopped, which leaves the old library as it was.
        quitSignals = std::make_unique<sonaplex::platform::QuitSignals> (&sonaplex::platform::QuitSignals::askApplicationToQuit);

        // Every text without a face of its own resolves to the embedded faces, not the machine's.
        juce::Desktop::getInstance().setDefaultLookAndFeel (&embeddedFaces);
        mainWindow = std::make_unique<MainWindow> (getApplicationName());

        // A folder given on the command line (for example by a file manager's "Open with") is chosen at once.
        const auto argument = commandLine.unquoted().trim();
        if (juce::File::isAbsolutePath (argument) && juce::File (argument).isDirectory())
            if (auto* content = mainWindow->getContent())
                content->getFolderChooserArea().folderSelected (juce::File (argument).getFullPathName());
    }

    void shutdown() override
    {
        mainWindow.reset();
        juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
        quitSignals.reset();
    }

    void systemRequestedQuit() override
    {
        // A build stops at its next check, well within a second; a wedged one must not keep the program alive.
        if (mainWindow != nullptr)
            if (auto* content = mainWindow->getContent(); content != nullptr && !content->stopBuild (1500))
                juce::Process::terminate();
        quit();
    }

    void anotherInstanceStarted (const juce::String&) override {}

private:
    static std::optional<juce::String> findDisplayProblem()
    {
        const auto name = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
            return std::nullopt;
        if (name.isEmpty())
            return juce::String ("DISPLAY is not set and no X server answers on :0; Corpusmaker needs a graphical session");
        return "cannot open the X display \"" + name + "\"; Corpusmaker needs a graphical session";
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
