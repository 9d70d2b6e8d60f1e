#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** Lays out the text of every dialog and notice: word-wrapped like juce::TextLayout, except that
    a file path is kept on one line and, when wider than the line, shortened in the middle, so
    that its start, its last folders and its file name stay readable
    ("/home/.../Sonaplex Libraries/Amber Glass/Clustering_48000.db").

    A path starts with "/" or "~/" at the start of a word (after an opening quote or bracket
    too). After a double quote it runs to the closing quote on that line; otherwise it runs on
    across single spaces to the last word that holds a "/" (past at most four words without
    one, or any number when the path starts its line; never past one that ends a clause or
    opens a bracket), so a path whose last name holds spaces is best quoted. Punctuation that ends the sentence or closes a quote stays outside. Message thread (fonts are measured). */
class DialogTextLayout
{
public:
    /** What stands for the folders left out of a shortened path. */
    static const juce::String ellipsis;

    /** The text with each path kept whole on a line (its spaces made non-breaking) and shortened
        to lineWidth in the font it is drawn in; everything else, fonts and colours included, as
        given. */
    static juce::AttributedString fitPaths (const juce::AttributedString& text, float lineWidth);

    /** The path shortened in the middle to at most maxWidth in the font: whole when it fits,
        else its first folder, the ellipsis and as many of its last parts as fit (its last part
        always; cut in the middle itself when even that is too wide). */
    static juce::String shortenPath (const juce::String& path, const juce::Font& font, float maxWidth);

    /** Lays the text out in the layout at the width (paths fitted first). */
    static void layOut (juce::TextLayout& layout, const juce::AttributedString& text, float width, float maxHeight = 1.0e7f);

    /** Draws the text in the area as juce::AttributedString::draw does (paths fitted first). */
    static void draw (juce::Graphics& g, const juce::AttributedString& text, juce::Rectangle<float> area);
};
} // namespace vesk
