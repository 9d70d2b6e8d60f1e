/*
 * Checks how controls are created by type name and where the plug-in's own definition puts its
 * windows. The creation tests take a rig, give a probe object's context to createXmlComponent
 * together with the name, and look at the class and address of what comes back. The last test
 * instead searches the controls the rig has already built. Created objects belong to the caller,
 * so each goes into a unique_ptr. The factory table is reached through a free function and not
 * through the rig, so a test that changes an entry has to put it back.
 */
#include "DefaultWindowsTestSupport.h"

#include <Source/Default Windows/XciAboutWindow.h>
#include <Source/Default Windows/XciMissingDatabaseWindow.h>
#include <Source/Default Windows/XciSonaplexProConfigurationManagerView.h>
#include <Source/Default Windows/XciSonaplexProCorpusmakerMissingDialog.h>
#include <Source/Default Windows/XciSonaplexProDeleteLibraryDialog.h>
#include <Source/Default Windows/XciSonaplexProLibraryLoadingDialog.h>
#include <Source/Default Windows/XciSonaplexProPresetSaver.h>
#include <Source/Default Windows/XciTessivLibraryPathChanger.h>
#include <Source/Default Windows/XciTessivSingleLibraryPathChanger.h>
#include <Source/Default Windows/XciVersionUpdaterNotAvailable.h>
#include <Source/Default Windows/XciVersionUpdaterWindow.h>
#include <Source/TopBar/XmlTopBar.h>
#include <vesk_plugin/controls/XciButton.h>
#include <vesk_plugin/controls/XmlFlexibleMeter.h>
#include <vesk_plugin/controls/XmlMasterPanel.h>
#include <vesk_plugin/controls/XmlMeterFlexMultiChannel.h>
#include <vesk_plugin/controls/XmlPanel.h>
#include <vesk_plugin/controls/XmlPluginBackground.h>
#include <vesk_plugin/controls/XmlSliderVK.h>
#include <vesk_plugin/toolkit/XmlComponentFactory.h>

#include <gtest/gtest.h>

#include <functional>

namespace default_windows::test
{
namespace
{
    // Asks for the object's run-time class, so a class derived from Control passes too. A null
    // control gives false, which lets callers pass the result of a failed creation.
    template <typename Control>
    bool isA (vesk::XmlComponentInterface* control)
    {
        return dynamic_cast<Control*> (control) != nullptr;
    }

    /** A construction context for a new object node of the type (as the builder gives one). */
    vesk::ObjConfig contextFor (WindowsRig& rig, juce::ValueTree& parent, const juce::String& type)
    {
        // The definition object is local and ends with this function; the returned config carries
        // its node on. For "slider" both the object's name and the path are "probe slider".
        vesk::UiDefinition object (parent, "probe " + type, type);
        // Works on a copy, so the rig's own config keeps its node and path for the next call.
        auto config = rig.config;
        config.node = object.getObjectNode();
        config.path = "probe " + type;
        return config;
    }

    // One registered name with what the object created for it must look like.
    struct TypeRow
    {
        const char* name;
        // Holds an isA instantiation, so rows for unrelated classes can share one table.
        std::function<bool (vesk::XmlComponentInterface*)> createsTheClass;
        // True where getComponent() gives a SonaplexProBasicWindowHolder instead of the window
        // itself.
        bool componentIsAFrame;
    };

    // The test walks these rows and not the factory table, so a newly registered name is covered
    // only once it has a row here.
    const TypeRow typeRows[] = {
        {"tessiv_library_path_changer", isA<XciTessivLibraryPathChanger>, false},
        {"tessiv_single_library_path_changer", isA<XciTessivSingleLibraryPathChanger>, false},
        {"sonaplex_pro_library_deletion_dialog", isA<XciSonaplexProDeleteLibraryDialog>, true},
        {"sonaplex_pro_corpusmaker_missing_window", isA<XciSonaplexProCorpusmakerMissingDialog>, true},
        {"sonaplex_pro_library_loading_dialog", isA<XciSonaplexProLibraryLoadingDialog>, false},
        {"sonaplex_pro_top_bar", isA<XmlTopBar>, false},
        {"sonaplex_pro_missing_database_window", isA<XciMissingDatabaseWindow>, true},
        {"sonaplex_pro_preset_saver", isA<XciSonaplexProPresetSaver>, false},
        {"sonaplex_pro_configuration_manager_view", isA<XciSonaplexProConfigurationManagerView>, true},
        {"sonaplex_pro_about_window", isA<XciAboutWindow>, false},
        {"sonaplex_pro_version_window", isA<XciVersionUpdaterWindow>, true},
        {"sonaplex_pro_version_unavailable_window", isA<XciVersionUpdaterNotAvailable>, true},
        {"slider", isA<vesk::XmlSliderVK>, false},
        {"button", isA<vesk::XciButton>, false},
        {"flex_meter", isA<vesk::XmlFlexibleMeter>, false},
        {"flex_meter_multichannel", isA<vesk::XmlMeterFlexMultiChannel>, false},
        {"plugin_background", isA<vesk::XmlPluginBackground>, false},
        {"master_panel", isA<vesk::XmlMasterPanel>, false},
        {"panel", isA<vesk::XmlPanel>, false},
    };
} // namespace

TEST (WindowRegistrationsTest, EachRegisteredNameCreatesAFreshObjectOfItsClass)
{
    WindowsRig rig;
    auto parent = rig.processor.getStore().getDefinition();

    for (const auto& row : typeRows)
    {
        // Adds the row's name to a failure message, since the checks in the loop are the same for
        // each row.
        SCOPED_TRACE (row.name);
        auto config = contextFor (rig, parent, row.name);

        std::unique_ptr<vesk::XmlComponentInterface> first (vesk::createXmlComponent (row.name, config));
        // Uses the same name and config as the first call, so a different address shows that the
        // factory makes a new object and does not hand out a shared one.
        std::unique_ptr<vesk::XmlComponentInterface> second (vesk::createXmlComponent (row.name, config));
        // ASSERT and not EXPECT, because the pointers are dereferenced below; a failure ends the
        // test and leaves the later rows unchecked.
        ASSERT_NE (first, nullptr);
        ASSERT_NE (second, nullptr);
        EXPECT_TRUE (row.createsTheClass (first.get()));
        EXPECT_NE (first.get(), second.get());
        ASSERT_NE (first->getComponent(), nullptr);
        EXPECT_NE (first->getComponent(), second->getComponent());

        // A framed window hands the editor its frame, the others themselves.
        EXPECT_EQ (dynamic_cast<SonaplexProBasicWindowHolder*> (first->getComponent()) != nullptr, row.componentIsAFrame);
    }
}

TEST (WindowRegistrationsTest, NamesAreCaseSensitiveAndExact)
{
    WindowsRig rig;
    auto parent = rig.processor.getStore().getDefinition();

    // The near misses differ from registered names in case, by a space at one end or by an added
    // letter, so a lookup that trimmed, folded case or matched prefixes would fail here.
    for (const auto* name : {"Slider", "SLIDER", " slider", "slider ", "Tessiv_library_path_changer", "sonaplex_pro_Library_loading_dialog", "sonaplex_pro_missing_database_window ", "tessiv_library_path_changers", ""})
    {
        SCOPED_TRACE (name);
        auto config = contextFor (rig, parent, name);
        std::unique_ptr<vesk::XmlComponentInterface> control (vesk::createXmlComponent (name, config));
        // An unknown name gives null, so code that creates controls by name has to check the
        // result.
        EXPECT_EQ (control, nullptr);
    }
}

TEST (WindowRegistrationsTest, ALaterRegistrationOfANameReplacesTheEarlierOne)
{
    WindowsRig rig;
    auto parent = rig.processor.getStore().getDefinition();
    const juce::String name ("sonaplex_pro_library_loading_dialog");
    // A copy, not a reference: a reference into the table would show the replacement once the name
    // is registered again.
    const auto original = vesk::getXmlComponentFactories().at (name);
    const auto count = vesk::getXmlComponentFactories().size();

    int laterCalls = 0;
    // The lambda refers to a local counter, so it must not stay registered after this test
    // returns.
    vesk::registerXmlComponentType (name, [&laterCalls] (vesk::ObjConfig& c) -> vesk::XmlComponentInterface*
                                    {
                                        ++laterCalls;
                                        // Deliberately a class other than the name's usual one, so
                                        // the object's type tells which factory ran.
                                        return new XciSonaplexProCorpusmakerMissingDialog (c); });

    auto config = contextFor (rig, parent, name);
    std::unique_ptr<vesk::XmlComponentInterface> control (vesk::createXmlComponent (name, config));
    // Restores the table before the first check, so no failing check can leave the replacement in
    // place.
    vesk::registerXmlComponentType (name, original);

    EXPECT_EQ (laterCalls, 1);
    EXPECT_TRUE (isA<XciSonaplexProCorpusmakerMissingDialog> (control.get()));
    // An unchanged size shows that registering a known name overwrites its entry and adds none.
    EXPECT_EQ (vesk::getXmlComponentFactories().size(), count);

    std::unique_ptr<vesk::XmlComponentInterface> restored (vesk::createXmlComponent (name, config));
    EXPECT_TRUE (isA<XciSonaplexProLibraryLoadingDialog> (restored.get()));
}

// The addresses are compared as void pointers because comparing the typed ones would first convert
// bar to its interface part and hide the offset.
TEST (WindowRegistrationsTest, AClassWhoseInterfaceIsNotItsFirstBaseIsCreatedThroughItsInterface)
{
    WindowsRig rig;
    auto parent = rig.processor.getStore().getDefinition();
    auto config = contextFor (rig, parent, "sonaplex_pro_top_bar");

    std::unique_ptr<vesk::XmlComponentInterface> control (vesk::createXmlComponent ("sonaplex_pro_top_bar", config));
    auto* bar = dynamic_cast<XmlTopBar*> (control.get());
    ASSERT_NE (bar, nullptr);

    // The interface part lies inside the object, not at its start.
    EXPECT_NE (static_cast<void*> (control.get()), static_cast<void*> (bar));
    // The component must also come back as the properly converted base pointer, whatever its
    // offset in the object.
    EXPECT_EQ (control->getComponent(), static_cast<juce::Component*> (bar));
}

TEST (WindowRegistrationsTest, ThePlugInsDefinitionBuildsTheElevenWindowsHiddenWhereTheirObjectsPutThem)
{
    WindowsRig rig;

    const struct
    {
        const char* name;
        // Windows reached through getComponent() are looked up twice, first to test for null, so a
        // missing window fails the named check below and does not crash while the table is filled.
        juce::Component* component;
        // Left, top, width and height within the parent. The About window's edges 56 and 620 give
        // a height of 620 - 56 = 564.
        juce::Rectangle<int> bounds;
    } windows[] = {
        {"Library Path Changer", rig.find<XciTessivLibraryPathChanger>(), {0, 100, 720, 525}},
        {"Single Library Path Changer", rig.find<XciTessivSingleLibraryPathChanger>(), {0, 100, 720, 525}},
        {"Delete Library Dialog", rig.find<XciSonaplexProDeleteLibraryDialog>() ? rig.find<XciSonaplexProDeleteLibraryDialog>()->getComponent() : nullptr, {0, 100, 720, 525}},
        {"Corpusmaker Missing Dialog", rig.find<XciSonaplexProCorpusmakerMissingDialog>() ? rig.find<XciSonaplexProCorpusmakerMissingDialog>()->getComponent() : nullptr, {0, 100, 720, 525}},
        {"Library Loading Dialog", rig.find<XciSonaplexProLibraryLoadingDialog>(), {0, 100, 720, 525}},
        {"Missing Database Window", rig.find<XciMissingDatabaseWindow>() ? rig.find<XciMissingDatabaseWindow>()->getComponent() : nullptr, {0, 0, 720, 625}},
        {"Preset Save Dialog", rig.find<XciSonaplexProPresetSaver>(), {0, 100, 720, 525}},
        {"Main Preset Manager", rig.find<XciSonaplexProConfigurationManagerView>() ? rig.find<XciSonaplexProConfigurationManagerView>()->getComponent() : nullptr, {0, 0, 720, 625}},
        // "0, 56, parent.width, 620" reads left, top, right, bottom.
        {"About Window", rig.find<XciAboutWindow>() ? rig.find<XciAboutWindow>()->getComponent() : nullptr, {0, 56, 720, 564}},
        {"Version Window", rig.find<XciVersionUpdaterWindow>() ? rig.find<XciVersionUpdaterWindow>()->getComponent() : nullptr, {0, 0, 720, 625}},
        {"Version Unavailable Window", rig.find<XciVersionUpdaterNotAvailable>() ? rig.find<XciVersionUpdaterNotAvailable>()->getComponent() : nullptr, {0, 0, 720, 625}},
    };

    for (const auto& w : windows)
    {
        SCOPED_TRACE (w.name);
        ASSERT_NE (w.component, nullptr);
        EXPECT_EQ (w.component->getParentComponent(), &rig.root);
        EXPECT_EQ (w.component->getName(), w.name);
        EXPECT_EQ (w.component->getBounds(), w.bounds);
        // Tests the window's own visibility flag, which does not depend on whether the root is on
        // screen.
        EXPECT_FALSE (w.component->isVisible());
    }

    // Building sends nothing: no window opened, none asked for the oscilloscope.
    EXPECT_TRUE (rig.messages.isEmpty()) << rig.messages.joinIntoString ("\n");
}
} // namespace default_windows::test
