#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** Lays out the text of every dialog and notice: word-wrapped like juce::TextLayout, except that
    a file path is kept on one line and, when wider than the line, shortened in the middle, so
    that its start, the library it is about, its last folders and its file name stay readable
    ("/home/.../Sonaplex Libraries/Amber Glass/Clustering_48000.db").

    The library's folder (the one below the libraries folder) and each path's last name are never
    left out. The paths of one text are shortened together: a folder they share is left out of
    all of them or of none, and the folders where they part stay, so two different paths never
    read alike.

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
        else its first folder, the ellipsis and as many of its last parts as fit, its library's
        folder and its last part always kept whole (the last part cut in the middle when even
        that is too wide). */
    static juce::String shortenPath (const juce::String& path, const juce::Font& font, float maxWidth);

    /** Lays the text out in the layout at the width (paths fitted first). */
    static void layOut (juce::TextLayout& layout, const juce::AttributedString& text, float width, float maxHeight = 1.0e7f);

    /** Draws the text in the area as juce::AttributedString::draw does (paths fitted first). */
    static void draw (juce::Graphics& g, const juce::AttributedString& text, juce::Rectangle<float> area);
};
} // namespace vesk
