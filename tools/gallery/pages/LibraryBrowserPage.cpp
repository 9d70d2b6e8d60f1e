// The library browser's pieces: the top bar with voice 3 chosen, a list of seven tiles with the
// third selected and its open button, the search band and the bottom bar. The libraries and the
// thumbnails are made in a temporary folder of the page's own, removed with the page.

#include "../GalleryPage.h"

#include <ArtworkTable.h>
#include <Source/LibraryBrowser/BottomBar.h>
#include <Source/LibraryBrowser/LibraryList.h>
#include <Source/LibraryBrowser/LibraryViewTopBar.h>
#include <Source/LibraryBrowser/SearchBar.h>
#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/messaging/MessageRouterProxy.h>

namespace sonaplex::gallery
{
namespace
{
    /** A libraries root with six libraries and the installed thumbnails, removed on destruction. */
    struct ExampleLibraries
    {
        ExampleLibraries()
            : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gallery_libraries", {}))
        {
            for (const auto* name : {"Amber Glass Pro", "Choir Loops", "Low Tide", "Guest Kit Vol 2", "Paper Engines", "Rust Choir"})
                folder.getChildFile ("Sonaplex Libraries").getChildFile (name).createDirectory();

            folder.getChildFile ("Thumbnails").createDirectory();

            for (const auto& row : artwork::getArtworkRows())
                if (row.group == "thumbnails")
                    artwork::writeArtwork (row, folder.getChildFile ("Thumbnails"));
        }

        ~ExampleLibraries() { folder.deleteRecursively(); }

        LibraryList::Folders folders() const
        {
            return {folder.getChildFile ("Sonaplex Libraries"), folder.getChildFile ("Thumbnails"), folder.getChildFile ("none.txt")};
        }

        juce::File folder;
    };

    class LibraryBrowserPage : public juce::Component,
                               private LibraryList::Listener
    {
    public:
        LibraryBrowserPage()
            : proxy (router)
            , config (makeConfig (proxy))
            , topBar (config)
            , list (config, 0, libraries.folders())
            , bottomBar (0, libraries.folders().librariesRoot)
        {
            topBar.setSelectedVoiceButton (3);
            // The list is made from a look at the folder off the message thread: the tile is
            // lit and the libraries counted once it answers.
            list.addListener (this);

            for (auto* c : std::initializer_list<juce::Component*>{&topBar, &list, &searchBar, &bottomBar})
                addAndMakeVisible (c);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff0f151a));
            drawCaption (g, "library top bar", topBar.getBounds());
            drawCaption (g, "library list", list.getBounds());
            drawCaption (g, "search band", searchBar.getBounds());
            drawCaption (g, "bottom bar", bottomBar.getBounds());
        }

        void resized() override
        {
            topBar.setBounds (20, 30, 360, 39);
            list.setBounds (20, 100, 360, 7 * 67);
            searchBar.setBounds (420, 100, 360, 52);
            bottomBar.setBounds (420, 190, 360, 86);
        }

    private:
        void librariesListedAgain (LibraryList*) override
        {
            list.selectLibrary ("Guest Kit Vol 2");
            bottomBar.setNumberOfLibraries (list.getNumTiles() - 1);
        }

        void librarySelected (juce::String) override {}
        void libraryListLayoutChanged() override {}
        void libraryCountChanged (LibraryList*, int) override {}
        void deleteLibraryRequested (juce::String) override {}

        static vesk::ObjConfig makeConfig (vesk::MessageRouterProxy& routerProxy)
        {
            vesk::ObjConfig made;
            made.router = &routerProxy;
            return made;
        }

        ExampleLibraries libraries;
        vesk::MessageRouter router;
        vesk::MessageRouterProxy proxy;
        vesk::ObjConfig config;
        LibraryViewTopBar topBar;
        LibraryList list;
        SearchBar searchBar;
        BottomBar bottomBar;
    };

    const GalleryPageRegistration libraryBrowserPage ("library", []
                                                      { return std::make_unique<LibraryBrowserPage>(); });
} // namespace
} // namespace sonaplex::gallery
