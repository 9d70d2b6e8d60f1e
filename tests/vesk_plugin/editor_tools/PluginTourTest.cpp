/*
 * Walks the plug-in tour over a plain editor component and checks where it stops, what it shows or
 * hides on the way and what it paints. Tests put components into the editor by ID and append step
 * nodes to the store's "tour" child before they make the tour, since that is what it loads. They
 * then start it, move it with keys or clicks, and read the step index, text box and fade level
 * back. The fade is advanced by hand, so no test waits for an animation.
 */
#include "EditorToolsTestSupport.h"

#include <ErrorLogFixture.h>
#include <vesk_plugin/store/Store.h>
#include <vesk_plugin/wizards/PluginTour.h>

#include <gtest/gtest.h>

namespace
{
using vesk::PluginTour;

/** A grey editor of 600 x 400 with named components, and the tour over it. */
struct TourTest : vesk_test::ErrorLogFixture
{
    // Fills itself with one opaque colour, so a pixel that still reads 0xff404040 shows that the
    // tour painted nothing there.
    struct Editor : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff404040)); }
    };

    TourTest()
    {
        editor.setSize (600, 400);
    }

    ~TourTest() override
    {
        // As a member the tour would outlive this body, so it is destroyed by hand before the
        // proxy's handlers are cleared.
        tour.reset();
        services.proxy.removeAllHandlers();
    }

    // Makes a component that a step can name as its target. The fixture owns it; the editor or the
    // given parent merely holds it as a child.
    juce::Component& add (const juce::String& id, juce::Rectangle<int> bounds, bool visible = true, juce::Component* parent = nullptr)
    {
        auto& c = *components.add (new juce::Component (id));
        // findChildWithID() goes by the component ID, not by the name given to the constructor, so
        // the ID has to be set as well.
        c.setComponentID (id);
        c.setBounds (bounds);
        // addChildComponent() leaves this flag alone, where addAndMakeVisible() would show a
        // component meant to start hidden for a "reveal" step.
        c.setVisible (visible);
        (parent != nullptr ? *parent : editor).addChildComponent (c);
        return c;
    }

    // Appends one step node. The order of the calls gives the step indices, and nodes the tour
    // passes over count too: in a list of good, bad, bad, good the last is step 3.
    void step (const juce::String& action, const juce::String& id, const juce::String& heading = "Heading", const juce::String& text = "Body")
    {
        juce::ValueTree s ("step");
        s.setProperty ("action", action, nullptr);
        s.setProperty ("component_id", id, nullptr);
        s.setProperty ("heading", heading, nullptr);
        s.setProperty ("text", text, nullptr);
        tourNode().appendChild (s, nullptr);
    }

    // A ValueTree is a handle to shared data, so what is changed through the returned copy changes
    // the store. The child is created if it is not there yet.
    juce::ValueTree tourNode() { return processor.getStore().getRoot().getOrCreateChildWithName ("tour", nullptr); }

    PluginTour& makeTour()
    {
        // On a second call the new tour is built first and the old one then destroyed, so a
        // reference from an earlier call must not be used any more.
        tour = std::make_unique<PluginTour> (services.config, editor);
        // Added without being made visible: showing it is left to start(), which keeps it hidden
        // when there is no step to stop at.
        editor.addChildComponent (*tour);
        return *tour;
    }

    // Nine advances take the level from 0 to 1 for a step that highlights a target.
    void fadeIn()
    {
        for (int i = 0; i < 9; ++i)
            tour->advanceFade();
    }

    vesk::test::EngineLog log;
    vesk::test::ToolkitTestProcessor processor{log, {}};
    vesk::test::EditorServices services{processor};
    Editor editor;
    // Declared after the editor and so destroyed before it, which lets each component take itself
    // off a parent that still exists.
    juce::OwnedArray<juce::Component> components;
    std::unique_ptr<PluginTour> tour;
};

TEST_F (TourTest, AnEmptyTourEndsAtOnceAndAnnouncesItOnlyWhenSomeoneListens)
{
    auto& router = processor.getRouter();
    const auto endedId = router.getMessageId ("notify/tour_ended");
    auto& t = makeTour();

    t.start();
    EXPECT_FALSE (t.isVisible());
    EXPECT_FALSE (t.isRunning());
    EXPECT_FALSE (router.hasHandlerList (endedId)) << "nothing listens, so nothing may be delivered";

    vesk::test::MessageCounter ended (router, "notify/tour_ended");
    // This time the tour is started by a message instead of a call to start(). The count is read
    // straight afterwards, so the end must be announced before sendMessage() returns.
    router.sendMessage ({router.getMessageId ("notify/play_tour"), {}});
    EXPECT_EQ (ended.count, 1);
    EXPECT_TRUE (ended.lastValue.isVoid());
    EXPECT_FALSE (t.isVisible());
}

TEST_F (TourTest, RevealThenDescribeAndLeftUndoesTheReveal)
{
    auto& hidden = add ("extra", {300, 50, 80, 40}, false);
    auto& knob = add ("knob", {20, 20, 50, 30});
    step ("reveal", "extra");
    step ("describe", "knob");
    auto& t = makeTour();

    // Step 0 gives the user nothing to read, so the tour shows "extra" and goes straight on to
    // step 1.
    t.start();
    EXPECT_TRUE (t.isVisible());
    EXPECT_EQ (t.getBounds(), editor.getLocalBounds());
    EXPECT_TRUE (hidden.isVisible());
    EXPECT_EQ (t.getCurrentStepIndex(), 1);
    EXPECT_TRUE (t.isHighlighting());
    // The knob is at (20, 20, 50, 30), so 2 pixels more on each side give (18, 18, 54, 34).
    EXPECT_EQ (t.getHighlightBounds(), knob.getBounds().expanded (2));
    EXPECT_EQ (t.getFadeLevel(), 0.0f);
    EXPECT_EQ (t.getEndButton().getButtonText(), "END TOUR");
    EXPECT_EQ (t.getEndButton().getBounds(), juce::Rectangle<int> (0, 385, 60, 18));

    // Going left over a reveal hides its component again and leaves the tour on the describe step
    // it came from, with the fade now at 0.5 instead of 0.
    EXPECT_TRUE (t.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_FALSE (hidden.isVisible());
    EXPECT_EQ (t.getCurrentStepIndex(), 1);
    EXPECT_EQ (t.getFadeLevel(), 0.5f);
    // A key the tour has no use for is reported as not handled, so that it can be passed on to
    // other components.
    EXPECT_FALSE (t.keyPressed (juce::KeyPress ('a')));
}

// Stepping back sets the tour going backwards; a click moves on as the right key does, so the
// reveals after it reveal.
TEST_F (TourTest, AClickAfterSteppingBackRevealsAgain)
{
    add ("a", {20, 20, 50, 30});
    auto& x = add ("x", {300, 50, 80, 40}, false);
    add ("b", {200, 20, 50, 30});
    auto& y = add ("y", {300, 150, 80, 40}, false);
    add ("c", {200, 200, 50, 30});
    step ("describe", "a");
    step ("reveal", "x");
    step ("describe", "b");
    step ("reveal", "y");
    step ("describe", "c");
    auto& t = makeTour();

    t.start();
    // Passes the reveal at 1 and stops at "b", step 2.
    t.mouseUp (vesk::test::mouseAt (t, {10, 10}, {10, 10}));
    EXPECT_EQ (t.getCurrentStepIndex(), 2);
    EXPECT_TRUE (x.isVisible());

    // Left undoes the reveal at 1 but stays on step 2; it does not go on to "a" at step 0.
    t.keyPressed (juce::KeyPress (juce::KeyPress::leftKey));
    EXPECT_EQ (t.getCurrentStepIndex(), 2);
    EXPECT_FALSE (x.isVisible());

    t.mouseUp (vesk::test::mouseAt (t, {10, 10}, {10, 10}));
    EXPECT_EQ (t.getCurrentStepIndex(), 4);
    EXPECT_TRUE (y.isVisible());
}

TEST_F (TourTest, LeftOnTheFirstDescribeStaysThere)
{
    add ("a", {20, 20, 50, 30});
    add ("b", {200, 20, 50, 30});
    step ("describe", "a");
    step ("describe", "b");
    auto& t = makeTour();

    t.start();
    // Nothing comes before step 0, so the tour stays there and does not end, unlike going right
    // from the last step.
    t.keyPressed (juce::KeyPress (juce::KeyPress::leftKey));
    EXPECT_EQ (t.getCurrentStepIndex(), 0);
    t.keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_EQ (t.getCurrentStepIndex(), 1);
    t.keyPressed (juce::KeyPress (juce::KeyPress::leftKey));
    EXPECT_EQ (t.getCurrentStepIndex(), 0);
}

// Editor 600 x 400: below when the target's half has more than 160 pixels to spare, else beside
// it, always inside the overlay less 2 pixels.
TEST_F (TourTest, TheTextBoxGoesWhereThereIsRoom)
{
    // Boxes are 190 x 140 and placed from the highlight, the target grown by 2. The first
    // highlight ends at y 52, and 10 more gives 62. Above or to the left the gap is 20: the third
    // highlight starts at y 298, and 298 - 20 - 140 = 138. The second box would start at x 498,
    // but has to end by 598, so it moves to 408.
    const struct
    {
        const char* name;
        juce::Rectangle<int> target;
        juce::Point<int> box;
    } cases[] = {
        {"upper left, 10 below, left-aligned", {20, 20, 50, 30}, {18, 62}},
        {"upper right, pulled in from the right edge", {500, 20, 80, 30}, {408, 62}},
        {"lower left, above", {20, 300, 50, 40}, {18, 138}},
        {"tall on the left, beside to the right", {20, 20, 50, 300}, {82, 18}},
        {"tall on the right, beside to the left", {500, 50, 60, 300}, {288, 48}},
    };

    for (const auto& c : cases)
    {
        // The case name doubles as the component ID, so targets of earlier cases, which stay
        // children of the editor, cannot be found in its place.
        auto& target = add (c.name, c.target);
        // Without this the step of the previous case would come first and start() would stop
        // there.
        tourNode().removeAllChildren (nullptr);
        step ("describe", c.name);
        auto& t = makeTour();
        t.start();

        EXPECT_EQ (t.getTextBox(), juce::Rectangle<int> (c.box.x, c.box.y, 190, 140).toFloat()) << c.name;
        target.setVisible (false);
    }
}

TEST_F (TourTest, ASlashInTheBodyBreaksTheLine)
{
    add ("a", {20, 20, 50, 30});
    step ("describe", "a", "Gain", "First/Second");
    auto& t = makeTour();
    t.start();

    juce::TextLayout layout;
    // Lays the text out again at the width left inside the box, 190 - 2 x 8 = 174, so an unwanted
    // wrap would show up as an extra line.
    layout.createLayout (t.getText(), t.getTextBox().reduced (8.0f).getWidth());
    const auto& text = t.getText().getText();
    juce::StringArray lines;

    for (int i = 0; i < layout.getNumLines(); ++i)
        lines.add (text.substring (layout.getLine (i).stringRange.getStart(), layout.getLine (i).stringRange.getEnd()).trim());

    // The empty entry is the blank line between heading and body.
    EXPECT_EQ (lines.joinIntoString ("|"), "Gain||First|Second");
}

TEST_F (TourTest, PaintsAYellowFrameAndADarkBoxOnceFadedIn)
{
    add ("a", {100, 40, 100, 60});
    step ("describe", "a", "Gain", "Sets the level");
    auto& t = makeTour();
    t.start();

    // Highlight (98, 38, 104, 64); box (98, 112, 190, 140), text from its top-left.
    const auto before = vesk::test::paintToImage (editor);
    EXPECT_EQ (before.getPixelAt (280, 240), juce::Colour (0xff404040)) << "no box before the fade";

    fadeIn();
    EXPECT_EQ (t.getFadeLevel(), 1.0f);
    const auto image = vesk::test::paintToImage (editor);
    // This pixel and the next lie one pixel inside the highlight's left edge at 98 and its top
    // edge at 38, which puts them on the frame.
    EXPECT_EQ (image.getPixelAt (99, 70), juce::Colour (0xffffff00));
    EXPECT_EQ (image.getPixelAt (150, 39), juce::Colour (0xffffff00));
    EXPECT_EQ (image.getPixelAt (150, 70), juce::Colour (0xff404040)) << "inside the frame stays clear";
    // Black at 0.8 leaves a fifth of the grey: 0x40 is 64, and 64 x 0.2 = 12.8, close to 0x0d. One
    // step of rounding is allowed.
    EXPECT_LE (vesk::test::colourDistance (image.getPixelAt (280, 240), juce::Colour (0xff0d0d0d)), 1) << "black at 0.8 over the grey";
    // The box ends at x 288, so this pixel is outside it.
    EXPECT_EQ (image.getPixelAt (300, 240), juce::Colour (0xff404040));
}

TEST_F (TourTest, FullScreenTextCoversTheOverlayWithoutAFrame)
{
    step ("full_screen_text", "", "Welcome", "Line one/Line two");
    auto& t = makeTour();
    t.start();

    // There is no target to frame, so the box is the 600 x 400 overlay less 10 on each side, and
    // the fade starts at 0.95 where a describe step starts at 0.
    EXPECT_FALSE (t.isHighlighting());
    EXPECT_EQ (t.getTextBox(), juce::Rectangle<float> (10, 10, 580, 380));
    EXPECT_EQ (t.getFadeLevel(), 0.95f);
    EXPECT_TRUE (t.getText().getText().startsWith ("\n\nWelcome\n\nLine one\nLine two"));
}

TEST_F (TourTest, TheEndButtonEndsTheTourAndAnnouncesIt)
{
    add ("a", {20, 20, 50, 30});
    step ("describe", "a");
    vesk::test::MessageCounter ended (processor.getRouter(), "notify/tour_ended");
    auto& t = makeTour();
    t.start();

    t.getEndButton().triggerClick();
    // triggerClick() posts the click as a message, so the message loop has to run before the
    // button acts. The time limit ends the wait if the announcement does not come.
    sonaplex::test::pumpUntil ([&]
                               { return ended.count > 0; },
                               sonaplex::test::waitLimitMs);
    EXPECT_FALSE (t.isVisible());
    EXPECT_FALSE (t.isRunning());
    EXPECT_EQ (ended.count, 1);
}

TEST_F (TourTest, StepsWithoutATargetOrKnownActionArePassedBothWays)
{
    add ("a", {20, 20, 50, 30});
    add ("b", {200, 20, 50, 30});
    step ("describe", "a");
    step ("describe", "nowhere");
    step ("wiggle", "b");
    step ("describe", "b");
    auto& t = makeTour();

    t.start();
    EXPECT_EQ (t.getCurrentStepIndex(), 0);
    // Passes step 1, whose component does not exist, and step 2, whose action is unknown although
    // "b" does exist.
    t.keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_EQ (t.getCurrentStepIndex(), 3);
    t.keyPressed (juce::KeyPress (juce::KeyPress::leftKey));
    EXPECT_EQ (t.getCurrentStepIndex(), 0);
}

// Targets are found once, when the tour loads; one deleted afterwards is missing, never touched.
TEST_F (TourTest, ATargetDeletedAfterLoadingIsSkipped)
{
    add ("extra", {300, 50, 80, 40}, false);
    add ("a", {20, 20, 50, 30});
    add ("b", {200, 20, 50, 30});
    step ("reveal", "extra");
    step ("describe", "a");
    step ("describe", "b");
    auto& t = makeTour();

    // Deletes the component between loading and starting, so step 0 has nothing left to reveal.
    components.removeObject (editor.findChildWithID ("extra"));
    t.start();
    EXPECT_EQ (t.getCurrentStepIndex(), 1);

    // "b" was the last step's target, so going right finds nothing more to describe and the tour
    // ends.
    components.removeObject (editor.findChildWithID ("b"));
    t.keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_FALSE (t.isRunning());
}

TEST_F (TourTest, TargetsAreFoundAmongDirectChildrenBeforeDeeperOnes)
{
    auto& panel = add ("panel", {0, 0, 300, 300});
    // The nested knob is added before the direct one, so a plain depth-first search would come
    // upon it first and fail the test.
    add ("knob", {10, 10, 20, 20}, true, &panel);
    auto& direct = add ("knob", {400, 300, 20, 20});
    step ("describe", "knob");
    auto& t = makeTour();
    t.start();

    EXPECT_EQ (t.getSteps()[0].target.getComponent(), &direct);
}

TEST_F (TourTest, BadStepsAreSkippedAndNamedOnceAndTheTreeStaysAsItWas)
{
    createLogFile();
    add ("knob", {20, 20, 50, 30});
    // A step without properties has an empty action, which counts as an unknown one.
    tourNode().appendChild (juce::ValueTree ("step"), nullptr);
    step ("wiggle", "knob");
    step ("describe", "nowhere");
    step ("reveal", "");
    // 2000 times five characters is far more than the box can hold; the test paints it to exercise
    // that case too.
    step ("describe", "knob", "Long", juce::String::repeatedString ("word ", 2000));
    const auto before = tourNode().createCopy();

    auto& t = makeTour();
    t.start();
    EXPECT_EQ (t.getCurrentStepIndex(), 4);
    fadeIn();
    vesk::test::paintToImage (editor);
    t.keyPressed (juce::KeyPress (juce::KeyPress::leftKey));
    EXPECT_EQ (t.getCurrentStepIndex(), 4);
    t.keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_FALSE (t.isRunning());
    // The second run passes the same bad steps again, which must not add to the log.
    t.start();
    t.keyPressed (juce::KeyPress (juce::KeyPress::rightKey));

    EXPECT_TRUE (tourNode().isEquivalentTo (before));

    const auto lines = readRecordLines().joinIntoString ("\n");
    int unknown = 0, missing = 0, missingEmpty = 0;

    for (const auto& line : readRecordLines())
    {
        unknown += line.contains ("unknown action: ") ? 1 : 0;
        missing += line.contains ("\"nowhere\"") ? 1 : 0;
        missingEmpty += line.contains ("ID \"\"") ? 1 : 0;
    }

    // The two are the step without properties and "wiggle". Both were passed several times,
    // forwards and backwards, yet each is logged once.
    EXPECT_EQ (unknown, 2) << lines;
    EXPECT_EQ (missing, 1) << lines;
    EXPECT_EQ (missingEmpty, 1) << lines;
}

TEST_F (TourTest, WithoutAStoreThereIsNoTour)
{
    createLogFile();
    // Works on a copy, so the fixture's own config keeps its store.
    auto config = services.config;
    config.store = nullptr;
    PluginTour t (config, editor);
    editor.addChildComponent (t);

    t.start();
    EXPECT_FALSE (t.isRunning());
    EXPECT_TRUE (readRecordLines().joinIntoString ("\n").contains ("No tour."));
}
} // namespace
