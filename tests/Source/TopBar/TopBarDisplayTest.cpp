#include "TopBarTestSupport.h"

// The bar in a window on a real X server (CTest runs these under xvfb-run; they skip without a
// display): the editor keeps painting while the update server holds its reply.

namespace
{
using namespace sonaplex::test::topbar;
using sonaplex::test::pumpMessages;
using sonaplex::test::pumpUntil;

/** An editor-sized window holding the bar and an area that asks to be repainted at 60 Hz and
    counts the paints it gets. */
class EditorWindow : public juce::Component,
                     private juce::Timer
{
public:
    explicit EditorWindow (XmlTopBar& barToShow)
        : bar (barToShow)
    {
        setOpaque (true);
        addAndMakeVisible (bar);
        addAndMakeVisible (area);
        setBounds (0, 0, 720, 625);
        addToDesktop (0);
        setVisible (true);
        startTimerHz (60);
    }

    ~EditorWindow() override
    {
        stopTimer();
        removeFromDesktop();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void resized() override
    {
        bar.setBounds (5, 2, getWidth() - 10, 23);
        area.setBounds (0, 25, getWidth(), getHeight() - 25);
    }

    int getNumPaints() const noexcept { return area.paints; }

private:
    struct CountingArea : public juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            ++paints;
            g.fillAll (juce::Colours::darkgrey);
        }

        int paints = 0;
    };

    void timerCallback() override { area.repaint(); }

    XmlTopBar& bar;
    CountingArea area;
};

class TopBarDisplayTest : public TopBarFixture
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs an X display (run through CTest, under xvfb-run)";
    }
};

TEST_F (TopBarDisplayTest, TheEditorKeepsPaintingWhileTheServerHoldsItsReply)
{
    server.setReply (versionFileRequestPath, 200, "v1.1.4");
    server.holdReplies (true);

    const auto bar = makeBar();
    EditorWindow window (*bar);
    ASSERT_TRUE (pumpUntil ([&]
                            { return window.getNumPaints() > 0; },
                            sonaplex::test::waitLimitMs));

    bar->handleMenuResult (XmlTopBar::updateItemId);
    ASSERT_TRUE (server.waitForRequests (1, sonaplex::test::waitLimitMs));

    // A held reply for three stretches of paints: the window paints all along (a blocked message
    // thread paints nothing), and the read is still waiting after each.
    for (int stretch = 0; stretch < 3; ++stretch)
    {
        const auto before = window.getNumPaints();
        EXPECT_TRUE (pumpUntil ([&]
                                { return window.getNumPaints() - before > 5; },
                                sonaplex::test::waitLimitMs))
            << "in stretch " << stretch + 1 << ": a blocked message thread paints nothing";
        EXPECT_TRUE (bar->getVersionCheck().isReading());
    }

    EXPECT_EQ (messages.joinIntoString (" | "), "toggleOsc: ShowVersionUpdaterPopup");

    server.holdReplies (false);
    ASSERT_TRUE (pumpUntil ([&]
                            { return !bar->getVersionCheck().isReading(); },
                            sonaplex::test::waitLimitMs));
    EXPECT_EQ (messages.joinIntoString (" | "), "toggleOsc: ShowVersionUpdaterPopup | notify/show_version_updater: false | toggleOsc: ShowVersionUpdaterPopup");
}
} // namespace
