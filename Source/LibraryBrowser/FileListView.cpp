#include "FileListView.h"

#include <CommonSource/Audio/Library/LibraryReader.h>
#include <CommonSource/Audio/Library/SoundPlace.h>
#include <Source/Constants/SharedIdentifiers.h>

#include <algorithm>
#include <string>

namespace
{
// A name from the database becomes one path component inside the samples folder, or nothing.
bool isSafeFileName (const juce::String& name)
{
    return name.isNotEmpty() && !name.containsChar ('/') && !name.containsChar ('\\') && !name.contains ("..");
}

bool isRealFolder (const juce::File& folder)
{
    return folder.isDirectory() && !folder.isSymbolicLink();
}

juce::File childInside (const juce::String& folder, const juce::String& name)
{
    if (!juce::File::isAbsolutePath (folder) || !isSafeFileName (name))
        return {};

    const juce::File parent (folder);
    const auto child = parent.getChildFile (name);
    return child.getParentDirectory() == parent ? child : juce::File();
}

// A sound is read where the voice reads it (SoundPlace: where the library's builder found it while
// it is the very sound there, else Find's copy in the samples folder when that is); one found
// nowhere is looked for in the samples folder.
juce::File soundFileOf (const juce::String& name, const juce::String& storedLocation, const juce::String& digest, const juce::String& samplesFolder)
{
    if (const auto file = sonaplex::audio::SoundPlace::fileToRead (isSafeFileName (name) ? name : juce::String(), storedLocation, samplesFolder, sonaplex::audio::SoundPlace::holdsDigest (digest)); file.has_value())
        return *file;

    return childInside (samplesFolder, name);
}
// The rate a library is read at while the host has given none: the rate folders the builder
// writes, one level below "Clustering", no link followed.
juce::String rateWithoutHost (const juce::File& libraryFolder)
{
    const auto clustering = libraryFolder.getChildFile ("Clustering");

    if (!isRealFolder (clustering))
        return {};

    juce::Array<juce::File> databases;

    for (const auto& rateFolder : clustering.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
        if (isRealFolder (rateFolder))
            for (const auto& file : rateFolder.findChildFiles (juce::File::findFiles, false, "*.db", juce::File::FollowSymlinks::no))
                if (!file.isSymbolicLink() && file.getFileName().contains (rateFolder.getFileName()))
                    databases.add (file);

    const auto rate = sonaplex::audio::LibraryReader::rateWithoutHost (sonaplex::audio::LibraryReader::ratesOf (databases));
    return rate > 0 ? juce::String (rate) : juce::String();
}
} // namespace

FileListView::FileListView (const juce::File&)
{
    // "*.wav; *.aif; ..." without the asterisks.
    extensions.addTokens (kAudioFilePattern.removeCharacters ("*"), ";", {});
    extensions.trim();
    extensions.removeEmptyStrings();

    setSize (listWidth - 2 * listMargin, 100);
    addMouseListener (this, true);
    addKeyListener (this);
}

FileListView::~FileListView()
{
    removeKeyListener (this);
    removeMouseListener (this);
    // Children leave from the end (cheap), so deleting a long list is not quadratic.
    removeAllChildren();
    rows.clear();
}

void FileListView::addListener (Listener* listener)
{
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void FileListView::setSampleRate (const juce::String& rateText)
{
    sampleRateText = rateText;
}

bool FileListView::loadLibrary (const juce::String& samplesFolder, const juce::String& libraryFolder)
{
    return showListing (readListing (samplesFolder, libraryFolder, sampleRateText));
}

FileListView::Listing FileListView::readListing (const juce::String& samplesFolder, const juce::String& libraryFolder, const juce::String& sampleRate)
{
    Listing listing;

    if (libraryFolder.isEmpty() || !juce::File::isAbsolutePath (libraryFolder))
        return listing;

    const juce::File folder (libraryFolder);

    if (!folder.exists())
        return listing;

    // Before the host gives a rate the list is read at one the library has, as the voice reads it.
    const auto rateText = sampleRate.isNotEmpty() ? sampleRate : rateWithoutHost (folder);

    // The rate names a folder and a file: it must stay one component.
    if (rateText.isEmpty() || !isSafeFileName (rateText))
        return listing;

    // Only the folder the builder writes the rate's database into, one level, no link followed:
    // anything else in a library folder (a link to "/" or to the home folder) is never walked.
    const auto rateFolder = folder.getChildFile ("Clustering").getChildFile (rateText);

    if (!isRealFolder (rateFolder.getParentDirectory()) || !isRealFolder (rateFolder))
        return listing;

    const auto databases = rateFolder.findChildFiles (juce::File::findFiles, false, "*.db", juce::File::FollowSymlinks::no);
    const auto hasDatabaseForRate = std::any_of (databases.begin(), databases.end(), [&rateText] (const juce::File& f)
                                                 {
                                                     const auto name = f.getFileName();
                                                     return !f.isSymbolicLink() && name.contains ("Clustered_") && name.contains ("256") && name.contains (rateText); });

    if (!hasDatabaseForRate)
        return listing;

    // The path the builder writes, not the file found.
    const auto database = rateFolder.getChildFile ("Clustered_" + rateText + "_256.db");
    sonaplex::audio::LibraryFileIndex fileIndex;
    juce::StringArray storedLocations, digests;

    // A database that cannot be listed lists no sounds; the voice that reads it tells why, once.
    if (fileIndex.loadFileList (database.getFullPathName()) && fileIndex.getCurrentList() != nullptr)
    {
        listing.names = fileIndex.getCurrentList()->names;
        storedLocations = fileIndex.getCurrentList()->storedLocations;
        digests = fileIndex.getCurrentList()->digests;
    }

    for (int i = 0; i < listing.names.size(); ++i)
    {
        const auto file = soundFileOf (listing.names[i], storedLocations[i], digests[i], samplesFolder);
        listing.paths.add (file == juce::File() ? juce::String() : file.getFullPathName());
    }

    listing.isFound = true;
    listing.libraryFolder = libraryFolder;
    return listing;
}

bool FileListView::showListing (const Listing& listing)
{
    if (!listing.isFound)
        return false;

    removeAllChildren();
    rows.clear();
    rows.ensureStorageAllocated (listing.names.size());

    for (int i = 0; i < listing.names.size(); ++i)
    {
        auto* row = rows.add (new FileListItemButton (listing.paths[i], i, listing.names[i], muteLook));
        row->addListener (static_cast<FileListItemButton::Listener*> (this));
        addAndMakeVisible (row);
    }

    playStates.assign ((size_t) rows.size(), 1);
    isAudioFile.resize ((size_t) rows.size());
    for (int i = 0; i < rows.size(); ++i)
        isAudioFile[(size_t) i] = hasAudioExtension (rows[i]->getDisplayName()) ? 1 : 0;

    resized();

    for (auto i = listeners.rbegin(); i != listeners.rend(); ++i)
        (*i)->libraryLoaded (listing.libraryFolder);

    for (auto i = listeners.rbegin(); i != listeners.rend(); ++i)
        (*i)->listChanged();

    numberOfRows = rows.size();
    return true;
}

void FileListView::clear()
{
    removeAllChildren();
    rows.clear();
    playStates.clear();
    isAudioFile.clear();
    numberOfRows = 0;
    resized();

    for (auto i = listeners.rbegin(); i != listeners.rend(); ++i)
        (*i)->listChanged();
}

bool FileListView::hasAudioExtension (const juce::String& name) const
{
    return std::any_of (extensions.begin(), extensions.end(), [&name] (const juce::String& e)
                        { return name.endsWithIgnoreCase (e); });
}

bool FileListView::isShown (int index) const
{
    // The extension is checked once per load; a keystroke only searches.
    if (!isAudioFile[(size_t) index])
        return false;

    return searchText.isEmpty() || rows[index]->getDisplayName().containsIgnoreCase (searchText);
}

void FileListView::resized()
{
    // setBounds below calls back into resized; the outer call does the work.
    if (isLayingOut)
        return;

    const juce::ScopedValueSetter<bool> guard (isLayingOut, true);
    layoutRows();
}

void FileListView::layoutRows()
{
    // The height follows the previous layout's count: the owner lays the list out again after
    // every change it is told of, so the height catches up at once.
    setBounds (0, 0, getWidth(), numberOfShownRows * rowHeight);
    numberOfShownRows = 0;
    const auto area = getLocalBounds();

    for (int i = 0; i < rows.size(); ++i)
    {
        auto* row = rows[i];

        if (isShown (i))
        {
            row->setBounds (area.getX(), area.getY() + numberOfShownRows * rowHeight, area.getWidth(), rowHeight);
            row->setVisible (true);
            ++numberOfShownRows;
        }
        else
        {
            row->setVisible (false);
            row->setBounds (0, 0, 0, 0);
        }
    }
}

void FileListView::searchTextChanged (juce::String text)
{
    searchText = text;
    resized();

    for (auto i = listeners.rbegin(); i != listeners.rend(); ++i)
        (*i)->listChanged();
}

void FileListView::select (int index, bool startPreview)
{
    if (index < 0 || index >= rows.size())
        return;

    for (int i = 0; i < rows.size(); ++i)
    {
        auto* row = rows[i];

        if (i == index)
        {
            row->selected = true;
            for (auto l = listeners.rbegin(); l != listeners.rend(); ++l)
                (*l)->selectedRowBounds (row->getY(), row->getBottom());
        }
        else if (row->selected)
        {
            row->selected = false;
            row->repaint();
        }
    }

    const auto path = rows[index]->getFullPath();

    for (auto l = listeners.rbegin(); l != listeners.rend(); ++l)
        (*l)->fileSelected (path, index, startPreview);

    rows[index]->repaint();
    repaint();
}

int FileListView::getSelectedIndex() const
{
    for (int i = rows.size(); --i >= 0;)
        if (rows[i]->selected)
            return i;

    return -1;
}

void FileListView::selectNext()
{
    const auto s = getSelectedIndex();

    if (s < rows.size() - 1)
        select (s + 1, true);
}

void FileListView::selectPrevious()
{
    const auto s = getSelectedIndex();

    if (s > 0)
        select (s - 1, true);
}

void FileListView::selectFirstAudible()
{
    if (rows.isEmpty())
        return;

    const auto audible = std::find (playStates.begin(), playStates.end(), 1);
    select (audible == playStates.end() ? 0 : (int) std::distance (playStates.begin(), audible), false);

    setWantsKeyboardFocus (true);
    grabKeyboardFocus();
}

void FileListView::mouseDown (const juce::MouseEvent&)
{
    for (int i = 0; i < rows.size(); ++i)
    {
        if (rows[i]->getState() == juce::Button::buttonDown)
        {
            select (i, true);
            return;
        }
    }
}

void FileListView::mouseUp (const juce::MouseEvent&)
{
    repaint();
}

bool FileListView::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto modifiers = key.getModifiers();

    if (!modifiers.isShiftDown() && !modifiers.isCtrlDown() && !modifiers.isAltDown())
    {
        const auto code = key.getKeyCode();

        if (code == juce::KeyPress::downKey)
        {
            selectNext();
        }
        else if (code == juce::KeyPress::upKey)
        {
            selectPrevious();
        }
        else if (code == juce::KeyPress::rightKey)
        {
            const auto s = getSelectedIndex();

            if (s >= 0)
            {
                const auto path = rows[s]->getFullPath();
                for (auto l = listeners.rbegin(); l != listeners.rend(); ++l)
                    (*l)->fileSelected (path, s, true);
            }
        }
        else if (code == juce::KeyPress::leftKey)
        {
            for (auto l = listeners.rbegin(); l != listeners.rend(); ++l)
                (*l)->stopPreviewRequested();
        }
    }

    repaint();
    return true;
}

void FileListView::muteToggled (bool isMuted, int index)
{
    if (index < 0 || index >= (int) playStates.size())
        return;

    playStates[(size_t) index] = isMuted ? 0 : 1;
    notifyPlayStates();
}

juce::String FileListView::getPlayStatesText() const
{
    juce::String text;
    text.preallocateBytes (playStates.size() * 2);

    for (size_t i = 0; i < playStates.size(); ++i)
    {
        if (i > 0)
            text << ",";
        text << playStates[i];
    }

    return text;
}

void FileListView::notifyPlayStates()
{
    const auto text = getPlayStatesText();

    for (auto l = listeners.rbegin(); l != listeners.rend(); ++l)
        (*l)->playStatesChanged (this, text);
}

void FileListView::muteAll()
{
    for (auto* row : rows)
        row->getMuteButton().setToggleState (true, juce::dontSendNotification);

    std::fill (playStates.begin(), playStates.end(), 0);
    notifyPlayStates();
}

void FileListView::unmuteAll()
{
    for (auto* row : rows)
        row->getMuteButton().setToggleState (false, juce::dontSendNotification);

    std::fill (playStates.begin(), playStates.end(), 1);
    notifyPlayStates();
}

bool FileListView::areAllMuted() const
{
    return std::all_of (rows.begin(), rows.end(), [] (FileListItemButton* row)
                        { return row->getMuteButton().getToggleState(); });
}

void FileListView::setPlayStates (const juce::String& text)
{
    if (text.isEmpty() || text == kNoFileLoadedText || text == kNoDatabaseLoadedText)
    {
        for (auto* row : rows)
            row->getMuteButton().setToggleState (false, juce::dontSendNotification);
        return;
    }

    playStates.assign ((size_t) numberOfRows, 0);
    // Walked byte by byte: cutting the rest off at every token is quadratic in a long list.
    const auto bytes = text.toStdString();
    size_t from = 0;

    for (int i = 0; i < numberOfRows && i < rows.size(); ++i)
    {
        const auto start = std::min (from, bytes.size());
        const auto comma = std::min (bytes.find (',', start), bytes.size());
        const auto plays = bytes.compare (start, comma - start, "1") == 0;
        from = comma + 1;
        rows[i]->getMuteButton().setToggleState (!plays, juce::dontSendNotification);
        playStates[(size_t) i] = plays ? 1 : 0;
    }
}
