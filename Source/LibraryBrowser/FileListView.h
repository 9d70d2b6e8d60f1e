#pragma once

#include "FileListItemButton.h"
#include "SearchBar.h"

#include <CommonSource/Audio/Library/LibraryFileIndex.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/**
    The sounds of one library, one 35-pixel row each, read from the library's database for the
    current sample rate (before the host gives one, for a rate the library has) and filtered by audio extension and by the search text. Keeps the
    selection, steps it with the arrow keys, and keeps one play state per sound (1 plays, 0 muted).
    Every key is consumed while the list has focus. Message thread; the database is read during
    loadLibrary, or by readListing on any thread and shown by showListing.
*/
class FileListView : public juce::Component,
                     public juce::KeyListener,
                     public SearchBar::Listener,
                     public FileListItemButton::Listener
{
public:
    /** Told what happens in the list. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** A library's sounds were loaded. */
        virtual void libraryLoaded (juce::String libraryFolder) { juce::ignoreUnused (libraryFolder); }
        /** The rows or the filter changed. */
        virtual void listChanged() {}
        /** A sound was selected (or asked for again with Right); fullPath is empty for a sound
            whose database name is not a safe file name. */
        virtual void fileSelected (juce::String fullPath, int index, bool startPreview) = 0;
        /** The selected row's top and bottom, in list coordinates. */
        virtual void selectedRowBounds (int top, int bottom) { juce::ignoreUnused (top, bottom); }
        /** The play-state text ("1,0,1"). */
        virtual void playStatesChanged (FileListView* list, juce::String text) = 0;
        /** The user asked the preview to stop (Left). */
        virtual void stopPreviewRequested() = 0;
    };

    /** An empty list, 338 x 100; the folder is not used. */
    explicit FileListView (const juce::File& folder = {});
    ~FileListView() override;

    /** Adds a listener once; listeners are called from the last added to the first. */
    void addListener (Listener* listener);

    /** The rate in decimal digits ("44100") whose database loadLibrary looks for. */
    void setSampleRate (const juce::String& rateText);
    const juce::String& getSampleRateText() const noexcept { return sampleRateText; }

    /** Lists the sounds of the library's database for the rate; each row's path is the file
        where the library's builder found it, or, when that is no longer there, the sound's name
        inside samplesFolder. The database is looked for only where the builder writes it,
        in "Clustering/<rate>/" (real folders, not links, one level). Without a library folder,
        a rate or a matching database it does nothing and returns false (the list stays as it
        was); a database that cannot be read gives an empty list (and is logged once). True when
        the rows were replaced. */
    bool loadLibrary (const juce::String& samplesFolder, const juce::String& libraryFolder);

    /** What loadLibrary reads of a library, read on any thread (the disk is looked at here only). */
    struct Listing
    {
        /** False when there was no library folder, rate or matching database: nothing to show. */
        bool isFound = false;
        juce::String libraryFolder;
        /** Per sound: its name in the database and the path its row plays ("" when unsafe). */
        juce::StringArray names, paths;
    };

    /** Reads the library's sounds as loadLibrary does, for the rate given (decimal digits; ""
        reads at a rate the library has). Any thread. */
    static Listing readListing (const juce::String& samplesFolder, const juce::String& libraryFolder, const juce::String& rateText);

    /** Replaces the rows with a listing read before, as loadLibrary does; false (the list stays as
        it was) when the listing found nothing. No disk is looked at. */
    bool showListing (const Listing& listing);

    /** Empties the list (nothing selected) and tells the listeners, as a load of no sounds would. */
    void clear();

    /** The number of rows (shown or not). */
    int getNumRows() const noexcept { return (int) rows.size(); }
    /** Row i. */
    FileListItemButton* getRow (int index) const noexcept { return rows[index]; }
    /** The rows shown by the last layout. */
    int getNumShownRows() const noexcept { return numberOfShownRows; }

    /** Selects row index (shown or not) and tells the listeners; nothing for an index outside the list. */
    void select (int index, bool startPreview);
    void selectPrevious();
    void selectNext();
    /** The highest selected index; -1 when none. */
    int getSelectedIndex() const;
    /** Selects the first playing sound (the first sound when all are muted) without preview,
        then takes keyboard focus; nothing without rows. */
    void selectFirstAudible();

    /** Restores play states from a text; "" and the placeholders unmute every toggle and keep them. */
    void setPlayStates (const juce::String& text);
    /** The play-state text. */
    juce::String getPlayStatesText() const;
    /** True when every row's mute toggle is on (also for no rows). */
    bool areAllMuted() const;
    void muteAll();
    void unmuteAll();

    /** The search text. */
    const juce::String& getSearchText() const noexcept { return searchText; }

    /** Set by the library view once it has loaded the library into the browser; the list never reads it. */
    bool isLibraryLoaded = false;

    static constexpr int rowHeight = 35;
    static constexpr int listWidth = 360;
    static constexpr int listMargin = 11;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    void searchTextChanged (juce::String text) override;
    void muteToggled (bool isMuted, int index) override;

private:
    void layoutRows();
    void notifyPlayStates();
    bool isShown (int index) const;
    bool hasAudioExtension (const juce::String& name) const;

    std::vector<Listener*> listeners;
    int numberOfRows = 0;
    MuteButtonLookAndFeel muteLook; // shared by every row; outlives them
    juce::OwnedArray<FileListItemButton> rows;
    int numberOfShownRows = 0;
    juce::String searchText;
    std::vector<int> playStates;
    std::vector<char> isAudioFile; // per row, from its name's extension
    juce::String sampleRateText;
    juce::StringArray extensions;
    bool isLayingOut = false;

    JUCE_DECLARE_NON_COPYABLE (FileListView)
};
