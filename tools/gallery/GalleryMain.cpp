// The gallery: every area's controls on pages of their own, drawn by the real look-and-feels,
// for looking at them (and for captures under Xvfb).
// usage: SonaplexGallery [--page NAME]   (default: the first page)
// With SONAPLEX_READY_FILE set, the file is created once the page has been painted.

#include "GalleryPage.h"

#include <vesk_plugin/common/LookAndFeelVK.h>

namespace sonaplex::gallery
{
namespace
{
    /** A borderless window at the screen's origin, so page and screen coordinates agree. */
    class GalleryWindow : public juce::Component,
                          private juce::Timer
    {
    public:
        explicit GalleryWindow (std::unique_ptr<juce::Component> pageToShow)
            : page (std::move (pageToShow))
        {
            setOpaque (true);
            addAndMakeVisible (*page);
            setBounds (0, 0, 1000, 700);
            addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
            setVisible (true);
            startTimer (1000);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff2e2d2c)); }
        void resized() override { page->setBounds (getLocalBounds()); }

    private:
        void timerCallback() override
        {
            stopTimer();
            const auto ready = juce::SystemStats::getEnvironmentVariable ("SONAPLEX_READY_FILE", {});

            if (ready.isNotEmpty() && juce::File::isAbsolutePath (ready))
                juce::File (ready).create();
        }

        std::unique_ptr<juce::Component> page;
    };
} // namespace

class GalleryApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Sonaplex Gallery"; }
    const juce::String getApplicationVersion() override { return {}; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel.get());

        const auto args = getCommandLineParameterArray();
        const auto pageIndex = args.indexOf ("--page");
        const auto wanted = pageIndex >= 0 ? args[pageIndex + 1] : juce::String();
        const auto& pages = getGalleryPages();

        for (const auto& page : pages)
            if (wanted.isEmpty() || page.name == wanted)
            {
                window = std::make_unique<GalleryWindow> (page.create());
                return;
            }

        juce::Logger::writeToLog ("No gallery page named " + wanted);
        setApplicationReturnValue (1);
        quit();
    }

    void shutdown() override
    {
        window.reset();
        juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
    }

    void systemRequestedQuit() override { quit(); }
    void anotherInstanceStarted (const juce::String&) override {}

private:
    juce::SharedResourcePointer<vesk::LookAndFeelVK> lookAndFeel;
    std::unique_ptr<juce::Component> window;
};
} // namespace sonaplex::gallery

START_JUCE_APPLICATION (sonaplex::gallery::GalleryApplication)
