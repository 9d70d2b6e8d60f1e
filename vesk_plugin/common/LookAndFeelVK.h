#pragma once

#include <vesk_plugin/ui/EmbeddedAssets.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace vesk
{
/** The framework's shared dark look-and-feel, held by every editor of the process (and the
    controls that draw with it) through juce::SharedResourcePointer<LookAndFeelVK>; the last holder
    deletes it (reference counting alone: nothing deletes it at shutdown behind the holders'
    backs). It keeps the embedded assets alive while it lives, and maps font names to the embedded
    faces, so no text depends on the machine's fonts. It is the user interface's alone: an editor
    makes it the process's default (juce::Desktop, which a processor never reaches: JUCE's desktop
    asks the desktop's settings of other programs), and the tooltip window is the editors' (it runs
    JUCE's timers, which a processor without an editor never starts). Message thread. */
class LookAndFeelVK : public juce::LookAndFeel_V3
{
public:
    /** The text box of sliders that are not vertical bars: a label that ignores the wheel. */
    class SliderLabelComp : public juce::Label
    {
    public:
        SliderLabelComp() = default;
        /** Ignored, so the wheel reaches the slider. */
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    };

    /** Sets the colour scheme. */
    LookAndFeelVK();

    /** Stops being the process's default look-and-feel first, if it made itself so and still is. */
    ~LookAndFeelVK() override;

    /** Makes this the process's default look-and-feel (juce::Desktop's): what an editor does as it
        opens. */
    void makeDefault();

    /** "Segoe UI" Bold, 13.5 (the embedded Roboto Bold). */
    juce::Font getStandardFont() const;

    /** "FontAwesome" draws with the embedded icon face; the system names of the design map to
        the embedded faces; anything else draws in the embedded Roboto (JUCE's own lookup walks
        the user's font folders first). */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool isMouseOver, bool isButtonDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOver, bool isButtonDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOver, bool isButtonDown) override;
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File& file, const juce::String& filename, juce::Image* icon, const juce::String& fileSizeDescription, const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected, int itemIndex, juce::DirectoryContentsDisplayComponent&) override;
    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area, juce::Colour backgroundColour, bool isOpen, bool isMouseOver) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    int getAlertBoxWindowFlags() override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;

    /** Room for the label on one line in the font drawTabButton uses, between its margins;
        between 2 and 8 depths. */
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;

    /** A tab label's layout for a tab of that length (along the bar) and depth: one line, in a
        font of 0.6 x depth, made smaller when the text would not fit the length otherwise. */
    static juce::TextLayout layoutTabText (const juce::String& text, float length, float depth, juce::Colour colour);
    void drawPropertyPanelSectionHeader (juce::Graphics&, const juce::String& name, bool isOpen, int width, int height) override;
    void drawPropertyComponentBackground (juce::Graphics&, int width, int height, juce::PropertyComponent&) override;
    void drawPropertyComponentLabel (juce::Graphics&, int width, int height, juce::PropertyComponent&) override;
    juce::Rectangle<int> getPropertyComponentContentPosition (juce::PropertyComponent&) override;
    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName, int columnId, int width, int height, bool isMouseOver, bool isMouseDown, int columnFlags) override;

    /** The shared assets this look-and-feel keeps alive. */
    const EmbeddedAssets& getAssets() const noexcept { return *assets; }

    /** The number of LookAndFeelVK objects alive in the process. */
    static int getNumLiveInstances() noexcept { return liveInstances.load(); }

    /** Text laid out as JUCE's V2 text buttons do, in the given font; the side indents follow
        0.6 x indentFontHeight. */
    static void drawTextButtonText (juce::Graphics&, juce::TextButton&, const juce::Font& font, float indentFontHeight, juce::Colour colour);

private:
    juce::SharedResourcePointer<EmbeddedAssets> assets;
    bool isMadeDefault = false;

    static std::atomic<int> liveInstances;

    JUCE_DECLARE_NON_COPYABLE (LookAndFeelVK)
};
} // namespace vesk
