#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the search field: a dark ground under a white rounded field, no outline. Message thread. */
class SearchTextEditorLAF : public juce::LookAndFeel_V3
{
public:
    SearchTextEditorLAF() = default;

    /** Fills the field with 0xff1d232a and draws the rounded field into (0, 0, 333, 25). */
    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    /** Draws nothing. */
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}

private:
    juce::Image fieldImage;

    JUCE_DECLARE_NON_COPYABLE (SearchTextEditorLAF)
};
