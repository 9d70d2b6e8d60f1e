#include "WindowAssets.h"

#include <platform/EmbeddedFaces.h>
#include <vesk_plugin/ui/EmbeddedAssets.h>

namespace default_windows
{
std::unique_ptr<juce::Drawable> loadDrawing (const juce::String& fileName)
{
    int size = 0;

    if (const auto* data = vesk::EmbeddedAssets::getArtwork (fileName, size); data != nullptr)
    {
        if (auto drawable = juce::Drawable::createFromImageData (data, (size_t) size))
        {
            // JUCE fits a drawing by what it draws; two points at the view box's corners make it
            // fit by the whole view box, transparent margins included, without drawing anything.
            if (auto* composite = dynamic_cast<juce::DrawableComposite*> (drawable.get()))
            {
                const auto viewBox = composite->getContentArea();
                juce::Path corners;
                corners.startNewSubPath (viewBox.getTopLeft());
                corners.lineTo (viewBox.getTopLeft());
                corners.startNewSubPath (viewBox.getBottomRight());
                corners.lineTo (viewBox.getBottomRight());
                auto marks = std::make_unique<juce::DrawablePath>();
                marks->setPath (corners);
                marks->setFill (juce::Colours::transparentBlack);
                marks->setStrokeThickness (0.0f);
                composite->addAndMakeVisible (marks.release(), 0);
            }

            return drawable;
        }
    }

    jassertfalse; // every drawing is in the artwork table
    return std::make_unique<juce::DrawableComposite>();
}

juce::Typeface::Ptr getButtonTypeface()
{
    const juce::SharedResourcePointer<sonaplex::platform::EmbeddedFaces> faces;
    return faces->get (sonaplex::platform::EmbeddedFaces::Face::robotoMedium);
}
} // namespace default_windows
