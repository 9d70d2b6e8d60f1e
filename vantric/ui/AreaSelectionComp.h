#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vantric
{
/** A transparent strip on which the user drags out, resizes or (with Shift) moves a horizontal
    selection, reported as two fractions when the mouse is released: the start over the full
    width, the end over the width less the 2-pixel right margin. Message thread only. */
class AreaSelectionComp : public juce::Component
{
public:
    /** Told of the selection at every release. */
    class Listener
    {
    public:
        virtual void selectionChanged (AreaSelectionComp* source, float start, float end) = 0;

    protected:
        ~Listener() = default;
    };

    /** A strip that paints 0xff6d6d6d behind the selection when fillsBackground is set. */
    explicit AreaSelectionComp (bool fillsBackground);

    /** Adds a listener once; listeners are not owned. */
    void addListener (Listener* listener);

    /** Puts the start at width x fraction; neither clamps nor tells the listeners. */
    void setSelectionStart (float fraction);
    /** Puts the end at (width - 2) x fraction; neither clamps nor tells the listeners. */
    void setSelectionEnd (float fraction);
    /** The start as a fraction of the present width (stored). */
    float getSelectionStart();
    /** The end as a fraction of the present width less 2 (stored). */
    float getSelectionEnd();
    /** The smallest selection: width x length / totalLength pixels. */
    void setMinimumSelectionLength (float length, float totalLength);

    /** The smallest selection width in pixels. */
    float getMinimumWidth() const noexcept { return minimumWidth; }
    /** Sets the smallest selection width in pixels. */
    void setMinimumWidth (float pixels) noexcept { minimumWidth = pixels; }
    /** The selection's start, in pixels. */
    float getStartPosition() const noexcept { return selectionStart; }
    /** The selection's end, in pixels. */
    float getEndPosition() const noexcept { return selectionEnd; }
    /** The fractions last reported or set. */
    float getStartFraction() const noexcept { return startFraction; }
    float getEndFraction() const noexcept { return endFraction; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    /** Remembers Shift for the next press; nothing else. */
    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;

private:
    /** The minimum width, never more than the usable width (a sound shorter than one second
        would otherwise push the selection left of the strip). */
    float usableMinimumWidth() const noexcept;

    std::vector<Listener*> listeners;
    const bool fillsBackground;
    bool showsEdges = true;
    const int rightMargin = 2;
    const int grabTolerance = 5;
    float minimumWidth = 2.0f;
    const float dragEpsilon = 0.0001f;
    float selectionStart = 0.0f, selectionEnd = 0.0f;
    int selectionWidth = 0;
    float startFraction = 0.0f, endFraction = 0.0f;
    float dragOffset = 0.0f;
    bool isShiftDown = false;
    bool isMovingSelection = false, isDraggingStart = false, isDraggingEnd = false;

    JUCE_DECLARE_NON_COPYABLE (AreaSelectionComp)
};
} // namespace vantric
