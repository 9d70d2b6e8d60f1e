// The editor's pop-up windows and the preset saver driven end to end: the real processor playing
// libraries the analysis engine builds here, the real editor on an X display, clicks and keys
// delivered through the editor's window, and a capture of the editor with each window up.

#include "EditorTestSupport.h"

#include <AudioTestLibraries.h>
#include <LoaderStepLog.h>
#include <QueuedPathChooser.h>
#include <RecordingOpener.h>
#include <TestEnvironment.h>
#include <Watchdog.h>
#include <vesk_plugin/toolkit/GenericDialog.h>

#include <Source/Constants/AppMessageId.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/ServerSettings.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/Default Windows/SonaplexProSavePresetDialog.h>
#include <Source/Default Windows/XciSonaplexProConfigurationManagerView.h>
#include <Source/Default Windows/XciSonaplexProCorpusmakerMissingDialog.h>
#include <Source/Default Windows/XciSonaplexProDeleteLibraryDialog.h>
#include <Source/Default Windows/XciSonaplexProLibraryLoadingDialog.h>
#include <Source/Default Windows/XciSonaplexProPresetSaver.h>
#include <Source/Default Windows/XciTessivSingleLibraryPathChanger.h>
#include <Source/Editor/PluginEditor.h>
#include <Source/Editor/UIHolderViewport.h>
#include <Source/LibraryBrowser/LibraryViewUIComponent.h>
#include <Source/PluginProcessor.h>
#include <Source/SonaplexProSubProcessor.h>
#include <Source/TopBar/TbItem.h>
#include <Source/TopBar/TbName.h>
#include <Source/TopBar/XmlTopBar.h>
#include <Source/Visualiser/OscilloscopeArea.h>
#include <vesk_plugin/presets/ConfigurationViewDropdown.h>
#include <vesk_plugin/presets/LibraryTrash.h>
#include <vesk_plugin/store/GlobalConfig.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <list>

#include <unistd.h>

namespace
{
using sonaplex::test::pumpMessages;
using sonaplex::test::pumpUntil;
namespace audio_test = sonaplex::audio::test;

bool hasDisplay()
{
    return std::getenv ("DISPLAY") != nullptr && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** Where captures are kept for a look after the run. */
juce::File captureFolder()
{
    const auto* tmp = std::getenv ("SONAPLEX_TEST_TMP");
    const auto base = tmp != nullptr ? juce::File (tmp) : sonaplex::test::getTestHome();
    return base.getChildFile ("end-to-end-captures");
}

/** A symbolic link that goes again when the scope ends, whatever the test did meanwhile. */
struct ScopedLink
{
    ScopedLink (const juce::File& targetToUse, const juce::File& linkToUse)
        : link (linkToUse)
    {
        made = targetToUse.createSymbolicLink (link, true);
    }

    ~ScopedLink() { ::unlink (link.getFullPathName().toRawUTF8()); }

    juce::File link;
    bool made = false;
};

/** A folder the test made, deleted when the scope ends (links inside it are not followed). */
struct ScopedFolder
{
    explicit ScopedFolder (const juce::File& made)
        : folder (made)
    {
    }

    ~ScopedFolder() { folder.deleteRecursively(); }

    const juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScopedFolder)
};

/** The real processor playing, its editor in a window of its own on the display. */
class EndToEndWindowsTest : public editor_test::EditorFixture
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "needs an X display (runs under Xvfb through CTest)";

        EditorFixture::SetUp();
    }

    void TearDown() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();

        editor.reset();
        processor.reset();
        EditorFixture::TearDown();
    }

    /** Opens the editor at the screen's corner with the consent question answered. */
    void openEditor()
    {
        processor = std::make_unique<Vesk_templateAudioProcessor>();
        editor_test::answerOpeningQuestions (*processor);
        processor->prepareToPlay (44100.0, blockSize);

        editor.reset (dynamic_cast<Vesk_templateAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);

        for (const auto& control : editor->getBuilder().getControls())
            if (auto* candidate = dynamic_cast<UIHolderViewport*> (control.get()))
                view = candidate;

        ASSERT_NE (view, nullptr);

        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_TRUE (pumpUntil ([this]
                                { return editor->getPeer() != nullptr && editor->isShowing(); },
                                sonaplex::test::waitLimitMs));
        play (300);

        // Whatever the opening loads ends before the user acts: the window is gone and every voice
        // has answered, so no answer of the opening is taken for one of the user's choice.
        auto* loading = find<XciSonaplexProLibraryLoadingDialog>();
        ASSERT_NE (loading, nullptr);
        auto* sub = dynamic_cast<SonaplexProSubProcessor*> (processor->getSubProcessor());
        ASSERT_NE (sub, nullptr);
        ASSERT_TRUE (playUntil ([loading, sub]
                                { return !loading->isVisible() && !sub->isWaitingForOutcomes(); },
                                sonaplex::test::waitLimitMs));
    }

    template <typename Control>
    Control* find() const
    {
        for (const auto& control : editor->getBuilder().getControls())
            if (auto* typed = dynamic_cast<Control*> (control.get()))
                return typed;

        return nullptr;
    }

    /** Runs the message loop while the host plays blocks of the input (looped; silence without one). */
    bool playUntil (const std::function<bool()>& condition, int timeoutMs = sonaplex::test::waitLimitMs)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        return pumpUntil ([&]
                          {
                              for (int repeat = 0; repeat < 4; ++repeat)
                                  renderBlock (block, midi);
                              return condition(); },
                          timeoutMs);
    }

    void play (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        playUntil ([end]
                   { return juce::Time::getMillisecondCounter() >= end; },
                   milliseconds + 1000);
    }

    void renderBlock (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
    {
        block.clear();

        if (!input.empty())
            for (int i = 0; i < blockSize; ++i, position = (position + 1) % input.size())
                for (int channel = 0; channel < 2; ++channel)
                    block.setSample (channel, i, input[position]);

        processor->processBlock (block, midi);
        lastOutput.makeCopyOf (block);
    }

    /** The root mean square of the left output over about a second of the looped input. */
    double renderLevel()
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        double sum = 0.0;
        int count = 0;

        for (int b = 0; b < 44100 / blockSize; ++b)
        {
            renderBlock (block, midi);

            for (int i = 0; i < blockSize; ++i)
            {
                const auto s = (double) block.getSample (0, i);
                EXPECT_TRUE (std::isfinite (s));
                sum += s * s;
                ++count;
            }
        }

        return std::sqrt (sum / juce::jmax (1, count));
    }

    /** Sets a host parameter by its real value, as the host's text field would. */
    void setReal (int slot, float real)
    {
        auto* parameter = processor->getParameters()[slot];
        parameter->setValueNotifyingHost (parameter->getValueForText (juce::String (real)));
    }

    juce::ComponentPeer& peer() { return *editor->getPeer(); }

    /** A left click at a point of the editor, as the window system delivers it. */
    void clickAt (juce::Point<int> inEditor)
    {
        const auto at = inEditor.toFloat();
        auto time = juce::Time::currentTimeMillis();
        const auto none = juce::ModifierKeys();
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, none, 0.0f, 0.0f, time);
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, left, 1.0f, 0.0f, time + 20);
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, none, 0.0f, 0.0f, time + 80);
        pumpMessages (30);
    }

    /** A dialog shown over the editor whose text holds the words given, or null. */
    vesk::GenericDialog* findShownDialogSaying (const juce::String& words)
    {
        std::function<vesk::GenericDialog*(juce::Component&)> search = [&] (juce::Component& parent) -> vesk::GenericDialog*
        {
            for (auto* child : parent.getChildren())
            {
                if (auto* dialog = dynamic_cast<vesk::GenericDialog*> (child))
                    if (dialog->isShowing() && dialog->getTextComponent().getText().getText().contains (words))
                        return dialog;
                if (auto* found = search (*child))
                    return found;
            }
            return nullptr;
        };
        return search (*editor);
    }

    /** Scrolls every viewport around the target so that its middle shows, as a user would
        before clicking it. */
    static void scrollIntoView (juce::Component& target)
    {
        for (auto* viewport = target.findParentComponentOfClass<juce::Viewport>(); viewport != nullptr;
             viewport = viewport->findParentComponentOfClass<juce::Viewport>())
        {
            auto* content = viewport->getViewedComponent();
            if (content == nullptr || !(content == &target || content->isParentOf (&target)))
                continue;
            const auto centre = content->getLocalPoint (&target, target.getLocalBounds().getCentre());
            if (!viewport->getViewArea().reduced (2).contains (centre))
                viewport->setViewPosition (centre.x - viewport->getMaximumVisibleWidth() / 2, centre.y - viewport->getMaximumVisibleHeight() / 2);
        }
    }

    static juce::String describe (juce::Component* c)
    {
        if (c == nullptr)
            return "nothing";
        auto text = juce::String (typeid (*c).name()) + " \"" + c->getName() + "\" " + c->getBounds().toString();
        if (auto* dialog = dynamic_cast<vesk::GenericDialog*> (c))
            text << " saying \"" << dialog->getTextComponent().getText().getText() << "\"";
        return text;
    }

    /** Clicks the middle of a component where it shows in the editor; fails when something else
        stays on top there. A window closing with a fade leaves its image on top until the fade
        ends, so the click waits for the target to be uncovered. */
    void click (juce::Component& target)
    {
        scrollIntoView (target);
        const auto centre = editor->getLocalPoint (&target, target.getLocalBounds().getCentre());
        const auto isUncovered = [&]
        {
            auto* hit = editor->getComponentAt (centre);
            return hit == &target || target.isParentOf (hit);
        };
        pumpUntil (isUncovered, sonaplex::test::waitLimitMs);
        auto* hit = editor->getComponentAt (centre);
        ASSERT_TRUE (isUncovered()) << target.getName() << " is covered at " << centre.toString()
                                    << " by " << describe (hit) << " in " << describe (hit != nullptr ? hit->getParentComponent() : nullptr);
        clickAt (centre);
    }

    /** The mouse moved over the middle of a component, no button down. */
    void hover (juce::Component& target)
    {
        const auto centre = editor->getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre.translated (-2.0f, 0.0f), {}, 0.0f, 0.0f, juce::Time::currentTimeMillis());
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, {}, 0.0f, 0.0f, juce::Time::currentTimeMillis() + 10);
        pumpMessages (30);
    }

    static int indexOfTile (LibraryList& list, juce::Component& tile)
    {
        for (int i = 0; i < list.getNumTiles(); ++i)
            if (list.getTile (i) == &tile)
                return i;

        return -1;
    }

    /** Real key strokes from the X server's test extension (xdotool) to the focused window;
        button shortcuts look at the keyboard's state, which only real key events set. */
    void xdotool (const juce::StringArray& arguments)
    {
        juce::StringArray command{"xdotool"};
        command.addArray (arguments);
        const auto result = audio_test::runProcess (command, sonaplex::test::waitLimitMs);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        pumpMessages (150);
    }

    void pressKey (const juce::String& keyName) { xdotool ({"key", "--clearmodifiers", keyName}); }
    void type (const juce::String& text) { xdotool ({"type", "--delay", "30", text}); }

    /** The editor's area of the X screen as the server shows it (captured by imagemagick's
        `import`), also kept as a PNG for a look after the run. */
    juce::Image capture (const juce::String& name)
    {
        pumpMessages (400); // fades end, repaints reach the server
        const auto folder = captureFolder();
        folder.createDirectory();
        // Each run of the suite captures into a file of its own: runs may share the folder.
        const juce::TemporaryFile screenCapture (folder.getChildFile (name + "-screen.png"));
        const auto& screenFile = screenCapture.getFile();
        const auto result = audio_test::runProcess ({"import", "-window", "root", screenFile.getFullPathName()}, sonaplex::test::waitLimitMs);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        const auto screen = juce::ImageFileFormat::loadFrom (screenFile);
        EXPECT_TRUE (screen.isValid());

        if (!screen.isValid())
            return {};

        const auto area = editor->getScreenBounds();
        EXPECT_TRUE (screen.getBounds().contains (area)) << area.toString();
        const auto image = screen.getClippedImage (area).createCopy();
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
        return image;
    }

    /** Where the window's own opaque pixels at points of its area differ from what the editor's
        capture shows there; also a line when fewer than three such points are opaque. */
    juce::StringArray differences (const juce::Image& editorCapture, juce::Component& window, juce::Rectangle<int> areaInWindow)
    {
        if (!editorCapture.isValid())
            return {"no capture"};

        const auto alone = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
        const auto inner = areaInWindow.reduced (juce::jmin (8, areaInWindow.getWidth() / 4), juce::jmin (8, areaInWindow.getHeight() / 4));
        const juce::Point<int> points[] = {inner.getCentre(), inner.getTopLeft(), inner.getTopRight().translated (-1, 0), inner.getBottomLeft().translated (0, -1), inner.getBottomRight().translated (-1, -1)};
        juce::StringArray found;
        int opaque = 0;

        for (const auto p : points)
        {
            const auto own = alone.getPixelAt (p.x, p.y);

            if (own.getAlpha() < 255)
                continue;

            ++opaque;
            const auto inEditor = editor->getLocalPoint (&window, p);
            const auto shown = editorCapture.getPixelAt (inEditor.x, inEditor.y);
            const auto distance = std::abs ((int) own.getRed() - (int) shown.getRed()) + std::abs ((int) own.getGreen() - (int) shown.getGreen()) + std::abs ((int) own.getBlue() - (int) shown.getBlue());

            if (distance > 6)
                found.add (p.toString() + ": own " + own.toDisplayString (true) + ", shown " + shown.toDisplayString (true));
        }

        if (opaque < 3)
            found.add ("the window draws only " + juce::String (opaque) + " of the probed points");

        return found;
    }

    /** The window is on the screen, uncovered: its own pixels show at points of its area. The
        screen is captured again until they do or the wait limit passes (a software OpenGL
        context starting can hold the first repaint back); the last capture is returned. */
    juce::Image expectShownOnScreen (const juce::String& name, juce::Component& window, juce::Rectangle<int> areaInWindow)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) sonaplex::test::waitLimitMs;
        juce::Image shown;
        juce::StringArray found;

        do
        {
            shown = capture (name);
            found = differences (shown, window, areaInWindow);
        } while (!found.isEmpty() && juce::Time::getMillisecondCounter() < deadline);

        EXPECT_TRUE (found.isEmpty()) << window.getName() << ": " << found.joinIntoString ("; ");
        return shown;
    }

    static juce::String hexBytes (const juce::String& text)
    {
        juce::String hex;

        for (auto* p = text.toRawUTF8(); *p != 0; ++p)
            hex << " " << juce::String::toHexString ((int) (unsigned char) *p).paddedLeft ('0', 2);

        return hex;
    }

    /** The library view the editor's place for the voice holds. */
    LibraryViewUIComponent& libraryView (int voice) { return view->getLibraryView (voice).getView(); }

    /** The tile of a library in a voice's list; null when the list has none. */
    juce::ToggleButton* tileOf (int voice, const juce::String& libraryName)
    {
        auto& list = libraryView (voice).getLibraryList();

        for (int i = 0; i < list.getNumTiles(); ++i)
            if (list.getTile (i)->getButtonText() == libraryName)
                return list.getTile (i);

        return nullptr;
    }

    /** Shows a voice's library list with the voice's own button and chooses the library's tile there. */
    void chooseLibraryByClicks (int voice, const juce::String& libraryName)
    {
        click (view->getAudioControlsView().getXYPadControlsView().getVoiceButton (voice));
        ASSERT_EQ (view->getLowerViewMode(), UIHolderViewport::libraryListMode);
        ASSERT_EQ (view->getCurrentVoice(), voice);
        // The list looks at the libraries folder off the message thread as it opens.
        ASSERT_TRUE (playUntil ([&]
                                { return !libraryView (voice).getLibraryList().isLookingForLibraries(); }));
        auto* tile = tileOf (voice, libraryName);
        ASSERT_NE (tile, nullptr) << libraryName;
        libraryView (voice).getViewport().setViewPosition (libraryView (voice).getViewport().getLocalPoint (tile, juce::Point<int>()));
        click (*tile);
        // The library is read off the message thread before the choice is written: waited for.
        ASSERT_TRUE (playUntil ([&]
                                { return !libraryView (voice).isChoosingLibrary(); }));
    }

    /** Clicks the top bar's SAVE; the preset saver's name dialog once its field has the keys,
        or null (with a failure) when either does not come. */
    SonaplexProSavePresetDialog* clickSaveForTheNameDialog()
    {
        auto* saver = find<XciSonaplexProPresetSaver>();
        auto* bar = find<XmlTopBar>();
        TbItem* saveItem = nullptr;

        if (bar != nullptr)
            for (auto* item : bar->getItems())
                if (item->getButtonText() == "SAVE")
                    saveItem = item;

        if (saver == nullptr || saveItem == nullptr)
        {
            ADD_FAILURE() << "no preset saver or no SAVE";
            return nullptr;
        }

        click (*saveItem);
        auto* dialog = saver->getNameDialog();

        if (dialog == nullptr || !pumpUntil ([dialog]
                                             { return dialog->getTextEditor()->hasKeyboardFocus (false); },
                                             sonaplex::test::waitLimitMs))
        {
            ADD_FAILURE() << "the name field does not take the keys";
            return nullptr;
        }

        return dialog;
    }

    /** Chooses the library by clicks as chooseLibraryByClicks does, then plays until the loading
        window has gone and the voice plays it. */
    void chooseLibraryUntilItPlays (int voice, const juce::String& libraryName)
    {
        auto* loading = find<XciSonaplexProLibraryLoadingDialog>();
        ASSERT_NE (loading, nullptr);
        chooseLibraryByClicks (voice, libraryName);
        ASSERT_TRUE (playUntil ([&]
                                { return !loading->isVisible() && voiceState (voice) == (int) sonaplex::audio::TessivDSP::playing; }))
            << libraryName << " on voice " << voice;
    }

    /** Types the name into the name dialog's field and presses Return ("OK"): the saver closes
        the dialog and the top bar names the new preset. */
    void typeNameAndPressReturn (const juce::String& name)
    {
        auto* saver = find<XciSonaplexProPresetSaver>();
        auto* bar = find<XmlTopBar>();
        ASSERT_TRUE (saver != nullptr && saver->getNameDialog() != nullptr && bar != nullptr);
        type (name);
        EXPECT_EQ (saver->getNameDialog()->getEnteredText(), name);
        pressKey ("Return");
        ASSERT_TRUE (pumpUntil ([saver]
                                { return !saver->isSaveDialogOpen(); },
                                sonaplex::test::waitLimitMs));
        EXPECT_EQ (bar->getNameItem()->getPresetName(), name);
    }

    int voiceState (int voice)
    {
        return dynamic_cast<SonaplexProSubProcessor*> (processor->getSubProcessor())->getVoice (voice).getState();
    }

    static constexpr int blockSize = 256;
    audio_test::StepLog heldLoad; // outlives the processor, whose voices' loaders may call it
    std::unique_ptr<Vesk_templateAudioProcessor> processor;
    std::unique_ptr<Vesk_templateAudioProcessorEditor> editor;
    UIHolderViewport* view = nullptr;
    std::vector<float> input;
    size_t position = 0;
    juce::AudioBuffer<float> lastOutput;
};
} // namespace

TEST_F (EndToEndWindowsTest, ALibraryWhoseSoundsMovedIsFoundAgainThroughThePathChangerAndPlays)
{
    // A library of one sound built by the analysis engine, then its sound folder renamed.
    const auto media = getLibrariesFolder().getSiblingFile ("roaming media");
    media.deleteRecursively();
    ASSERT_TRUE (media.createDirectory());
    ASSERT_TRUE (audio_test::convertWithSox (audio_test::sonicPiSample ("ambi_choir"), media.getChildFile ("choir.wav")));
    ASSERT_NE (audio_test::buildLibrary (media, "Roaming Choir", getLibrariesFolder()), juce::File());
    const auto moved = media.getSiblingFile ("roaming media moved");
    moved.deleteRecursively();
    ASSERT_TRUE (media.moveFileTo (moved));

    double rate = 0.0;
    const auto sound = audio_test::readAudio (moved.getChildFile ("choir.wav"), rate);
    input.assign (sound.getReadPointer (0), sound.getReadPointer (0) + sound.getNumSamples());

    openEditor();
    auto* changer = find<XciTessivSingleLibraryPathChanger>();
    ASSERT_NE (changer, nullptr);
    auto queued = std::make_unique<sonaplex::test::QueuedPathChooser>();
    auto* chooser = queued.get();
    changer->setPathChooser (std::move (queued));
    editor_test::MessageRecorder missing (processor->getRouter(), AppMessageId::missingAudioFiles);

    chooseLibraryByClicks (2, "Roaming Choir");
    ASSERT_TRUE (playUntil ([&]
                            { return changer->isVisible(); }));
    ASSERT_EQ (missing.values.size(), 1u);
    EXPECT_EQ (juce::JSON::toString (missing.values[0], true), "[true, \"Roaming Choir\", 2, \"choir.wav (1 of 1 sound)\"]");
    EXPECT_EQ (changer->getLibraryName(), "Roaming Choir");
    EXPECT_EQ (changer->getVoiceText(), "2");
    EXPECT_NE (voiceState (2), (int) sonaplex::audio::TessivDSP::playing);

    expectShownOnScreen ("single-path-changer", *changer, changer->getDialogArea());

    // Voice 2 alone at its corner of the pad, wet only: nothing sounds while its sounds are missing.
    setReal (0, 1.0f);
    setReal (1, 1.0f);
    setReal (10, 0.0f);
    setReal (11, 0.0f);
    renderLevel();
    EXPECT_LT (renderLevel(), 1.0e-6);
    editor_test::MessageRecorder ready (processor->getRouter(), AppMessageId::voiceLibraryReady);

    // "Find", answered with the folder the sounds went to.
    chooser->answers.push_back (moved);
    click (changer->getFindButton());
    // The folder is checked, and its place written, off the message thread: waited for.
    EXPECT_TRUE (playUntil ([&]
                            { return !changer->isVisible(); }));
    ASSERT_EQ (chooser->titles.size(), 1);

    const auto samplesPath = getLibrariesFolder().getChildFile ("Roaming Choir/NewSamplesPath.txt");
    ASSERT_TRUE (playUntil ([&]
                            { return samplesPath.loadFileAsString() == moved.getFullPathName(); }));
    const auto bytes = audio_test::runProcess ({"od", "-An", "-v", "-tx1", samplesPath.getFullPathName()}).output;
    auto byteTexts = juce::StringArray::fromTokens (bytes, " \n", "");
    byteTexts.removeEmptyStrings();
    EXPECT_EQ (byteTexts.joinIntoString (" "), hexBytes (moved.getFullPathName()).trim());

    // The voice loads the library again from there and plays it.
    ASSERT_TRUE (playUntil ([&]
                            { return voiceState (2) == (int) sonaplex::audio::TessivDSP::playing; }));
    EXPECT_TRUE (playUntil ([&]
                            { return ready.joined() == "2"; },
                            sonaplex::test::waitLimitMs))
        << ready.joined();
    renderLevel();
    EXPECT_GT (renderLevel(), 1.0e-3);
    EXPECT_FALSE (changer->isVisible()) << "no second report";

    moved.deleteRecursively();
    getLibrariesFolder().getChildFile ("Roaming Choir").deleteRecursively();
}

TEST_F (EndToEndWindowsTest, AnUnusedLibraryIsConfirmedIntoTheTrashAndOneInUseGetsTheNotice)
{
    const auto& inUse = audio_test::getRealLibrary();
    ASSERT_TRUE (inUse.libraryFolder.isDirectory());
    const auto spare = audio_test::copyOfRealLibrary ("Spare Kit");
    const auto filesInSpare = spare.findChildFiles (juce::File::findFilesAndDirectories, true).size();
    ASSERT_GT (filesInSpare, 0);
    const auto trashed = vesk::getTrashFolder().getChildFile ("files/Spare Kit");
    trashed.deleteRecursively();

    openEditor();
    auto* dialog = find<XciSonaplexProDeleteLibraryDialog>();
    auto* loading = find<XciSonaplexProLibraryLoadingDialog>();
    ASSERT_TRUE (dialog != nullptr && loading != nullptr);

    // Voice 0 plays the real library.
    chooseLibraryByClicks (0, inUse.name);
    ASSERT_TRUE (playUntil ([&]
                            { return !loading->isVisible() && voiceState (0) == (int) sonaplex::audio::TessivDSP::playing; }));
    ASSERT_EQ (view->getLibraryView (0).getSelectedLibraryName(), inUse.name);

    // On voice 1's list, the spare library's delete button (shown under the mouse) asks first.
    const auto deleteThroughVoiceOne = [this] (const juce::String& name)
    {
        click (view->getAudioControlsView().getXYPadControlsView().getVoiceButton (1));
        auto* tile = tileOf (1, name);
        ASSERT_NE (tile, nullptr) << name;
        auto& list = libraryView (1).getLibraryList();
        libraryView (1).getViewport().setViewPosition (libraryView (1).getViewport().getLocalPoint (tile, juce::Point<int>()));
        hover (*tile);
        auto* button = list.getDeleteButton (indexOfTile (list, *tile));
        ASSERT_NE (button, nullptr);
        // It shows once the hovered tile has been painted again.
        ASSERT_TRUE (pumpUntil ([button]
                                { return button->isShowing(); },
                                sonaplex::test::waitLimitMs))
            << "the delete button shows under the mouse";
        click (*button);
    };

    deleteThroughVoiceOne ("Spare Kit");
    ASSERT_TRUE (dialog->getFrame().isVisible());
    EXPECT_EQ (dialog->getLibraryName(), "Spare Kit");
    EXPECT_TRUE (dialog->getYesButton().isVisible());
    expectShownOnScreen ("delete-library-question", dialog->getFrame(), dialog->getFrame().getWindowBounds());

    click (dialog->getYesButton());
    ASSERT_TRUE (pumpUntil ([&]
                            { return !spare.exists(); },
                            sonaplex::test::waitLimitMs));
    EXPECT_FALSE (dialog->getFrame().isVisible());
    EXPECT_TRUE (trashed.isDirectory());
    EXPECT_EQ (trashed.findChildFiles (juce::File::findFilesAndDirectories, true).size(), filesInSpare) << "moved whole into the trash";
    EXPECT_TRUE (vesk::getTrashFolder().getChildFile ("info/Spare Kit.trashinfo").existsAsFile());

    for (int voice = 0; voice < UIHolderViewport::numVoices; ++voice)
        EXPECT_EQ (tileOf (voice, "Spare Kit"), nullptr) << "voice " << voice;

    // The library voice 0 plays gets the notice, with nothing to confirm, and stays.
    deleteThroughVoiceOne (inUse.name);
    ASSERT_TRUE (dialog->getFrame().isVisible());
    EXPECT_EQ (dialog->getLibraryName(), inUse.name);
    EXPECT_FALSE (dialog->getYesButton().isVisible());
    EXPECT_FALSE (dialog->getNoButton().isVisible());
    expectShownOnScreen ("delete-library-in-use", dialog->getFrame(), dialog->getFrame().getWindowBounds());

    click (dialog->getFrame().getCloseButton());
    EXPECT_TRUE (pumpUntil ([&]
                            { return !dialog->getFrame().isVisible(); },
                            sonaplex::test::waitLimitMs));
    EXPECT_TRUE (inUse.libraryFolder.isDirectory());
    EXPECT_NE (tileOf (1, inUse.name), nullptr);
    EXPECT_EQ (voiceState (0), (int) sonaplex::audio::TessivDSP::playing);
}

TEST_F (EndToEndWindowsTest, TheCorpusmakerButtonNamesTheFolderSearchedWhenTheProgramIsMissing)
{
    sonaplex::test::ScopedTempFolder prefix;
    ASSERT_EQ (setenv ("SONAPLEX_PREFIX", prefix.get().getFullPathName().toRawUTF8(), 1), 0);

    openEditor();
    auto* missing = find<XciSonaplexProCorpusmakerMissingDialog>();
    ASSERT_NE (missing, nullptr);

    click (view->getLibraryTopBar().getOpenBuilderButton());
    // The program is looked for off the message thread; the window comes with the answer.
    ASSERT_TRUE (pumpUntil ([&]
                            { return missing->getFrame().isVisible(); },
                            sonaplex::test::waitLimitMs));
    EXPECT_TRUE (missing->getMessageText().contains (prefix.get().getChildFile ("bin").getFullPathName() + "/")) << missing->getMessageText();
    expectShownOnScreen ("corpusmaker-missing", missing->getFrame(), missing->getFrame().getWindowBounds());

    click (missing->getAcknowledgeButton());
    EXPECT_TRUE (pumpUntil ([&]
                            { return !missing->getFrame().isVisible(); },
                            sonaplex::test::waitLimitMs));
    unsetenv ("SONAPLEX_PREFIX");
}

TEST_F (EndToEndWindowsTest, ChoosingALibraryShowsTheLoadingWindowUntilAllFourVoicesAreReady)
{
    const auto& real = audio_test::getRealLibrary();
    ASSERT_TRUE (real.libraryFolder.isDirectory());

    openEditor();
    auto* loading = find<XciSonaplexProLibraryLoadingDialog>();
    ASSERT_NE (loading, nullptr);
    editor_test::MessageRecorder ready (processor->getRouter(), AppMessageId::voiceLibraryReady);
    editor_test::MessageRecorder unchanged (processor->getRouter(), AppMessageId::voiceLibraryUnchanged);

    // Voice 1's loader waits as it begins checking the library's files, so the window is looked
    // at while the load is under way (the library is read fast once read before).
    auto& loader = dynamic_cast<SonaplexProSubProcessor*> (processor->getSubProcessor())->getVoice (1).getLoader();
    loader.setStepObserver (&heldLoad);
    heldLoad.holdAt (sonaplex::audio::LibraryLoader::Step::checkFiles);
    chooseLibraryByClicks (1, real.name);
    ASSERT_TRUE (heldLoad.waitUntilHolding());
    ASSERT_TRUE (loading->isVisible());
    EXPECT_EQ (view->getLowerViewMode(), UIHolderViewport::loadingWindowMode);
    expectShownOnScreen ("library-loading", *loading, loading->getPanelBounds());
    const auto panelCentre = editor->getLocalPoint (loading, loading->getPanelBounds().getCentre());
    auto* onTop = editor->getComponentAt (panelCentre);
    EXPECT_TRUE (onTop == loading || loading->isParentOf (onTop)) << "the list beneath takes no clicks";
    heldLoad.letGo();
    loader.setStepObserver (nullptr);

    // It stays while any voice has not reported.
    int reportsWhileShown = 0;
    ASSERT_TRUE (playUntil ([&]
                            {
                                if (loading->isVisible())
                                    reportsWhileShown = (int) (ready.values.size() + unchanged.values.size());
                                return !loading->isVisible(); }));
    EXPECT_LT (reportsWhileShown, 4);
    EXPECT_EQ (ready.joined(), "1");
    EXPECT_EQ (unchanged.joined(), "0,2,3");

    EXPECT_EQ (view->getLowerViewMode(), UIHolderViewport::libraryListMode);
    EXPECT_TRUE (view->getLibraryView (1).isVisible());
    EXPECT_TRUE (libraryView (1).isShowing());
    EXPECT_TRUE (tileOf (1, real.name)->getToggleState());
    // The window waits for the voice's outcome, not for its next block.
    EXPECT_TRUE (playUntil ([this]
                            { return voiceState (1) == (int) sonaplex::audio::TessivDSP::playing; }));
}

TEST_F (EndToEndWindowsTest, SaveTypedNameAndReturnWriteThePresetAndTheManagerShowsIt)
{
    const auto userPresets = vesk::getUserDataFolder().getChildFile ("Library/Presets/main");
    const auto saved = userPresets.getChildFile ("Evening Pad.preset");
    saved.deleteFile();

    openEditor();
    auto* saver = find<XciSonaplexProPresetSaver>();
    auto* bar = find<XmlTopBar>();
    auto* manager = find<XciSonaplexProConfigurationManagerView>();
    ASSERT_TRUE (saver != nullptr && bar != nullptr && manager != nullptr);

    auto* dialog = clickSaveForTheNameDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getEnteredText(), "Untitled");
    expectShownOnScreen ("preset-name-dialog", *dialog, dialog->getPanelBounds());

    // Typing replaces the selected name; Return is "OK".
    typeNameAndPressReturn ("Evening Pad");
    EXPECT_TRUE (saved.existsAsFile());
    EXPECT_NE (juce::parseXML (saved), nullptr);

    // "Manage..." of the preset drop-down, chosen as the menu would hand it on.
    auto* dropdown = bar->getPresetDropdown();
    ASSERT_NE (dropdown, nullptr);
    int manageId = 0;
    for (juce::PopupMenu::MenuItemIterator it (dropdown->getMenu(), true); it.next();)
        if (it.getItem().text == "Manage...")
            manageId = it.getItem().itemID;

    ASSERT_NE (manageId, 0);
    dropdown->makeChoiceHandler ({}) (manageId);
    ASSERT_TRUE (manager->getFrame().isVisible());
    EXPECT_EQ (manager->getFrame().getWindowTitle(), "Presets");
    auto* list = manager->getListView();
    ASSERT_NE (list, nullptr);
    // The manager lists the folder off the message thread: the saved preset shows once the disk
    // has answered.
    juce::StringArray listed;
    EXPECT_TRUE (pumpUntil ([&]
                            {
                                listed.clear();
                                for (int row = 0; row < list->getNumRows(); ++row)
                                    if (auto file = list->getFile (row))
                                        listed.add (file->getDisplayName());
                                return listed.contains ("Evening Pad"); },
                            sonaplex::test::waitLimitMs))
        << listed.joinIntoString ("|");
    expectShownOnScreen ("preset-manager", manager->getFrame(), manager->getFrame().getTitleBounds());

    click (manager->getFrame().getCloseButton());
    EXPECT_TRUE (pumpUntil ([&]
                            { return !manager->getFrame().isVisible(); },
                            sonaplex::test::waitLimitMs));
}

TEST_F (EndToEndWindowsTest, PanelsBroughtForwardBehindTheNameDialogLeaveItTheKeys)
{
    openEditor();
    auto* dialog = clickSaveForTheNameDialog();
    ASSERT_NE (dialog, nullptr);
    auto& field = *dialog->getTextEditor();

    // Behind the open dialog a load ends and a preset arrives: the main view brings the library
    // views and the voice's tabs forward. The keys stay with the field at once, not only after
    // the dialog has taken them back.
    processor->getRouter().sendMessage ({AppMessageId::libraryLoading, false});
    EXPECT_TRUE (field.hasKeyboardFocus (false)) << "after the load's end";
    view->presetChanged();
    EXPECT_TRUE (field.hasKeyboardFocus (false)) << "after a preset";

    typeNameAndPressReturn ("Night Drive");
    EXPECT_TRUE (vesk::getUserDataFolder().getChildFile ("Library/Presets/main/Night Drive.preset").existsAsFile());
}

TEST_F (EndToEndWindowsTest, EveryListShowsOnlyTheFoldersItsTilesCanLoad)
{
    const auto& real = audio_test::getRealLibrary();
    ASSERT_TRUE (real.libraryFolder.isDirectory());

    // Whole libraries, each in a folder whose name a selection refuses.
    const juce::StringArray refused{".Hidden Kit", "~Old Kit", "Tab\tKit", juce::String::repeatedString ("Long", 51)};

    std::list<ScopedFolder> copies;

    for (const auto& name : refused)
    {
        // Joined by hand: JUCE reads a leading "~" of a child's name as a home folder.
        copies.emplace_back (juce::File (getLibrariesFolder().getFullPathName() + "/" + name));
        ASSERT_TRUE (real.libraryFolder.copyDirectoryTo (copies.back().folder)) << name;
    }

    openEditor();

    for (int voice = 0; voice < UIHolderViewport::numVoices; ++voice)
    {
        auto& list = libraryView (voice).getLibraryList();
        // Listed once the looks at the disk, off the message thread, answer.
        ASSERT_TRUE (playUntil ([&]
                                { return !list.isLookingForLibraries() && !libraryView (voice).getBottomBar().isCounting(); }));
        juce::StringArray tiles;

        for (int i = 0; i < list.getNumTiles(); ++i)
            tiles.add (list.getTile (i)->getButtonText());

        EXPECT_TRUE (tiles.contains (real.name)) << "voice " << voice;
        EXPECT_EQ (tiles[tiles.size() - 1], LibraryList::shopTileText) << "voice " << voice;

        for (const auto& name : refused)
            EXPECT_FALSE (tiles.contains (name)) << "voice " << voice << " lists " << name.quoted();

        EXPECT_EQ (libraryView (voice).getBottomBar().getNumberOfLibraries(), list.getNumTiles() - 1) << "voice " << voice;
    }
}

TEST_F (EndToEndWindowsTest, AfterTheShopTileTheVoicesOwnLibraryTileCanBeChosenAgain)
{
    const auto& real = audio_test::getRealLibrary();
    ASSERT_TRUE (real.libraryFolder.isDirectory());
    // The shop page opens (into a recorder) rather than a notice that no site is set.
    sonaplex::test::RecordingOpener opener;

    openEditor();
    processor->getStore().getGlobalConfig().setValue (juce::Identifier (kMakerWebsiteSetting), "https://shop.example.test/");
    chooseLibraryUntilItPlays (0, real.name);

    auto& list = libraryView (0).getLibraryList();
    auto& viewport = libraryView (0).getViewport();
    auto* own = tileOf (0, real.name);
    auto* shop = tileOf (0, LibraryList::shopTileText);
    ASSERT_TRUE (own != nullptr && shop != nullptr);
    editor_test::MessageRecorder loadingMessages (processor->getRouter(), AppMessageId::libraryLoading);

    const auto clickTile = [&] (juce::Button& tile)
    {
        viewport.setViewPosition (viewport.getLocalPoint (&tile, juce::Point<int>()));
        click (tile);
        // The shop tile's timer turns its tile on 500 ms after the click that chose it.
        ASSERT_TRUE (pumpUntil ([&]
                                { return !list.isTimerRunning(); },
                                sonaplex::test::waitLimitMs));
    };

    clickTile (*shop);
    ASSERT_TRUE (shop->getToggleState());
    ASSERT_FALSE (own->getToggleState());

    clickTile (*own);
    EXPECT_TRUE (own->getToggleState());
    EXPECT_FALSE (shop->getToggleState());
    EXPECT_EQ (list.getSelectedLibraryName(), real.name);
    EXPECT_TRUE (loadingMessages.values.empty()) << "the voice keeps its library: " << loadingMessages.joined();
    EXPECT_EQ (voiceState (0), (int) sonaplex::audio::TessivDSP::playing);

    // Its tile shows the choice: the selected panel, and the open button beside it.
    const auto tile = own->createComponentSnapshot (own->getLocalBounds());
    EXPECT_EQ (tile.getPixelAt (60, 30), juce::Colour (0xff6c859d));
    EXPECT_TRUE (list.getOpenButton (indexOfTile (list, *own))->isShowing());
}

TEST_F (EndToEndWindowsTest, ALibraryHoldingALinkToTheRootListsItsSoundsWithoutSearchingThere)
{
    const auto& real = audio_test::getRealLibrary();
    ASSERT_TRUE (real.libraryFolder.isDirectory());
    const ScopedFolder linked (audio_test::copyOfRealLibrary ("Rooted Kit"));
    ASSERT_TRUE (linked.folder.isDirectory());
    const ScopedLink link (juce::File ("/"), linked.folder.getChildFile ("everything"));
    ASSERT_TRUE (link.made);

    openEditor();

    {
        const sonaplex::test::Watchdog watchdog ("choosing a library that holds a link to \"/\"");
        chooseLibraryUntilItPlays (3, "Rooted Kit");
    }

    // The notice of what the search passed over names the link, and the user closes it.
    vesk::GenericDialog* notice = nullptr;
    ASSERT_TRUE (pumpUntil ([&]
                            { return (notice = findShownDialogSaying ("passed over")) != nullptr; },
                            sonaplex::test::waitLimitMs));
    EXPECT_TRUE (notice->getTextComponent().getText().getText().contains ("everything")) << notice->getTextComponent().getText().getText();
    ASSERT_GT (notice->getNumButtons(), 0);
    click (*notice->getButton (0));
    ASSERT_TRUE (pumpUntil ([&]
                            { return findShownDialogSaying ("passed over") == nullptr; },
                            sonaplex::test::waitLimitMs));

    // Its open button: the sounds of its own database, as the real library lists them.
    auto& list = libraryView (3).getLibraryList();
    auto* tile = tileOf (3, "Rooted Kit");
    ASSERT_NE (tile, nullptr);
    // The open button shows beside the selected tile once the list has laid it out.
    auto* open = list.getOpenButton (indexOfTile (list, *tile));
    ASSERT_NE (open, nullptr);
    ASSERT_TRUE (pumpUntil ([open]
                            { return open->isShowing(); },
                            sonaplex::test::waitLimitMs));
    {
        const sonaplex::test::Watchdog watchdog ("opening a library that holds a link to \"/\"");
        click (*open);
    }

    ASSERT_EQ (view->getLowerViewMode(), UIHolderViewport::sampleBrowserMode);
    auto& sounds = libraryView (3).getFileBrowser().getSoundList();
    juce::StringArray names;

    for (int i = 0; i < sounds.getNumRows(); ++i)
        names.add (sounds.getRow (i)->getDisplayName());

    const auto listed = audio_test::runSqlite (audio_test::databaseOf (linked.folder), "SELECT filename FROM hashcodeTOfilename WHERE hashcodeInt != 1111111 ORDER BY LOWER(filename);");
    ASSERT_EQ (listed.exitCode, 0) << listed.output;
    auto expected = juce::StringArray::fromLines (listed.output.trim());
    ASSERT_FALSE (expected.isEmpty());
    EXPECT_EQ (names, expected);
}

TEST_F (EndToEndWindowsTest, TheVisualiserPairsEachInputBlockWithTheOutputOfTheSameMoment)
{
    const auto& real = audio_test::getRealLibrary();
    ASSERT_TRUE (real.libraryFolder.isDirectory());
    double rate = 0.0;
    const auto amen = audio_test::readAudio (real.mediaFolder.getChildFile ("loop_amen.wav"), rate);
    ASSERT_GT (amen.getNumSamples(), 0);
    input.assign (amen.getReadPointer (0), amen.getReadPointer (0) + amen.getNumSamples());

    openEditor();
    chooseLibraryUntilItPlays (0, real.name);
    // Voice 0 alone at its corner, wet only: the output the processor posts sounds.
    setReal (0, 1.0f);
    setReal (10, 0.0f);
    setReal (11, 1.0f);
    ASSERT_TRUE (playUntil ([this]
                            { return lastOutput.getRMSLevel (0, 0, lastOutput.getNumSamples()) > 1.0e-3f; }));

    auto* engine = dynamic_cast<SonaplexProSubProcessor*> (processor->getSubProcessor());
    ASSERT_NE (engine, nullptr);
    engine->deliverPosts();
    editor_test::MessageRecorder inputs (processor->getRouter(), "processorInputKey");
    editor_test::MessageRecorder outputs (processor->getRouter(), "processorBufferKey");

    // Host blocks filling the visualiser's window, posted by the processor in one batch.
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int b = 0; b < SampleRing::windowSize / blockSize; ++b)
        renderBlock (block, midi);

    const auto flatten = [] (const std::vector<juce::var>& blocks)
    {
        std::vector<float> samples;

        for (const auto& value : blocks)
            if (const auto* elements = value.getArray())
                for (const auto& element : *elements)
                    samples.push_back ((float) (double) element);

        return samples;
    };

    ASSERT_TRUE (pumpUntil ([&]
                            { return flatten (inputs.values).size() >= (size_t) SampleRing::windowSize
                                     && flatten (outputs.values).size() >= (size_t) SampleRing::windowSize; },
                            sonaplex::test::waitLimitMs));
    const auto in = flatten (inputs.values);
    const auto out = flatten (outputs.values);
    ASSERT_EQ (in.size(), (size_t) SampleRing::windowSize);
    ASSERT_EQ (out.size(), (size_t) SampleRing::windowSize);
    EXPECT_TRUE (std::any_of (out.begin(), out.end(), [] (float x)
                              { return std::abs (x) > 1.0e-4f; }))
        << "the voice sounds";

    // The newest pairs, newest first: each input sample beside the output sample of its moment.
    std::array<SamplePair, SampleRing::windowSize> window;
    ASSERT_TRUE (view->getOscilloscope().getDrawer().getRing().copyNewest (window));
    int mismatched = 0;

    for (size_t i = 0; i < window.size(); ++i)
    {
        const auto moment = window.size() - 1 - i;

        if (window[i].input != in[moment] || window[i].output != out[moment])
            ++mismatched;
    }

    EXPECT_EQ (mismatched, 0) << "of " << window.size() << " pairs";
}

TEST_F (EndToEndWindowsTest, ANameTypedAfterAClickIntoTheFieldReplacesTheShownName)
{
    const auto userPresets = vesk::getUserDataFolder().getChildFile ("Library/Presets/main");
    const auto saved = userPresets.getChildFile ("Evening Pad.preset");
    const auto appended = userPresets.getChildFile ("UntitledEvening Pad.preset");
    saved.deleteFile();
    appended.deleteFile();

    openEditor();
    auto* dialog = clickSaveForTheNameDialog();
    ASSERT_NE (dialog, nullptr);
    auto* field = dialog->getTextEditor();
    ASSERT_EQ (field->getText(), "Untitled");
    EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, 8));

    // The selected name is drawn as text, dark on the white field, not in a placeholder's grey.
    const auto shown = field->createComponentSnapshot (field->getLocalBounds());
    int dark = 0;

    for (int y = 0; y < shown.getHeight(); ++y)
        for (int x = 0; x < shown.getWidth(); ++x)
            dark += shown.getPixelAt (x, y).getBrightness() < 0.3f ? 1 : 0;

    EXPECT_GT (dark, 40) << "pixels of the name's glyphs";

    // A click into the field, right of the name, as a user clicks before typing: the whole name
    // stays selected, so the typed name replaces it.
    clickAt (editor->getLocalPoint (field, juce::Point<int> (field->getWidth() - 30, field->getHeight() / 2)));
    EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, 8));
    typeNameAndPressReturn ("Evening Pad");
    EXPECT_TRUE (saved.existsAsFile());
    EXPECT_FALSE (appended.exists());
}
