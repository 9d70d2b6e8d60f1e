#include <MessagePump.h>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <platform/WaitingWindowEvents.h>

#include <memory>

// Xlib's declarations for a second client of the server, named here so that none of its macros
// reach JUCE's headers.
extern "C"
{
    struct _XDisplay;
    _XDisplay* XOpenDisplay (const char*);
    int XCloseDisplay (_XDisplay*);
    int XSync (_XDisplay*, int);
    int XDefaultScreen (_XDisplay*);
    unsigned long XRootWindow (_XDisplay*, int);
    unsigned long XCreateSimpleWindow (_XDisplay*, unsigned long, int, int, unsigned int, unsigned int, unsigned int, unsigned long, unsigned long);
    int XMapRaised (_XDisplay*, unsigned long);
    int XDestroyWindow (_XDisplay*, unsigned long);
}

// A window on a real X server (CTest runs these under Xvfb; they skip without a display) is
// uncovered while the program is busy elsewhere, and JUCE's query of the pointer's buttons then
// reads the exposure ahead, as an open menu's polling does: nothing more arrives on the
// connection, so only the waiting events' handling gets the window drawn again.

namespace sonaplex::platform
{
namespace
{
    struct CountingWindow : public juce::Component
    {
        CountingWindow()
        {
            setOpaque (true);
            setBounds (0, 0, 200, 200);
            addToDesktop (0);
            setVisible (true);
        }

        ~CountingWindow() override { removeFromDesktop(); }

        void paint (juce::Graphics& g) override
        {
            ++paints;
            g.fillAll (juce::Colours::darkgrey);
        }

        int paints = 0;
    };

    /** A window of another client over the given area, mapped once made, taken down on deletion. */
    class Cover
    {
    public:
        explicit Cover (juce::Rectangle<int> area)
            : display (XOpenDisplay (nullptr))
        {
            if (display == nullptr)
                return;

            window = XCreateSimpleWindow (display, XRootWindow (display, XDefaultScreen (display)), area.getX(), area.getY(), (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), 0, 0, 0);
            XMapRaised (display, window);
            XSync (display, 0);
        }

        ~Cover()
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }

        bool isUp() const noexcept { return display != nullptr; }

        /** Takes the window down and waits until the server has done so (and sent the exposures). */
        void takeDown()
        {
            XDestroyWindow (display, window);
            XSync (display, 0);
        }

        Cover (const Cover&) = delete;
        Cover& operator= (const Cover&) = delete;

    private:
        _XDisplay* display = nullptr;
        unsigned long window = 0;
    };

    class WaitingWindowEventsDisplayTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
                GTEST_SKIP() << "needs an X display (run through CTest, under Xvfb)";
        }
    };

    TEST_F (WaitingWindowEventsDisplayTest, AnExposureReadAheadIsHandledAtOnceOrByTheWatch)
    {
        struct Case
        {
            const char* name;
            bool watching;
        };

        for (const auto& c : {Case{"handled at once", false}, Case{"handled by a watch", true}})
        {
            SCOPED_TRACE (c.name);
            CountingWindow window;
            ASSERT_TRUE (test::pumpUntil ([&]
                                          { return window.paints > 0; },
                                          test::waitLimitMs));

            Cover cover (window.getScreenBounds().reduced (50));
            ASSERT_TRUE (cover.isUp());

            // Everything the showing and the covering caused is handled and drawn now: what
            // draws the window later is the exposure alone.
            WaitingWindowEvents::handleAfterServerRoundTrip();
            window.getPeer()->performAnyPendingRepaintsNow();
            const auto paintsBefore = window.paints;
            cover.takeDown();
            juce::ignoreUnused (juce::ComponentPeer::getCurrentModifiersRealtime());

            std::unique_ptr<WaitingWindowEvents> watch;

            if (c.watching)
                watch = std::make_unique<WaitingWindowEvents>();
            else
                WaitingWindowEvents::handleNow();

            EXPECT_TRUE (test::pumpUntil ([&]
                                          { return window.paints > paintsBefore; },
                                          test::waitLimitMs))
                << "the uncovered window was not drawn again";
        }
    }
} // namespace
} // namespace sonaplex::platform
