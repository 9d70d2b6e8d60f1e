// The toolkit's own controls: buttons, toggles, combo box, knobs in each style, faders,
// modulation rings, linear sliders, and the look-and-feel's menu, tooltip, header and tabs.

#include "../GalleryPage.h"

#include <vesk_plugin/common/LookAndFeelVK.h>
#include <vesk_plugin/toolkit/CustomButtonLAF.h>
#include <vesk_plugin/toolkit/Fader.h>
#include <vesk_plugin/toolkit/Knob.h>
#include <vesk_plugin/toolkit/SliderModulationRing.h>

namespace sonaplex::gallery
{
namespace
{
    /** Paints one look-and-feel drawing that has no control of its own. */
    class Sample : public juce::Component
    {
    public:
        // The drawing is kept and run again at each repaint, so whatever it captures must live as
        // long as the component.
        explicit Sample (std::function<void (juce::Graphics&, int, int, vesk::LookAndFeelVK&)> drawing)
            : draw (std::move (drawing))
        {
        }

        // The drawing gets the current size at each paint, so it follows the bounds set in
        // resized() without storing any.
        void paint (juce::Graphics& g) override { draw (g, getWidth(), getHeight(), *lookAndFeel); }

    private:
        std::function<void (juce::Graphics&, int, int, vesk::LookAndFeelVK&)> draw;
        // JUCE makes one shared LookAndFeelVK for all such pointers and deletes it with the last
        // of them, so the samples do not each build their own.
        juce::SharedResourcePointer<vesk::LookAndFeelVK> lookAndFeel;
    };

    class ToolkitPage : public juce::Component
    {
    public:
        ToolkitPage()
        {
            button.setButtonText ("Text button");
            toggledButton.setButtonText ("Toggled");
            // With this set a click flips the state, so the button can be tried in both looks; it
            // starts in the toggled one.
            toggledButton.setClickingTogglesState (true);
            toggledButton.setToggleState (true, juce::dontSendNotification);
            toggleOn.setToggleState (true, juce::dontSendNotification);
            toggleOn.setButtonText ("On");
            toggleOff.setButtonText ("Off");
            // The ids count up from 1, since a JUCE combo box keeps 0 for "nothing selected". Id 2
            // is therefore "Second".
            combo.addItemList ({"First", "Second", "Third"}, 1);
            combo.setSelectedId (2, juce::dontSendNotification);
            customButton.setButtonText ("OK");
            customButton.setLookAndFeel (&customLookAndFeel);

            for (auto* c : std::initializer_list<juce::Component*>{&button, &toggledButton, &toggleOn, &toggleOff, &combo, &customButton})
                addAndMakeVisible (c);

            // One row for each knob, and the row order is also the layout order: resized() gives
            // the sixth knob the large square whatever its caption says. Keep "120 px" at index 5.
            const struct
            {
                const char* caption;
                double value;
                bool midpoint, soft, knurled, enabled;
            } knobStyles[] = {{"default", 0.6, false, true, false, true},
                              {"midpoint", 0.5, true, true, false, true},
                              {"hard shading", 0.3, false, false, false, true},
                              {"knurled", 0.8, false, true, true, true},
                              {"disabled", 0.4, false, true, false, false},
                              {"120 px", 0.7, false, true, false, true}};

            for (const auto& k : knobStyles)
            {
                // The array owns the knob and deletes it with the page; the reference is only a
                // short name for use in this pass.
                auto& knob = *knobs.add (new vesk::Knob());
                knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
                // The range comes before the value because a JUCE slider clips a new value to the
                // range it has at that moment.
                knob.setRange (0.0, 1.0);
                knob.setValue (k.value, juce::dontSendNotification);
                knob.midpoint = k.midpoint;
                // getStyle() is read into a copy, so the two changes take effect only through
                // setStyle(). Starting from the knob's own style keeps its other settings.
                auto style = knob.getStyle();
                style.softShading = k.soft;
                style.knurled = k.knurled;
                knob.setStyle (style);
                knob.setEnabled (k.enabled);
                // Captions are added in step with the knobs, since paintOverChildren() reads both
                // arrays with the same index.
                knobCaptions.add (k.caption);
                addAndMakeVisible (knob);
            }

            // Both ends and the middle of the travel. A double click takes any of the three to
            // 0.75, a value none of them starts at.
            for (const auto value : {0.0, 0.5, 1.0})
            {
                auto& fader = *faders.add (new vesk::Fader());
                fader.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
                fader.setRange (0.0, 1.0);
                fader.setValue (value, juce::dontSendNotification);
                fader.setDoubleClickReturnValue (true, 0.75);
                addAndMakeVisible (fader);
            }

            for (const auto* source : {"LFO1", "CLEAR"})
            {
                // The knob is added to the page before its ring, so the ring lies in front of it.
                // The ring is built on the knob's address, so the two must be made in this order.
                auto& knob = *ringKnobs.add (new vesk::Knob());
                knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
                knob.setRange (0.0, 1.0);
                knob.setValue (0.3, juce::dontSendNotification);
                addAndMakeVisible (knob);

                auto& ring = *rings.add (new vesk::SliderModulationRing (&knob));
                ring.setRange (0.0, 1.0);
                // The ring's value of 0.8 differs from the knob's 0.3, so the two can be told
                // apart in the picture.
                ring.setValue (0.8, juce::dontSendNotification);
                ring.sourceName = source;
                ring.colour = juce::Colour (0xff90ee90);
                ring.ringMode = 0;
                addAndMakeVisible (ring);
            }

            horizontal.setSliderStyle (juce::Slider::LinearHorizontal);
            horizontal.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
            horizontal.setRange (0.0, 1.0);
            horizontal.setValue (0.6, juce::dontSendNotification);
            verticalBar.setSliderStyle (juce::Slider::LinearBarVertical);
            // The order matters here: a JUCE slider starts with a range of 0 to 10, so 42 set
            // before this line would be clipped to 10. The interval of 1 keeps the value to whole
            // numbers.
            verticalBar.setRange (0.0, 100.0, 1.0);
            verticalBar.setValue (42.0, juce::dontSendNotification);
            addAndMakeVisible (horizontal);
            addAndMakeVisible (verticalBar);

            // Column ids must not be 0 in JUCE and must differ. The widths 150 + 80 + 70 add up to
            // the 300 that resized() gives the header, so the columns fill it exactly.
            header.addColumn ("Name", 1, 150);
            header.addColumn ("Size", 2, 80);
            header.addColumn ("Date", 3, 70);
            // Sorts forwards by column id 1, "Name", so that the header is drawn with a sort
            // arrow.
            header.setSortColumnId (1, true);
            tabs.addTab ("Voice 1", juce::Colour (0xff3a3232), 0);
            tabs.addTab ("Voice 2", juce::Colour (0xff3a3232), 1);
            tabs.addTab ("Voice 3", juce::Colour (0xff3a3232), 2);
            // Tab indices count from zero, so "Voice 2" is in front, with an unselected tab on
            // either side.
            tabs.setCurrentTabIndex (1);
            addAndMakeVisible (header);
            addAndMakeVisible (tabs);
            addAndMakeVisible (menu);
            addAndMakeVisible (tooltip);
        }

        // Needed because customLookAndFeel is declared after customButton and so is destroyed
        // before it: the button has to let go of it first.
        ~ToolkitPage() override { customButton.setLookAndFeel (nullptr); }

        void resized() override
        {
            button.setBounds (20, 40, 110, 24);
            toggledButton.setBounds (150, 40, 110, 24);
            toggleOn.setBounds (280, 40, 80, 24);
            toggleOff.setBounds (380, 40, 80, 24);
            combo.setBounds (480, 40, 150, 24);
            customButton.setBounds (650, 42, 70, 20);

            // The first five knobs stand 90 apart, from x = 20 to x = 380, and end at 450. Every
            // later index gets the same large square at 470, so a seventh knob would cover the
            // sixth.
            for (int i = 0; i < knobs.size(); ++i)
                knobs[i]->setBounds (i < 5 ? juce::Rectangle<int> (20 + 90 * i, 120, 70, 70) : juce::Rectangle<int> (470, 100, 120, 120));

            for (int i = 0; i < faders.size(); ++i)
                faders[i]->setBounds (20 + 60 * i, 260, 40, 200);

            for (int i = 0; i < rings.size(); ++i)
            {
                // The knob sits inside its ring with 8 pixels free on each side. For i = 1 the
                // ring is at (320, 300), 70 square, and the knob at (328, 308), 54 square.
                const juce::Rectangle<int> area (220 + 100 * i, 300, 70, 70);
                ringKnobs[i]->setBounds (area.reduced (8));
                rings[i]->setBounds (area);
            }

            horizontal.setBounds (450, 280, 250, 30);
            verticalBar.setBounds (720, 260, 40, 200);
            menu.setBounds (800, 260, 150, 120);
            tooltip.setBounds (450, 340, 250, 40);
            header.setBounds (450, 420, 300, 24);
            tabs.setBounds (450, 480, 300, 30);
        }

        // Captions are drawn after the children, so no control can paint over them.
        void paintOverChildren (juce::Graphics& g) override
        {
            // Captions for a whole group use fixed rectangles that repeat the numbers in
            // resized(). This one runs from 20 to 720, the right edge of the custom button, so
            // moving a group means changing both places.
            drawCaption (g, "text buttons, toggles, combo box, custom button", {20, 40, 700, 24});

            for (int i = 0; i < knobs.size(); ++i)
                drawCaption (g, knobCaptions[i], knobs[i]->getBounds());

            // Covers the three faders: the last starts at 20 + 60 * 2 = 140 and is 40 wide, which
            // gives the 160 from 20 to 180.
            drawCaption (g, "faders at 0, 0.5 and 1", {20, 260, 160, 200});
            drawCaption (g, "modulation rings", {220, 300, 170, 70});
            drawCaption (g, "linear slider", horizontal.getBounds());
            drawCaption (g, "menu", menu.getBounds());
        }

    private:
        juce::TextButton button, toggledButton, customButton;
        juce::ToggleButton toggleOn, toggleOff;
        juce::ComboBox combo;
        vesk::CustomButtonLAF customLookAndFeel;
        // Declared before rings, so the rings are destroyed first, while the knobs they were built
        // on still exist.
        juce::OwnedArray<vesk::Knob> knobs, ringKnobs;
        juce::StringArray knobCaptions;
        juce::OwnedArray<vesk::Fader> faders;
        juce::OwnedArray<vesk::SliderModulationRing> rings;
        juce::Slider horizontal, verticalBar;
        juce::TableHeaderComponent header;
        juce::TabbedButtonBar tabs{juce::TabbedButtonBar::TabsAtTop};
        // The background comes first, as the text is drawn on top of it. The two rows are 20 high
        // with 5 between them, and their width follows the component, with 10 left free on each
        // side.
        Sample menu{[] (juce::Graphics& g, int w, int h, vesk::LookAndFeelVK& laf)
                    {
                        laf.drawPopupMenuBackground (g, w, h);
                        g.setColour (juce::Colours::lightgrey);
                        g.setFont (laf.getPopupMenuFont());
                        g.drawText ("Load preset", 10, 10, w - 20, 20, juce::Justification::centredLeft);
                        g.drawText ("Save preset", 10, 35, w - 20, 20, juce::Justification::centredLeft);
                    }};
        Sample tooltip{[] (juce::Graphics& g, int w, int h, vesk::LookAndFeelVK& laf)
                       { laf.drawTooltip (g, "A tooltip of the framework", w, h); }};
    };

    // Each call of the lambda builds a fresh page, so toggles and sliders moved in one page do not
    // carry over to the next.
    const GalleryPageRegistration toolkitPage ("toolkit", []
                                               { return std::make_unique<ToolkitPage>(); });
} // namespace
} // namespace sonaplex::gallery
