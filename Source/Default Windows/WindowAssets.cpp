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
            // JUCE fits a drawing by what it draws; an invisible outline of the view box makes it
            // fit by the whole view box, transparent margins included.
            if (auto* composite = dynamic_cast<juce::DrawableComposite*> (drawable.get()))
            {
                juce::Path viewBox;
                viewBox.addRectangle (composite->getContentArea());
                auto outline = std::make_unique<juce::DrawablePath>();
                outline->setPath (viewBox);
                outline->setFill (juce::Colours::transparentBlack);
                outline->setStrokeFill (juce::Colours::transparentBlack);
                outline->setStrokeThickness (0.0f);
                composite->addAndMakeVisible (outline.release(), 0);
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
