/*
 * Drives a loading overlay from one router message, with a timer turning its arc. The handler set
 * in the constructor picks the start or finish method; these switch visibility and timer together
 * and tell the rest of the editor through the router. Each tick advances the shared angle and
 * repaints the spinner's square, where paint draws the arc at that angle. The rectangles paint
 * uses come from resized, so a size must be set before anything useful is drawn.
 */
#include "XciSonaplexProLibraryLoadingDialog.h"

#include "WindowAssets.h"
#include "WindowMessages.h"

#include <Source/Constants/AppMessageId.h>
#include <Source/Constants/SharedColours.h>
#include <vesk_plugin/toolkit/XmlComponentRegistration.h>

VESK_REGISTER_XML_COMPONENT (XciSonaplexProLibraryLoadingDialog, "sonaplex_pro_library_loading_dialog");

namespace
{
// Products in single precision, truncated toward zero: the box lands on the same pixels at every size.
int truncatedProduct (float factor, int value)
{
    return (int) (factor * (float) value);
}
} // namespace

XciSonaplexProLibraryLoadingDialog::XciSonaplexProLibraryLoadingDialog (vesk::ObjConfig& objConfig)
    : vesk::XmlComponentInterface (objConfig)
    , backgroundColour (kPopupBackgroundColour)
    , textColour (kPopupGreyBlueColour)
    , messages (*objConfig.router)
    , shadow (kPopupShadeColour, 4, {3, 3})
{
    messages.addHandler (AppMessageId::libraryLoading, [this] (const vesk::Msg& message)
                         {
                             // A message without a value counts as finished, so this is tested
                             // before the value is read as a flag. A value that yields no flag
                             // changes nothing.
                             if (message.value.isVoid())
                                 libraryLoadingFinished();
                             else if (const auto loading = default_windows::readFlag (message.value))
                                 *loading ? libraryLoadingStarted() : libraryLoadingFinished(); });

    toFront (false);
    background = default_windows::loadDrawing (default_windows::dialogueDrawingName);
    startTimer (tickMs);
}

XciSonaplexProLibraryLoadingDialog::~XciSonaplexProLibraryLoadingDialog()
{
    stopTimer();
}

void XciSonaplexProLibraryLoadingDialog::configure()
{
    setVisible (false);
    toFront (false);
}

void XciSonaplexProLibraryLoadingDialog::libraryLoadingStarted()
{
    setVisible (true);
    default_windows::sendToggleOsc (default_windows::routerOf (config), "ShowLoadingWindow");
    // The angle is not reset, so the arc goes on from where it last stopped.
    startTimer (tickMs);
}

void XciSonaplexProLibraryLoadingDialog::libraryLoadingFinished()
{
    setVisible (false);
    stopTimer();
    // Sent for every finish, even when the window was already hidden.
    default_windows::sendNamed (default_windows::routerOf (config), "libraryLoaded", true);
}

void XciSonaplexProLibraryLoadingDialog::timerCallback()
{
    spinnerAngle = (float) ((double) spinnerAngle + (double) angleStep);
    repaint (spinnerBounds);
}

void XciSonaplexProLibraryLoadingDialog::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();

    // The box takes about half the width and 15 % of the height: at 1000 x 600 it is (250, 180,
    // 500, 90).
    panelBounds = getLocalBounds()
                      .withTrimmedLeft (truncatedProduct (0.25f, width))
                      .withTrimmedRight (truncatedProduct (0.25f, width))
                      .withTrimmedTop (truncatedProduct (0.3f, height))
                      .withTrimmedBottom (truncatedProduct (0.55f, height));

    const auto centre = juce::Point<int> (panelBounds.getX() + panelBounds.getWidth() / 2, panelBounds.getY() + panelBounds.getHeight() / 2);
    // A quarter of the box's height, centred in it: 22 pixels at y 214 for the 90-pixel box above.
    auto row = panelBounds.withHeight (truncatedProduct (0.25f, panelBounds.getHeight()));
    row.setPosition (centre.x - row.getWidth() / 2, centre.y - row.getHeight() / 2);

    labelBounds = row.withTrimmedLeft (truncatedProduct (0.28f, row.getWidth())).withTrimmedRight (truncatedProduct (0.12f, row.getWidth()));

    const auto spinnerColumn = row.withTrimmedLeft (truncatedProduct (0.12f, row.getWidth())).withTrimmedRight (truncatedProduct (0.77f, row.getWidth()));
    // The square's side comes from the column's width, not the row's height, so it can be taller
    // than the row: 55 pixels against 22 in the same example, centred on the row's middle.
    const auto side = spinnerColumn.getWidth();
    spinnerBounds = {spinnerColumn.getX(), row.getY() + row.getHeight() / 2 - side / 2, side, side};
}

void XciSonaplexProLibraryLoadingDialog::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
    // Drawn before the background, which then covers the part of the shadow under the box.
    shadow.drawForRectangle (g, panelBounds);
    background->drawWithin (g, panelBounds.toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);

    g.setColour (textColour);
    g.setFont (14.0f);
    g.drawText ("LOADING LIBRARY", labelBounds, juce::Justification::centred, true);

    const auto x = (float) spinnerBounds.getX();
    const auto y = (float) spinnerBounds.getY();
    const auto side = spinnerBounds.getWidth();
    // Two pixels are left free on each side, as the 2-pixel stroke reaches one pixel beyond the
    // radius and a tick repaints only this square.
    const auto radius = (float) (side - 4) * 0.5f;

    juce::Path arc;
    arc.addCentredArc (x + 2.0f + radius, y + 2.0f + radius, radius, radius, 0.0f, 0.0f, 1.6f * juce::MathConstants<float>::pi, true);
    arc.applyTransform (juce::AffineTransform::rotation (spinnerAngle, (float) (spinnerBounds.getX() + side / 2), (float) (spinnerBounds.getY() + side / 2)));
    g.strokePath (arc, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
