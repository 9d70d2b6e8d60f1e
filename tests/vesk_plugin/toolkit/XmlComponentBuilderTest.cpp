/*
 * Builds component trees from stored UI definitions and checks their order, nesting, placement and
 * reaction to later changes. A probe control registered under the type "probe" notes what happens
 * to it in one shared log, and BuiltEditor resets that log, fills a store from a definition
 * function and runs the builder under a fixed-size root. Tests then look controls up by path and
 * compare parents, bounds and log counts. Others feed in unknown types, missing nodes and unusable
 * coordinates, and check that the rest is still built and the definition is left unchanged. Each
 * test registers the probe type before it builds, since the registry outlives the test.
 */
#include "ToolkitTestSupport.h"

#include <ErrorLogFixture.h>

#include <vesk_plugin/toolkit/XmlComponentBuilder.h>
#include <vesk_plugin/toolkit/XmlComponentFactory.h>

#include <gtest/gtest.h>

namespace vesk::test
{
namespace
{
    /** What the probe controls saw, in order. */
    struct ProbeLog
    {
        // Holds object paths in order of construction, so comparing it with a list checks order
        // and completeness together.
        juce::StringArray created;
        int configured = 0;
        int watcherCalls = 0;
        juce::var lastWatched;
    };

    // Kept at namespace scope because the builder creates the probes through a factory, which
    // leaves a test no way to pass its own log in. Constructing another BuiltEditor clears it, so
    // counts needed from the first must be read before that.
    ProbeLog probeLog;

    /** A control that records its construction, configuration and watcher calls; its "level"
        attribute is watched when the object binds it. */
    class ProbeControl : public juce::Component,
                         public XmlComponentInterface
    {
    public:
        // The kind name is stored so that a test can tell which of two factories registered under
        // the same type made the control.
        explicit ProbeControl (ObjConfig& c, juce::String kindName = "probe")
            : XmlComponentInterface (c)
            , kind (std::move (kindName))
        {
            probeLog.created.add (c.path);
            // The watcher captures nothing and writes to the shared log, so it holds no pointer
            // back to the control. It is installed in the constructor, before the control is
            // attached, and is therefore already present for the first run at attachment.
            definition.onBoundValueChange ("level", [] (const juce::var& v)
                                           { ++probeLog.watcherCalls, probeLog.lastWatched = v; });
        }

        juce::Component* getComponent() override { return this; }
        void configure() override { ++probeLog.configured; }

        const juce::String kind;
    };

    // Registering again replaces the earlier factory for this type, so calling it at the start of
    // each test is harmless and also undoes a factory that another test put in its place.
    void registerProbes()
    {
        // The factory hands back a bare new object; whoever asked for it takes ownership, which
        // for a build is the builder's list of controls.
        registerXmlComponentType ("probe", [] (ObjConfig& c)
                                  { return new ProbeControl (c); });
    }

    /** A built definition under a root component of 400 x 300. */
    struct BuiltEditor
    {
        explicit BuiltEditor (std::function<void (Store&)> definition)
            : processor (log, std::move (definition))
            , services (processor)
        {
            // The log is cleared before the build, so its counts belong to this editor alone. The
            // root also gets its size first, because a bounds expression such as parent.width is
            // worked out from it.
            probeLog = {};
            root.setSize (400, 300);
            builder.build (processor.getStore(), services.config, root);
        }

        // Finds a control by its full path, such as "A/C". The result is null both when the path
        // was not built and when the control there is not a probe, so callers check it before use.
        ProbeControl* control (const juce::String& path) const
        {
            for (const auto& c : builder.getControls())
                if (c->getConfig().path == path)
                    return dynamic_cast<ProbeControl*> (c.get());

            return nullptr;
        }

        // The order of these members matters. The processor is made with the log and the services
        // with the processor, and destruction runs backwards: the builder goes first, releasing
        // its controls while the root, services and store still exist.
        EngineLog log;
        ToolkitTestProcessor processor;
        EditorServices services;
        juce::Component root;
        XmlComponentBuilder builder;
    };

    /** Two top-level objects A and B, A holding C. */
    void writeACB (Store& store)
    {
        UiDefinition a (store.getDefinition(), "A", "probe");
        // Creating an object in another one's children node is what nests it; C gets the path
        // "A/C" from that. B goes back to the top level, so the definition reads A, C, B from top
        // to bottom.
        UiDefinition c (a.getChildrenNode(), "C", "probe");
        UiDefinition b (store.getDefinition(), "B", "probe");
    }
} // namespace

TEST (XmlComponentBuilderTest, BuildsParentsFirstAndAttachesEachObjectToItsEnclosingOne)
{
    registerProbes();
    BuiltEditor editor (writeACB);

    // A parent comes directly before its children and a whole branch is finished before the next
    // sibling, hence A/C before B.
    EXPECT_EQ (probeLog.created, juce::StringArray ("A", "A/C", "B"));

    const struct
    {
        const char* path;
        const char* parentPath; // empty: the root
    } cases[] = {{"A", ""}, {"A/C", "A"}, {"B", ""}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        auto* control = editor.control (c.path);
        ASSERT_NE (control, nullptr);
        // An empty parent path stands for the root component; otherwise the parent is itself a
        // probe that must already have been built.
        auto* expectedParent = juce::String (c.parentPath).isEmpty() ? &editor.root : static_cast<juce::Component*> (editor.control (c.parentPath));
        EXPECT_EQ (control->getParentComponent(), expectedParent);
        // The component's name is the last part of the path: "A/C" gives "C", and "A", having no
        // slash, is returned whole.
        EXPECT_EQ (control->getName(), juce::String (c.path).fromLastOccurrenceOf ("/", false, false));
        EXPECT_EQ (control->getComponentID(), control->getName());
        EXPECT_EQ (control->getConfig().node.getProperty ("name").toString(), control->getName());
    }

    // An empty stack after the build shows that each enclosing component pushed on the way down
    // was popped again.
    EXPECT_EQ (editor.builder.getStackDepth(), 0);
    // Counts direct children only: A and B. C sits inside A and would raise this to three if it
    // had been attached to the root.
    EXPECT_EQ (editor.root.getNumChildComponents(), 2);
}

TEST (XmlComponentBuilderTest, ASecondRegistrationWins)
{
    registerProbes();
    registerXmlComponentType ("probe", [] (ObjConfig& c)
                              { return new ProbeControl (c, "second"); });

    BuiltEditor editor (writeACB);
    // Puts the ordinary factory back for later tests. Controls already built are not affected, so
    // the loop below still finds the kind "second" on all three.
    registerProbes();

    for (const auto* path : {"A", "A/C", "B"})
    {
        ASSERT_NE (editor.control (path), nullptr);
        EXPECT_EQ (editor.control (path)->kind, "second");
    }
}

TEST (XmlComponentBuilderTest, GuiChangeReattachesOnTopAndRunsTheWatchersOnce)
{
    registerProbes();
    BuiltEditor editor ([] (Store& store)
                        {
                            UiDefinition a (store.getDefinition(), "A", "probe");
                            a.getGuiNode().setProperty ("x", 10, nullptr);
                            a.getGuiNode().setProperty ("y", 20, nullptr);
                            a.getGuiNode().setProperty ("w", 30, nullptr);
                            a.getGuiNode().setProperty ("h", 40, nullptr);
                            // Adds the binding by hand: a child named after the attribute,
                            // carrying the address. The probe's watcher for "level" runs because
                            // this child exists.
                            a.getObjectNode().getChildWithName ("attributes").appendChild (juce::ValueTree ("level").setProperty ("binding", "/current/levels/main[level]", nullptr), nullptr);
                            UiDefinition b (store.getDefinition(), "B", "probe"); });

    auto* a = editor.control ("A");
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (a->getBounds(), juce::Rectangle<int> (10, 20, 30, 40));
    EXPECT_EQ (editor.root.getIndexOfChildComponent (a), 0);
    // Attachment alone runs the watcher once, although nothing has been stored at the address yet.
    ASSERT_EQ (probeLog.watcherCalls, 1) << "a freshly attached control shows the stored state";

    // Creates the nodes levels and main on the way and then sets the property the binding points
    // to, which accounts for the second watcher call.
    editor.processor.getStore().getCurrent().getOrCreateChildWithName ("levels", nullptr).getOrCreateChildWithName ("main", nullptr).setProperty ("level", 0.25, nullptr);
    EXPECT_EQ (probeLog.watcherCalls, 2);

    const auto configuredBefore = probeLog.configured;
    // One changed gui property leads to a single configure, a new placement and a new attachment.
    // Just the width moves, from 30 to 55; the other three numbers are read again unchanged.
    a->getDefinition().getGuiNode().setProperty ("w", 55, nullptr);

    EXPECT_EQ (a->getBounds(), juce::Rectangle<int> (10, 20, 55, 40));
    EXPECT_EQ (a->getParentComponent(), &editor.root);
    // A was behind B at index 0. Being taken out and added again puts it last in the root's child
    // list, which JUCE draws in front.
    EXPECT_EQ (editor.root.getIndexOfChildComponent (a), 1) << "re-attached on top of its siblings";
    EXPECT_EQ (probeLog.configured, configuredBefore + 1);
    // One call came from the build, one from the store change and one from this re-attachment. The
    // last value is 0.25 again because the watcher is given what the store holds.
    EXPECT_EQ (probeLog.watcherCalls, 3) << "the watchers run once per re-attachment";
    EXPECT_EQ (probeLog.lastWatched, juce::var (0.25));
}

TEST (XmlComponentBuilderTest, HiddenObjectIsBuiltHiddenWithItsChildren)
{
    registerProbes();
    BuiltEditor editor ([] (Store& store)
                        {
                            UiDefinition a (store.getDefinition(), "A", "probe");
                            a.hide();
                            UiDefinition c (a.getChildrenNode(), "C", "probe"); });

    auto* a = editor.control ("A");
    auto* c = editor.control ("A/C");
    ASSERT_NE (a, nullptr);
    ASSERT_NE (c, nullptr);
    EXPECT_FALSE (a->isVisible());
    EXPECT_EQ (c->getParentComponent(), a);
    // Visibility in JUCE is a flag of each component. C keeps its own flag set although its hidden
    // parent keeps it off the screen, so showing A later brings C back with it.
    EXPECT_TRUE (c->isVisible());
}

TEST (XmlComponentBuilderTest, GuiChangeWithoutParentReconfiguresAndAttachesToNothing)
{
    registerProbes();
    BuiltEditor editor (writeACB);
    auto* b = editor.control ("B");
    ASSERT_NE (b, nullptr);

    // Removing a child from a JUCE component doesn't delete it; the builder still owns B, so the
    // pointer stays valid for the checks that follow.
    editor.root.removeChildComponent (b);
    const auto configuredBefore = probeLog.configured;
    b->getDefinition().getGuiNode().setProperty ("x", 7, nullptr);

    // The gui change is still applied, as the configure count and the new x show, but there is no
    // parent to go back to and the root isn't chosen in its place.
    EXPECT_EQ (b->getParentComponent(), nullptr);
    EXPECT_EQ (probeLog.configured, configuredBefore + 1);
    EXPECT_EQ (b->getX(), 7);
}

using XmlComponentBuilderLogTest = vesk_test::ErrorLogFixture;

TEST_F (XmlComponentBuilderLogTest, UnknownTypeBuildsNothingAndItsChildrenJoinTheEnclosingComponent)
{
    registerProbes();
    createLogFile();

    // Shared by both builds, so that the two stores start with the same definition and their XML
    // can be compared as text.
    const auto writeDefinition = [] (Store& store)
    {
        UiDefinition a (store.getDefinition(), "A", "probe");
        UiDefinition u (a.getChildrenNode(), "U", "toolkit_test_unknown_type");
        UiDefinition k (u.getChildrenNode(), "K", "probe");
        UiDefinition bare (u.getChildrenNode(), "Bare", "toolkit_test_unknown_type");
        // Leaves an object of unknown type without any child nodes, so the builder has to cope
        // with a missing children node as well as the missing factory.
        bare.getObjectNode().removeAllChildren (nullptr); // no "gui", no "children"
        UiDefinition b (store.getDefinition(), "B", "probe");
    };

    BuiltEditor first (writeDefinition);
    const auto definitionBefore = first.processor.getStore().getDefinition().toXmlString();

    // U and Bare create no control. K keeps U in its path, "A/U/K", because paths follow the
    // definition, while its component goes to A, the nearest enclosing object that has one.
    EXPECT_EQ (probeLog.created, juce::StringArray ("A", "A/U/K", "B"));
    EXPECT_EQ (first.control ("A/U/K")->getParentComponent(), first.control ("A"));
    EXPECT_EQ (first.builder.getStackDepth(), 0);
    EXPECT_EQ (first.builder.getControls().size(), 3u);

    advance (60000);
    BuiltEditor second (writeDefinition);
    EXPECT_EQ (second.processor.getStore().getDefinition().toXmlString(), definitionBefore) << "the definition is not rewritten";

    const auto reports = readRecordLines().joinIntoString ("\n");
    // Equal first and last positions mean the type name occurs at most once in the log, although
    // two builds each met two objects of that type. The check after it needs a line to be there,
    // since an empty text doesn't start with INFO.
    EXPECT_EQ (reports.indexOf ("toolkit_test_unknown_type"), reports.lastIndexOf ("toolkit_test_unknown_type")) << reports;
    EXPECT_TRUE (reports.startsWith ("INFO")) << reports;
}

TEST (XmlComponentBuilderTest, BadPlacementsEndWithFiniteNonNegativeBounds)
{
    registerProbes();

    // Each row writes one kind of unusable placement into A's gui node, either as separate
    // coordinates or as a bounds expression.
    const struct
    {
        const char* name;
        std::function<void (juce::ValueTree gui)> write;
    } cases[] = {
        {"text coordinates", [] (juce::ValueTree gui)
         { gui.setProperty ("x", "abc", nullptr).setProperty ("y", "12", nullptr).setProperty ("w", "wide", nullptr).setProperty ("h", "-5", nullptr); }},
        {"not a number", [] (juce::ValueTree gui)
         { gui.setProperty ("x", std::nan (""), nullptr).setProperty ("y", 1, nullptr).setProperty ("w", std::nan (""), nullptr).setProperty ("h", 10, nullptr); }},
        {"past the int range", [] (juce::ValueTree gui)
         { gui.setProperty ("x", 1.0e300, nullptr).setProperty ("y", -1.0e300, nullptr).setProperty ("w", (juce::int64) 1 << 40, nullptr).setProperty ("h", std::numeric_limits<double>::infinity(), nullptr); }},
        {"unparsable expression", [] (juce::ValueTree gui)
         { gui.setProperty ("bounds", "0, 25, parent.width +, )(", nullptr); }},
        {"expression dividing by zero", [] (juce::ValueTree gui)
         { gui.setProperty ("bounds", "0, 0, 1 / 0, 0 / 0", nullptr); }},
        {"expression of unknown names", [] (juce::ValueTree gui)
         { gui.setProperty ("bounds", "nowhere.left, 0, 10, 10", nullptr); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BuiltEditor editor ([&c] (Store& store)
                            {
                                UiDefinition a (store.getDefinition(), "A", "probe");
                                c.write (a.getGuiNode());
                                UiDefinition b (store.getDefinition(), "B", "probe"); });

        // B follows A in the definition, so finding both shows that a bad placement does not stop
        // the build.
        ASSERT_EQ (probeLog.created, juce::StringArray ("A", "B")) << "the rest is built";
        const auto bounds = editor.control ("A")->getBounds();
        EXPECT_GE (bounds.getWidth(), 0);
        EXPECT_GE (bounds.getHeight(), 0);
        // The position is widened to 64 bits before abs, because the lowest int has no positive
        // counterpart and the sum with the width could overflow as well. The limit then holds for
        // the far edge and not merely for the corner.
        EXPECT_LE (std::abs ((juce::int64) bounds.getX()) + bounds.getWidth(), (juce::int64) 2000000);
        EXPECT_LE (std::abs ((juce::int64) bounds.getY()) + bounds.getHeight(), (juce::int64) 2000000);
    }
}

TEST (XmlComponentBuilderTest, ObjectWithoutGuiOrChildrenIsBuiltWithDefaultsAndNothingIsRewritten)
{
    registerProbes();
    BuiltEditor editor ([] (Store& store)
                        {
                            UiDefinition bare (store.getDefinition(), "Bare", "probe");
                            bare.getObjectNode().removeAllChildren (nullptr);
                            UiDefinition odd (store.getDefinition(), "Odd", "probe");
                            // Gives this object text, NaN and an unparsable expression at once, so
                            // that the second build below could betray itself if it wrote
                            // corrected values back.
                            odd.getGuiNode().setProperty ("x", "left", nullptr).setProperty ("h", std::nan (""), nullptr);
                            odd.getGuiNode().setProperty ("bounds", "((", nullptr); });

    auto* bare = editor.control ("Bare");
    ASSERT_NE (bare, nullptr);
    EXPECT_TRUE (bare->isVisible());
    EXPECT_TRUE (bare->isEnabled());
    EXPECT_EQ (bare->getParentComponent(), &editor.root);

    // A second build over the same store writes nothing into it.
    const auto storeBefore = editor.processor.getStore().getRoot().toXmlString();
    // Declared before the second builder, so it is destroyed after that builder's controls, which
    // are its children.
    juce::Component otherRoot;
    XmlComponentBuilder second;
    second.build (editor.processor.getStore(), editor.services.config, otherRoot);
    EXPECT_EQ (second.getControls().size(), 2u);
    EXPECT_EQ (editor.processor.getStore().getRoot().toXmlString(), storeBefore);
}

TEST (XmlComponentBuilderTest, BoundsExpressionFollowsTheParentsSize)
{
    registerProbes();
    // The last two expressions act as right and bottom edges, not as width and height. With a 400
    // x 300 root, the top at 25 and the bottom at 300 leave a height of 275.
    BuiltEditor editor ([] (Store& store)
                        { UiDefinition main (store.getDefinition(), "main", "probe", "0, 25, parent.width, parent.height"); });

    auto* main = editor.control ("main");
    ASSERT_NE (main, nullptr);
    EXPECT_EQ (main->getBounds(), juce::Rectangle<int> (0, 25, 400, 275));

    // No rebuild or pump follows: resizing the parent has to work the expression out again at
    // once. The new height is 625 - 25 = 600 and the width is the full 720.
    editor.root.setSize (720, 625);
    EXPECT_EQ (main->getBounds(), juce::Rectangle<int> (0, 25, 720, 600));
}
} // namespace vesk::test
