/*
 * Loads the panels' embedded artwork and face, turns store values into slider positions and paints
 * backgrounds from kept copies. The number rules meet in bindSliderToDefinition: readStoreNumber
 * decides what counts as a number and hands other text to the slider's own parser, which
 * keepValueForTextWithoutNumber may have replaced. The two paint caches obey one switch, work only
 * at one physical pixel per unit, and can nest, since a routine run by CoveringPaintCache may
 * itself draw a StretchedImage.
 */
#include "PanelSupport.h"

#include <atomic>
#include <cstring>

#include <Source/Constants/UsageEvents.h>
#include <platform/EmbeddedFaces.h>
#include <vesk_plugin/ui/EmbeddedAssets.h>
#include <vesk_plugin/ui/UiDefinition.h>

juce::Image loadPanelImage (const juce::String& fileName)
{
    int size = 0;
    const auto* data = vesk::EmbeddedAssets::getArtwork (fileName, size);
    return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
}

std::unique_ptr<juce::Drawable> loadPanelDrawable (const juce::String& fileName)
{
    int size = 0;
    const auto* data = vesk::EmbeddedAssets::getArtwork (fileName, size);

    if (data == nullptr)
        return nullptr;

    // The explicit size means the data needs no terminating zero.
    const auto svg = juce::parseXML (juce::String::fromUTF8 (data, size));
    return svg != nullptr ? juce::Drawable::createFromSVG (*svg) : nullptr;
}

juce::Font makePanelFont (float height)
{
    const juce::SharedResourcePointer<sonaplex::platform::EmbeddedFaces> faces;
    return juce::Font (faces->get (sonaplex::platform::EmbeddedFaces::Face::robotoMedium)).withHeight (height);
}

std::optional<double> readStoreNumber (const juce::var& value, const std::function<double (const juce::String&)>& parseText)
{
    double number = 0.0;

    // Text such as "50%" or "1e5" holds other characters and goes to the parser. A void value, as
    // a missing property gives, takes the other branch and reads as 0, not as empty.
    if (value.isString() && !value.toString().containsOnly ("01234567890-. "))
    {
        if (!parseText)
            return std::nullopt;

        number = parseText (value.toString());
    }
    else
    {
        number = (double) value;
    }

    if (!std::isfinite (number))
        return std::nullopt;

    return number;
}

std::optional<double> parseLeadingNumber (const juce::String& text)
{
    const auto t = text.trimStart();
    auto p = t.getCharPointer();

    if (*p == '-' || *p == '+')
        ++p;

    // Checked by hand because getDoubleValue gives 0 for text without a number, which could not be
    // told from a real 0. "-.5" and "12 dB" pass; "." and "abc" do not.
    const auto startsWithDigit = juce::CharacterFunctions::isDigit (*p)
                                 || (*p == '.' && juce::CharacterFunctions::isDigit (*(p + 1)));

    if (!startsWithDigit)
        return std::nullopt;

    const auto number = t.getDoubleValue();
    return std::isfinite (number) ? std::optional<double> (number) : std::nullopt;
}

void keepValueForTextWithoutNumber (juce::Slider& slider)
{
    slider.valueFromTextFunction = [&slider] (const juce::String& text)
    {
        auto t = text.trimStart();
        const auto suffix = slider.getTextValueSuffix();

        // Trailing text is ignored later anyway, so this matters for a suffix that could be read
        // as part of the number, such as one starting with a digit.
        if (suffix.isNotEmpty() && t.endsWith (suffix))
            t = t.dropLastCharacters (suffix.length());

        return parseLeadingNumber (t).value_or (slider.getValue());
    };
}

void bindSliderToDefinition (vesk::UiDefinition& definition, juce::Slider& slider, const juce::String& attribute, bool followStore)
{
    if (followStore)
    {
        // The definition keeps this callback, which may outlive the slider; the safe pointer turns
        // null when the slider is deleted. Moving the slider without a notification keeps a store
        // change from echoing back through its listeners.
        juce::Component::SafePointer<juce::Slider> target (&slider);
        definition.onBoundValueChange (attribute, [target] (const juce::var& value)
                                       {
                                           if (target == nullptr)
                                               return;

                                           auto* s = target.getComponent();
                                           if (const auto number = readStoreNumber (value, [s] (const juce::String& t) { return s->getValueFromText (t); }))
                                               s->setValue (*number, juce::dontSendNotification); });
    }

    // Read from the definition itself, not the attribute's node, so it holds for every slider
    // bound through this definition. It gives steps of 1; otherwise the interval 0 leaves the
    // slider continuous.
    const auto integer = (bool) definition.getProperty ("integer");
    const auto node = definition.getAttributeNode (attribute);
    const auto minimum = (double) node.getProperty ("min");
    const auto maximum = (double) node.getProperty ("max");
    const auto skew = (double) node.getProperty ("skew");

    // A range the slider cannot hold (missing or unordered bounds) leaves the slider's own.
    if (std::isfinite (minimum) && std::isfinite (maximum) && minimum < maximum)
        slider.setRange (minimum, maximum, integer ? 1.0 : 0.0);

    slider.setDoubleClickReturnValue (true, (double) node.getProperty ("defaultvalue"));

    // A missing skew reads as 0 and leaves the slider's own.
    if (std::isfinite (skew) && skew > 0.0)
        slider.setSkewFactor (skew, false);

    // A stored value that is no number leaves the slider where it is, so nothing is written back.
    const auto parse = [&slider] (const juce::String& t)
    { return slider.getValueFromText (t); };
    // This comes after the range because setValue limits to the range in force: under a slider's
    // default 0 to 10, a stored 440 would become 10.
    if (const auto stored = readStoreNumber (definition.getBoundTree (attribute).getProperty ("value"), parse))
        slider.setValue (*stored, juce::sendNotificationAsync);
}

juce::String voiceEventCategory (int voice)
{
    return kEventCategoryVoice + juce::String (voice);
}

void drawModeSwitch (juce::Graphics& g, juce::ToggleButton& button, const juce::Image& onImage, const juce::Image& offImage, bool isMouseOverButton)
{
    // The square sits at the left edge, so a button wider than high keeps the rest of its width
    // free of the image and highlight.
    const auto side = (float) button.getHeight();
    const juce::Rectangle<float> square (0.0f, 0.0f, side, side);
    const auto on = button.getToggleState();
    const auto& image = on ? onImage : offImage;

    if (image.isValid())
        g.drawImage (image, square, juce::RectanglePlacement::stretchToFit);

    if (!on && isMouseOverButton)
    {
        g.setColour (juce::Colour (0x66ffffff));
        g.fillRoundedRectangle (square, 9.0f);
    }
}

namespace
{
// Relaxed access is enough because the flag guards no other data. Switching it off bypasses the
// kept copies without discarding them, so they are used again once it is back on.
std::atomic<bool> panelPaintCachesEnabled{true};
} // namespace

bool arePanelPaintCachesEnabled() noexcept
{
    return panelPaintCachesEnabled.load (std::memory_order_relaxed);
}

void setPanelPaintCachesEnabled (bool enabled) noexcept
{
    panelPaintCachesEnabled.store (enabled, std::memory_order_relaxed);
}

void StretchedImage::drawDirect (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area, Mapping mapping)
{
    if (mapping == Mapping::stretchToFit)
        g.drawImage (image, area.toFloat(), juce::RectanglePlacement::stretchToFit);
    else
        g.drawImage (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0, 0, image.getWidth(), image.getHeight());
}

void StretchedImage::draw (juce::Graphics& g, juce::Rectangle<int> area, Mapping mapping)
{
    if (!source.isValid() || area.isEmpty())
        return;

    // A scaled context resamples at its own density: a copy made at one pixel per unit would blur.
    if (!arePanelPaintCachesEnabled() || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
    {
        drawDirect (g, source, area, mapping);
        return;
    }

    // Where the artwork's edge meets the clip's edge the renderer covers the edge pixels in part:
    // the copy is made under the same clip edges around the area, so a paint of part of the area
    // (another clip) draws directly.
    constexpr int margin = 4;
    const auto clip = g.getClipBounds();

    if (!clip.contains (area))
    {
        drawDirect (g, source, area, mapping);
        return;
    }

    // Relative to the area, so a copy survives a move that keeps the same clip edges. For an area
    // at (10, 20) sized 100 x 50 and a clip starting at (8, 0) that reaches well past it, this is
    // (-2, -4, 106, 58); shifted by the margin it is (2, 0, 106, 58) within the 108 x 58 target.
    const auto clipAround = clip.getIntersection (area.expanded (margin)) - area.getPosition();

    if (resampled.getWidth() != area.getWidth() || resampled.getHeight() != area.getHeight() || resampledMapping != mapping || resampledClip != clipAround)
    {
        // Blended onto transparent pixels the resampled artwork is kept as it is, so copying it
        // later blends exactly what a direct draw blends.
        juce::Image target (juce::Image::ARGB, area.getWidth() + 2 * margin, area.getHeight() + 2 * margin, true);
        resampledMapping = mapping;
        resampledClip = clipAround;
        {
            juce::Graphics rg (target);
            rg.reduceClipRegion (clipAround + juce::Point<int> (margin, margin));
            drawDirect (rg, source, area.withPosition (margin, margin), mapping);
        }
        // Cuts the margin off again, leaving an image exactly the size of the area, which is then
        // copied pixel for pixel.
        resampled = target.getClippedImage ({margin, margin, area.getWidth(), area.getHeight()});
    }

    g.drawImageAt (resampled, area.getX(), area.getY());
}

namespace
{
juce::Image paintOver (juce::Rectangle<int> area, juce::Colour background, const std::function<void (juce::Graphics&)>& paintRoutine)
{
    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    juce::Graphics g (image);

    if (!background.isTransparent())
        g.fillAll (background);

    // Moves the area's top-left corner to the image's (0, 0), so the routine can draw in its usual
    // coordinates.
    g.setOrigin (-area.getPosition());
    paintRoutine (g);
    return image;
}

/** The pixels where the two images differ, as rectangles (runs of each row, merged). */
juce::RectangleList<int> differingPixels (const juce::Image& a, const juce::Image& b)
{
    // Both images must have the same size and pixel format, as two paintOver results for one area
    // do: the width and stride of the first serve for both.
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    const auto rowBytes = (size_t) (a.getWidth() * da.pixelStride);
    juce::RectangleList<int> differing;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), rowBytes) == 0)
            continue;

        for (int x = 0; x < a.getWidth();)
        {
            if (std::memcmp (da.getPixelPointer (x, y), db.getPixelPointer (x, y), (size_t) da.pixelStride) == 0)
            {
                ++x;
                continue;
            }

            auto end = x + 1;

            while (end < a.getWidth() && std::memcmp (da.getPixelPointer (end, y), db.getPixelPointer (end, y), (size_t) da.pixelStride) != 0)
                ++end;

            // Runs in a row never overlap, so merging can wait for consolidate. If pixels 3 to 5
            // differ, the run is {3, y, 3, 1} and the scan resumes at 6.
            differing.addWithoutMerging ({x, y, end - x, 1});
            x = end;
        }
    }

    differing.consolidate();
    return differing;
}
} // namespace

void CoveringPaintCache::invalidate() noexcept
{
    output = {};
    // The empty area is what forces a new check: draw returns early for an empty area, so no area
    // it goes on to compare can equal this one.
    checkedArea = {};
    uncovered.clear();
}

void CoveringPaintCache::draw (juce::Graphics& g, juce::Rectangle<int> area, const std::function<void (juce::Graphics&)>& paintRoutine)
{
    if (area.isEmpty())
        return;

    if (!arePanelPaintCachesEnabled() || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
    {
        paintRoutine (g);
        return;
    }

    if (area != checkedArea)
    {
        // Recorded even if the copy is rejected below, so the two trial paints are not repeated on
        // every paint of the same area.
        checkedArea = area;
        output = paintOver (area, juce::Colours::transparentBlack, paintRoutine);
        uncovered = differingPixels (output, paintOver (area, juce::Colours::white, paintRoutine));
        // The differences are in image coordinates; the clipping below needs them in those of g.
        uncovered.offsetAll (area.getPosition());

        // Where most pixels show what lies beneath, copying saves too little to be worth keeping.
        if (uncovered.getNumRectangles() > 64 || 2 * (juce::int64) uncovered.getBounds().getWidth() * uncovered.getBounds().getHeight() > (juce::int64) area.getWidth() * area.getHeight())
        {
            // The test above uses the bounding box, not the pixel count: for 360 x 118 it may
            // cover at most 21240 pixels, and two stray pixels in opposite corners already exceed
            // that. An invalid output marks the rejection for later paints.
            output = {};
            uncovered = area;
        }
    }

    if (!output.isValid())
    {
        paintRoutine (g);
        return;
    }

    // Each pixel is drawn on its own: the covered ones come from the copy, the few others (an
    // edge the routine only partly covers) are drawn again over what lies beneath them.
    {
        // Restores the clip afterwards; otherwise the excluded pixels would stay closed to the
        // second pass.
        juce::Graphics::ScopedSaveState state (g);

        for (const auto& r : uncovered)
            g.excludeClipRegion (r);

        g.drawImageAt (output, area.getX(), area.getY());
    }

    if (!uncovered.isEmpty())
    {
        juce::Graphics::ScopedSaveState state (g);

        // False when none of the uncovered pixels lie within the current clip, which saves running
        // the routine for nothing.
        if (g.reduceClipRegion (uncovered))
            paintRoutine (g);
    }
}
