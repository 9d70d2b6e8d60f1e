/*
 * Paints a rotary knob in layers, from the tick marks and cast shadow up to the body, its shading,
 * the pointer and the value arc. drawRotarySlider first compares size and style with the cached
 * ones and has buildGeometry redo the paths when either differs, then checks the rotary range and
 * has buildAngleShapes redo the wedges and the track. Blurred images and the arc's outline are
 * made when a paint first needs them. The shapes live in a square at the origin, which the paint
 * moves into place, so the knob's position plays no part in the caches.
 */
#include "KnobLaf.h"

#include <cmath>

namespace vesk
{
namespace
{
    // The quarter angles of the design, with pi taken as 3.141.
    constexpr float quarter1 = 0.78525f, quarter3 = 2.35575f, quarter5 = 3.92625f, crescentEnd = 7.06725f;
    constexpr float pi = 3.1415927f;

    // Angles as JUCE's rotary sliders count them: 0 at twelve o'clock, clockwise.
    juce::Point<float> pointAt (juce::Point<float> centre, float angle, float r)
    {
        // Screen y grows downwards, hence the minus: angle 0 lands r above the centre and pi / 2
        // lands r to its right.
        return {centre.x + r * std::sin (angle), centre.y - r * std::cos (angle)};
    }

    // The tangent points on a circle of an outside point (first, second); angles 1 and 2 when the
    // point lies inside the circle.
    std::pair<juce::Point<float>, juce::Point<float>> tangentPoints (juce::Point<float> centre, float r, juce::Point<float> p)
    {
        const auto distance = p.getDistanceFrom (centre);

        // A point inside the circle has no tangent, and the ratio given to asin below would exceed
        // 1 or divide by zero.
        if (distance <= r)
            return {pointAt (centre, 1.0f, r), pointAt (centre, 2.0f, r)};

        const auto a0 = std::atan2 (centre.x - p.x, p.y - centre.y);
        const auto h = std::asin (r / distance);
        return {pointAt (centre, a0 - pi + h, r), pointAt (centre, a0 + pi - h, r)};
    }

    // innerProportion is the hole's share of the radius: 0.88 leaves a ring 12% of the radius
    // thick.
    void fillSegment (juce::Graphics& g, juce::Rectangle<float> area, float from, float to, float innerProportion)
    {
        juce::Path segment;
        segment.addPieSegment (area, from, to, innerProportion);
        g.fillPath (segment);
    }
} // namespace

KnobLaf::KnobLaf() = default;
KnobLaf::~KnobLaf() = default;

void KnobLaf::buildGeometry (float size, const Knob::Style& style)
{
    ++geometryBuilds;
    cachedSize = size;
    // The shading image and the angle shapes are measured from the old rectangles, so both are
    // marked stale here and rebuilt on next use.
    innerShading = {};
    hasAngleShapes = false;

    // A style change makes other shadows: the images of the old shape go.
    if (style != cachedStyle)
        shadows.clear();

    // Stored only after the comparison above; any earlier, the styles would match and shadows of
    // the old shape would stay in use.
    cachedStyle = style;

    outer = {0.0f, 0.0f, size, size};
    unit = size / 30.0f;
    // Grows with the knob and stops at 3 pixels, which it reaches at size 90.
    ringWidth = juce::jmin (3.0f, unit);
    pointerWidth = unit * style.pointerWidthFactor;

    // Room between the arc's outer edge and the body. With the default style and size 100 it is
    // 1.2 * 0.12 * 100 / 2 = 7.2, so arcArea is 94 wide and the body 79.6.
    const auto arcRoom = style.showValueArc ? style.arcScale * style.arcWidth * size / 2.0f : 0.0f;
    arcArea = outer.reduced (3.0f + style.innerInset);
    body = arcArea.reduced (arcRoom);
    radius = body.getWidth() / 2.0f;
    const auto centre = body.getCentre();

    // Highlight crescent along the upper left of the body.
    const auto d = radius - ringWidth;
    // A radial gradient centred on the upper left of the rim (7 pi / 4 is 315 degrees clockwise
    // from the top), fading to nothing at the distance of the square's corner.
    crescentGradient = juce::ColourGradient (juce::Colours::white.withAlpha (0.6f), pointAt (centre, 7.0f * pi / 4.0f, d), juce::Colours::white.withAlpha (0.0f), {0.0f, 0.0f}, true);
    const auto inner = body.reduced (ringWidth);
    const auto v = unit / 4.0f;
    crescent.clear();
    crescent.startNewSubPath (pointAt (centre, 5.0f * pi / 4.0f, d));
    crescent.addCentredArc (inner.getCentreX(), inner.getCentreY(), inner.getWidth() / 2.0f, inner.getHeight() / 2.0f, 0.0f, quarter5, crescentEnd);
    // Runs back along a circle moved 1.5 v down and right and v / 2 larger in radius. The sliver
    // between the two arcs is therefore widest at the upper left, about 1.6 v, and thins out
    // towards its ends.
    crescent.addCentredArc (inner.getCentreX() + 1.5f * v, inner.getCentreY() + 1.5f * v, (inner.getWidth() + v) / 2.0f, (inner.getHeight() + v) / 2.0f, 0.0f, crescentEnd, quarter5);
    crescent.closeSubPath();

    // Cast shadow: a lobe down and to the right of the body, joined to it along its tangents.
    const auto b = radius * style.castShadowLength;
    const auto s = centre + juce::Point<float> (0.75f * radius, 0.75f * radius);
    const auto p1 = pointAt (s, quarter1, b);
    const auto p2 = pointAt (s, quarter5, b);
    // p1 and p2 lie on opposite sides of s, and the control point lies beyond s on the down-right
    // diagonal. The curve reaches half way to it, so the lobe ends radius / 2 past s.
    const auto control = pointAt (s, quarter3, radius);
    castShadow.clear();
    castShadow.startNewSubPath (p1);
    castShadow.quadraticTo (control, p2);
    castShadow.lineTo (tangentPoints (centre, radius, p2).first);
    // This point and the next close the shape straight through the body's centre, where the body
    // is painted over it later.
    castShadow.lineTo (pointAt (centre, quarter5, radius));
    castShadow.lineTo (pointAt (centre, quarter1, radius));
    castShadow.lineTo (tangentPoints (centre, radius, p1).second);
    castShadow.closeSubPath();

    knurl.clear();
    if (style.knurled)
    {
        juce::Path star;
        // The number of points follows the width, 19 for a body 79.6 wide, with 3 as the least a
        // star can have. The tips reach two units past the body, so they still show once the body
        // covers the middle.
        star.addStar (centre, juce::jmax (3, (int) (body.getWidth() / 4.0f)), radius, radius + 2.0f * unit);
        knurl = star.createPathWithRoundedCorners (unit);
    }
}

// Size alone is a sufficient key because a style change empties the list. The reference points
// into the vector, so it holds only until the next call that adds an image or until the list is
// cleared.
const juce::Image& KnobLaf::getShadow (int size)
{
    for (const auto& shadow : shadows)
        if (shadow.width == size && shadow.height == size)
            return shadow.image;

    juce::Image image (juce::Image::ARGB, juce::jmax (1, size), juce::jmax (1, size), true);
    {
        juce::Graphics g (image);
        // Drawn at opacity 0.5: the shadow sets its own colour, so the opacity goes in it.
        juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 36, {0, 0}).drawForPath (g, castShadow);
    }

    shadows.push_back ({size, size, image});

    // The 41st image leaves 36 after the erase. The newest is at the back and survives, so the
    // return below still finds it.
    if ((int) shadows.size() > maxCachedShadows)
        shadows.erase (shadows.begin(), shadows.begin() + 5);

    return shadows.back().image;
}

const juce::Image& KnobLaf::getInnerShading (const Knob::Style& style)
{
    // The shading depends on the body's size and colour only, never on the value: it is rendered
    // and blurred once per geometry, and each paint draws the same pixels.
    if (innerShading.isValid())
        return innerShading;

    const auto width = juce::jmax (1, juce::roundToInt (body.getWidth()));
    const auto height = juce::jmax (1, juce::roundToInt (body.getHeight()));
    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        // Confined to this block so that drawing has finished before the blur reads the pixels.
        juce::Graphics ig (image);
        const auto area = image.getBounds().toFloat();
        const auto a = body.getWidth() / 8.0f;

        ig.setColour (style.bodyColour.withMultipliedBrightness (0.9f).withAlpha (0.8f));
        ig.fillEllipse (area.reduced (1.25f * a));

        juce::Path ring;
        ring.addEllipse (area.reduced (a));
        ring.addEllipse (area.reduced (1.25f * a));
        // Even-odd filling turns the inner ellipse into a hole, so the gradient covers only the
        // band between the two insets. For a body 80 wide, a is 10 and the band runs from 10 to
        // 12.5 pixels in.
        ring.setUsingNonZeroWinding (false);
        ig.setGradientFill (juce::ColourGradient (style.bodyColour.withMultipliedBrightness (0.2f).withAlpha (0.8f), 3.0f * a, 3.0f * a, style.bodyColour.withMultipliedBrightness (2.5f).withAlpha (0.3f), area.getWidth() + 2.0f * a, area.getHeight() + 2.0f * a, false));
        ig.fillPath (ring);
    }

    juce::ImageConvolutionKernel blur (3);
    blur.createGaussianBlur (0.5f);
    blur.applyToImage (image, image, image.getBounds());

    innerShading = image;
    return innerShading;
}

void KnobLaf::drawInnerShading (juce::Graphics& g, const Knob::Style& style)
{
    g.drawImageAt (getInnerShading (style), juce::roundToInt (body.getX()), juce::roundToInt (body.getY()));
}

void KnobLaf::buildAngleShapes (float start, float end, const Knob::Style& style)
{
    // The tick wedges and the value track depend on the rotary range only: built once per range
    // and geometry, they are filled as the same paths every paint.
    shapesStart = start;
    shapesEnd = end;
    hasAngleShapes = true;

    const auto centre = outer.getCentre();
    const auto outerRadius = outer.getWidth() / 2.0f;
    const auto step = (end - start) / 20.0f;

    for (int i = 0; i <= 20; ++i)
    {
        const auto tickAngle = start + step * (float) i;
        auto& wedge = tickWedges[(size_t) i];
        wedge.clear();
        // Each wedge covers the outer 9% of the radius and 0.02 radians, about one pixel wide at a
        // radius of 50.
        wedge.startNewSubPath (pointAt (centre, tickAngle - 0.01f, outerRadius * 0.91f));
        wedge.lineTo (pointAt (centre, tickAngle - 0.01f, outerRadius));
        wedge.lineTo (pointAt (centre, tickAngle + 0.01f, outerRadius));
        wedge.lineTo (pointAt (centre, tickAngle + 0.01f, outerRadius * 0.91f));
        wedge.closeSubPath();
    }

    track.clear();
    // No real thickness equals -1, so the next getTrackOutline call strokes the new track instead
    // of returning the old outline.
    trackOutlineThickness = -1.0f;

    if (style.showValueArc)
        track.addPieSegment (arcArea, start, end, 1.0f - style.arcWidth);
}

const juce::Path& KnobLaf::getTrackOutline (float thickness, float scale)
{
    // Stroked as Graphics::strokePath strokes it (untransformed, at the context's pixel scale), so
    // filling the kept outline draws the same pixels; it changes only with hover and enablement.
    if (trackOutlineThickness != thickness || trackOutlineScale != scale)
    {
        trackOutlineThickness = thickness;
        // The scale governs how finely the curves are flattened, so moving to a display with
        // another scale also needs a new outline.
        trackOutlineScale = scale;
        trackOutline.clear();
        juce::PathStrokeType (thickness).createStrokedPath (trackOutline, track, {}, scale);
    }

    return trackOutline;
}

void KnobLaf::drawTicks (juce::Graphics& g, const Knob::Style& style, bool midpoint, float start, float end, float angle, juce::Colour accent)
{
    const auto centre = outer.getCentre();
    const auto outerRadius = outer.getWidth() / 2.0f;
    const auto step = (end - start) / 20.0f;
    const auto dotSize = body.getWidth() / 10.0f;

    for (int i = 0; i <= 20; ++i)
    {
        const auto tickAngle = start + step * (float) i;
        // The ends are dots, and so is tick 10, the middle of the range, when the knob has a
        // midpoint; the rest are wedges.
        const auto isDot = i == 0 || i == 20 || (midpoint && i == 10);

        if (isDot)
        {
            auto lit = false;
            // Without a midpoint the start dot stays lit; with one it lights only when the value
            // is at the start, while the middle dot stays lit. The end dot lights only when the
            // angle equals end. With soft shading off, no dot is lit.
            if (style.softShading)
            {
                if (i == 0)
                    lit = !midpoint || std::abs (angle - start) <= 0.001f;
                else if (i == 20)
                    lit = angle == end;
                else
                    lit = true;
            }

            // Dots sit on the middle of the tick band, so none is cut by the square's edge.
            g.setColour (lit ? accent : style.tickColour.withAlpha (0.5f));
            g.fillEllipse (juce::Rectangle<float> (dotSize, dotSize).withCentre (pointAt (centre, tickAngle, outerRadius * 0.955f)));
            continue;
        }

        // Even ticks mark tenths of the range at full strength, odd ones the halves between them.
        g.setColour (style.tickColour.withAlpha (i % 2 == 0 ? 1.0f : 0.5f));
        g.fillPath (tickWedges[(size_t) i]);
    }
}

void KnobLaf::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float start, float end, juce::Slider& slider)
{
    auto* knob = dynamic_cast<Knob*> (&slider);

    if (knob == nullptr)
        return;

    const auto& style = knob->getStyle();
    const auto size = (float) juce::jmin (width, height);

    if (size <= 0.0f)
        return;

    const auto hovered = slider.isMouseOverOrDragging() && slider.isEnabled();
    const auto accent = slider.findColour (juce::Slider::rotarySliderFillColourId).withAlpha (hovered ? 1.0f : 0.8f);

    // Must come before the angle check: buildGeometry clears hasAngleShapes, which makes that
    // check rebuild the wedges and track for the new square.
    if (size != cachedSize || style != cachedStyle)
        buildGeometry (size, style);

    if (!hasAngleShapes || start != shapesStart || end != shapesEnd)
        buildAngleShapes (start, end, style);

    const auto midpoint = knob->midpoint;
    const auto reference = midpoint ? (start + end) / 2.0f : start;
    // Both forms give the same angle; midpoint only moves the reference the arc is filled from.
    // With a range of 4 to 8 and sliderPos 0.75 the angle is 7 either way, but the arc starts at 6
    // instead of 4.
    const auto angle = midpoint ? (sliderPos - 0.5f) * (end - start) + reference : start + sliderPos * (end - start);

    // The geometry is built at the origin; the outer square is centred in the given bounds.
    const juce::Graphics::ScopedSaveState state (g);
    // In bounds 100 by 60 the square is 60 wide and moves 20 pixels right.
    g.addTransform (juce::AffineTransform::translation ((float) x + ((float) width - size) / 2.0f, (float) y + ((float) height - size) / 2.0f));

    drawTicks (g, style, midpoint, start, end, angle, accent);

    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.45f), body.getCentre(), juce::Colours::black.withAlpha (0.125f), {size, size}, false));
    g.fillPath (castShadow);

    if (style.knurled)
    {
        g.setColour (style.bodyColour.withMultipliedBrightness (0.2f));
        // Filled before the body, which then leaves only the teeth showing around its edge.
        g.fillPath (knurl);
    }

    g.setColour (style.bodyColour);
    g.fillEllipse (body);

    if (!style.knurled)
    {
        g.setColour (style.bodyColour.withMultipliedBrightness (0.2f));
        // A stroke is centred on its path, so insetting by half its width keeps the ring inside
        // the body.
        g.drawEllipse (body.reduced (ringWidth / 2.0f), ringWidth);
    }

    const auto centre = body.getCentre();

    if (!style.softShading)
    {
        g.setColour (juce::Colours::lightgrey);
        g.drawLine ({centre, pointAt (centre, angle, radius)}, pointerWidth);
        g.setColour (juce::Colours::lightgrey.withMultipliedBrightness (0.5f));
        // Redraws the outermost 2 pixels of the pointer darker, as a tip.
        g.drawLine ({pointAt (centre, angle, radius), pointAt (centre, angle, radius - 2.0f)}, pointerWidth);
    }

    {
        const juce::Graphics::ScopedSaveState crescentState (g);
        g.setGradientFill (crescentGradient);
        // Has to follow setGradientFill, which replaces the fill together with its opacity.
        g.setOpacity (0.75f);
        g.fillPath (crescent);
    }

    {
        const juce::Graphics::ScopedSaveState shadingState (g);
        g.setGradientFill (juce::ColourGradient (juce::Colours::white, 0.25f * size, 0.25f * size, juce::Colours::black, 0.7f * size, 0.7f * size, true));
        g.setOpacity (style.shadingOpacity);
        g.fillEllipse (body.reduced (ringWidth));
    }

    if (!style.softShading)
    {
        // Images are drawn at the current opacity, which would otherwise be whatever the last
        // colour left behind.
        g.setOpacity (1.0f);
        g.drawImageAt (getShadow ((int) size), 0, 0);
    }
    else
    {
        g.setOpacity (1.0f);
        drawInnerShading (g, style);
        g.setColour (juce::Colours::lightgrey.withAlpha (0.5f));
        // For a radius of 40 the pointer runs from 38.5 in to 16, clear of both rim and centre.
        g.drawLine ({pointAt (centre, angle, radius - 1.5f), pointAt (centre, angle, 0.4f * radius)}, pointerWidth);
    }

    if (style.showValueArc)
    {
        const auto innerProportion = 1.0f - style.arcWidth;
        g.setColour (juce::Colours::darkgrey);
        g.fillPath (track);

        g.setColour (slider.isEnabled() ? accent : juce::Colour (0xff202020));
        // With a midpoint the angle can lie below the reference, so the two are put in order: in a
        // range of 4 to 8, sliderPos 0.25 fills from 5 to 6.
        fillSegment (g, arcArea, juce::jmin (reference, angle), juce::jmax (reference, angle), innerProportion);

        g.setColour (slider.isEnabled() ? slider.findColour (juce::Slider::rotarySliderOutlineColourId) : juce::Colours::grey);
        g.fillPath (getTrackOutline (hovered ? 1.7f : (slider.isEnabled() ? 1.2f : 0.3f), g.getInternalContext().getPhysicalPixelScaleFactor()));
    }
}
} // namespace vesk
