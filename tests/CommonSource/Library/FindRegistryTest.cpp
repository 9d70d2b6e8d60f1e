// Find's news: the sounds of a library found in a new place reach every voice that names that
// library, whatever its reader is doing, and no voice that names another library of its name. And
// the news that a library's folder was seen back reaches the voices that found it gone.
#include "AudioTestLibraries.h"
#include "LoaderStepLog.h"
#include "MessagePump.h"
#include "TestEnvironment.h"
#include "VoiceTestRig.h"

#include <CommonSource/Audio/Library/FindRegistry.h>
#include <CommonSource/Audio/Library/LibraryPlacement.h>
#include <CommonSource/Audio/Library/RegularFiles.h>
#include <Source/Constants/LibraryFolders.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

using namespace sonaplex::audio;
using namespace sonaplex::audio::test;
using Step = LibraryLoader::Step;

namespace
{
// A library of the real sounds with media of its own, one sound of which moves to another folder
// (missing) until Find stores that folder as where its sounds are.
struct MovedSoundKit
{
    explicit MovedSoundKit (const juce::String& libraryName)
        : name (libraryName)
        , media (getLibrariesFolder().getSiblingFile ("media of " + libraryName))
        , found (getLibrariesFolder().getSiblingFile ("found sounds of " + libraryName))
    {
        media.deleteRecursively();
        found.deleteRecursively();
        ok = getRealLibrary().mediaFolder.copyDirectoryTo (media) && found.createDirectory() && buildLibrary (media, name, getLibrariesFolder()) != juce::File();
        library = getLibrariesFolder().getChildFile (name);
        samplesPath = library.getChildFile ("NewSamplesPath.txt");
        original = samplesPath.existsAsFile() ? samplesPath.loadFileAsString() : juce::String();
    }

    /** Its sound moved away, its samples path as it was built: its files are missing. */
    bool breakIt() const
    {
        const auto sound = media.getChildFile ("loop_amen.wav");
        if (sound.existsAsFile() && !sound.moveFileTo (found.getChildFile ("loop_amen.wav")))
            return false;
        return samplesPath.replaceWithText (original);
    }

    /** What Find does: the folder the sound is in stored, and the news told to every voice. */
    void find() const
    {
        samplesPath.replaceWithText (found.getFullPathName());
        FindRegistry::shared().soundsFound (name, getLibrariesFolder());
    }

    juce::String path() const { return library.getFullPathName(); }

    const juce::String name;
    const juce::File media, found;
    juce::File library, samplesPath;
    juce::String original;
    bool ok = false;
};

// Holds the thread that makes the n-th look at a file (a stat through RegularFiles::lookAt) off
// the message thread, until let go; or counts the looks.
class LookHold
{
public:
    explicit LookHold (const juce::File& file, int holdAtLook = 0)
        : path (file.getFullPathName())
        , holdAt (holdAtLook)
    {
        current.store (this);
        RegularFiles::setLookHook (&look);
    }

    ~LookHold()
    {
        RegularFiles::setLookHook (nullptr);
        letGo();
        current.store (nullptr);
    }

    /** Runs the message loop until a thread is held (at most the wait limit). */
    bool waitUntilHolding()
    {
        return sonaplex::test::pumpUntil ([this]
                                          {
                                              const std::lock_guard<std::mutex> lock (mutex);
                                              return holding; },
                                          sonaplex::test::waitLimitMs);
    }

    void letGo()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        released = true;
        changed.notify_all();
    }

    int looks()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return count;
    }

private:
    static void look (const char* at)
    {
        if (auto* hold = current.load())
            hold->met (juce::String::fromUTF8 (at));
    }

    void met (const juce::String& at)
    {
        if (at != path || juce::MessageManager::existsAndIsCurrentThread())
            return;
        std::unique_lock<std::mutex> lock (mutex);
        if (++count != holdAt)
            return;
        holding = true;
        changed.wait_for (lock, std::chrono::milliseconds (sonaplex::test::waitLimitMs), [this]
                          { return released; });
    }

    static inline std::atomic<LookHold*> current{nullptr};
    const juce::String path;
    const int holdAt;
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    bool holding = false, released = false;
};

bool sounds (VoiceTestRig& rig)
{
    const auto out = rig.render (noise (1.0, 0.3f, 3));
    return rmsOf (out, out.size() / 2, out.size() / 2) > 1.0e-4;
}
} // namespace

TEST (FindRegistry, FindLandingAtAnyMomentOfAReadOfTheLibraryHasTheVoicePlayItAndNeverTellsTheFilesMissingAgain)
{
    // A voice chooses a library whose sound moved away, as a session names it. Find lands while
    // the choice's read runs (as each of its steps begins, at each of its looks at the samples
    // path, the stamps between which it is read again and the last one included, once it has
    // returned with its findings carried), or once the failure was told. However it lands, the
    // voice reads the library again and plays it, and nothing about its files missing reaches the
    // listeners (the missing-files window) after the Find.
    const MovedSoundKit kit ("Found Kit");
    ASSERT_TRUE (kit.ok);
    ASSERT_TRUE (kit.breakIt());

    // How many looks at the samples path the choice's failed read makes.
    int looks = 0;
    {
        LookHold counter (kit.samplesPath);
        VoiceTestRig rig;
        ASSERT_TRUE (rig.chooseAndWait (kit.path()));
        ASSERT_EQ (rig.events.outcomes, std::vector<bool>{false});
        ASSERT_TRUE (rig.runUntil ([&]
                                   { return !rig.events.missingLibraries.isEmpty(); }));
        looks = counter.looks();
    }
    ASSERT_GE (looks, 3) << "two stamps and the read's own look at least";

    struct Moment
    {
        juce::String what;
        std::optional<Step> step; // held as the read begins it
        int look = 0;             // held at the n-th look at the samples path
        bool afterRead = false;   // held once the read returned, its findings carried
    };
    std::vector<Moment> moments;
    for (const auto step : {Step::locate, Step::findDatabase, Step::openDatabase, Step::checkFiles})
        moments.push_back ({juce::String ("as the read begins ") + nameOf (step), step});
    for (int look = 1; look <= looks; ++look)
        moments.push_back ({"at the read's look " + juce::String (look) + " of " + juce::String (looks) + " at the samples path", std::nullopt, look});
    moments.push_back ({"once the read returned", std::nullopt, 0, true});
    moments.push_back ({"once the failure was told", std::nullopt});

    for (const auto& moment : moments)
    {
        SCOPED_TRACE (moment.what);
        ASSERT_TRUE (kit.breakIt());
        StepLog log; // outlives the voice, whose loader calls it
        LookHold hold (kit.samplesPath, moment.look);
        VoiceTestRig rig;
        rig.voice->getLoader().setStepObserver (&log);
        if (moment.step.has_value())
            log.holdAt (*moment.step);
        if (moment.afterRead)
            log.holdAfterRead();
        rig.voice->chooseLibrary (kit.path(), {}, {});

        if (moment.step.has_value() || moment.afterRead)
            ASSERT_TRUE (log.waitUntilHolding());
        else if (moment.look > 0)
            ASSERT_TRUE (hold.waitUntilHolding());
        else
            ASSERT_TRUE (rig.runUntil ([&]
                                       { return !rig.voice->isAwaitingOutcome() && !rig.events.missingLibraries.isEmpty(); }));
        const auto missingBefore = rig.events.missingLibraries.size();
        kit.find();
        log.letGo();
        hold.letGo();

        // The session's audio asks for it: it plays what was found.
        rig.setLibraryPath (kit.path());
        ASSERT_TRUE (rig.playUntilPlaying()) << "steps " << log.taken().joinIntoString (" ") << "; told " << rig.events.messages.joinIntoString ("\n");
        rig.runUntil ([]
                      { return false; },
                      200);
        EXPECT_EQ (rig.events.missingLibraries.size(), missingBefore) << "its files were told missing after the Find";
        EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n");
        EXPECT_TRUE (sounds (rig));
        rig.voice->getLoader().setStepObserver (nullptr);
    }
}

TEST (FindRegistry, FindReachesTheVoicesNamingTheLibraryItMendedHoweverSpelledAndNoOtherOfItsName)
{
    // Three voices name the library as the libraries folder has it, through a link to the
    // libraries folder, and a library of the same name in a folder below the libraries folder
    // (another library). Each fails on a moved sound; Find mends the first.
    const MovedSoundKit kit ("Mended Kit");
    ASSERT_TRUE (kit.ok);
    ASSERT_TRUE (kit.breakIt());
    sonaplex::test::ScopedTempFolder temp;
    const auto link = temp.get().getChildFile ("libraries-link");
    ASSERT_EQ (::symlink (getLibrariesFolder().getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    const auto namesake = getLibrariesFolder().getChildFile ("Namesakes").getChildFile (kit.name);
    namesake.getParentDirectory().deleteRecursively();
    ASSERT_TRUE (namesake.getParentDirectory().createDirectory());
    ASSERT_TRUE (kit.library.copyDirectoryTo (namesake));

    const struct
    {
        const char* what;
        juce::String path;
        bool isMended;
    } voices[] = {
        {"as the libraries folder has it", kit.path(), true},
        {"through a link to the libraries folder", link.getChildFile (kit.name).getFullPathName(), true},
        {"another library of its name", namesake.getFullPathName(), false},
    };
    std::vector<std::unique_ptr<VoiceTestRig>> rigs;
    for (const auto& voice : voices)
    {
        SCOPED_TRACE (voice.what);
        rigs.push_back (std::make_unique<VoiceTestRig>());
        ASSERT_TRUE (rigs.back()->chooseAndWait (voice.path));
        EXPECT_EQ (rigs.back()->events.outcomes, std::vector<bool>{false});
    }

    kit.find();
    for (size_t i = 0; i < rigs.size(); ++i)
    {
        SCOPED_TRACE (voices[i].what);
        auto& rig = *rigs[i];
        rig.setLibraryPath (voices[i].path);
        if (voices[i].isMended)
        {
            ASSERT_TRUE (rig.playUntilPlaying()) << rig.events.messages.joinIntoString ("\n");
            EXPECT_EQ (rig.events.readsAgain, 1);
            EXPECT_TRUE (sounds (rig));
        }
        else
        {
            ASSERT_TRUE (rig.runUntil ([&]
                                       { return rig.voice->getNumLoadsFinished() > 0 && !rig.voice->isLoaderBusy(); }));
            EXPECT_EQ (rig.events.readsAgain, 0) << "a library of the same name was read again";
            EXPECT_EQ (rig.events.outcomes, std::vector<bool>{false});
            EXPECT_NE (rig.voice->getState(), TessivDSP::playing);
        }
    }
    rigs.clear();
    namesake.getParentDirectory().deleteRecursively();
}

TEST (FindRegistry, AFoundLibrarysKeyIsTheOneItsFailuresAreKnownBy)
{
    // However the libraries folder is spelled (plainly, through a link), the key Find gives a
    // library of it is the one the failure record knows the library by, without a look at the disk.
    const auto& real = getRealLibrary();
    sonaplex::test::ScopedTempFolder temp;
    const auto link = temp.get().getChildFile ("data-link");
    ASSERT_EQ (::symlink (getLibrariesFolder().getParentDirectory().getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    for (const auto& root : {getLibrariesFolder(), link.getChildFile (getLibrariesFolder().getFileName())})
    {
        SCOPED_TRACE (root.getFullPathName());
        EXPECT_EQ (FindRegistry::keyOfLibraryNamed (real.name, root), LibraryPlacement::libraryKeyOf (root.getChildFile (real.name).getFullPathName(), root));
    }
    for (const auto* name : {"", ".", "..", "a/b"})
        EXPECT_TRUE (FindRegistry::keyOfLibraryNamed (name, getLibrariesFolder()).isEmpty()) << name;
}

TEST (FindRegistry, ALibraryFolderSeenBackIsReadAgainByTheVoicesThatFoundItGoneAndByNoOther)
{
    // Each voice's audio asks for its library, as a session restored does, and fails. Then an
    // editor sees the folder of the first library in the libraries folder (its name box reads it
    // again once the library is put back, or before, on its way back): the voices that found that
    // library gone read it again, told as a load begins, and play it, or are silent again without
    // a second line; a voice that found its library there but failing otherwise, and one whose
    // gone library is another, read nothing.
    const MovedSoundKit kit ("Back Kit");
    ASSERT_TRUE (kit.ok);
    const MovedSoundKit broken ("Broken Kit");
    ASSERT_TRUE (broken.ok);
    ASSERT_TRUE (broken.breakIt());
    const auto away = kit.library.getSiblingFile ("Back Kit away");
    const auto otherGone = getLibrariesFolder().getChildFile ("Never Built");

    const struct
    {
        const char* what;
        juce::String path;
        bool readsAgain;
    } voices[] = {
        {"the library gone", kit.path(), true},
        {"the same library gone, a second voice", kit.path(), true},
        {"a library there whose sounds are missing", broken.path(), false},
        {"another library gone", otherGone.getFullPathName(), false},
    };

    for (const auto isPutBack : {true, false})
    {
        SCOPED_TRACE (isPutBack ? "put back" : "seen on its way back, still away");
        ASSERT_TRUE (kit.library.moveFileTo (away));
        std::vector<std::unique_ptr<VoiceTestRig>> rigs;
        for (const auto& voice : voices)
        {
            SCOPED_TRACE (voice.what);
            rigs.push_back (std::make_unique<VoiceTestRig>());
            auto& rig = *rigs.back();
            rig.askFor (voice.path, true);
            ASSERT_TRUE (rig.runUntil ([&]
                                       { return !rig.events.outcomes.empty() && !rig.voice->isAwaitingOutcome() && rig.voice->getNumLoadsFinished() > 0 && !rig.voice->isLoaderBusy(); }));
            ASSERT_EQ (rig.events.outcomes.back(), false);
        }
        std::vector<int> linesBefore;
        std::vector<size_t> outcomesBefore;
        for (const auto& rig : rigs)
        {
            linesBefore.push_back (rig->events.lines.size());
            outcomesBefore.push_back (rig->events.outcomes.size());
        }

        if (isPutBack)
        {
            ASSERT_TRUE (away.moveFileTo (kit.library));
        }
        FindRegistry::shared().folderSeen (kit.name, getLibrariesFolder());
        FindRegistry::shared().folderSeen (broken.name, getLibrariesFolder());

        for (size_t i = 0; i < rigs.size(); ++i)
        {
            SCOPED_TRACE (voices[i].what);
            auto& rig = *rigs[i];
            EXPECT_EQ (rig.events.readsAgain, voices[i].readsAgain ? 1 : 0);
            if (voices[i].readsAgain && isPutBack)
            {
                ASSERT_TRUE (rig.playUntilPlaying()) << rig.events.messages.joinIntoString ("\n");
                EXPECT_TRUE (sounds (rig));
            }
            else
            {
                ASSERT_TRUE (rig.runUntil ([&]
                                           { return !rig.voice->isAwaitingOutcome() && !rig.voice->isLoaderBusy(); }));
                rig.runUntil ([]
                              { return false; },
                              300);
                EXPECT_EQ (rig.events.outcomes.size(), outcomesBefore[i] + (voices[i].readsAgain ? 1 : 0));
                EXPECT_NE (rig.voice->getState(), TessivDSP::playing);
            }
            EXPECT_EQ (rig.events.lines.size(), linesBefore[i]) << rig.events.messages.joinIntoString ("\n");
        }
        rigs.clear();
        if (!isPutBack)
        {
            ASSERT_TRUE (away.moveFileTo (kit.library));
        }
    }
}
