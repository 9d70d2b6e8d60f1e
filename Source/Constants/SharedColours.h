#pragma once

#include <juce_graphics/juce_graphics.h>

// The plug-in's palette (ARGB); fixed at build time, so valid before any code runs.

/** Opaque slate grey panel fill. */
inline const juce::Colour kPanelFillColour{0xff404a57};
/** Top-bar item frames, preset name and arrows. */
inline const juce::Colour kTopBarHighlightColour{0xffe9e900};
/** Near-black blue background. */
inline const juce::Colour kDarkBackgroundColour{0xff1d232a};
/** Pop-up window background at 90 % opacity. */
inline const juce::Colour kPopupBackgroundColour{0xe6181d24};
/** Black shade at 60 % opacity behind pop-ups. */
inline const juce::Colour kPopupShadeColour{0x99000000};
/** Grey blue of the pop-up windows. */
inline const juce::Colour kPopupGreyBlueColour{0xff9caab9};
/** Near-black label text. */
inline const juce::Colour kDarkLabelTextColour{0xff1a1e21};
/** Highlight yellow. */
inline const juce::Colour kHighlightYellowColour{0xffffff00};
/** Slate blue of file items and library tiles. */
inline const juce::Colour kFileItemBlueColour{0xff6c859d};
/** White at 15 % opacity. */
inline const juce::Colour kWhite15Colour{0x26ffffff};
/** White at 40 % opacity. */
inline const juce::Colour kWhite40Colour{0x66ffffff};
/** White at 60 % opacity: the common label and value text. */
inline const juce::Colour kWhite60Colour{0x99ffffff};
/** Grey of the dynamic-input slider labels. */
inline const juce::Colour kSliderLabelGreyColour{0xff959ca7};
/** Rotary fill of the encoders. */
inline const juce::Colour kEncoderFillColour{0xffffff2c};
