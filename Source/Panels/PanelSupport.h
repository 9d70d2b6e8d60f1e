#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace vesk
{
class UiDefinition;
}

// What the main panels share: their embedded artwork and face, the rule by which a control reads
// a store value, and the voice category of usage events. Message thread.

/** An embedded artwork file by its file name, decoded once through JUCE's image cache; an
    invalid image when the file is absent or cannot be decoded. */
juce::Image loadPanelImage (const juce::String& fileName);

/** An embedded SVG artwork file as a drawable; null when absent or not parsable. */
std::unique_ptr<juce::Drawable> loadPanelDrawable (const juce::String& fileName);

/** The embedded face that stands for "DIN Medium", at the height given. */
juce::Font makePanelFont (float height);

/** The number a store value stands for: text made only of digits, "-", "." and blanks, and
    every non-text value, read as a number; other text through the parser (none: ignored).
    Empty when the result is NaN or infinite. */
std::optional<double> readStoreNumber (const juce::var& value, const std::function<double (const juce::String&)>& parseText = {});

/** The leading decimal number of a text (blanks before it skipped); empty when it has none. */
std::optional<double> parseLeadingNumber (const juce::String& text);

/** Makes the slider's text parser keep its current value for a text without a leading number,
    so neither a typed nor a stored text without a number moves it. */
void keepValueForTextWithoutNumber (juce::Slider& slider);

/** Connects a slider to a definition attribute (range, default, skew, current store value with
    an asynchronous notification). With followStore, a store change then moves the slider without
    notification (readStoreNumber, through the slider's own parser). Nothing of the range is taken
    from an attribute whose bounds are missing or not ordered. */
void bindSliderToDefinition (vesk::UiDefinition& definition, juce::Slider& slider, const juce::String& attribute, bool followStore);

/** "Voice " and the voice's digit. */
juce::String voiceEventCategory (int voice);

/** The dynamic-input panel's switch drawing: the on or off image over the square of the button's
    height and, while off and hovered, a translucent white rounded square (corner 9). */
void drawModeSwitch (juce::Graphics& g, juce::ToggleButton& button, const juce::Image& onImage, const juce::Image& offImage, bool isMouseOverButton);

/** Whether the panels reuse what they drew before (resampled artwork, shadows, covered tabs);
    on by default. Off, every paint draws everything again: the reference a comparison of pixels
    needs. */
bool arePanelPaintCachesEnabled() noexcept;
void setPanelPaintCachesEnabled (bool enabled) noexcept;

/** Artwork drawn stretched over a whole-pixel area, resampled once per area size: later paints
    copy the result, which holds the pixels a stretched draw gives. Where the context scales (a
    high-density display) or the caches are off, each paint draws the artwork stretched again. */
class StretchedImage
{
public:
    StretchedImage() = default;
    explicit StretchedImage (juce::Image sourceToUse)
        : source (std::move (sourceToUse))
    {
    }

    /** How the artwork is mapped onto the area: as a rectangle placed stretched to fit, or as its
        whole source rectangle onto the destination rectangle. */
    enum class Mapping
    {
        stretchToFit,
        sourceRectangle
    };

    /** Draws the artwork over the area as the mapping gives. Nothing for an invalid artwork. */
    void draw (juce::Graphics& g, juce::Rectangle<int> area, Mapping mapping = Mapping::stretchToFit);

    bool isValid() const noexcept { return source.isValid(); }
    const juce::Image& getSource() const noexcept { return source; }

private:
    static void drawDirect (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area, Mapping mapping);

    juce::Image source, resampled;
    Mapping resampledMapping = Mapping::stretchToFit;
    juce::Rectangle<int> resampledClip;
};

/** What a component's own paint routine draws over its whole area, kept while the area holds,
    for the pixels the routine covers whatever lies beneath: drawn once over transparent black and
    once over opaque white, those pixels have the same bytes in both (each blend step rises with
    what lies beneath, so every background then gives them). The other pixels are drawn by the
    routine each time, clipped to them; when they are many, or where the context scales, or with
    the caches off, the routine draws everything each time. Call invalidate() when what the
    routine draws changes within the same area. */
class CoveringPaintCache
{
public:
    /** Draws the routine's output over the area; the routine draws in the same coordinates as g
        and, like a component's paint, from the context's first state (opaque, untouched). */
    void draw (juce::Graphics& g, juce::Rectangle<int> area, const std::function<void (juce::Graphics&)>& paintRoutine);

    /** Forgets the kept output and the check. */
    void invalidate() noexcept;

private:
    juce::Image output;
    juce::Rectangle<int> checkedArea;
    juce::RectangleList<int> uncovered;
};
