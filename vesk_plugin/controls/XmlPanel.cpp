/*
 * Draws a titled box and ties its tab to the bound on/off value and to an optional master panel.
 * The constructor wires the tab's callbacks, and configure() reads the appearance and the message
 * that shows the panel. On its own the panel holds its tab and controls its own visibility; under
 * a master the tab moves to the master's bar and the master decides what is shown. The dotted
 * texture is made in resized() and reused by paint().
 */
#include "XmlPanel.h"

#include <vesk_plugin/common/LookAndFeelVK.h>
#include <vesk_plugin/controls/XmlMasterPanel.h>
#include <vesk_plugin/toolkit/XmlComponentRegistration.h>
#include <vesk_plugin/ui/LookAndFeelDrawing.h>

namespace vesk
{
VESK_REGISTER_XML_COMPONENT (XmlPanel, "panel");

namespace
{
    const juce::Colour textGrey (0xffa0a0a0);
    const juce::Colour panelColour (0xff2e2d2c);
} // namespace

XmlPanel::XmlPanel (ObjConfig& configToUse)
    : XmlComponentInterface (configToUse)
    , handler (*config.router)
{
    tab.setBounds (0, 0, 20, 15);
    addAndMakeVisible (tab);

    tab.setOnTabClicked ([this]
                         {
                             // Without a master a click does nothing. The index is looked up at
                             // each click because the master's page order can change.
                             if (masterPanel != nullptr)
                                 if (const auto index = masterPanel->indexOfPanel (this); index != -1)
                                     masterPanel->selectTab (index); });
    tab.setOnEnableChanged ([this] (bool on)
                            { definition.setBoundValue ("panel_enabled", on); });
    // Inside a master this does not hide the panel: setVisible() re-applies the current tab
    // instead.
    tab.setOnClose ([this]
                    { setVisible (false); });

    definition.declareAttribute ("broadthudbodyrender", false, {});
    definition.declareAttribute ("broadthudeditrender", false, {});

    definition.onBoundValueChange ("panel_enabled", [this] (const juce::var& v)
                                   { tab.setOnOffState ((bool) v); });
}

XmlPanel::~XmlPanel()
{
    // The master holds raw pointers to this panel and its tab, so its page has to go before the
    // tab member is destroyed.
    if (masterPanel != nullptr)
        masterPanel->forgetPanel (*this);
}

void XmlPanel::configure()
{
    containerOnly = (bool) definition.getProperty ("container_only");
    tab.setVisible (!containerOnly);

    // One registration per address, however often the panel is configured.
    if (const auto message = definition.getProperty ("visible_message"); message.isString())
    {
        visibleAddress = message.toString();

        if (!visibleAddressesHeard.contains (visibleAddress))
        {
            visibleAddressesHeard.add (visibleAddress);
            handler.addHandler (visibleAddress, [this, address = visibleAddress] (const Msg&)
                                {
                                    // Handlers for earlier addresses stay registered, so each
                                    // compares its own address with the current one. After a
                                    // change from "a" to "b", "a" no longer shows the panel;
                                    // changing back to "a" revives the old handler.
                                    if (address == visibleAddress)
                                        setVisible (true); });
        }
    }

    tab.setTextAndLayout (definition.getProperty ("name").toString());

    if ((bool) definition.getProperty ("has_shadow"))
        shadower.setOwner (this);

    tab.setShowCloseButton ((bool) definition.getProperty ("show_close_button"));
    tab.setShowOnOffButton ((bool) definition.getProperty ("show_on_off_button"));

    const auto lamp = definition.getProperty ("lamp_at_front").toString();
    tab.setLamp (lamp.isNotEmpty(), lamp.isNotEmpty() ? lamp : juce::String ("white"));
    // The text is set a second time because the close button, switch and lamp were only decided
    // after the first call.
    tab.setTextAndLayout (tab.getButtonText());

    topLineOnly = (bool) definition.getProperty ("top_line_only");
    tab.setTopLeftPosition (0, 1);

    floating = (bool) definition.getProperty ("floating");
    textureDotted = (bool) definition.getProperty ("texture_dotted");

    if ((bool) definition.getProperty ("broadthudbodyrender"))
        renderStyle = bodyRender;

    // Tested last, so the edit style wins when both attributes are set.
    if ((bool) definition.getProperty ("broadthudeditrender"))
        renderStyle = editRender;
}

void XmlPanel::setMasterPanel (XmlMasterPanel* master)
{
    // With a master the tab is only released here; XmlMasterPanel::rebuildTabs() adds it to the
    // bar. With null, adding it back also takes it out of the former master.
    if (master != nullptr)
        removeChildComponent (&tab);
    else if (tab.getParentComponent() != this)
        addAndMakeVisible (tab);

    masterPanel = master;
}

void XmlPanel::setVisible (bool shouldBeVisible)
{
    // The requested state is ignored here. The master answers through setVisibleDirectly(), so the
    // call does not loop.
    if (masterPanel != nullptr)
        masterPanel->applyCurrentTab();
    else
        juce::Component::setVisible (shouldBeVisible);
}

void XmlPanel::childrenChanged()
{
    if (!autoFit)
        return;

    int right = 0, bottom = 0;

    for (auto* child : getChildren())
    {
        right = juce::jmax (right, child->getRight());
        bottom = juce::jmax (bottom, child->getBottom());
    }

    setSize (right, bottom + 4);
}

void XmlPanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // An empty size cannot hold an image, so an earlier texture is kept until there is a real
    // size.
    if (w == 0 || h == 0 || !textureDotted)
        return;

    texture = juce::Image (juce::Image::ARGB, w, h, true);
    auto alpha = 0.09f;

    for (int y = 0; y < h - 2; y += 3)
    {
        // Each row of dots is 2% fainter than the one above, starting at 0.09 * 0.98 = 0.0882,
        // then about 0.0864. Dots are 3 pixels apart both ways.
        alpha *= 0.98f;

        for (int x = 0; x < w - 2; x += 3)
            texture.setPixelAt (x, y, juce::Colours::white.withAlpha (alpha));
    }
}

void XmlPanel::paint (juce::Graphics& g)
{
    if (containerOnly)
        return;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (topLineOnly)
    {
        if (texture.isValid())
            g.drawImageAt (texture, 0, 0);

        // A dark line above a light one looks like a groove; the .5 offsets centre each line on
        // one row of pixels.
        g.setColour (juce::Colours::black.withAlpha (0.3f));
        g.drawLine (6.0f, 0.5f, w, 0.5f);
        g.setColour (juce::Colour (0xff888888).withAlpha (0.3f));
        g.drawLine (6.0f, 1.5f, w, 1.5f);
    }
    else
    {
        const auto fill = panelColour.withMultipliedBrightness (textureDotted ? 0.8f : 0.6f);
        fillVerticalGradient (g, getLocalBounds(), fill, 0.8f);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);

        if (textureDotted && texture.isValid())
            g.drawImageAt (texture, 0, 0);

        // The two factors multiply to 0.48, so grey 160 becomes about 77. The outline is centred
        // on the component's edge, so about half of its thickness is clipped away.
        g.setColour (textGrey.withMultipliedBrightness (0.6f).withMultipliedBrightness (0.8f));
        g.drawRoundedRectangle (0.0f, 0.0f, w, h, 6.0f, floating ? 3.0f : 1.5f);
    }

    if (renderStyle == bodyRender)
        paintBodyRender (g, w, h);
    else if (renderStyle == editRender)
        paintEditRender (g);
}

void XmlPanel::paintBodyRender (juce::Graphics& g, float w, float h)
{
    g.setColour (juce::Colours::white.withAlpha (0.082f));
    g.drawLine (1.5f, 101.5f, w - 2.0f, 101.5f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawLine (1.5f, 100.5f, w - 2.0f, 100.5f);

    const juce::Colour grey (0xff808080);
    g.setColour (grey.withBrightness (0.23f));
    g.fillRect (1.0f, 10.0f, 10.0f, 90.0f);

    // The lower bar's bottom left corner is rounded by at most 7 pixels vertically, and less on
    // short panels: h = 203 gives b = 7, h = 110 gives b = 3.5. The curve's control points lie 45%
    // of the way from the corner, hence c.
    const auto a = h - 1.0f;
    const auto b = juce::jmin ((h - 103.0f) / 2.0f, 7.0f);
    const auto c = 0.45f * b;
    juce::Path shape;
    shape.startNewSubPath (1.0f, 102.0f);
    shape.lineTo (11.0f, 102.0f);
    shape.lineTo (11.0f, a);
    shape.lineTo (6.0f, a);
    shape.cubicTo (3.25f, a, 1.0f, a - c, 1.0f, a - b);
    shape.closeSubPath();
    g.setColour (grey.withBrightness (0.3f));
    g.fillPath (shape);

    g.setFont (juce::Font (11.0f).withHorizontalScale (1.25f).withExtraKerningFactor (0.03f));
    g.setColour (juce::Colour (0xffe0e0e0).withAlpha (0.5f));

    const auto drawTurned = [&g] (const juce::String& word, float y, float width)
    {
        // The saved state keeps the rotation of one word from affecting the next.
        juce::Graphics::ScopedSaveState state (g);
        // A quarter turn anticlockwise about (0, y) makes the text run upwards from y: "AMP" with
        // y = 70 and width 40 covers rows 30 to 70.
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, 0.0f, y));
        g.drawText (word, juce::Rectangle<float> (0.0f, y, width, 10.0f), juce::Justification::centred, false);
    };

    drawTurned ("AMP", 70.0f, 40.0f);
    // Centres the word on the lower bar: h = 202 gives y = 177, so it covers rows 127 to 177,
    // around the middle of 102 to 202.
    drawTurned ("PITCH", (float) (int) ((h - 102.0f) / 2.0f + 127.0f), 50.0f);
}

void XmlPanel::paintEditRender (juce::Graphics& g)
{
    const juce::Rectangle<float> box (31.0f, 21.0f, 96.0f, 13.0f);
    g.setColour (juce::Colour (0xff808080).withMultipliedBrightness (0.7f));
    g.fillRoundedRectangle (box, 4.0f);

    const juce::SharedResourcePointer<LookAndFeelVK> lookAndFeel;
    const juce::Font monaco ("Monaco", "Regular", 10.0f);
    // A font built from a typeface does not take over the requested height, so it is set again.
    g.setFont (juce::Font (lookAndFeel->getTypefaceForFont (monaco)).withHeight (10.0f));
    g.setColour (juce::Colours::black);
    g.drawText ("EQUALIZER", box, juce::Justification::centred, false);
}
} // namespace vesk
