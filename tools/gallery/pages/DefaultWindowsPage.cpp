// The pop-up windows, each opened by its own message. Page "windows": the missing-database window
// (code 2), the library deletion confirmation, the Corpusmaker-missing dialog and the library
// loading overlay (its arc turning), a quarter of the page each. Page "missing-files": the
// missing-files window at its size in the editor, 720 x 525. They talk to a router of their own.

#include "../GalleryPage.h"

#include <Source/Constants/AppMessageId.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/Default Windows/XciMissingDatabaseWindow.h>
#include <Source/Default Windows/XciSonaplexProCorpusmakerMissingDialog.h>
#include <Source/Default Windows/XciSonaplexProDeleteLibraryDialog.h>
#include <Source/Default Windows/XciSonaplexProLibraryLoadingDialog.h>
#include <Source/Default Windows/XciTessivSingleLibraryPathChanger.h>
#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/messaging/MessageRouterProxy.h>

namespace sonaplex::gallery
{
namespace
{
    /** A router of the page's own and the context the windows are built with. */
    class WindowsPageBase : public juce::Component
    {
    public:
        WindowsPageBase()
            : proxy (router)
        {
            config.router = &proxy;
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff0f151a)); }

    protected:
        void send (int id, const juce::var& value) { router.sendMessage ({id, value}); }
        void send (const juce::String& address, const juce::var& value) { router.sendMessage ({router.getMessageId (address), value}); }

        vesk::MessageRouter router;
        vesk::MessageRouterProxy proxy;
        vesk::ObjConfig config;
    };

    class DefaultWindowsPage : public WindowsPageBase
    {
    public:
        DefaultWindowsPage()
        {
            for (auto* window : std::initializer_list<juce::Component*>{missingDatabase.getComponent(), deletion.getComponent(), corpusmakerMissing.getComponent(), &loading})
                addChildComponent (window);

            missingDatabase.getComponent()->setBounds (0, 0, 500, 350);
            deletion.getComponent()->setBounds (500, 0, 500, 350);
            corpusmakerMissing.getComponent()->setBounds (0, 350, 500, 350);
            loading.setBounds (500, 350, 500, 350);

            send (AppMessageId::showMissingDatabase, 2);
            send (kConfirmLibraryDeletionKey, "Low Tide");
            send (kShowCorpusmakerMissingKey, true);
            send (AppMessageId::libraryLoading, true);
        }

    private:
        XciMissingDatabaseWindow missingDatabase{config};
        XciSonaplexProDeleteLibraryDialog deletion{config};
        XciSonaplexProCorpusmakerMissingDialog corpusmakerMissing{config};
        XciSonaplexProLibraryLoadingDialog loading{config};
    };

    class MissingFilesPage : public WindowsPageBase
    {
    public:
        MissingFilesPage()
        {
            addChildComponent (missingFiles);
            missingFiles.setBounds (0, 0, 720, 525);
            send (AppMessageId::missingAudioFiles, juce::Array<juce::var>{true, "Rust Choir", 2});
        }

    private:
        XciTessivSingleLibraryPathChanger missingFiles{config};
    };

    const GalleryPageRegistration defaultWindowsPage ("windows", []
                                                      { return std::make_unique<DefaultWindowsPage>(); });
    const GalleryPageRegistration missingFilesPage ("missing-files", []
                                                    { return std::make_unique<MissingFilesPage>(); });
} // namespace
} // namespace sonaplex::gallery
