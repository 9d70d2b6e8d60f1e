#include <Source/Visualiser/OscilloscopeArea.h>
#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/messaging/MessageRouterProxy.h>

#include <ExternalTools.h>
#include <MessagePump.h>
#include <TestEnvironment.h>
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

// The visualiser on a real X server (Xvfb, Mesa's llvmpipe): only a screen capture shows what
// OpenGL drew. These tests skip without a display; CTest runs them under xvfb-run.

namespace
{
using sonaplex::test::pumpUntil;

// The area is 360 pixels wide; its drawer sits 9 pixels down and is 320 high.
constexpr int drawerWidth = 360, drawerHeight = 320, drawerTop = 9;

bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

/** A borderless window at the screen's origin holding the visualiser's area, built on a router
    as the main view builds it. */
class VisualiserWindow : public juce::Component
{
public:
    explicit VisualiserWindow (OpenGlDrawer::FrameObserver observer = {})
        : proxy (router)
        , area (makeConfig (proxy), std::move (observer))
        , drawer (area.getDrawer())
    {
        setOpaque (true);
        addAndMakeVisible (area);
        setBounds (0, 0, drawerWidth, drawerTop + drawerHeight);
        addToDesktop (0);
        setVisible (true);
    }

    ~VisualiserWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    void resized() override { area.setBounds (getLocalBounds()); }

    /** Posts one block pair as the processor does: the input, then the output. */
    void post (const std::vector<float>& input, const std::vector<float>& output)
    {
        for (const auto& [address, block] : {std::pair{"processorInputKey", &input}, std::pair{"processorBufferKey", &output}})
        {
            juce::Array<juce::var> samples;

            for (const auto x : *block)
                samples.add ((double) x);

            router.sendMessage ({router.getMessageId (address), samples});
        }
    }

    vesk::MessageRouter router;
    vesk::MessageRouterProxy proxy;
    OscilloscopeArea area;
    OpenGlDrawer& drawer;

private:
    static vesk::ObjConfig makeConfig (vesk::MessageRouterProxy& proxy)
    {
        vesk::ObjConfig config;
        config.router = &proxy;
        return config;
    }
};

// The last smoothed value of a set's first point, as the rendering thread saw it.
struct SmoothingProbe
{
    void record (const VisualiserModel& model)
    {
        const std::scoped_lock lock (mutex);
        const auto& set = model.getPointSets().getSmoothedSet (0);
        history.push_back (set.empty() ? -1.0f : set[0]);
    }

    size_t size()
    {
        const std::scoped_lock lock (mutex);
        return history.size();
    }

    std::vector<float> take()
    {
        const std::scoped_lock lock (mutex);
        return std::exchange (history, {});
    }

    std::mutex mutex;
    std::vector<float> history;
};

juce::Image captureScreen()
{
    const auto file = sonaplex::test::getTestHome().getChildFile ("capture-" + juce::String (juce::Random::getSystemRandom().nextInt()) + ".png");
    const auto result = sonaplex::test::runProcess ({"import", "-window", "root", file.getFullPathName()}, sonaplex::test::waitLimitMs);

    if (result.exitCode != 0)
        return {};

    auto image = juce::ImageFileFormat::loadFrom (file);
    file.deleteFile();
    return image;
}

// Brightness of the brightest pixel at a distance from the drawer's centre, looked for on the
// four axis rays; returns that pixel's colour.
juce::Colour brightestAt (const juce::Image& image, int radius)
{
    const auto cx = drawerWidth / 2, cy = drawerTop + drawerHeight / 2;
    juce::Colour best;

    for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}})
    {
        const auto c = image.getPixelAt (cx + dx * radius, cy + dy * radius);

        if (c.getPerceivedBrightness() > best.getPerceivedBrightness())
            best = c;
    }

    return best;
}

// The radius, between from and to, at which the ray to the right is brightest in the channel.
int peakRadius (const juce::Image& image, int from, int to, std::function<int (juce::Colour)> channel)
{
    int bestRadius = -1, bestValue = 0;

    for (int r = from; r <= to; ++r)
    {
        const auto value = channel (image.getPixelAt (drawerWidth / 2 + r, drawerTop + drawerHeight / 2));

        if (value > bestValue)
        {
            bestValue = value;
            bestRadius = r;
        }
    }

    return bestRadius;
}

// Lit pixels of a hue in a ring between two radii, over the whole circle.
int countLit (const juce::Image& image, float from, float to, const std::function<bool (juce::Colour)>& hue)
{
    int count = 0;

    for (int y = drawerTop; y < drawerTop + drawerHeight; ++y)
    {
        for (int x = 0; x < drawerWidth; ++x)
        {
            const auto r = std::hypot ((float) (x - drawerWidth / 2), (float) (y - drawerTop - drawerHeight / 2));

            if (r >= from && r <= to)
            {
                const auto c = image.getPixelAt (x, y);

                if (c.getPerceivedBrightness() > 0.05f && hue (c))
                    ++count;
            }
        }
    }

    return count;
}

bool isOrange (juce::Colour c)
{
    return c.getRed() > c.getGreen() && c.getGreen() > c.getBlue() && c.getGreen() * 5 > c.getRed();
}

bool isRed (juce::Colour c)
{
    return c.getRed() > 3 * c.getGreen();
}

/** Posts one block pair every 30 ms, as the processor's posts reach the message thread. */
class BlockFeeder : private juce::Timer
{
public:
    /** A 1 kHz sine of the amplitude, or a square when asked. */
    BlockFeeder (VisualiserWindow& windowToFeed, float amplitudeToUse, bool isSquare = false)
        : window (windowToFeed)
        , amplitude (amplitudeToUse)
        , square (isSquare)
    {
        feed();
        startTimer (30);
    }

    ~BlockFeeder() override { stopTimer(); }

    void setAmplitude (float newAmplitude)
    {
        amplitude = newAmplitude;
        feed();
    }

private:
    void timerCallback() override { feed(); }

    void feed()
    {
        std::vector<float> block (1440);

        for (auto& x : block)
        {
            const auto wave = std::sin (2.0f * juce::MathConstants<float>::pi * 1000.0f / 48000.0f * (float) phase++);
            x = amplitude * (square ? (wave >= 0.0f ? 1.0f : -1.0f) : wave);
        }

        window.post (block, block);
    }

    VisualiserWindow& window;
    float amplitude;
    const bool square;
    int phase = 0;
};

class VisualiserDisplayTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "needs an X display (run through CTest, under xvfb-run)";
    }
};

TEST_F (VisualiserDisplayTest, SilenceShowsDimOrangeRedAndYellowRingsAroundTheCentre)
{
    VisualiserWindow window;
    ASSERT_TRUE (pumpUntil ([&]
                            { return window.drawer.getNumFramesDrawn() > 10; },
                            sonaplex::test::waitLimitMs))
        << "contexts " << window.drawer.getNumContextsCreated() << ", frames " << window.drawer.getNumFramesRendered()
        << ", program " << window.drawer.hasProgram();

    const auto image = captureScreen();
    ASSERT_TRUE (image.isValid());

    // The centre and the space between the rings stay black.
    for (const auto radius : {0, 20, 65, 108, 160})
        EXPECT_LT (brightestAt (image, radius).getPerceivedBrightness(), 0.03f) << "at " << radius;

    // Orange (input) near 42, red (output) near 86, yellow (spectrum) near 129 pixels: dim glows.
    const struct
    {
        const char* what;
        int from, to, expected;
        std::function<int (juce::Colour)> channel;
        std::function<bool (juce::Colour)> hue;
    } rings[] = {
        {"orange", 30, 60, 42, [] (juce::Colour c)
         { return (int) c.getRed(); },
         [] (juce::Colour c)
         { return c.getRed() > c.getGreen() && c.getGreen() > c.getBlue() && c.getGreen() > 0; }},
        {"red", 70, 100, 86, [] (juce::Colour c)
         { return (int) c.getRed(); },
         [] (juce::Colour c)
         { return c.getRed() > 3 * c.getGreen(); }},
        {"yellow", 115, 145, 129, [] (juce::Colour c)
         { return (int) c.getGreen(); },
         [] (juce::Colour c)
         { return c.getRed() > c.getBlue() && c.getGreen() > c.getBlue() && c.getGreen() * 10 > c.getRed() * 7; }},
    };

    for (const auto& ring : rings)
    {
        SCOPED_TRACE (ring.what);
        const auto radius = peakRadius (image, ring.from, ring.to, ring.channel);
        EXPECT_NEAR (radius, ring.expected, 4);
        const auto colour = image.getPixelAt (drawerWidth / 2 + radius, drawerTop + drawerHeight / 2);
        EXPECT_TRUE (ring.hue (colour)) << colour.toDisplayString (false);
        EXPECT_LT (colour.getPerceivedBrightness(), 0.6f) << "a glow, not a bright band: " << colour.toDisplayString (false);
    }
}
TEST_F (VisualiserDisplayTest, ASineAtMinus20DbfsWidensTheInputAndOutputRings)
{
    VisualiserWindow window;
    ASSERT_TRUE (pumpUntil ([&]
                            { return window.drawer.getNumFramesDrawn() > 10; },
                            sonaplex::test::waitLimitMs));
    const auto silent = captureScreen();

    BlockFeeder feeder (window, 0.1f);
    const auto framesBefore = window.drawer.getNumFramesDrawn();
    ASSERT_TRUE (pumpUntil ([&]
                            { return window.drawer.getNumFramesDrawn() > framesBefore + 30; },
                            sonaplex::test::waitLimitMs));
    const auto playing = captureScreen();
    ASSERT_TRUE (silent.isValid() && playing.isValid());

    // Beyond the silent rings' outer edges (about 45 and 89 pixels) only a signal draws.
    const auto orangeSilent = countLit (silent, 47.0f, 60.0f, isOrange), orangePlaying = countLit (playing, 47.0f, 60.0f, isOrange);
    const auto redSilent = countLit (silent, 91.0f, 118.0f, isRed), redPlaying = countLit (playing, 91.0f, 118.0f, isRed);
    EXPECT_EQ (orangeSilent, 0);
    EXPECT_EQ (redSilent, 0);
    EXPECT_GT (orangePlaying, 30);
    EXPECT_GT (redPlaying, 100);
}

TEST_F (VisualiserDisplayTest, HidingAndShowingMakesANewContextAndKeepsTheSmoothing)
{
    SmoothingProbe probe;
    VisualiserWindow window ([&probe] (const VisualiserModel& model)
                             { probe.record (model); });
    BlockFeeder feeder (window, 1.0f, true);

    // A full-scale square on the input settles set 0 at 10.
    ASSERT_TRUE (pumpUntil ([&]
                            { return window.drawer.getNumFramesDrawn() > 60; },
                            sonaplex::test::waitLimitMs));
    ASSERT_EQ (window.drawer.getNumContextsCreated(), 1);

    window.area.setVisible (false);
    ASSERT_TRUE (pumpUntil ([&]
                            { return !window.drawer.hasProgram(); },
                            sonaplex::test::waitLimitMs))
        << "hiding closes the context";
    feeder.setAmplitude (0.0f);
    const auto beforeShowing = probe.take();
    ASSERT_FALSE (beforeShowing.empty());
    EXPECT_NEAR (beforeShowing.back(), 10.0f, 0.01f);

    window.area.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&]
                            { return window.drawer.getNumContextsCreated() == 2 && window.drawer.hasProgram(); },
                            sonaplex::test::waitLimitMs));
    ASSERT_TRUE (pumpUntil ([&]
                            { return probe.size() > 3; },
                            sonaplex::test::waitLimitMs));
    const auto afterShowing = probe.take();

    // The first frame on the new context goes on from the stored value instead of restarting at 0.
    EXPECT_NEAR (afterShowing.front(), beforeShowing.back() * 0.7f, 0.05f * beforeShowing.back());
}
/** A window's panel drawn in front of the visualiser's area, in one flat colour. */
struct CoveringPanel : juce::Component
{
    static constexpr juce::uint32 colour = 0xff3366ccu;

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (colour)); }
};

// Whether a capture of the screen shows the colour at (x, y); captures until it does.
bool screenShows (int x, int y, juce::Colour colour)
{
    return pumpUntil ([&]
                      {
                          const auto image = captureScreen();
                          return image.isValid() && image.getPixelAt (x, y) == colour; },
                      sonaplex::test::waitLimitMs);
}

TEST_F (VisualiserDisplayTest, AWindowInFrontIsNeverCoveredByTheSurface)
{
    // The OpenGL surface is a native window of its own, above whatever the window it sits in
    // paints: while a component in front overlaps the area the surface is down, and it comes
    // back once nothing covers the area.
    VisualiserWindow window;
    ASSERT_TRUE (pumpUntil ([&]
                            { return window.drawer.getNumFramesDrawn() > 10; },
                            sonaplex::test::waitLimitMs));
    ASSERT_TRUE (window.area.isSurfaceShown());
    EXPECT_FALSE (window.area.isCovered());

    // A panel over the right half, put in front as a pop-up window is.
    CoveringPanel panel;
    panel.setBounds (drawerWidth / 2, 0, drawerWidth / 2, drawerTop + drawerHeight);
    window.addAndMakeVisible (panel);
    EXPECT_TRUE (window.area.isCovered());
    ASSERT_TRUE (pumpUntil ([&]
                            { return !window.area.isSurfaceShown() && !window.drawer.hasProgram(); },
                            sonaplex::test::waitLimitMs))
        << "the surface went down";
    const juce::Point<int> inPanel (drawerWidth * 3 / 4, drawerTop + drawerHeight / 2);
    EXPECT_TRUE (screenShows (inPanel.x, inPanel.y, juce::Colour (CoveringPanel::colour))) << "the panel is drawn, not the rings";

    // The area shown again while the panel is up (as a window's "showOscilloscope" while another
    // window stays open): the surface stays down from the start.
    const auto contexts = window.drawer.getNumContextsCreated();
    window.area.setVisible (false);
    window.area.setVisible (true);
    EXPECT_FALSE (window.area.isSurfaceShown());
    // The panel behind the area covers nothing.
    panel.toBack();
    EXPECT_FALSE (window.area.isCovered());
    panel.toFront (false);
    EXPECT_TRUE (screenShows (inPanel.x, inPanel.y, juce::Colour (CoveringPanel::colour)));
    EXPECT_EQ (window.drawer.getNumContextsCreated(), contexts) << "no surface came up under the panel";

    // The panel goes: the rings come back on a new context.
    panel.setVisible (false);
    ASSERT_TRUE (pumpUntil ([&]
                            { return window.area.isSurfaceShown() && window.drawer.getNumContextsCreated() > contexts && window.drawer.hasProgram(); },
                            sonaplex::test::waitLimitMs));
    const auto drawn = window.drawer.getNumFramesDrawn();
    ASSERT_TRUE (pumpUntil ([&]
                            { return window.drawer.getNumFramesDrawn() > drawn + 10; },
                            sonaplex::test::waitLimitMs));
    EXPECT_TRUE (pumpUntil ([&]
                            {
                                const auto image = captureScreen();
                                return image.isValid() && image.getPixelAt (inPanel.x, inPanel.y) != juce::Colour (CoveringPanel::colour); },
                            sonaplex::test::waitLimitMs));
}

/** A drawer of its own shaders in a borderless window at the screen's origin. */
class DrawerWindow : public juce::Component
{
public:
    explicit DrawerWindow (OpenGlDrawer::ShaderTexts shaders)
        : drawer (context, {}, std::move (shaders))
    {
        addAndMakeVisible (drawer);
        setBounds (0, drawerTop, drawerWidth, drawerHeight);
        addToDesktop (0);
        setVisible (true);
    }

    ~DrawerWindow() override { removeFromDesktop(); }

    void resized() override { drawer.setBounds (getLocalBounds()); }

    juce::OpenGLContext context;
    OpenGlDrawer drawer;
};

TEST_F (VisualiserDisplayTest, WithoutALinkedProgramWithItsUniformsNothingIsDrawn)
{
    const auto visualiser = OpenGlDrawer::getVisualiserShaders();
    const struct
    {
        const char* what;
        OpenGlDrawer::ShaderTexts shaders;
    } cases[] = {
        {"a fragment shader that does not compile", {visualiser.vertex, "this is not a shader"}},
        {"a program without the light's uniform", {visualiser.vertex, "void main()\n{\n    gl_FragColor = vec4(1.0);\n}\n"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DrawerWindow window (c.shaders);
        ASSERT_TRUE (pumpUntil ([&]
                                { return window.drawer.getNumFramesRendered() > 10; },
                                sonaplex::test::waitLimitMs));
        EXPECT_EQ (window.drawer.getNumContextsCreated(), 1);
        EXPECT_FALSE (window.drawer.hasProgram());
        EXPECT_EQ (window.drawer.getNumFramesDrawn(), 0);

        const auto image = captureScreen();
        ASSERT_TRUE (image.isValid());

        float brightest = 0.0f;

        for (int y = drawerTop; y < drawerTop + drawerHeight; y += 2)
            for (int x = 0; x < drawerWidth; x += 2)
                brightest = std::max (brightest, image.getPixelAt (x, y).getPerceivedBrightness());

        EXPECT_LT (brightest, 0.02f) << "the surface stays black";
    }
}
} // namespace
