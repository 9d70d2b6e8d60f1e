/*
 * Plays a list of steps over the editor, with one index as the current position. The constructor
 * turns tour nodes into steps and finds their components; start resets the index and calls next,
 * which runs through steps until one has something to show or the list ends. Clicks and the right
 * key call next again, while the left key first moves the index back and sets a flag that inverts
 * reveal and hide. A timer raises the fade level, which paint uses for both the frame and the
 * moment the text appears. The layout methods set the rectangles paint draws, and resized calls
 * them again for the current step.
 */
#include "PluginTour.h"

#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_core/utils/ErrorReporter.h>
#include <vesk_plugin/store/Store.h>
#include <vesk_plugin/ui/LookAndFeelDrawing.h>

namespace vesk
{
namespace
{
    const juce::String sourceLocation ("vesk_plugin\\wizards/tour");

    constexpr int textBoxWidth = 190;
    constexpr int textBoxHeight = 140;

    // The match is exact and case-sensitive: "reveal" is known, "Reveal" is not.
    std::optional<PluginTour::Action> parseAction (const juce::String& action)
    {
        if (action == "describe")
            return PluginTour::Action::describe;
        if (action == "reveal")
            return PluginTour::Action::reveal;
        if (action == "hide")
            return PluginTour::Action::hide;
        if (action == "full_screen_text")
            return PluginTour::Action::fullScreenText;

        return std::nullopt;
    }

    // Direct children first, then each child's subtree in order. An empty ID names nothing:
    // most components carry none.
    juce::Component* findById (juce::Component& from, const juce::String& id)
    {
        if (id.isEmpty())
            return nullptr;

        for (auto* child : from.getChildren())
            if (child->getComponentID() == id)
                return child;

        // Each subtree is searched completely before the next one, so with duplicate IDs a deep
        // match under the first child beats a shallower one under the second.
        for (auto* child : from.getChildren())
            if (auto* found = findById (*child, id))
                return found;

        return nullptr;
    }

    juce::String withLineBreaks (const juce::String& body)
    {
        // Every slash becomes a line break, so "one/two" shows as two lines and a body text can't
        // display a slash. Headings don't pass through here.
        return body.replaceCharacter ('/', '\n');
    }
} // namespace

PluginTour::PluginTour (const ObjConfig& editorConfig, juce::Component& editor)
    : config (editorConfig)
{
    JUCE_ASSERT_MESSAGE_THREAD
    setVisible (false);
    // Without this the overlay couldn't take the focus in start, and keyPressed wouldn't get the
    // arrow keys.
    setWantsKeyboardFocus (true);
    endButton.addListener (this);

    if (config.router != nullptr)
    {
        handler = std::make_unique<AutoMessageHandler<MessageRouterProxy>> (*config.router);
        handler->addHandler ("notify/play_tour", [this] (const Msg&)
                             { start(); });
    }

    loadSteps (editor);
}

PluginTour::~PluginTour()
{
    // The handler's callback captures this, so it goes before anything else is torn down. The
    // destructor is defined here because the header only forward-declares AutoMessageHandler, and
    // deleting it needs the full type.
    handler.reset();
    endButton.removeListener (this);
}

void PluginTour::loadSteps (juce::Component& editor)
{
    // With a store, a missing tour node is created empty, which gives no steps; a tour started
    // then ends at once.
    auto tour = config.store != nullptr ? config.store->getRoot().getOrCreateChildWithName ("tour", nullptr) : juce::ValueTree();

    if (!tour.isValid())
    {
        reportError (0, "29", sourceLocation, "No tour.");
        return;
    }

    for (const auto& node : tour)
    {
        Step step;
        const auto action = node.getProperty ("action").toString();
        step.componentId = node.getProperty ("component_id").toString();
        step.text = node.getProperty ("text").toString();
        step.heading = node.getProperty ("heading").toString();
        step.action = parseAction (action);

        if (!step.action.has_value())
        {
            reportError (2, "72", sourceLocation, "Tour configuration error: unknown action: " + action);
            // The step is still stored, so step indices match the order of the nodes.
            step.reported = true;
        }
        else if (*step.action != Action::fullScreenText)
        {
            // Looked up only here, so the editor's components and their IDs must exist before the
            // tour is constructed; one added later isn't found.
            step.target = findById (editor, step.componentId);
        }

        steps.push_back (std::move (step));
    }
}

bool PluginTour::isSkipped (Step& step)
{
    if (!step.action.has_value())
        return true;

    // The target is a SafePointer, which turns null when its component is deleted, so a step that
    // loaded well can start being skipped later.
    if (*step.action == Action::fullScreenText || step.target != nullptr)
        return false;

    if (!step.reported)
    {
        step.reported = true;
        reportError (0, juce::String (__LINE__), sourceLocation, "Tour step skipped: no component with ID \"" + step.componentId + "\"");
    }

    return true;
}

void PluginTour::start()
{
    // With index at -1, the resized call this triggers places only the button; during a running
    // tour it also lays out the current step.
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());

    addAndMakeVisible (endButton);
    endButton.toFront (false);
    endButton.setButtonText ("END TOUR");
    endButton.setBounds (0, getHeight() - 15, 60, 18);

    setVisible (true);
    toFront (false);
    startTimer (50);
    index = -1;
    // A tour that ended after stepping back must not start by undoing its reveals.
    backwards = false;
    // JUCE gives the focus only to a component that is showing, so this follows setVisible.
    grabKeyboardFocus();
    next();
}

void PluginTour::next()
{
    // Reveal, hide and skipped steps pass at once; a loop, so a long run of them cannot nest.
    for (++index; index < (int) steps.size(); ++index)
    {
        auto& step = steps[(size_t) index];

        if (isSkipped (step))
            continue;

        // Past isSkipped the action holds a value, and the target is set unless the step is
        // full-screen text, so both can be dereferenced below.
        switch (*step.action)
        {
            case Action::reveal:
                // Stepping back inverts the effect: a reveal step hides its component and a hide
                // step shows it. The continue belongs to the loop, so the next step follows at
                // once.
                step.target->setVisible (!backwards);
                continue;

            case Action::hide:
                step.target->setVisible (backwards);
                continue;

            case Action::fullScreenText:
                layOutFullScreen();
                // Above the 0.7 at which paint draws the text, so a full-screen text appears
                // without a fade.
                fadeLevel = 0.95f;
                text.clear();
                text.append ("\n\n" + step.heading, getSharedStandardFont (10.0f), juce::Colours::white);
                text.append ("\n\n", getSharedStandardFont (10.0f), juce::Colours::white);
                text.append (withLineBreaks (step.text), getSharedStandardFont (4.0f), juce::Colour (0xff808080));
                highlighting = false;
                repaint();
                return;

            case Action::describe:
                layOutDescribe (step);
                text.clear();
                text.append (step.heading, getSharedStandardFont (4.0f), juce::Colours::white);
                text.append ("\n\n", getSharedStandardFont (4.0f), juce::Colours::white);
                text.append (withLineBreaks (step.text), getSharedStandardFont (2.0f), juce::Colour (0xff808080));
                // Going back starts halfway: the text shows on the second tick (0.74) instead of
                // the sixth (0.72).
                fadeLevel = backwards ? 0.5f : 0.0f;
                highlighting = true;
                repaint();
                return;
        }
    }

    finish();
}

void PluginTour::finish()
{
    // Components keep the visibility the steps gave them. The index is reset before the message
    // goes out, so a listener asking isRunning gets false.
    setVisible (false);
    stopTimer();
    index = -1;

    if (config.router == nullptr)
        return;

    auto& router = config.router->getRouter();
    const auto id = router.getMessageId ("notify/tour_ended");

    if (router.getNumRegistrations (id) > 0)
        router.sendMessage (Msg{id, {}});
}

void PluginTour::layOutDescribe (const Step& step)
{
    auto* target = step.target.getComponent();

    // resized can come here after the component has been deleted, without passing isSkipped; the
    // previous rectangles then stay.
    if (target == nullptr)
        return;

    const auto width = getWidth();
    const auto height = getHeight();
    // A component's bounds are in its parent's coordinates, so the parent is the source of the
    // conversion. The frame is 2 pixels larger on each side.
    highlight = getLocalArea (target->getParentComponent(), target->getBounds()).expanded (2);

    const auto cx = highlight.getX() + highlight.getWidth() / 2;
    const auto cy = highlight.getY() + highlight.getHeight() / 2;
    // The free height on the side facing the overlay's middle: below a component in the upper
    // half, above one in the lower half.
    const auto room = cy < height / 2 ? height - highlight.getBottom() : highlight.getY();
    int x = 0, y = 0;

    // Too little height for the 140-pixel box and its gap, so it goes beside the frame. In an 800
    // by 600 overlay, a frame at (50, 100) sized 60 by 400 has 100 above it, and the box lands at
    // (120, 100).
    if (room <= 160)
    {
        x = cx < width / 2 ? highlight.getRight() + 10 : highlight.getX() - 210;
        y = highlight.getY() - juce::jmax (0, highlight.getY() + textBoxHeight - height);
    }
    else
    {
        y = cy < height / 2 ? highlight.getBottom() + 10 : highlight.getY() - 160;
        // Shifts the box left by what would stick out: with a frame at x = 700 and a width of 800,
        // 700 + 190 passes the edge by 90, so x is 610. The 2-pixel margin below then makes it
        // 608.
        x = highlight.getX() - juce::jmax (0, highlight.getX() + textBoxWidth - width);
    }

    textBox = juce::Rectangle<int> (x, y, textBoxWidth, textBoxHeight).constrainedWithin (getLocalBounds().reduced (2)).toFloat();
}

void PluginTour::layOutFullScreen()
{
    textBox = getLocalBounds().reduced (10).toFloat();
}

void PluginTour::advanceFade()
{
    if (fadeLevel < 0.9f)
    {
        fadeLevel += 0.12f;
        repaint();
    }

    // Tested again after the step, so the level becomes 1 in the tick that crosses 0.9 and never
    // stays above the range withAlpha accepts. From 0 this takes eight ticks, about 400 ms.
    if (fadeLevel >= 0.9f)
    {
        fadeLevel = 1.0f;
        repaint();
    }
}

void PluginTour::timerCallback()
{
    advanceFade();
}

void PluginTour::paint (juce::Graphics& g)
{
    // Alpha and saturation rise together, so the frame goes from transparent white to full yellow.
    g.setColour (juce::Colour (0xffffff00).withAlpha (fadeLevel).withSaturation (fadeLevel));

    if (highlighting)
        g.drawRect (highlight, 3);

    if (fadeLevel >= 0.7f)
    {
        g.setColour (juce::Colours::black.withAlpha (0.8f));
        g.fillRect (textBox);
        g.setColour (juce::Colour (0xffffff00).withSaturation (0.2f));
        text.draw (g, textBox.reduced (8.0f));
    }
}

void PluginTour::resized()
{
    endButton.setBounds (0, getHeight() - 15, 60, 18);

    if (index < 0 || index >= (int) steps.size())
        return;

    const auto& step = steps[(size_t) index];

    // Only the rectangles are redone; text and fade level stay as next set them. An empty action
    // equals neither value.
    if (step.action == Action::fullScreenText)
        layOutFullScreen();
    else if (step.action == Action::describe)
        layOutDescribe (step);
}

void PluginTour::mouseUp (const juce::MouseEvent&)
{
    // A click moves on, as the right key does: after stepping back, reveals must reveal again.
    backwards = false;
    next();
}

bool PluginTour::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::leftKey)
    {
        // next adds one first, so two back means one step earlier. From step 5 the index becomes 3
        // and step 4 is tried; if that is skipped, the index drops to 2 and step 3 follows. At
        // step 0 it stops at -1, which leads to step 0 again.
        index = juce::jmax (-1, index - 2);

        // Land on a step that shows something, so skipped steps are passed going back as well.
        while (index >= 0 && isSkipped (steps[(size_t) index + 1]))
            --index;

        backwards = true;
        next();
        return true;
    }

    if (key == juce::KeyPress::rightKey)
    {
        backwards = false;
        next();
        return true;
    }

    // Keys not used here are passed on by JUCE to the parent component.
    return false;
}

void PluginTour::buttonClicked (juce::Button*)
{
    backwards = false;
    finish();
}
} // namespace vesk
