#pragma once

#include <platform/EmbeddedFaces.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace vesk
{
/** The framework's embedded typefaces, images and drawables, decoded once per process. Held
    through juce::SharedResourcePointer<EmbeddedAssets>: the first holder decodes, the last one
    frees (reference counting alone). Message thread. */
class EmbeddedAssets
{
public:
    /** Decodes every asset. */
    EmbeddedAssets();
    ~EmbeddedAssets();

    /** White wordmark, 650 x 70. */
    juce::Image wordmark;
    /** White two-line wordmark, 513 x 150. */
    juce::Image twoLineWordmark;
    /** The alert box's wordmark, 150 x 23. */
    juce::Image alertWordmark;
    /** The first icon face (embedded FontAwesome). */
    juce::Typeface::Ptr flaticon;
    /** The second icon face (embedded FontAwesome). */
    juce::Typeface::Ptr entypo;
    /** The logo, view box 493 x 142. */
    std::unique_ptr<juce::Drawable> logo;
    /** The wordmark drawable, view box 1613 x 186, turned white. */
    std::unique_ptr<juce::Drawable> wordmarkDrawable;

    /** The machine-independent faces that stand in for system font names. */
    const sonaplex::platform::EmbeddedFaces& getFaces() const noexcept { return *faces; }

    /** The bytes of an embedded artwork file by its file name; null (size 0) when absent. */
    static const char* getArtwork (const juce::String& fileName, int& size);

    /** The number of EmbeddedAssets objects alive in the process. */
    static int getNumLiveInstances() noexcept { return liveInstances.load(); }

private:
    juce::SharedResourcePointer<sonaplex::platform::EmbeddedFaces> faces;
    static std::atomic<int> liveInstances;

    JUCE_DECLARE_NON_COPYABLE (EmbeddedAssets)
};
} // namespace vesk
