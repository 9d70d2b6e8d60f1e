// The toolkit's widgets and definition controls: push buttons in every shape and LED style,
// caption label, arrow and close buttons, status lamps, drop-down, compact slider, knob with its
// value pop-up, panels with tabs, the plug-in background, level meters and the generic dialog.

#include "../GalleryPage.h"

#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/messaging/MessageRouterProxy.h>
#include <vesk_plugin/controls/XmlPanel.h>
#include <vesk_plugin/controls/XmlPluginBackground.h>
#include <vesk_plugin/toolkit/CompactSlider.h>
#include <vesk_plugin/toolkit/FlexibleMeter.h>
#include <vesk_plugin/toolkit/GenericDialog.h>
#include <vesk_plugin/toolkit/Knob.h>
#include <vesk_plugin/toolkit/LabelVK.h>
#include <vesk_plugin/toolkit/MultiSelectionControl.h>
#include <vesk_plugin/toolkit/PushButton.h>
#include <vesk_plugin/toolkit/SmallButtons.h>
#include <vesk_plugin/toolkit/StatusLamps.h>

namespace sonaplex::gallery
{
namespace
{
    /** A definition-built control made outside an editor: its own object node and router. */
    template <typename Control>
    struct Standalone
    {
        // The proxy is kept by address, so it must outlive this object. setUp runs before the
        // control is constructed, so whatever it writes is in the definition by the time
        // configure() is called.
        Standalone (vesk::MessageRouterProxy& proxy, const char* type, std::function<void (vesk::UiDefinition&)> setUp = {})
        {
            // This object is only a handle and goes at the end of the constructor. The nodes it
            // adds stay in tree, which lives as long as the control.
            vesk::UiDefinition object (tree, "gallery", type);

            if (setUp)
                setUp (object);

            config.router = &proxy;
            config.node = object.getObjectNode();
            config.path = "gallery";
            control = std::make_unique<Control> (config);
            control->configure();
        }

        juce::ValueTree tree{"definition"};
        vesk::ObjConfig config;
        // Declared last so that it is destroyed first, while the configuration and definition tree
        // it was built from still exist.
        std::unique_ptr<Control> control;
    };

    class ControlsPage : public juce::Component
    {
    public:
        ControlsPage()
        {
            // Added first, so it lies behind all the other children; it fills the page.
            addAndMakeVisible (*background.control);

            // The rows named Lit, Unlit, Dot and Text keep shape 1 and vary the LED style or the
            // toggle state. "Big Hall" is the only one with shape 0, and its two words exercise a
            // longer text. The last six rows go through shapes 2 to 7 with LED style 0. The order
            // here is the order from left to right.
            const struct
            {
                const char* text;
                int shape, ledStyle;
                bool on;
            } buttons[] = {{"Lit", 1, 2, true}, {"Unlit", 1, 2, false}, {"Big Hall", 0, 0, false}, {"Dot", 1, 1, true}, {"Text", 1, 3, true}, {"Left", 2, 0, false}, {"Right", 3, 0, false}, {"Tab", 4, 0, false}, {"Tab", 5, 0, false}, {"Curve", 6, 0, false}, {"Curve", 7, 0, false}};

            for (const auto& b : buttons)
            {
                // The array owns the button and add() returns the pointer it was given, so the
                // reference stays good while the array keeps the button.
                auto& button = *pushButtons.add (new vesk::PushButton());
                button.setButtonText (b.text);
                button.style.shape = b.shape;
                button.style.ledStyle = b.ledStyle;
                button.setToggleState (b.on, juce::dontSendNotification);
                addAndMakeVisible (button);
            }

            caption.setText ("Caption label", juce::dontSendNotification);
            addAndMakeVisible (caption);

            // One arrow for each direction from 0 to 3. The second argument alternates: true for 0
            // and 2, false for 1 and 3.
            for (int direction = 0; direction < 4; ++direction)
                addAndMakeVisible (arrows.add (new vesk::ButtonWithSmallArrow (direction, direction % 2 == 0)));

            addAndMakeVisible (close);

            lamps.addItem ("Loading", juce::Colours::yellow);
            lamps.addItem ("Ready", juce::Colour (0xff00ff00));
            lamps.addItem ("Error", juce::Colours::red);
            lamps.setLit (1);
            addAndMakeVisible (lamps);

            for (const auto* item : {"Small", "Medium", "Large"})
                combo.addItem (item, item);

            combo.setSelectedIndex (1);
            addAndMakeVisible (combo);

            // The range comes before the value because a slider limits its value to the range it
            // has at that moment.
            compact.setRange (0.0, 1.0);
            compact.setValue (0.5, juce::dontSendNotification);
            compact.showAsPercentage = true;
            addAndMakeVisible (compact);

            knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
            knob.setRange (0.0, 1.0);
            knob.setValue (0.7, juce::dontSendNotification);
            knob.showAsPercentage = true;
            addAndMakeVisible (knob);

            addAndMakeVisible (*panel.control);
            addAndMakeVisible (*topLine.control);

            // Each meter gets one fixed level and nothing feeds it afterwards, so captures can
            // show a full, a half and a low reading side by side.
            for (const auto level : {1.0f, 0.5f, 0.1f})
            {
                auto& meter = *meters.add (new vesk::FlexibleMeter());
                meter.setInputLevel (level);
                addAndMakeVisible (meter);
            }

            dialog.addButton ("Replace");
            dialog.addButton ("Cancel");
            // Added without being made visible: resized() takes a hidden dialog as the sign that
            // its message is still to be set.
            addChildComponent (dialog);
        }

        // Runs when the gallery window sizes the page, after the constructor has made all the
        // children. Positions are fixed numbers for a page of 1000 x 700; only the background
        // follows the actual size.
        void resized() override
        {
            background.control->setBounds (getLocalBounds());

            // Eleven buttons at a pitch of 85 take up 11 x 85 = 935, the width of the rectangle
            // their caption is centred on. The last one runs from 870 to 950, so a twelfth would
            // end at 1035, past the page's edge.
            for (int i = 0; i < pushButtons.size(); ++i)
                pushButtons[i]->setBounds (20 + 85 * i, 40, 80, 44);

            caption.setBounds (20, 110, 120, 20);

            // Four arrows start at 160, 190, 220 and 250. The last ends at 270, leaving 20 before
            // the close button.
            for (int i = 0; i < arrows.size(); ++i)
                arrows[i]->setBounds (160 + 30 * i, 110, 20, 20);

            close.setBounds (290, 112, 16, 16);
            lamps.setBounds (330, 100, 120, 60);
            combo.setBounds (470, 110, 120, 24);
            compact.setBounds (610, 110, 120, 20);
            knob.setBounds (750, 95, 60, 60);
            panel.control->setBounds (20, 180, 300, 200);
            topLine.control->setBounds (340, 180, 300, 60);

            // The meters start at 680, 720 and 760 and the last ends at 790, which gives the 110
            // wide rectangle used for their caption. Change both together.
            for (int i = 0; i < meters.size(); ++i)
                meters[i]->setBounds (680 + 40 * i, 180, 30, 200);

            dialog.setBounds (340, 400, 600, 280);

            // The bounds are set first, so the message is laid out in the dialog's real size. Once
            // the dialog is visible, a later resize leaves its message alone.
            if (!dialog.isVisible())
                dialog.setMessage ("Replace the preset \"Big Hall\" in the user library?");
        }

        // Captions are drawn over the children because the background control covers the whole
        // page and would hide anything drawn in paint().
        void paintOverChildren (juce::Graphics& g) override
        {
            drawCaption (g, "push buttons: LED bar lit and unlit, two words, dot, text, shapes", {20, 40, 935, 44});
            drawCaption (g, "lamps", lamps.getBounds());
            drawCaption (g, "compact slider", compact.getBounds());
            drawCaption (g, "panel", panel.control->getBounds());
            drawCaption (g, "meters", {680, 180, 110, 200});
        }

    private:
        // The router and proxy come before every control: the member initialisers below already
        // pass the proxy on, and members are destroyed in reverse order, so the controls go while
        // both still exist.
        vesk::MessageRouter router;
        vesk::MessageRouterProxy proxy{router};
        Standalone<vesk::XmlPluginBackground> background{proxy, "plugin_background"};
        juce::OwnedArray<vesk::PushButton> pushButtons;
        vesk::LabelVK caption;
        juce::OwnedArray<vesk::ButtonWithSmallArrow> arrows;
        vesk::CloseButton close;
        vesk::StatusLamps lamps;
        vesk::SimpleComboBox combo;
        vesk::CompactSlider compact;
        vesk::Knob knob;
        Standalone<vesk::XmlPanel> panel{proxy, "panel", [] (vesk::UiDefinition& d)
                                         {
                                             d.getGuiNode().setProperty ("name", "Reverb", nullptr);
                                             d.getGuiNode().setProperty ("show_on_off_button", true, nullptr);
                                             d.getGuiNode().setProperty ("lamp_at_front", "lime", nullptr);
                                             d.getGuiNode().setProperty ("show_close_button", true, nullptr);
                                         }};
        // The same control type as the panel above, told apart only by the properties its lambda
        // writes into the definition.
        Standalone<vesk::XmlPanel> topLine{proxy, "panel", [] (vesk::UiDefinition& d)
                                           {
                                               d.getGuiNode().setProperty ("name", "Top line", nullptr);
                                               d.getGuiNode().setProperty ("top_line_only", true, nullptr);
                                               d.getGuiNode().setProperty ("texture_dotted", true, nullptr);
                                           }};
        juce::OwnedArray<vesk::FlexibleMeter> meters;
        vesk::GenericDialog dialog;
    };

    // Its constructor runs during static initialisation and only stores the function; the page and
    // its controls are made when this name is asked for.
    const GalleryPageRegistration controlsPage ("controls", []
                                                { return std::make_unique<ControlsPage>(); });
} // namespace
} // namespace sonaplex::gallery
