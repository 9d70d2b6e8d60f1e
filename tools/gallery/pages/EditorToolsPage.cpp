// The framework's editor tools: the top bar, a tour step over a small editor, the layout
// designer's overlays and guides, the component debugger (page "editor-tools"); and the two
// tool windows, "Properties" and "Value Tree Editor" (page "tool-windows").

#include "../GalleryPage.h"

#include <vesk_core/messaging/JobFifo.h>
#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/messaging/MessageRouterProxy.h>
#include <vesk_plugin/devtools/ComponentDebugger.h>
#include <vesk_plugin/devtools/ValueTreeEditor.h>
#include <vesk_plugin/store/Store.h>
#include <vesk_plugin/toolkit/ComponentPropertiesEditor.h>
#include <vesk_plugin/toolkit/ComponentPropertiesWindow.h>
#include <vesk_plugin/toolkit/XmlComponentBuilder.h>
#include <vesk_plugin/topbar/XmlTopBar.h>
#include <vesk_plugin/ui/UiDefinition.h>
#include <vesk_plugin/wizards/PluginTour.h>

namespace sonaplex::gallery
{
namespace
{
    /** Three panels, two of them overlapping on a shared left edge, and a tour of two steps. */
    class EditorToolsDefinition : public vesk::StoreDefinitionInitalizer
    {
    public:
        // Fills the store with what both pages show: the panels go into the definition, from which
        // the builder makes controls, and the tour steps go under the root.
        void initialise (vesk::Store& store) override
        {
            // Reverb covers y 20 to 140 and Delay y 100 to 220, both from x 20, so they overlap by
            // 40 in height and share a left edge. Drive starts at x 240, 20 to the right of
            // Reverb, with the same top and size.
            const struct
            {
                const char* name;
                int x, y, w, h;
            } panels[] = {{"Reverb", 20, 20, 200, 120}, {"Delay", 20, 100, 160, 120}, {"Drive", 240, 20, 200, 120}};

            for (const auto& p : panels)
            {
                vesk::UiDefinition panel (store.getDefinition(), p.name, "panel");
                auto gui = panel.getGuiNode();
                gui.setProperty ("x", p.x, nullptr).setProperty ("y", p.y, nullptr);
                gui.setProperty ("w", p.w, nullptr).setProperty ("h", p.h, nullptr);
            }

            // Uses an existing "tour" child if there is one, so the steps are appended to it and
            // no second child of that name appears.
            auto tour = store.getRoot().getOrCreateChildWithName ("tour", nullptr);

            // The IDs must match the component IDs of the page's blocks. They are also the source
            // of the headings: "gain" becomes "GAIN".
            for (const auto* id : {"gain", "mix"})
            {
                juce::ValueTree step ("step");
                step.setProperty ("action", "describe", nullptr);
                step.setProperty ("component_id", id, nullptr);
                step.setProperty ("heading", juce::String (id).toUpperCase(), nullptr);
                step.setProperty ("text", "Turn it up to hear more./Turn it down for less.", nullptr);
                tour.appendChild (step, nullptr);
            }
        }
    };

    /** A grey block named by its component ID, standing in for an editor's control. */
    class Block : public juce::Component
    {
    public:
        Block (const juce::String& id, juce::Colour colourToUse)
            : colour (colourToUse)
        {
            setComponentID (id);
            setName (id);
        }

        void paint (juce::Graphics& g) override { g.fillAll (colour); }

    private:
        juce::Colour colour;
    };

    /** A store of its own, on a settings file of its own, so the gallery never touches the
        user's settings. */
    struct GalleryStore
    {
        // The fifo is handed to the store here, so it has to be declared before it. The settings
        // file has a fixed name in the temporary folder, so every run uses the same path.
        GalleryStore()
            : store (std::make_unique<EditorToolsDefinition>(), fifo, juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("sonaplex-gallery-settings.dat"))
        {
        }

        // Pending jobs run in the destructor's body, while the store and router still exist; the
        // members are destroyed only after it.
        ~GalleryStore()
        {
            fifo.enabled = false;
            fifo.runPending();
        }

        vesk::JobFifo fifo{16384};
        vesk::Store store;
        vesk::MessageRouter router;
        vesk::MessageRouterProxy proxy{router};
    };

    class EditorToolsPage : public juce::Component
    {
    public:
        // The configuration is completed first because the bar takes a copy of it and the tour and
        // builder receive it as it stands.
        EditorToolsPage()
        {
            config.router = &services.proxy;
            config.store = &services.store;

            vesk::UiDefinition barObject (barDefinition, "bar", "top_bar");
            // A copy, so that the bar's node does not end up in the configuration shared with the
            // tour and the builder.
            auto barConfig = config;
            barConfig.node = barObject.getObjectNode();
            bar = std::make_unique<vesk::XmlTopBar> (barConfig);
            addAndMakeVisible (*bar);

            addAndMakeVisible (miniEditor);
            miniEditor.addAndMakeVisible (gain);
            miniEditor.addAndMakeVisible (mix);
            // Made after the blocks and added last, so it lies above them. It stays hidden here,
            // since the blocks have no bounds yet; resized() starts it.
            tour = std::make_unique<vesk::PluginTour> (config, miniEditor);
            miniEditor.addChildComponent (*tour);

            addAndMakeVisible (designArea);
            builder.build (services.store, config, designArea);
            // Sent after build(), once the panels exist. The value is empty: the address alone
            // carries the request.
            services.router.sendMessage ({services.router.getMessageId ("system/toggle_edit_gui"), {}});

            debugger = std::make_unique<vesk::ComponentDebugger::Debugger> (miniEditor);
            addAndMakeVisible (*debugger);
        }

        // The debugger and tour both work on the small editor, so they go before it. The handlers
        // are removed while the proxy and the remaining controls are alive, so no message through
        // this proxy reaches a control that is being destroyed.
        ~EditorToolsPage() override
        {
            debugger.reset();
            tour.reset();
            services.proxy.removeAllHandlers();
        }

        void resized() override
        {
            bar->setBounds (0, 0, 1000, 25);
            miniEditor.setBounds (20, 60, 460, 400);
            gain.setBounds (40, 40, 80, 60);
            mix.setBounds (300, 260, 80, 60);
            designArea.setBounds (500, 60, 480, 260);
            debugger->setBounds (500, 360, 480, 320);

            // Starts the tour only after the blocks have been placed. While it is running, another
            // resize moves the components but does not restart it or rebuild the debugger's rows.
            if (!tour->isRunning())
            {
                tour->start();

                // Moves the fade on by hand, so the first painted frame does not depend on how
                // much time has passed.
                for (int i = 0; i < 9; ++i)
                    tour->advanceFade();

                // Rows describe the components as they were: describe them laid out.
                debugger->rebuildTree();
                debugger->getRootItem()->setOpen (true);
                // Selects the second row under the root and deselects any other. The small editor
                // has three children, so that index exists once they are listed.
                debugger->getRootItem()->getSubItem (1)->setSelected (true, true);
            }
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff2e2d2c)); }

        void paintOverChildren (juce::Graphics& g) override
        {
            drawCaption (g, "tour step over a small editor", miniEditor.getBounds());
            drawCaption (g, "designer overlays, a guide where Delay meets Reverb", designArea.getBounds());
            drawCaption (g, "component debugger of the small editor", debugger->getBounds());
        }

    private:
        // Declared first so that it is destroyed last: the configuration holds pointers to its
        // proxy and store, and the members below were built with them.
        GalleryStore services;
        vesk::ObjConfig config;
        juce::ValueTree barDefinition{"definition"};
        std::unique_ptr<vesk::XmlTopBar> bar;
        Block miniEditor{"editor", juce::Colour (0xff404040)};
        Block gain{"gain", juce::Colour (0xff6a6a6a)}, mix{"mix", juce::Colour (0xff6a6a6a)};
        std::unique_ptr<vesk::PluginTour> tour;
        juce::Component designArea;
        vesk::XmlComponentBuilder builder;
        std::unique_ptr<vesk::ComponentDebugger::Debugger> debugger;
    };

    /** The designer's "Properties" window for a panel, and the value tree editor on the store with
        its "current" row open and selected. */
    class ToolWindowsPage : public juce::Component,
                            private juce::Timer
    {
    public:
        // Only the panels are made here, straight into the page. The two tool windows wait for the
        // timer.
        ToolWindowsPage()
        {
            config.router = &services.proxy;
            config.store = &services.store;
            builder.build (services.store, config, *this);

            // The gallery's own window appears after the page is made; windows mapped later stack
            // above it (a private X server has no window manager to raise them).
            startTimer (300);
        }

        // The properties window edits a control held by the builder, so it must go before the
        // builder does. It is asked for without creating one, as the page may close before the
        // timer has fired; deleting a null pointer does nothing.
        ~ToolWindowsPage() override
        {
            delete vesk::ComponentPropertiesWindow::getInstanceWithoutCreating();
            valueTreeWindow.reset();
            services.proxy.removeAllHandlers();
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff2e2d2c)); }

    private:
        void timerCallback() override
        {
            // Makes the timer fire once, so the windows are opened and filled a single time.
            stopTimer();

            // A ValueTree is a handle on shared data, so the two properties set through root go
            // into the store itself. They are written before the editor opens on the tree.
            auto root = services.store.getRoot();
            root.getChildWithName ("current").setProperty ("a", 1, nullptr).setProperty ("b", "x", nullptr);
            // Fills the page's own pointer, so the window belongs to the page and can be used at
            // once below.
            vesk::ValueTreeEditor::showForTree (valueTreeWindow, root);
            auto* rootItem = valueTreeWindow->getEditor().getRootItem();
            rootItem->setOpen (true);

            // Finds the row by its node's type and not by its position, so other children of the
            // root may come before it. Rows of another class fail the cast and are skipped.
            for (int i = 0; i < rootItem->getNumSubItems(); ++i)
                if (auto* item = dynamic_cast<vesk::ValueTreeEditor::Item*> (rootItem->getSubItem (i)); item != nullptr && item->getNode().hasType ("current"))
                    item->setSelected (true, true);

            auto& properties = vesk::ComponentPropertiesWindow::getInstance();
            // The window takes ownership of the editor and resizes to fit it. front() needs at
            // least one built control, which the definition's panels provide.
            properties.setContentOwned (new vesk::ComponentPropertiesEditor (*builder.getControls().front()), true);
        }

        GalleryStore services;
        vesk::ObjConfig config;
        vesk::XmlComponentBuilder builder;
        std::unique_ptr<vesk::ValueTreeEditor> valueTreeWindow;
    };

    const GalleryPageRegistration editorToolsPage ("editor-tools", []
                                                   { return std::make_unique<EditorToolsPage>(); });
    // A second page from the same source, sharing the definition class but making a store of its
    // own.
    const GalleryPageRegistration toolWindowsPage ("tool-windows", []
                                                   { return std::make_unique<ToolWindowsPage>(); });
} // namespace
} // namespace sonaplex::gallery
