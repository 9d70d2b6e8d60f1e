#pragma once

#include <vesk_plugin/toolkit/ObjConfig.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

namespace vesk
{
template <typename Owner>
class AutoMessageHandler;

/** The guided tour: an overlay over the editor that frames one component at a time with a
    heading and a text beside it, shows full-screen texts, and reveals or hides components on the
    way. Its steps are the children of the store root's "tour" node, read once at construction;
    "notify/play_tour" starts it, and "notify/tour_ended" is sent when it ends, only while some
    handler listens for it. A step whose action is unknown, or whose component is missing (also
    one deleted since), is skipped going forwards and backwards. Message thread only. */
class PluginTour : public juce::Component,
                   private juce::Button::Listener,
                   private juce::Timer
{
public:
    /** What a step does. */
    enum class Action
    {
        describe = 0,
        reveal = 1,
        hide = 2,
        fullScreenText = 3
    };

    /** One step as loaded. */
    struct Step
    {
        /** None when the step's "action" is not one of the four. */
        std::optional<Action> action;
        juce::String heading, text, componentId;
        /** The component the step is about; null when none carries the ID or it was deleted. */
        juce::Component::SafePointer<juce::Component> target;
        /** Whether the step's skipping has been logged. */
        bool reported = false;
    };

    /** Loads the steps (targets searched from editor), answers "notify/play_tour". The overlay
        starts hidden; the editor adds it as a child. */
    PluginTour (const ObjConfig& editorConfig, juce::Component& editor);

    ~PluginTour() override;

    /** Covers the parent and plays the steps from the first. */
    void start();

    /** Moves to the next step that shows something, carrying out reveal and hide steps on the
        way; past the last step the tour ends. */
    void next();

    /** Whether the tour is playing. */
    bool isRunning() const noexcept { return index >= 0; }

    /** The index of the step shown, -1 when not running. */
    int getCurrentStepIndex() const noexcept { return index; }

    /** The steps as loaded. */
    const std::vector<Step>& getSteps() const noexcept { return steps; }

    /** Whether a component is framed. */
    bool isHighlighting() const noexcept { return highlighting; }

    /** The frame around the described component, in the overlay's coordinates. */
    juce::Rectangle<int> getHighlightBounds() const noexcept { return highlight; }

    /** Where the text is drawn. */
    juce::Rectangle<float> getTextBox() const noexcept { return textBox; }

    /** The text shown. */
    const juce::AttributedString& getText() const noexcept { return text; }

    /** 0 (invisible) to 1 (faded in). */
    float getFadeLevel() const noexcept { return fadeLevel; }

    /** One tick of the fade (the 50 ms timer runs this). */
    void advanceFade();

    /** The END TOUR button. */
    juce::TextButton& getEndButton() noexcept { return endButton; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

    void loadSteps (juce::Component& editor);
    bool isSkipped (Step& step);
    void layOutDescribe (const Step& step);
    void layOutFullScreen();
    void finish();

    ObjConfig config;
    std::vector<Step> steps;
    int index = -1;
    bool highlighting = false;
    juce::Rectangle<int> highlight;
    juce::Rectangle<float> textBox;
    juce::AttributedString text;
    float fadeLevel = 0.0f;
    juce::TextButton endButton{"End Tour"};
    bool backwards = false;
    std::unique_ptr<AutoMessageHandler<MessageRouterProxy>> handler;

    JUCE_DECLARE_NON_COPYABLE (PluginTour)
};
} // namespace vesk
