/*
 * Sets properties and swaps nodes in a small store tree, then checks which listener callbacks the
 * path watchers make. Each test starts from an empty root, gives a watcher a path below it and
 * registers a recorder that turns every callback it overrides into a line of text. The log is
 * compared right after the change, so the callbacks must have run before the setter returns.
 * Recorders only refer to the log, which therefore has to be declared before them and outlive
 * them.
 */
#include <CommonSource/Audio/ActiveVoiceTreePaths.h>
#include <CommonSource/Audio/LibraryPaths.h>
#include <CommonSource/Audio/NonAutomatableParamPaths.h>
#include <CommonSource/Audio/PresetChangedPaths.h>
#include <CommonSource/Audio/VoiceAudioControlsPaths.h>
#include <vesk_plugin/store/CriticalThreadValueTree.h>

#include <gtest/gtest.h>

using namespace sonaplex::audio;

namespace
{
// One recorder stands in for audio-side and UI-side listeners of several watchers, which is why
// the tests cast it to the interface they want before addListener. The two libraryTreeReplaced
// overloads differ only in their parameter, so they log different words to show which interface
// was called.
struct Calls : LibraryPaths::AudioThreadListener, LibraryPaths::UiThreadListener, VoiceAudioControlsPaths::AudioThreadListener, NonAutomatableParamPaths::AudioThreadListener, PresetChangedPaths::AudioThreadListener, PresetChangedPaths::UiThreadListener
{
    explicit Calls (juce::StringArray& logToUse, juce::String nameToUse)
        : log (logToUse)
        , name (std::move (nameToUse))
    {
    }

    void libraryTreeReplaced (LibraryPaths&) override { log.add (name + ":audioLibraryReplaced"); }
    void libraryTreeReplaced() override { log.add (name + ":uiLibraryReplaced"); }
    void libraryPathChanged (LibraryPaths&, const juce::String& v) override { log.add (name + ":path=" + v); }
    void playStateChanged (LibraryPaths&, const juce::String& v) override { log.add (name + ":play=" + v); }
    void regionsChanged (LibraryPaths&, const juce::String& v) override { log.add (name + ":regions=" + v); }
    void responseModeChanged (VoiceAudioControlsPaths&, int mode) override { log.add (name + ":response=" + juce::String (mode)); }
    void transientEngineSwitched (VoiceAudioControlsPaths&, bool on) override { log.add (name + ":transient=" + juce::String ((int) on)); }
    void nonAutomatableParamsChanged (NonAutomatableParamPaths&) override { log.add (name + ":nonAutomatable"); }
    void presetChanged() override { log.add (name + ":preset"); }

    // A reference, so that two recorders can append to the same array and the order of calls
    // between them stays visible.
    juce::StringArray& log;
    juce::String name;
};

struct Tree
{
    // The root starts without children. The tests still expect a valid node for a path such as
    // "/customPresetData/libraryDataTree2", so asking for the path has to be enough to create what
    // it names.
    juce::ValueTree root{vesk::getCriticalThreadTreeType()};
    vesk::ValueTreePath path (const juce::String& text) const { return {root, text}; }
};
} // namespace

TEST (StorePathWatchersTest, LibraryPathsCallsOnlyItsThreeProperties)
{
    Tree tree;
    juce::StringArray log;
    Calls calls (log, "a");
    LibraryPaths paths (tree.path ("/customPresetData/libraryDataTree2"), 2);
    paths.addListener (static_cast<LibraryPaths::AudioThreadListener*> (&calls));
    paths.addListener (static_cast<LibraryPaths::AudioThreadListener*> (&calls)); // no duplicate
    // Registering null has to be harmless: the property changes below notify every registered
    // listener.
    paths.addListener (static_cast<LibraryPaths::AudioThreadListener*> (nullptr));
    auto node = paths.getNode();
    ASSERT_TRUE (node.isValid());
    EXPECT_EQ (node.getType().toString(), "libraryDataTree2");

    // An empty expected text means that the property must not reach the listener. All rows act on
    // the same node, so a value stays set for the rows after it.
    const struct
    {
        const char* property;
        juce::var value;
        const char* expected;
    } cases[] = {
        {"pDATABASE_NAME", "x.db", ""},
        {"pLIBRARY_PATH", "", "a:path="},
        {"pLIBRARY_PATH", "/lib/A", "a:path=/lib/A"},
        {"pPLAY_SAMPLE_STATE", "1,0", "a:play=1,0"},
        {"pSAMPLE_START_AND_END_POS", "0-1,0.5-1", "a:regions=0-1,0.5-1"},
        {"pNUM_SAMPLES_IN_DATABASE", 4, ""},
        {"p_IS_LOADING_LIBRARY", true, ""},
    };
    for (const auto& c : cases)
    {
        log.clear();
        node.setProperty (c.property, c.value, nullptr);
        // If the first call did notify, this one finds an equal string already stored and adds no
        // second line, so the expected log is the same either way.
        if (juce::String (c.property) == "pLIBRARY_PATH" && c.value.toString().isEmpty())
            node.setProperty (c.property, juce::var (juce::String()), nullptr); // a void-to-empty change may not notify
        // The whole log is compared, so a listener registered twice would show up as
        // "a:path=/lib/A|a:path=/lib/A".
        EXPECT_EQ (log.joinIntoString ("|"), c.expected) << c.property;
    }
    EXPECT_EQ (paths.getVoiceIndex(), 2);
}

TEST (StorePathWatchersTest, VoiceControlsConvertTheirValues)
{
    Tree tree;
    juce::StringArray log;
    Calls calls (log, "v");
    VoiceAudioControlsPaths paths (tree.path ("/customPresetData/VoiceControlsTree0"));
    paths.addListener (static_cast<VoiceAudioControlsPaths::AudioThreadListener*> (&calls));
    auto node = paths.getNode();

    // Values may arrive as text. "1.9" is cut to 1, not rounded to 2, while text without a number
    // and an empty switch value cause no call at all.
    const struct
    {
        const char* property;
        juce::var value;
        const char* expected;
    } cases[] = {
        {"pRESPONSE_TIME", "2", "v:response=2"},
        {"pRESPONSE_TIME", "1.9", "v:response=1"},
        {"pRESPONSE_TIME", "fast", ""},
        {"p_TRANSIENT_ENGINE_IS_ON", "", ""},
        {"p_TRANSIENT_ENGINE_IS_ON", true, "v:transient=1"},
        {"p_MAIN_ENGINE_IS_ON", false, ""}, // the default listener does nothing
    };
    for (const auto& c : cases)
    {
        log.clear();
        node.setProperty (c.property, c.value, nullptr);
        EXPECT_EQ (log.joinIntoString ("|"), c.expected) << c.property << " " << c.value.toString();
    }
}

TEST (StorePathWatchersTest, NonAutomatableSwitchesCallOnceForNonEmptyValues)
{
    Tree tree;
    juce::StringArray log;
    Calls calls (log, "n");
    NonAutomatableParamPaths paths (tree.path ("/customPresetData/NonAutomatableParamTree"));
    paths.addListener (static_cast<NonAutomatableParamPaths::AudioThreadListener*> (&calls));
    auto node = paths.getNode();
    node.setProperty ("voiceTabIndex_2", 1, nullptr);
    EXPECT_EQ (log.joinIntoString ("|"), "n:nonAutomatable");
    log.clear();
    // Neither change may call the listener: the first carries an empty value, the second a
    // property name the watcher does not know.
    node.setProperty ("ON_OFF", "", nullptr);
    node.setProperty ("somethingElse", 3, nullptr);
    EXPECT_TRUE (log.isEmpty());
}

TEST (StorePathWatchersTest, ReplacingThePresetNodeCallsEditorsFirstThenEngines)
{
    Tree tree;
    juce::StringArray log;
    Calls editor (log, "ui"), engine (log, "engine");
    PresetChangedPaths preset (tree.path ("/customPresetData"));
    // This path lies below the node that the preset watcher follows, so replacing that node also
    // takes the library's node away.
    LibraryPaths library (tree.path ("/customPresetData/libraryDataTree0"), 0);
    // The engine registers before the editor, so the order checked below cannot simply come from
    // the order of registration.
    preset.addListener (static_cast<PresetChangedPaths::AudioThreadListener*> (&engine));
    preset.addListener (static_cast<PresetChangedPaths::UiThreadListener*> (&editor));
    library.addListener (static_cast<LibraryPaths::AudioThreadListener*> (&engine));
    library.addListener (static_cast<LibraryPaths::UiThreadListener*> (&editor));

    // Type names must match the path segments, because the library watcher has to find its new
    // node inside the replacement.
    juce::ValueTree replacement ("customPresetData");
    replacement.appendChild (juce::ValueTree ("libraryDataTree0"), nullptr);
    ASSERT_TRUE (vesk::replaceInParent (preset.getNode(), replacement));
    // indexOf gives -1 for a missing line. Should the engine's line be absent, the second
    // comparison fails too, so this checks both presence and order.
    EXPECT_TRUE (log.indexOf ("ui:preset") >= 0 && log.indexOf ("ui:preset") < log.indexOf ("engine:preset")) << log.joinIntoString ("|");
    EXPECT_TRUE (log.contains ("ui:uiLibraryReplaced") && log.contains ("engine:audioLibraryReplaced")) << log.joinIntoString ("|");
    // Trees compare equal when they share the same underlying node, so the watcher must have moved
    // to the new child and not copied its contents.
    EXPECT_EQ (library.getNode(), replacement.getChild (0));
}

TEST (StorePathWatchersTest, ActiveVoiceIndexReadsAndWrites)
{
    Tree tree;
    ActiveVoiceTreePaths paths (tree.path ("/customPresetData/ActiveVoiceIndexTree"));
    ActiveVoiceTreePaths::setActiveVoiceIndex (paths.getNode(), 3);
    EXPECT_EQ (ActiveVoiceTreePaths::getActiveVoiceIndex (paths.getNode()), 3);
    // Looks past the getter: a setter and getter that agreed on some other property name would
    // pass the line above.
    EXPECT_EQ (paths.getNode().getProperty ("pACTIVE_VOICE_INDEX"), juce::var (3));
}
