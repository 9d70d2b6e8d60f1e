#pragma once

#include <vesk_plugin/store/Store.h>
#include <vesk_plugin/ui/UiDefinition.h>

#include <TestEnvironment.h>

namespace vesk::test
{
/** A small definition: slots 0 and 3 bound to parameters, one object bound to /current/other/level. */
class TestDefinition : public StoreDefinitionInitalizer
{
public:
    void initialise (Store& store) override
    {
        UiDefinition main (store.getDefinition(), "main", "panel");
        main.bindToParameter (0, "DryWet", "Dry/Wet", 0.0f, 1.0f, 0.5f, 1.0f);
        main.bindToParameter (3, "Gain", "Gain", -24.0f, 24.0f, 0.0f, 0.5f);

        UiDefinition child (main.getChildrenNode(), "child", "slider");
        auto attribute = child.getObjectNode().getChildWithName ("attributes").getOrCreateChildWithName ("level", nullptr);
        attribute.setProperty ("binding", "/current/other/level[value]", nullptr);
        attribute.setProperty ("defaultvalue", 0.25, nullptr);
    }
};

/** Waits, as it goes, for the settings saves handed over before (SettingsFile::finishWrites):
    declared before a store and after its folder, the store's last save lands before the folder
    goes, never in a later test's folder of the same name. */
struct SettingsWritesFinished
{
    SettingsWritesFinished() = default;
    ~SettingsWritesFinished() { SettingsFile::finishWrites(); }

    SettingsWritesFinished (const SettingsWritesFinished&) = delete;
    SettingsWritesFinished& operator= (const SettingsWritesFinished&) = delete;
};

/** A store over its own FIFO and settings file in a temporary folder. */
struct StoreFixture
{
    StoreFixture()
        : fifo (16384)
        , store (std::make_unique<TestDefinition>(), fifo, folder.get().getChildFile ("settings.dat"))
    {
    }

    ~StoreFixture()
    {
        fifo.enabled = false;
        fifo.runPending();
    }

    sonaplex::test::ScopedTempFolder folder;
    SettingsWritesFinished writesFinished;
    JobFifo fifo;
    Store store;
};
} // namespace vesk::test
