#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace default_windows
{
/** The dialog box drawing, stretched whole over a window's box. */
inline constexpr const char* dialogueDrawingName = "dialogue_standard_9_slice.svg";
/** The button face at rest (also under the mouse). */
inline constexpr const char* buttonDrawingName = "button_9_slice.svg";
/** The pressed button face. */
inline constexpr const char* buttonDownDrawingName = "button_down_9_slice.svg";
/** The missing-files window's button face. */
inline constexpr const char* buttonFilterDrawingName = "button_filter.svg";

/** A new drawing of an embedded SVG by its file name; an empty drawable when it is missing, so
    callers never test for null. */
std::unique_ptr<juce::Drawable> loadDrawing (const juce::String& fileName);

/** The embedded face that stands for "DIN Medium" in the button captions. */
juce::Typeface::Ptr getButtonTypeface();
} // namespace default_windows
