#pragma once

#include "CorpusmakerButtonLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <platform/PathChooser.h>

namespace corpusmaker
{
/** The drop zone for the media folder and its CHOOSE FOLDER button. Message thread only. */
class FolderChooserArea final : public juce::Component, public juce::Button::Listener, public juce::FileDragAndDropTarget
{
public:
    /** Told when a folder has been dropped or chosen. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The full path of the chosen folder. */
        virtual void folderChosen (const juce::String& path) = 0;
    };

    /** An area that asks chooser when its button is pressed (chooser must outlive it). */
    explicit FolderChooserArea (sonaplex::platform::PathChooser& chooser);
    ~FolderChooserArea() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** True only for exactly one dropped item that is an existing folder. */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;

    /** Selects the first dropped folder. */
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** Tells the listeners, shows the path and renames the button to CHANGE FOLDER. */
    void folderSelected (const juce::String& path);

    void buttonClicked (juce::Button* button) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextButton& getFolderButton() noexcept { return folderButton; }
    const juce::Label& getLabel() const noexcept { return label; }

private:
    sonaplex::platform::PathChooser& chooser;
    juce::Image background;
    juce::Image separator;
    CorpusmakerButtonLAF buttonLookAndFeel;
    juce::Array<Listener*> listeners;
    juce::Label label;
    juce::TextButton folderButton{"CHOOSE FOLDER"};

    JUCE_DECLARE_NON_COPYABLE (FolderChooserArea)
};
} // namespace corpusmaker
