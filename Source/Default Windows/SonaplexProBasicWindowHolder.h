#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vesk
{
class MessageRouter;
struct ObjConfig;
} // namespace vesk

/**
    The frame most pop-up windows sit in. It covers the area its window's object gives it, dims
    all of it, and draws a dialog box centred in it with a shadow, the box drawing, a title and a
    close button "X"; the window's own component (its content) lies in the box below the header.
    Showing fades it in over 150 ms; hiding fades a picture of it out over 200 ms, hides it at
    once and tells the listeners. The "X" hides it and asks the editor for its oscilloscope again.

    Built from its window's construction context, whose router it sends through; the window owns
    it and hands it to the editor as its component. Message thread only.
*/
class SonaplexProBasicWindowHolder : public juce::Component,
                                     public juce::Button::Listener
{
public:
    /** Told when the frame has been hidden, however. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The frame was hidden (also when it was not showing). */
        virtual void windowHidden() = 0;
    };

    /** A frame without content, titled "Window", with no preferred size. */
    explicit SonaplexProBasicWindowHolder (const vesk::ObjConfig& config);
    ~SonaplexProBasicWindowHolder() override;

    /** Places the window's component (not owned) in the box as a visible child and lays out. */
    void setContent (juce::Component* windowContent);

    /** The title drawn in the header (default "Window"). */
    void setWindowTitle (const juce::String& title);
    const juce::String& getWindowTitle() const noexcept { return windowTitle; }

    /** How the title sits in its strip (default centred). */
    void setTitleJustification (juce::Justification justification);

    /** The content size the box shrinks towards; 0 or less in either dimension means none. Lays out. */
    void setPreferredSize (int width, int height);

    /** Shows or hides both the close button and its "X". */
    void setCloseButtonVisible (bool shouldBeVisible);

    /** Adds a listener once; the most recently added is told first. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Fades in (then comes to the front and asks for the keyboard focus) or out (then tells
        the listeners). */
    void setVisible (bool shouldBeVisible) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Only the close button acts: it hides the frame, then sends "toggleOsc" "showOscilloscope". */
    void buttonClicked (juce::Button* button) override;

    /** The box, its content area and the title strip, in the frame's coordinates (empty until
        the first layout with content). */
    juce::Rectangle<int> getWindowBounds() const noexcept { return windowBounds; }
    juce::Rectangle<int> getContentBounds() const noexcept { return contentBounds; }
    juce::Rectangle<int> getTitleBounds() const noexcept { return titleBounds; }

    juce::DrawableButton& getCloseButton() noexcept { return closeButton; }
    juce::Label& getCloseLabel() noexcept { return closeLabel; }

    /** The frame's palette and geometry. */
    static constexpr int outerInset = 15;
    static constexpr int margin = 10;
    static constexpr int headerHeight = 30;

private:
    juce::DrawableButton closeButton{"X", juce::DrawableButton::ImageStretched};
    juce::Label closeLabel{"X", "X"};
    juce::Justification titleJustification = juce::Justification::centred;
    std::vector<Listener*> listeners;
    bool isChangingVisibility = false;
    juce::Rectangle<int> contentBounds, titleBounds, windowBounds;
    juce::String windowTitle{"Window"};
    juce::Component* content = nullptr;
    std::unique_ptr<juce::Drawable> background;
    const juce::DropShadow shadow;
    int preferredWidth = -1;
    int preferredHeight = -1;
    vesk::MessageRouter& router;

    JUCE_DECLARE_NON_COPYABLE (SonaplexProBasicWindowHolder)
};
