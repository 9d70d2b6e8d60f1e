// The sample browser of one library: a 360 x 486 file browser listing five sounds of a small
// library (its database made by sqlite3 in a temporary folder of the page's own, removed with the
// page), the second sound selected and drawn in the range editor, and the third muted.

#include "../GalleryPage.h"

#include <Source/LibraryBrowser/FileBrowser.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/messaging/MessageRouterProxy.h>

namespace sonaplex::gallery
{
namespace
{
    /** A library folder with a 44100 Hz database naming five sounds, removed on destruction. */
    struct ExampleSounds
    {
        // A folder name not yet in use is picked, so a second page open at the same time, or a
        // folder left from an earlier run, is not touched.
        ExampleSounds()
            : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gallery_sounds", {}))
        {
            library = folder.getChildFile ("Paper Engines");
            // The 44100 in the path is the rate the page sets on the sound list before it loads
            // the library; change both together. The parent folders are created first, because
            // sqlite3 creates a database file but not its directories.
            const auto database = library.getChildFile ("Clustering/44100/Clustered_44100_256.db");
            database.getParentDirectory().createDirectory();

            juce::String sql ("CREATE TABLE hashcodeTOfilename (hashcodeInt INT, hashcode INT, filename TEXT, fileURL TEXT);"
                              "CREATE TABLE AllTablesSC (ID INT, name INT);");
            // The names go into the SQL between single quotes just as they are, so a name added
            // here must not contain an apostrophe.
            const juce::StringArray names{"Crank_Long.wav", "Door_Slam.wav", "Gear_Tick.aif", "Press_Hiss.ogg", "Valve_Pop.flac"};

            // Numbers start at 1 and tie the two tables together. For i = 1 the rows are
            // (2,2,'Door_Slam.wav','') and (2,2).
            for (int i = 0; i < names.size(); ++i)
                sql << "INSERT INTO hashcodeTOfilename VALUES (" << (i + 1) << "," << (i + 1) << ",'" << names[i] << "','');"
                    << "INSERT INTO AllTablesSC VALUES (" << (i + 1) << "," << (i + 1) << ");";

            // The arguments go as a list, so the whole SQL text reaches sqlite3 as one argument.
            // The flags of 0 ask for no captured output. The wait, ten seconds at most, lets the
            // database be written before the browser loads it; if the start fails, the constructor
            // carries on without one.
            juce::ChildProcess sqlite;
            if (sqlite.start (juce::StringArray{"sqlite3", database.getFullPathName(), sql}, 0))
                sqlite.waitForProcessToFinish (10000);

            media = folder.getChildFile ("media");
            media.createDirectory();
            // Only names[1], the sound the page selects, gets an audio file; the other four exist
            // as database rows alone.
            writeSlam (media.getChildFile (names[1]));
        }

        /** Three seconds of a decaying low thump with a rattle, mono at 44100 Hz. */
        static void writeSlam (const juce::File& file)
        {
            juce::AudioBuffer<float> sound (1, 3 * 44100);
            // The fixed seed gives the same rattle, and so the same drawn waveform, on every run.
            juce::Random noise (7);
            for (int i = 0; i < sound.getNumSamples(); ++i)
            {
                const auto t = (double) i / 44100.0;
                // The thump is a 70 Hz sine. After one second its envelope is down to about 0.08
                // while that of the rattle is near 0.0025, so the noise is heard only at the
                // start.
                const auto body = std::sin (2.0 * juce::MathConstants<double>::pi * 70.0 * t) * std::exp (-2.5 * t);
                const auto rattle = (noise.nextDouble() * 2.0 - 1.0) * 0.3 * std::exp (-6.0 * t);
                sound.setSample (0, i, (float) (0.8 * body + rattle));
            }

            juce::WavAudioFormat wav;
            // Once made, the writer owns the stream. Its destruction at the end of the function
            // completes the WAV header and closes the file, so the file is whole when writeSlam
            // returns.
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
            if (writer != nullptr)
                writer->writeFromAudioSampleBuffer (sound, 0, sound.getNumSamples());
        }

        ~ExampleSounds() { folder.deleteRecursively(); }

        juce::File folder, library, media;
    };

    class SampleBrowserPage : public juce::Component
    {
    public:
        SampleBrowserPage()
            : proxy (router)
            , config (makeConfig (proxy))
            , browser (config)
        {
            // The order counts: the rate is chosen before the library is loaded, and the play
            // states and the selection come after, when there are sounds to apply them to.
            browser.getSoundList().setSampleRate ("44100");
            browser.loadLibrary (sounds.media.getFullPathName(), sounds.library.getFullPathName());
            // One flag for each of the five sounds; the 0 mutes the third. The selection below
            // counts from zero, so 1 is the second sound, the one with audio on disk.
            browser.setPlayStates ("1,1,0,1,1");
            browser.getSoundList().select (1, false);
            addAndMakeVisible (browser);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff0f151a));
            drawCaption (g, "sample browser", browser.getBounds());
        }

        void resized() override { browser.setBounds (20, 30, 360, 486); }

    private:
        // Static, because it runs in the initialiser list before the page is complete. The result
        // keeps the proxy's address, so proxy must be declared before config and outlive it.
        static vesk::ObjConfig makeConfig (vesk::MessageRouterProxy& routerProxy)
        {
            vesk::ObjConfig made;
            made.router = &routerProxy;
            return made;
        }

        // Declared first, so the files exist before the browser is built and the folder is deleted
        // only after the browser is gone.
        ExampleSounds sounds;
        vesk::MessageRouter router;
        vesk::MessageRouterProxy proxy;
        vesk::ObjConfig config;
        FileBrowser browser;
    };

    // Building this page runs sqlite3 and waits for it, so the call may take noticeably longer
    // than for a page made of controls alone.
    const GalleryPageRegistration sampleBrowserPage ("samples", []
                                                     { return std::make_unique<SampleBrowserPage>(); });
} // namespace
} // namespace sonaplex::gallery
