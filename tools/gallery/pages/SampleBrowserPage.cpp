// The sample browser of one library: a 360 x 486 file browser listing five sounds of a small
// library (its database made by sqlite3 in a temporary folder of the page's own, removed with the
// page), the second sound selected and the third muted.

#include "../GalleryPage.h"

#include <Source/LibraryBrowser/FileBrowser.h>
#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/messaging/MessageRouterProxy.h>

namespace sonaplex::gallery
{
namespace
{
    /** A library folder with a 44100 Hz database naming five sounds, removed on destruction. */
    struct ExampleSounds
    {
        ExampleSounds()
            : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gallery_sounds", {}))
        {
            library = folder.getChildFile ("Paper Engines");
            const auto database = library.getChildFile ("Clustering/44100/Clustered_44100_256.db");
            database.getParentDirectory().createDirectory();

            juce::String sql ("CREATE TABLE hashcodeTOfilename (hashcodeInt INT, hashcode INT, filename TEXT, fileURL TEXT);"
                              "CREATE TABLE AllTablesSC (ID INT, name INT);");
            const juce::StringArray names{"Crank_Long.wav", "Door_Slam.wav", "Gear_Tick.aif", "Press_Hiss.ogg", "Valve_Pop.flac"};

            for (int i = 0; i < names.size(); ++i)
                sql << "INSERT INTO hashcodeTOfilename VALUES (" << (i + 1) << "," << (i + 1) << ",'" << names[i] << "','');"
                    << "INSERT INTO AllTablesSC VALUES (" << (i + 1) << "," << (i + 1) << ");";

            juce::ChildProcess sqlite;
            if (sqlite.start (juce::StringArray{"sqlite3", database.getFullPathName(), sql}, 0))
                sqlite.waitForProcessToFinish (10000);
        }

        ~ExampleSounds() { folder.deleteRecursively(); }

        juce::File folder, library;
    };

    class SampleBrowserPage : public juce::Component
    {
    public:
        SampleBrowserPage()
            : proxy (router)
            , config (makeConfig (proxy))
            , browser (config)
        {
            browser.getSoundList().setSampleRate ("44100");
            browser.loadLibrary (sounds.folder.getChildFile ("media").getFullPathName(), sounds.library.getFullPathName());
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
        static vesk::ObjConfig makeConfig (vesk::MessageRouterProxy& routerProxy)
        {
            vesk::ObjConfig made;
            made.router = &routerProxy;
            return made;
        }

        ExampleSounds sounds;
        vesk::MessageRouter router;
        vesk::MessageRouterProxy proxy;
        vesk::ObjConfig config;
        FileBrowser browser;
    };

    const GalleryPageRegistration sampleBrowserPage ("samples", []
                                                     { return std::make_unique<SampleBrowserPage>(); });
} // namespace
} // namespace sonaplex::gallery
