#pragma once

#include <vesk_plugin/toolkit/DialogPathFolders.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** Lays out the text of every dialog and notice: word-wrapped like juce::TextLayout, except that
    a file path is kept on one line and, when wider than the line, shortened in the middle
    ("/home/.../Amber Glass/.../Clustered_48000_256.db").

    A shortened path keeps its last name whole, and the names its caller asks for
    (DialogPathFolders: the folder below a libraries folder, every name of a folder a notice is
    about); the folders nearest its start go first, its first folder last, and as many as fit
    come back. When what it keeps does not fit on one line, it goes on to the next line after a
    separator rather than lose any of it; only a name wider than a whole line is cut, in one
    place, its digits (a rate, a count) kept while anything else can give. In a text whose paths
    do not all fit whole, those in the home folder handed in are written from "~". The paths of
    one text are shortened together: a folder they share is left out of all of them or of none,
    and the folders where they part stay, so two different paths never read alike.

    A path starts with "/" or "~/" at the start of a word (after an opening quote or bracket
    too). After a double quote it runs to the closing quote on that line; otherwise it runs on
    across single spaces to the last word that holds a "/" (past at most four words without
    one, or any number when the path starts its line; never past one that ends a clause or
    opens a bracket), so a path whose last name holds spaces is best quoted. Punctuation that
    ends the sentence or closes a quote stays outside. Message thread (fonts are measured). */
class DialogTextLayout
{
public:
    /** What stands for the folders left out of a shortened path. */
    static const juce::String ellipsis;

    /** The text with each path fitted to lineWidth in the font it is drawn in (its spaces made
        non-breaking, its lines broken by line feeds), keeping the folders given readable;
        everything else, fonts and colours included, as given. */
    static juce::AttributedString fitPaths (const juce::AttributedString& text, float lineWidth, const DialogPathFolders& folders = {});

    /** The lines the path alone is shown on at lineWidth in the font: one when it fits whole or
        shortened, each at most lineWidth wide unless a single ellipsis is wider. */
    static juce::StringArray shortenPath (const juce::String& path, const juce::Font& font, float lineWidth, const DialogPathFolders& folders = {});

    /** Lays the text out in the layout at the width (paths fitted first). */
    static void layOut (juce::TextLayout& layout, const juce::AttributedString& text, float width, float maxHeight = 1.0e7f, const DialogPathFolders& folders = {});

    /** Draws the text in the area as juce::AttributedString::draw does (paths fitted first). */
    static void draw (juce::Graphics& g, const juce::AttributedString& text, juce::Rectangle<float> area, const DialogPathFolders& folders = {});
};
} // namespace vesk
