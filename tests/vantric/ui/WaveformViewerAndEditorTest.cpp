/*
 * Drives the waveform editor as a user would, by loading files, dropping them and making mouse
 * gestures on its selection strip, and checks the sample count, selection, thumbnail and log that
 * result. Sounds are made by sox in a temporary folder. Loading has two halves: length, rate and
 * minimum selection are checked straight after loadFile, while the drawn overview is complete only
 * after waitForOverview. The selection is given as fractions of the sound but kept as pixel
 * positions, so many expectations convert between the two with widths of 362 and 360.
 */
#include "EffectPanelTestSupport.h"

#include <ErrorLogFixture.h>

#include <vantric/ui/WaveformViewerAndEditor.h>

#include <ExternalTools.h>
#include <TestEnvironment.h>

#include <gtest/gtest.h>

namespace vantric::test
{
namespace
{
    constexpr int editorWidth = 362; // a usable width of 360

    /** An editor as the file browser makes it (white, one second at least), 362 x 100, with sounds
        made by sox in a folder of its own. */
    struct Editor
    {
        Editor() { editor.setSize (editorWidth, 100); }

        juce::File sine (const juce::String& name, int channels = 2, double seconds = 3.0) { return makeSineFile (folder.get(), name, channels, seconds); }

        // Declared before the editor so that it is destroyed after it: the editor is gone before
        // the folder holding its sounds.
        sonaplex::test::ScopedTempFolder folder;
        WaveformViewerAndEditor editor{juce::Colour (0xffffffff), true};
    };

    struct Recorder : WaveformViewerAndEditor::Listener
    {
        void selectionChanged (WaveformViewerAndEditor* source, float start, float end) override { reports.push_back ({source, start, end}); }

        struct Report
        {
            WaveformViewerAndEditor* source;
            float start, end;
        };

        std::vector<Report> reports;
    };

    /** Press, drags and release on the editor's strip. */
    void gesture (WaveformViewerAndEditor& editor, float press, std::initializer_list<float> drags)
    {
        // The handlers are called directly, without JUCE's own event routing, so whatever the
        // strip refuses it refuses by itself. An empty list of drags makes a plain click.
        auto& strip = editor.getAreaSelection();
        strip.mouseDown (mouseAt (strip, {press, 50.0f}));

        for (const auto x : drags)
            strip.mouseDrag (mouseAt (strip, {x, 50.0f}, {}, {press, 50.0f}));

        // The release is at the press position, not at the last drag, so a dragged selection has
        // to come from the drag events.
        strip.mouseUp (mouseAt (strip, {press, 50.0f}));
    }

    class WaveformEditorLogTest : public vesk_test::ErrorLogFixture
    {
    };
} // namespace

TEST (WaveformViewerAndEditorTest, TakesEachSoundsLengthAndRateAndShowsWavAiffAndOgg)
{
    Editor e;
    const struct
    {
        const char* name;
        int channels;
        double seconds;
        bool shown;
    } cases[] = {
        {"mono.wav", 1, 3.0, true},
        {"stereo.wav", 2, 3.0, true},
        {"short stereo.wav", 2, 0.5, true},
        {"mono.aiff", 1, 0.5, true},
        {"stereo.aif", 2, 3.0, true},
        {"stereo.flac", 2, 3.0, false},
        {"mono.flac", 1, 0.5, false},
        {"stereo.ogg", 2, 3.0, true},
        {"mono.ogg", 1, 0.5, true},
        {"eight.wav", 8, 1.0, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = e.sine (c.name, c.channels, c.seconds);
        const auto decoded = decodeWithSox (file);
        // Noted before loading, because a sound that is not shown must leave the thumbnail as it
        // was. For mono.flac this is 3 s, left by stereo.aif, although the file itself lasts 0.5
        // s.
        const auto shownBefore = e.editor.getViewer().getThumbnail().getTotalLength();

        e.editor.loadFile (file);

        // The count is of frames in one channel, not of samples over all channels: 3 s in stereo
        // is 144000.
        EXPECT_EQ ((size_t) e.editor.getNumSamples(), decoded[0].size());
        EXPECT_EQ (e.editor.getSampleRate(), 48000.0f);
        EXPECT_EQ (e.editor.getFileName(), c.name);
        ASSERT_TRUE (waitForOverview (e.editor.getViewer()));

        // The viewer shows WAV, AIFF and Ogg; a FLAC file is read but the waveform stays.
        const auto& thumbnail = e.editor.getViewer().getThumbnail();
        EXPECT_NEAR (thumbnail.getTotalLength(), c.shown ? c.seconds : shownBefore, 1.0e-3);

        if (c.shown)
        {
            EXPECT_EQ (thumbnail.getNumChannels(), c.channels);
        }

        // One second of the sound, at most the usable width.
        EXPECT_FLOAT_EQ (e.editor.getAreaSelection().getMinimumWidth(), std::min (362.0f / (float) c.seconds, 360.0f));
    }
}

TEST (WaveformViewerAndEditorTest, ASoundShorterThanOneSecondKeepsEverySelectionInsideTheStrip)
{
    Editor e;
    Recorder recorder;
    e.editor.addListener (&recorder);
    e.editor.loadFile (e.sine ("half second.wav", 2, 0.5));
    // Half a second would need 724 pixels for one second, so the minimum is the whole usable width
    // and leaves a selection no room to be shorter.
    ASSERT_FLOAT_EQ (e.editor.getAreaSelection().getMinimumWidth(), 360.0f);

    // A click away from the edges selects the whole sound.
    gesture (e.editor, 100.0f, {});
    ASSERT_EQ (recorder.reports.size(), 1u);
    EXPECT_EQ (recorder.reports[0].source, &e.editor);
    EXPECT_EQ (recorder.reports[0].start, 0.0f);
    EXPECT_EQ (recorder.reports[0].end, 1.0f);

    // Whatever follows stays a part of the sound.
    const struct
    {
        float press;
        // Several positions lie outside the strip, such as 370 and -40, as when a drag goes on
        // past its edge.
        std::initializer_list<float> drags;
    } gestures[] = {{0, {}}, {359, {}}, {200, {50, 370}}, {355, {10}}, {5, {300, 361}}, {180, {-40}}, {300, {}}};

    // The editor is not reset between gestures, so each one starts from the selection the previous
    // one left.
    for (const auto& g : gestures)
    {
        SCOPED_TRACE (g.press);
        gesture (e.editor, g.press, g.drags);
        const auto& report = recorder.reports.back();
        EXPECT_GE (report.start, 0.0f);
        EXPECT_LE (report.end, 1.0f);
        EXPECT_LE (report.start, report.end);
        EXPECT_GE (e.editor.getAreaSelection().getStartPosition(), 0.0f);
    }
}

TEST (WaveformViewerAndEditorTest, ReleasesReachTheEditorsListenersLastAddedFirst)
{
    Editor e;
    std::vector<int> order;

    struct Ordered : WaveformViewerAndEditor::Listener
    {
        Ordered (std::vector<int>& o, int i)
            : order (o)
            , id (i)
        {
        }

        void selectionChanged (WaveformViewerAndEditor*, float, float) override { order.push_back (id); }
        std::vector<int>& order;
        int id;
    } first (order, 1), second (order, 2);

    e.editor.addListener (&first);
    e.editor.addListener (&second);
    // Adding a listener again neither doubles its calls nor moves it to the end, as the order {2,
    // 1} shows below.
    e.editor.addListener (&first);
    e.editor.loadFile (e.sine ("three seconds.wav"));
    // Setting the selection from code tells no listener; only the gesture further down does.
    e.editor.setSelection (0.0f, 1.0f);
    EXPECT_TRUE (order.empty());

    gesture (e.editor, 100.0f, {});
    EXPECT_EQ (order, (std::vector<int>{2, 1}));

    // Another strip's reports are not passed on.
    AreaSelectionComp other (false);
    // The editor listens to its own strip and passes reports on. Called here with a strip it does
    // not own, it has to compare the source and drop the report, so the count stays at 2.
    e.editor.selectionChanged (&other, 0.1f, 0.2f);
    EXPECT_EQ (order.size(), 2u);
}

TEST (WaveformViewerAndEditorTest, TakesOnlyDropsOfOneSoundFileAndShowsWhatItCan)
{
    Editor e;
    // The answer depends on the number of paths and the extension, in upper or lower case. Nothing
    // here creates these files, so their content plays no part.
    const struct
    {
        juce::StringArray paths;
        bool taken;
    } drops[] = {
        {{"/a/b.wav"}, true},
        {{"/a/B.WAV"}, true},
        {{"/a/b.aif"}, true},
        {{"/a/b.Aiff"}, true},
        {{"/a/b.flac"}, true},
        {{"/a/b.ogg"}, true},
        {{"/a/b.mp3"}, false},
        {{"/a/b.wav.txt"}, false},
        {{"/a/wav"}, false},
        {{"/a/b.wav", "/a/c.wav"}, false},
        {{}, false},
    };

    for (const auto& d : drops)
        EXPECT_EQ (e.editor.isInterestedInFileDrag (d.paths), d.taken) << d.paths.joinIntoString (";");

    e.editor.loadFile (e.sine ("three seconds.wav", 2, 3.0));
    ASSERT_TRUE (waitForOverview (e.editor.getViewer()));
    e.editor.setSelection (0.25f, 0.5f);
    const auto flac = e.sine ("half second.flac", 1, 0.5);
    // The file named mp3 gets the bytes of a good WAV, so a refusal can only come from its name.
    const auto mp3Named = e.sine ("other.wav", 1, 1.0).getSiblingFile ("other.mp3");
    e.folder.get().getChildFile ("other.wav").copyFileTo (mp3Named);

    // Refused drops change nothing.
    e.editor.filesDropped (juce::StringArray (mp3Named.getFullPathName()), 10, 10);
    // Either of these two paths would be taken alone; it is their number that is refused.
    e.editor.filesDropped (juce::StringArray (flac.getFullPathName(), flac.getFullPathName()), 10, 10);
    EXPECT_EQ (e.editor.getNumSamples(), 144000);

    // A FLAC file is read, not shown; the selection stays.
    e.editor.filesDropped (juce::StringArray (flac.getFullPathName()), 10, 10);
    // Half a second at 48 kHz is 24000 frames, against 144000 before the drop.
    EXPECT_EQ (e.editor.getNumSamples(), 24000);
    EXPECT_EQ (e.editor.getFileName(), "half second.flac");
    EXPECT_NEAR (e.editor.getViewer().getThumbnail().getTotalLength(), 3.0, 1.0e-3);
    // The start is a fraction of the full width, 0.25 * 362 = 90.5, while the end is a fraction of
    // the usable width, 0.5 * 360 = 180.
    EXPECT_FLOAT_EQ (e.editor.getAreaSelection().getStartPosition(), 0.25f * editorWidth);
    EXPECT_FLOAT_EQ (e.editor.getAreaSelection().getEndPosition(), 0.5f * (editorWidth - 2));
}

TEST (WaveformViewerAndEditorTest, DrawsTheWaveformInItsColourAtSeventyPercentOrTenWhenDisabled)
{
    Editor e;
    e.editor.loadFile (e.sine ("mono.wav", 1, 3.0));
    ASSERT_TRUE (waitForOverview (e.editor.getViewer()));
    auto& viewer = e.editor.getViewer();
    ASSERT_EQ (viewer.getBounds(), juce::Rectangle<int> (0, 0, editorWidth, 100));

    // A 440 Hz sine at 0.5: every column spans the middle, nothing reaches the top.
    auto image = paintToImage (viewer);

    // An ARGB image stores colours multiplied by their alpha, so white read back from a faint
    // pixel can be a few steps under 0xff. The alpha itself must match exactly: 0xb3 is 179 of
    // 255, and 0x19 is 25.
    const auto isWhiteAt = [] (juce::Colour c, juce::uint8 alpha)
    { return c.getAlpha() == alpha && c.getRed() >= 0xfa && c.getGreen() >= 0xfa && c.getBlue() >= 0xfa; };

    for (const auto x : {5, 180, 350})
    {
        EXPECT_TRUE (isWhiteAt (pixel (image, {x, 50}), 0xb3)) << x << " " << pixel (image, {x, 50}).toDisplayString (true);
        EXPECT_EQ (pixel (image, {x, 3}).getAlpha(), 0) << x;
    }

    e.editor.setEnabled (false);
    image = paintToImage (viewer);
    EXPECT_TRUE (isWhiteAt (pixel (image, {180, 50}), 0x19)) << pixel (image, {180, 50}).toDisplayString (true);

    // Disabled, the strip ignores the mouse.
    const auto start = e.editor.getAreaSelection().getStartPosition();
    gesture (e.editor, 200.0f, {250.0f});
    EXPECT_EQ (e.editor.getAreaSelection().getStartPosition(), start);
}

TEST_F (WaveformEditorLogTest, DamagedOrEmptySoundFilesAreRefusedOnceEachAndChangeNothingShown)
{
    createLogFile();
    Editor e;
    const auto good = e.sine ("good.wav", 2, 3.0);
    e.editor.loadFile (good);
    ASSERT_TRUE (waitForOverview (e.editor.getViewer()));
    e.editor.setSelection (0.25f, 0.5f);
    // About 120.7 pixels for the 3 s sound. Compared exactly after each refused file, since a
    // refusal must not recompute it.
    const auto minimumWidth = e.editor.getAreaSelection().getMinimumWidth();

    juce::MemoryBlock bytes;
    good.loadFileAsData (bytes);
    const auto folder = e.folder.get();

    const auto truncated = folder.getChildFile ("truncated.wav");
    // The header is kept whole, so it now promises 1000 bytes more than the file holds.
    truncated.replaceWithData (bytes.getData(), bytes.getSize() - 1000);

    // The data chunk's size (at byte 40 of sox's 44-byte header) doubled.
    auto claiming = bytes;
    // The patch below relies on a fixed offset, so the test stops here if sox wrote a header of
    // another shape.
    ASSERT_EQ (juce::String (static_cast<const char*> (claiming.getData()) + 36, 4), "data");
    const auto declared = juce::ByteOrder::littleEndianInt (static_cast<const char*> (claiming.getData()) + 40);
    // WAV sizes are little-endian. The value was read into host order above and is turned back
    // before its bytes are copied in.
    const auto doubled = juce::ByteOrder::swapIfBigEndian ((juce::uint32) declared * 2);
    claiming.copyFrom (&doubled, 40, 4);
    const auto claimingMore = folder.getChildFile ("claiming more.wav");
    claimingMore.replaceWithData (claiming.getData(), claiming.getSize());

    const auto text = folder.getChildFile ("text.wav");
    text.replaceWithText ("this is not a sound\n");

    const auto empty = folder.getChildFile ("empty.wav");
    ASSERT_EQ (sonaplex::test::runProcess ({"sox", good.getFullPathName(), empty.getFullPathName(), "trim", "0", "0"}).exitCode, 0);
    // Confirms that the file is a valid WAV with no samples, which is a different case from the
    // text file.
    ASSERT_EQ (sonaplex::test::runProcess ({"soxi", "-s", empty.getFullPathName()}).output.trim(), "0");

    const auto emptyFlac = folder.getChildFile ("empty.flac");
    ASSERT_EQ (sonaplex::test::runProcess ({"sox", good.getFullPathName(), emptyFlac.getFullPathName(), "trim", "0", "0"}).exitCode, 0);

    const char* const names[] = {"truncated.wav", "claiming more.wav", "text.wav", "empty.wav", "empty.flac"};
    int expectedRecords = 0;

    for (const auto* name : names)
    {
        SCOPED_TRACE (name);
        const auto file = folder.getChildFile (name);
        e.editor.loadFile (file);
        // The same file goes in by both routes, and each is expected to add one record, hence the
        // step of two below.
        e.editor.filesDropped (juce::StringArray (file.getFullPathName()), 1, 1);
        expectedRecords += 2;

        EXPECT_FALSE (e.editor.getViewer().isOverviewPending());
        EXPECT_EQ (e.editor.getNumSamples(), 144000);
        EXPECT_EQ (e.editor.getAreaSelection().getMinimumWidth(), minimumWidth);
        EXPECT_FLOAT_EQ (e.editor.getAreaSelection().getStartPosition(), 0.25f * editorWidth);
        EXPECT_NEAR (e.editor.getViewer().getThumbnail().getTotalLength(), 3.0, 1.0e-3);
        // The name does change to that of the refused file, although the sound, the selection and
        // the waveform remain those of good.wav.
        EXPECT_EQ (e.editor.getFileName(), name);

        const auto records = readRecordLines();
        // The count is exact, so the editor and the viewer inside it may not both report the same
        // load. After the fifth name it stands at 10.
        ASSERT_EQ (records.size(), expectedRecords);
        EXPECT_TRUE (records[expectedRecords - 1].contains (name)) << records[expectedRecords - 1];
    }

    // Reports are information: nothing waits for the error window.
    EXPECT_EQ (buffer().getNumRecords(), 0);
}

TEST_F (WaveformEditorLogTest, AViewerOnItsOwnReportsARefusedFileItself)
{
    createLogFile();
    sonaplex::test::ScopedTempFolder folder;
    WaveformViewer viewer (juce::Colours::white);
    const auto text = folder.get().getChildFile ("text.aiff");
    text.replaceWithText ("not a sound");

    viewer.loadFile (text);
    // No editor is involved here, so this one record has to come from the viewer.
    EXPECT_EQ (readRecordLines().size(), 1);
    EXPECT_FALSE (viewer.hasSound());

    // A folder, a missing file and a refused extension are not files it shows: no report.
    viewer.loadFile (folder.get());
    viewer.loadFile (folder.get().getChildFile ("missing.wav"));
    viewer.loadFile (text.withFileExtension (".txt"));
    EXPECT_EQ (readRecordLines().size(), 1);
}
} // namespace vantric::test
