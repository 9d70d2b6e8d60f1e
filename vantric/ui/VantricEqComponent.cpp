/*
 * Draws and edits a multi-band EQ as a graph with a handle, three number labels and a type box for
 * each shown band. A user's edit updates the band's entry in bands, goes to the effect and the
 * listeners, and ends in a repaint. The curves are computed from the effect while handles and
 * numbers come from bands, so both have to change together. Gains are linear in bands and in the
 * effect, but shown, dragged and reported in dB. The per-band controls exist for numBands bands
 * only, so a new count must be followed by configure, which rebuilds them and lays them out.
 */
#include "VantricEqComponent.h"

#include "ColourAlpha.h"

#include <cmath>

namespace vantric
{
namespace
{
    const juce::Colour infoColour (0xffa3b1bf);
    const juce::Colour infoTextColour (0xffdbe0e5);
    // The scale is fixed: 55 pixels for each factor of e, so an octave takes 55 * ln 2, about 38
    // pixels, whatever the editor's width.
    constexpr float pixelsPerNaturalOctave = 55.0f;
    constexpr float lowestFrequency = 20.0f;
    // Paired by position with gridTexts: paint labels line i with text i, so both lists need the
    // same length and order.
    const float gridFrequencies[] = {50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f};
    const char* const gridTexts[] = {"50", "100", "200", "500", "1k", "2k", "5k", "10k"};
    const char* const valueLabelPrefixes[] = {"freq", "gain", "Q"};

    // Amplitude ratio: 12 dB gives about 3.98, 0 dB gives 1 and -12 dB about 0.25.
    float dbToGain (float db)
    {
        return std::pow (10.0f, db / 20.0f);
    }

    // A gain of 0 gives minus infinity and a negative gain NaN; placeHandle checks for both.
    float gainToDb (float gain)
    {
        return 20.0f * std::log10 (gain);
    }
} // namespace

// Reads the starting state from the effect, then lets configure build the per-band controls. bands
// has room for maxBands from the start, so changing the count later never resizes it.
VantricEqComponent::VantricEqComponent (const vesk::ObjConfig& configToUse, MultiBandEq& eqToUse, juce::Colour lineColourToUse)
    : VantricAudioEffectUI (configToUse)
    , eq (eqToUse)
    , lineColour (lineColourToUse)
    , bands ((size_t) maxBands)
{
    // Never fewer than one band: the columns are the width shared by the bands.
    const auto available = juce::jlimit (1, maxBands, eq.getNumBands());
    numBands = available;

    // Bounded by the effect's own count and not by numBands: with no bands in the effect, one band
    // is still shown, with its default values, and nothing is read from the effect.
    for (int b = 0; b < juce::jmin (maxBands, eq.getNumBands()); ++b)
        bands[(size_t) b] = {eq.getBandFrequency (b), eq.getBandGain (b), eq.getBandQ (b), eq.getBandType (b), {}};

    // The item ID equals the band count, which comboBoxChanged relies on when it reads the ID as
    // the new count.
    for (int n = 1; n <= available; ++n)
        bandCountBox.addItem (juce::String (n), n);

    bandCountBox.setSelectedId (numBands, juce::dontSendNotification);
    bandCountBox.addListener (this);
    bandCountLabel.setFont (juce::Font (12.0f));
    bandCountLabel.setColour (juce::Label::textColourId, infoTextColour);
    resetButton.addListener (this);
    addAndMakeVisible (bandCountLabel);
    addAndMakeVisible (bandCountBox);
    addAndMakeVisible (resetButton);

    configure();
}

// The labels belong to the base class and are destroyed after this part of the object, so they
// must not keep it as their mouse listener.
VantricEqComponent::~VantricEqComponent()
{
    for (auto* label : labels)
        label->removeMouseListener (this);
}

// Rebuilds the labels and type boxes for the current numBands from bands. Entries beyond numBands
// are left as they are, so a band that is hidden and shown again comes back with its values.
void VantricEqComponent::configure()
{
    for (auto* label : labels)
        label->removeMouseListener (this);

    labels.clear();
    comboBoxes.clear();
    // Any drag in progress ends here: its band may no longer be shown, and pressedLabel would
    // point to a deleted label.
    selectedBands.reset();
    pressedLabel = nullptr;

    for (int b = 0; b < numBands; ++b)
    {
        for (int kind = 0; kind < 3; ++kind)
        {
            // The name carries the meaning: "freq0", "gain0" and "Q0" are what kindOf and bandOf
            // read back later.
            auto& label = *labels.add (new juce::Label (valueLabelPrefixes[kind] + juce::String (b)));
            label.setFont (juce::Font (10.0f));
            label.setColour (juce::Label::textColourId, infoTextColour);
            // Editing starts on a double click only, which leaves a single press free for dragging
            // the value. Text is kept when the label loses focus.
            label.setEditable (false, true, false);
            label.addListener (this);
            // Sends the label's mouse events here as well, with the label as eventComponent;
            // mouseDown and mouseDrag tell them apart by that.
            label.addMouseListener (this, false);
            addAndMakeVisible (label);
        }

        auto& type = *comboBoxes.add (new juce::ComboBox ("filter type " + juce::String (b)));
        type.addItemList ({"Low Shelf", "Peak", "High Shelf"}, 1);
        // Types count from 0 and item IDs from 1, since 0 means no selection in a combo box. Set
        // before the listener is added.
        type.setSelectedId (bands[(size_t) b].type + 1, juce::dontSendNotification);
        type.addListener (this);
        addAndMakeVisible (type);
        showValues (b);
    }

    resized();
    repaint();
}

// With the origin set in resized, 20 Hz lies at 15 - handleSize, left of the plot, and 1000 Hz
// lies 55 * ln 50, about 215 pixels, further right.
float VantricEqComponent::frequencyToX (float frequency) const noexcept
{
    return origin + pixelsPerNaturalOctave * std::log (frequency / lowestFrequency) - 2.0f * (float) handleSize;
}

// The exact inverse of frequencyToX; a change to one needs the same change in the other, or a
// dragged handle and its frequency drift apart.
float VantricEqComponent::xToFrequency (float x) const noexcept
{
    return lowestFrequency * std::exp ((x - origin + 2.0f * (float) handleSize) / pixelsPerNaturalOctave);
}

// Linear from -12 dB at the bottom to 12 dB at the top, so 0 dB lies halfway. Values outside are
// not limited and land outside the plot.
float VantricEqComponent::gainDbToY (float gainDb) const noexcept
{
    const auto top = (float) plotTop;
    const auto bottom = (float) (plotTop + plotHeight);
    return bottom + (top - bottom) * (gainDb + 12.0f) / 24.0f;
}

float VantricEqComponent::yToGainDb (float y) const noexcept
{
    const auto top = (float) plotTop;
    const auto bottom = (float) (plotTop + plotHeight);
    // A plot without height would divide by zero; it reads as 0 dB.
    return top != bottom ? (y - bottom) * 24.0f / (top - bottom) - 12.0f : 0.0f;
}

// Turns the band's values into the top-left corner of its handle, hence the radius taken off the
// centre. If a coordinate is not finite the handle stays where it was; the limits keep the
// conversion to int within range.
void VantricEqComponent::placeHandle (int band)
{
    auto& b = bands[(size_t) band];
    const auto x = frequencyToX (b.frequency) - (float) handleRadius;
    const auto y = gainDbToY (gainToDb (b.gain)) - (float) handleRadius;

    // A frequency or gain of 0 or below (typed, or handed over) has no place on the axes.
    if (std::isfinite (x) && std::isfinite (y))
        b.handle = {(int) juce::jlimit (-1.0e6f, 1.0e6f, x), (int) juce::jlimit (-1.0e6f, 1.0e6f, y)};
}

void VantricEqComponent::showValues (int band)
{
    if (auto* frequency = getValueLabel (band, 0))
        frequency->setText (juce::String (bands[(size_t) band].frequency, 1), juce::dontSendNotification);

    if (auto* gain = getValueLabel (band, 1))
        gain->setText (juce::String (gainToDb (bands[(size_t) band].gain), 1), juce::dontSendNotification);

    if (auto* q = getValueLabel (band, 2))
        q->setText (juce::String (bands[(size_t) band].q, 2), juce::dontSendNotification);
}

// Passes on frequency, gain and Q but not the filter type, which goes through setBandType. The
// gain is limited for the effect only; the entry in bands keeps its value.
void VantricEqComponent::setBandInEffect (int band)
{
    const auto& b = bands[(size_t) band];
    eq.setBand (b.frequency, juce::jlimit (MultiBandEq::minGain, MultiBandEq::maxGain, b.gain), b.q, band);
}

// Needs the labels and type boxes of all numBands bands to exist, so configure creates them before
// calling it. The plot fields are set before the grid and handles, which are computed from them.
void VantricEqComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Whole pixels: a width of 420 and 4 bands give columns of 100. paint repeats this formula,
    // and both must agree for texts and labels to line up.
    const auto columnWidth = (w - 20) / numBands;

    plotLeft = 15;
    plotWidth = w - 30;
    plotTop = infoStripHeight + handleRadius + comboHeight;
    plotHeight = h - infoStripHeight - 2 * handleRadius - comboHeight;
    origin = (float) (handleSize + 15);
    gridTop = plotTop + handleRadius;
    gridWidth = plotWidth - 2 * handleSize;
    gridHeight = plotHeight;

    gridX.clear();

    for (const auto frequency : gridFrequencies)
        gridX.push_back (frequencyToX (frequency));

    for (int b = 0; b < numBands; ++b)
    {
        placeHandle (b);

        for (int kind = 0; kind < 3; ++kind)
            getValueLabel (b, kind)->setBounds (b * columnWidth + 15 + columnWidth / 2, 1 + 11 * kind, columnWidth / 2, 10);

        getFilterTypeBox (b)->setBounds (b * columnWidth + 10, 38, columnWidth, comboHeight);
    }

    // The band count and the reset sit in the plot's lower corners.
    bandCountLabel.setBounds (15, h - 24, 95, 18);
    bandCountBox.setBounds (110, h - 24, 50, 18);
    resetButton.setBounds (w - 135, h - 24, 120, 18);
}

// Samples the magnitude along the frequency axis. With insidePlotOnly false it returns a closed
// shape between the curve and the 0 dB line, for filling; with true it returns an open line,
// broken wherever the curve leaves the plot.
juce::Path VantricEqComponent::makeResponsePath (const std::function<double (float)>& magnitude, bool insidePlotOnly) const
{
    // With plotLeft at 15 this is 20 * exp (15 / 55), about 26.3, cut to 26 Hz.
    const auto first = (int) (lowestFrequency * std::exp ((float) plotLeft / pixelsPerNaturalOctave));
    // An editor wider than about 420 pixels would run the axis past what the effect's bands can
    // reach and on past the sample rate's Nyquist frequency, where a biquad's response only
    // mirrors itself: the curves end at the effect's highest frequency.
    const auto end = juce::jmin ((int) MultiBandEq::maxFrequency,
                                 (int) (lowestFrequency * std::exp ((float) (plotLeft + plotWidth - 2 * handleSize) / pixelsPerNaturalOctave)));
    const auto plot = getPlotArea().toFloat();
    const auto zeroY = gainDbToY (0.0f);

    juce::Path path;
    bool drawing = false;

    if (!insidePlotOnly)
    {
        path.startNewSubPath (frequencyToX ((float) first), zeroY);
        drawing = true;
    }

    auto lastX = frequencyToX ((float) first);

    // The step widens because the axis is logarithmic: 1 Hz at 26 Hz is about 2 pixels, and 10 Hz
    // at 200 Hz is about 2.7 and shrinks from there on.
    for (int f = first; f < end; f += f < 200 ? 1 : 10)
    {
        const juce::Point<float> p (frequencyToX ((float) f), gainDbToY (20.0f * (float) std::log10 (magnitude ((float) f))));
        lastX = p.x;

        // A magnitude of 0 has no finite dB value. The filled shape skips such a point and joins
        // its neighbours; the open line breaks there.
        if (!std::isfinite (p.y) || (insidePlotOnly && !plot.contains (p)))
        {
            // The total response leaves the plot: the line resumes where it comes back.
            if (insidePlotOnly)
                drawing = false;

            continue;
        }

        if (drawing)
            path.lineTo (p);
        else
            path.startNewSubPath (p);

        drawing = true;
    }

    // Returns to the 0 dB line below or above the last sample, so the closing edge runs along that
    // line.
    if (!insidePlotOnly)
    {
        path.lineTo (lastX, zeroY);
        path.closeSubPath();
    }

    return path;
}

// Draws back to front: info strip, grid, one filled shape per band, the total response, then the
// handles. Every curve is sampled from the effect on each repaint.
void VantricEqComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto columnWidth = (w - 20) / numBands;

    g.setColour (withAlphaOf (infoColour, 0.6f));
    g.drawRect (10, 0, w - 20, infoStripHeight, 1);

    for (int b = 1; b < numBands; ++b)
        g.drawVerticalLine (b * columnWidth + 10, 3.0f, (float) (infoStripHeight - 5));

    g.setColour (infoTextColour);
    g.setFont (juce::Font (12.0f));

    for (int b = 0; b < numBands; ++b)
        for (int kind = 0; kind < 3; ++kind)
            g.drawText (juce::StringArray{"freq:", "gain:", "q:"}[kind], b * columnWidth + 15, 1 + 11 * kind, columnWidth / 2, 10, juce::Justification::left);

    g.setColour (withAlphaOf (lineColour, 0.4f));
    g.drawHorizontalLine ((int) gainDbToY (0.0f), origin, origin + (float) gridWidth);

    g.setFont (juce::Font (10.0f));

    for (size_t i = 0; i < gridX.size(); ++i)
    {
        const auto bottom = (float) (gridTop + gridHeight - 10);
        g.setColour (withAlphaOf (lineColour, 0.1f));
        g.drawVerticalLine ((int) gridX[i], (float) gridTop, bottom);
        g.setColour (infoColour);
        g.drawText (gridTexts[i], juce::Rectangle<float> (gridX[i] - 10.0f, bottom, 20.0f, 10.0f), juce::Justification::centred);
    }

    for (int b = 0; b < numBands; ++b)
    {
        const auto gain = bands[(size_t) b].gain;
        // A flat band is filled faintly at 0.05, and the fill grows stronger with boost or cut:
        // about 0.10 at 12 dB (gain 3.98) and 0.24 at -12 dB (gain 0.25).
        const auto opacity = gain > 1.0f ? 0.05f + (gain - 1.0f) * 0.25f / 14.848932f
                                         : (gain < 1.0f ? 0.05f - (gain - 1.0f) * 0.25f : 0.05f);
        g.setColour (withAlphaOf (infoColour, juce::jlimit (0.0f, 1.0f, opacity)));
        g.fillPath (makeResponsePath ([this, b] (float f)
                                      { return eq.getBandMagnitude (b, f); },
                                      false));
    }

    g.setColour (infoColour);
    g.strokePath (makeResponsePath ([this] (float f)
                                    { return eq.getMagnitude (f); },
                                    true),
                  juce::PathStrokeType (1.0f));

    g.setColour (lineColour);

    for (int b = 0; b < numBands; ++b)
        g.fillEllipse (bands[(size_t) b].handle.toFloat().x, bands[(size_t) b].handle.toFloat().y, (float) handleSize, (float) handleSize);
}

// Starts one of two drags: on a value label or on a handle. A label's event has to return before
// the handle test, because its coordinates are relative to the label.
void VantricEqComponent::mouseDown (const juce::MouseEvent& e)
{
    if (auto* label = dynamic_cast<juce::Label*> (e.eventComponent); label != nullptr && labels.contains (label))
    {
        const auto band = bandOf (*label);
        pressedLabel = band >= 0 ? label : nullptr;

        if (pressedLabel != nullptr)
        {
            const auto& b = bands[(size_t) band];
            const auto kind = kindOf (*label);
            // Keeps the value at the press, with gain in dB, because mouseDrag computes from this
            // start and not from the previous step.
            pressedValue = kind == ValueKind::frequency ? b.frequency : (kind == ValueKind::gain ? gainToDb (b.gain) : b.q);
        }

        return;
    }

    for (int b = 0; b < numBands; ++b)
    {
        const auto handle = bands[(size_t) b].handle;

        // The first match ends the search, so where handles overlap the band with the lower index
        // is taken.
        if (e.x > handle.x && e.x < handle.x + handleSize && e.y > handle.y && e.y < handle.y + handleSize)
        {
            selectedBands.set ((size_t) b);
            repaint (handle.x, handle.y, handleSize, handleSize);
            return;
        }
    }
}

void VantricEqComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
    {
        // pressedLabel is set only for a label whose name holds a valid band, so bandOf cannot
        // return -1 below.
        if (pressedLabel == nullptr || e.eventComponent != pressedLabel)
            return;

        // A vertical drag from the press: down lowers, up raises; the full range over 350 pixels.
        const auto t = (float) e.getDistanceFromDragStartY();
        const auto band = bandOf (*pressedLabel);
        auto& b = bands[(size_t) band];

        switch (kindOf (*pressedLabel))
        {
            case ValueKind::frequency:
                // With no movement the terms cancel: 50 - 175 * 100 / 350 = 0. Dragging up 35
                // pixels (t = -35) adds 50 - 40 = 10 Hz.
                b.frequency = juce::jlimit (30.0f, 20000.0f, pressedValue + 50.0f - (t + 175.0f) * 100.0f / 350.0f);
                setBandInEffect (band);
                notifyBandParameterChanged (band, "frequency", b.frequency);
                break;
            case ValueKind::gain:
            {
                // The same 35 pixels up add 12 - 9.6 = 2.4 dB. The limit applies in dB, before the
                // conversion to the linear gain.
                const auto db = juce::jlimit (-12.0f, 12.0f, pressedValue + 12.0f - (t + 175.0f) * 24.0f / 350.0f);
                b.gain = dbToGain (db);
                setBandInEffect (band);
                notifyBandParameterChanged (band, "gain", db);
                break;
            }
            case ValueKind::q:
                // Here 35 pixels up add 3 - 2.4 = 0.6.
                b.q = juce::jlimit (0.1f, 10.0f, pressedValue + 3.0f - (t + 175.0f) * 6.0f / 350.0f);
                setBandInEffect (band);
                notifyBandParameterChanged (band, "qFactor", b.q);
                break;
            case ValueKind::none:
                return;
        }

        placeHandle (band);
        showValues (band);
        repaint();
        return;
    }

    if (selectedBands.none())
        return;

    // The handle reaches the lowest frequency, which the axis puts left of the plot: the drag
    // is limited to the editor's width horizontally and to the plot vertically.
    const auto x = juce::jlimit (0.0f, (float) getWidth(), (float) e.x);
    const auto y = juce::jlimit ((float) plotTop, (float) (plotTop + plotHeight), (float) e.y);

    for (int band = 0; band < numBands; ++band)
    {
        if (!selectedBands.test ((size_t) band))
            continue;

        auto& b = bands[(size_t) band];
        // The limited y keeps the result between -12 and 12 dB.
        const auto db = yToGainDb (y);
        b.frequency = xToFrequency (x);
        b.gain = dbToGain (db);
        // Listeners are told before the effect gets the values, so they should use the arguments
        // and not read the effect.
        notifyBandParameterChanged (band, "frequency", b.frequency);
        notifyBandParameterChanged (band, "gain", db);
        setBandInEffect (band);
        // Placed straight from the limited pointer position, which becomes the handle's centre.
        b.handle = {(int) (x - (float) handleRadius), (int) (y - (float) handleRadius)};

        getValueLabel (band, 0)->setText (juce::String (b.frequency, 1), juce::dontSendNotification);
        getValueLabel (band, 1)->setText (juce::String (db, 1), juce::dontSendNotification);
    }

    repaint();
}

void VantricEqComponent::mouseUp (const juce::MouseEvent&)
{
    selectedBands.reset();
    pressedLabel = nullptr;
}

// The order of the tests matters: "freq0" also contains a q, so frequency has to be ruled out
// before the last test.
VantricEqComponent::ValueKind VantricEqComponent::kindOf (const juce::Label& label)
{
    const auto name = label.getName();

    if (name.contains ("freq"))
        return ValueKind::frequency;

    if (name.contains ("gain"))
        return ValueKind::gain;

    if (name.containsIgnoreCase ("q"))
        return ValueKind::q;

    return ValueKind::none;
}

// Reads a single digit, so names work for band indices 0 to 9 only. A name that does not end in a
// valid digit gives -1.
int VantricEqComponent::bandOf (const juce::Label& label)
{
    const auto last = label.getName().getLastCharacter();
    return last >= '0' && last < '0' + maxBands ? (int) (last - '0') : -1;
}

// Runs after the user has edited a label; the other methods set label texts without notification
// and so do not end up here.
void VantricEqComponent::labelTextChanged (juce::Label* label)
{
    const auto band = bandOf (*label);

    if (band < 0 || band >= numBands)
        return;

    auto& b = bands[(size_t) band];
    // Text that does not start with a number reads as 0. For a frequency, placeHandle then leaves
    // the handle where it was.
    const auto value = (float) label->getText().getDoubleValue();

    switch (kindOf (*label))
    {
        case ValueKind::frequency:
            b.frequency = value;
            notifyBandParameterChanged (band, "frequency", value);
            eq.setBandFrequency (value, band);
            placeHandle (band);
            break;
        case ValueKind::gain:
        {
            // Typed gain is in dB and limited like a drag: 20 becomes 12, stored as about 3.98.
            const auto db = juce::jlimit (-12.0f, 12.0f, value);
            b.gain = dbToGain (db);
            notifyBandParameterChanged (band, "gain", db);
            eq.setBandGain (b.gain, band);
            placeHandle (band);
            break;
        }
        case ValueKind::q:
            b.q = value;
            notifyBandParameterChanged (band, "qFactor", value);
            eq.setBandQ (value, band);
            break;
        case ValueKind::none:
            return;
    }

    repaint();
}

void VantricEqComponent::comboBoxChanged (juce::ComboBox* box)
{
    // The count box is a member outside comboBoxes, so configure can delete the type boxes while
    // this callback is still running.
    if (box == &bandCountBox)
    {
        numBands = juce::jlimit (1, maxBands, box->getSelectedId());
        configure();
        return;
    }

    // There is one type box per band, added in band order, so the position in the list is the band
    // index.
    const auto band = comboBoxes.indexOf (box);
    const auto id = box->getSelectedId();

    if (band < 0 || id < 1 || id > 3)
        return;

    bands[(size_t) band].type = id - 1;
    eq.setBandType (id - 1, band);
    notifyBandParameterChanged (band, "filterType", (float) (id - 1));
    repaint();
}

// Sets the gain of the shown bands to 0 dB, which is 1.0 in linear terms, and leaves frequency, Q
// and type alone.
void VantricEqComponent::buttonClicked (juce::Button* button)
{
    if (button != &resetButton)
        return;

    // Flattening also reaches the effect, whose response the graph draws.
    for (int band = 0; band < numBands; ++band)
    {
        bands[(size_t) band].gain = 1.0f;
        eq.setBandGain (1.0f, band);
        notifyBandParameterChanged (band, "gain", 0.0f);
        placeHandle (band);
        getValueLabel (band, 1)->setText ("0.0", juce::dontSendNotification);
    }

    repaint();
}

// Indices run through the bands once for each property, in the order frequency, gain in dB, Q,
// type. With 3 bands, index 7 is band 7 % 3 = 1 and property 7 / 3 = 2, its Q. The mapping depends
// on the number of bands shown at the time of the call.
void VantricEqComponent::setParameterState (int index, juce::var value)
{
    const auto n = numBands;

    if (!juce::isPositiveAndBelow (index, 4 * n))
        return;

    const auto band = index % n;
    auto& b = bands[(size_t) band];
    const auto number = (float) (double) value;

    switch (index / n)
    {
        case 0:
            b.frequency = number;
            eq.setBandFrequency (number, band);
            getValueLabel (band, 0)->setText (juce::String (number, 1), juce::dontSendNotification);
            break;
        case 1:
            b.gain = dbToGain (number);
            eq.setBandGain (b.gain, band);
            getValueLabel (band, 1)->setText (juce::String (number, 1), juce::dontSendNotification);
            break;
        case 2:
            b.q = number;
            eq.setBandQ (number, band);
            getValueLabel (band, 2)->setText (juce::String (number, 1), juce::dontSendNotification);
            break;
        default:
            b.type = (int) value;
            eq.setBandType (b.type, band);
            // Unlike the labels, a changed selection is announced: comboBoxChanged runs later,
            // sets the same type again and tells the listeners.
            getFilterTypeBox (band)->setSelectedId (b.type + 1, juce::sendNotificationAsync);
            break;
    }

    placeHandle (band);
    repaint();
}
} // namespace vantric
