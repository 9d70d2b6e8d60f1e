#include "SliderVK.h"

#include <vesk_core/objects/PitchUtilities.h>
#include <vesk_plugin/toolkit/LabelVK.h>
#include <vesk_plugin/toolkit/PopupKnobValue.h>
#include <vesk_plugin/ui/ColoursVK.h>

#include <cmath>

namespace vesk
{
namespace
{
    // Nothing a person types into a value box is longer; a paste of anything longer is noise.
    constexpr int maxTypedLength = 64;

    /** Whether the text starts with a number (optional sign, digits, optional fraction), read
        as JUCE reads it; trailing units are allowed, a bare sign or nothing is not. */
    bool readLeadingNumber (const juce::String& text, double& result)
    {
        const auto t = text.trim();
        auto p = t.getCharPointer();

        if (*p == '-' || *p == '+')
            ++p;

        if (!(juce::CharacterFunctions::isDigit (*p) || (*p == '.' && juce::CharacterFunctions::isDigit (p[1]))))
            return false;

        result = t.getDoubleValue();
        return std::isfinite (result);
    }

    /** A note name alone: a letter A-G, an optional sharp or flat, an optional octave -1..9. */
    bool isNoteName (const juce::String& text)
    {
        const auto t = text.trim().toUpperCase();
        auto p = t.getCharPointer();

        if (!juce::String ("ABCDEFG").containsChar (*p))
            return false;

        ++p;

        if (*p == '#' || *p == 'B')
            ++p;

        const juce::String octave (p);

        if (octave.isEmpty())
            return true;

        if (!octave.containsOnly ("-0123456789") || octave.lastIndexOfChar ('-') > 0)
            return false;

        const auto value = octave.getIntValue();
        return octave != "-" && value >= -1 && value <= 9;
    }
} // namespace

SliderVK::~SliderVK() = default;

void SliderVK::setValueFromText (const juce::String& text)
{
    setValue (getValueFromText (text), juce::dontSendNotification);
}

juce::String SliderVK::getTextFromValue (double x)
{
    if (showAsDecibels)
        return x > 0.0 && std::isfinite (x) ? juce::String (20.0 * std::log10 (x), 1) + "db" : juce::String ("-inf");

    if (showZeroAsOff && x == 0.0)
        return "OFF";

    if (!std::isfinite (x))
        return juce::String (x);

    // A note of 0 Hz or less has no name: it shows as a number.
    if (acceptsNoteValues && x > 0.0)
    {
        if (getCentsOffset (x) == 0)
            return getMidiNoteName ((int) std::floor (12.0 * std::log2 (x / 440.0) + 69.0 + 0.5));

        return juce::String (x, decimalPlaces) + units;
    }

    if (showAsPercentage)
        return juce::String ((int) (x * 100.0 + 0.5)) + "%";

    if (decimalPlaces > 0)
        return juce::String (x, decimalPlaces) + units;

    return juce::String ((int) (x + 0.5)) + units;
}

double SliderVK::getValueFromText (const juce::String& text)
{
    const auto kept = getValue();

    if (text.length() > maxTypedLength)
        return kept;

    if (showAsDecibels)
    {
        if (text == "-inf")
            return 0.0;

        double db = 0.0;
        return readLeadingNumber (text, db) ? std::pow (10.0, db / 20.0) : kept;
    }

    if (acceptsNoteValues && text.containsAnyOf ("abcdefgABCDEFG"))
    {
        auto frequency = kept;
        return isNoteName (text) && parseNoteName (frequency, text.trim()) ? frequency : kept;
    }

    double value = 0.0;
    return readLeadingNumber (text, value) ? value : kept;
}

void SliderVK::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);

    if (valueLabel != nullptr)
        valueLabel->setHighlighted (true);
}

void SliderVK::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);

    if (valueLabel != nullptr)
        valueLabel->setHighlighted (false);
}

void SliderVK::mouseDrag (const juce::MouseEvent& e)
{
    if (isEnabled())
        juce::Slider::mouseDrag (e);

    if (auto* popup = dynamic_cast<PopupKnobValue*> (popupValue.get()))
    {
        const auto inner = getLocalBounds().reduced (2);
        const auto trim = juce::jmax (0, (inner.getHeight() - 14) / 2);
        popup->setBounds (inner.withTrimmedTop (trim).withTrimmedBottom (trim));
        popup->showValue (getTextFromValue (getValue()));
    }
}
} // namespace vesk
