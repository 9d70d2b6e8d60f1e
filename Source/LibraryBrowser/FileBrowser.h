#pragma once

#include "FileBrowserBottomBar.h"
#include "FileListView.h"
#include "MuteAllButtonLookAndFeel.h"
#include "SamplePreviewButtonLookAndFeel.h"
#include "SamplePreviewSliderLookAndFeel.h"
#include "SamplePreviewStopButtonLookAndFeel.h"
#include "SampleRanges.h"
#include "ScrollBarLookAndFeel.h"
#include "SearchBar.h"

#include <vantric/ui/WaveformViewerAndEditor.h>
#include <vesk_plugin/toolkit/ObjConfig.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/**
    The sample browser of one library: the selected sound's waveform with its start and end (at
    least one second of the sound), a
    control row (stop, preview toggle, volume, mute-all), the sound list, a search band and a
    bottom bar with the sound count. It drives the processor's preview player with messages 8016
    to 8020 and keeps one range per sound; it tells its listener the ranges and play states as
    texts and never touches the store itself. Message thread.
*/
class FileBrowser : public juce::Component,
                    public FileListView::Listener,
                    public FileBrowserBottomBar::Listener,
                    public vantric::WaveformViewerAndEditor::Listener,
                    public juce::Slider::Listener,
                    public juce::Button::Listener
{
public:
    /** Told the per-sound texts to store. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The ranges text of every sound ("0-1,0.25-0.75"). */
        virtual void sampleRangesChanged (FileBrowser* browser, juce::String text) = 0;
        /** The play-state text of every sound ("1,0,1"). */
        virtual void samplePlayStatesChanged (FileBrowser* browser, juce::String text) = 0;
    };

    /** Builds every part; messages go through the config's router. Posts 8020 with 1.0 once,
        shortly after construction. */
    explicit FileBrowser (vesk::ObjConfig& config);
    ~FileBrowser() override;

    /** Adds a listener once; listeners are called from the last added to the first. */
    void addListener (Listener* listener);

    /** Loads the library's sounds into the list and resets every range to (0, 1); true when the
        list was replaced (false leaves it, and the count it had). */
    bool loadLibrary (const juce::String& samplesFolder, const juce::String& libraryFolder);

    /** As loadLibrary, with the sounds read before (FileListView::readListing); no disk is looked at. */
    bool showListing (const FileListView::Listing& listing);

    /** Shows no sounds (a library that could not be loaded): the list, the ranges, the selected
        waveform and the preview go, and nothing is reported until a library is listed again. */
    void clearLibrary();

    /** Whether the sounds of a library are listed (per-sound texts are reported only then). */
    bool isLibraryListed() const noexcept { return isListed; }

    /** Sets the ranges from a stored ranges text; posts and reports nothing. */
    void setSampleRanges (const juce::String& text);

    /** Restores the sounds' play states from a stored text. */
    void setPlayStates (const juce::String& text);

    /** The sounds of the loaded library (the list's rows). */
    int getNumberOfSounds() const noexcept { return numberOfSounds; }

    /** The ranges, one per sound in list order. */
    const std::vector<library_browser::SampleRange>& getSampleRanges() const noexcept { return sampleRanges; }

    /** The ranges text of every sound. */
    juce::String getSampleRangesText() const { return library_browser::formatSampleRanges (sampleRanges); }

    /** The index last selected; -1 before the first selection. */
    int getSelectedIndex() const noexcept { return selectedIndex; }

    /** Applies a range from the range editor as a release of the mouse does: clamped, posted
        as 8018 and 8019, stored for the selected sound, reported. */
    void applyRangeFromEditor (float start, float end);

    /** The selected sound's waveform with its range. */
    vantric::WaveformViewerAndEditor& getWaveformEditor() noexcept { return *waveformEditor; }

    FileListView& getSoundList() noexcept { return *soundList; }
    juce::Viewport& getListViewport() noexcept { return *listViewport; }
    FileBrowserBottomBar& getBottomBar() noexcept { return *bottomBar; }
    SearchBar& getSearchBar() noexcept { return *searchBar; }
    juce::ToggleButton& getPreviewToggle() noexcept { return *previewToggle; }
    juce::Slider& getVolumeSlider() noexcept { return *volumeSlider; }
    juce::TextButton& getMuteAllButton() noexcept { return *muteAllButton; }
    juce::TextButton& getStopButton() noexcept { return *stopButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    void fileSelected (juce::String fullPath, int index, bool startPreview) override;
    void listChanged() override;
    void selectedRowBounds (int top, int bottom) override;
    void playStatesChanged (FileListView* list, juce::String text) override;
    void stopPreviewRequested() override;
    void searchToggled (int voiceIndex, bool isOpen) override;
    void selectionChanged (vantric::WaveformViewerAndEditor* source, float start, float end) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void buttonStateChanged (juce::Button*) override {}

private:
    void post (int id, const juce::var& value);
    void reportRanges();

    std::vector<Listener*> listeners;
    ScrollBarLookAndFeel scrollBarLookAndFeel;
    MuteAllButtonLookAndFeel muteAllLookAndFeel;
    SamplePreviewStopButtonLookAndFeel stopButtonLookAndFeel;
    SamplePreviewButtonLookAndFeel previewToggleLookAndFeel;
    SamplePreviewSliderLookAndFeel volumeSliderLookAndFeel;
    std::unique_ptr<FileListView> soundList;
    std::unique_ptr<juce::Viewport> listViewport;
    std::unique_ptr<FileBrowserBottomBar> bottomBar;
    std::unique_ptr<SearchBar> searchBar;
    std::unique_ptr<juce::ToggleButton> previewToggle;
    std::unique_ptr<juce::Slider> volumeSlider;
    std::unique_ptr<juce::TextButton> muteAllButton;
    int mutedAllByButton = 0;
    std::unique_ptr<juce::TextButton> stopButton;
    std::unique_ptr<vantric::WaveformViewerAndEditor> waveformEditor;
    const float margin = 11.0f;
    int numberOfSounds = 0;
    vesk::ObjConfig& config;
    std::vector<library_browser::SampleRange> sampleRanges;
    int selectedIndex = -1;
    bool isListed = false;
    juce::ComponentAnimator animator;
    juce::Rectangle<int> searchOpenBounds, searchClosedBounds;

    JUCE_DECLARE_NON_COPYABLE (FileBrowser)
};
