/*
 * Checks that component types registered from code this program does not call are present in the
 * factory map and can be created. An unregistered type yields null instead.
 */
#include "ToolkitTestSupport.h"

#include <vesk_plugin/toolkit/XmlComponentFactory.h>
#include <vesk_plugin/toolkit/XmlComponentInterface.h>

#include <gtest/gtest.h>

namespace vesk::test
{
TEST (XmlComponentRegistrationTest, RegistrationsInUnreferencedFilesOfArchivesAreLinked)
{
    // "toolkit_test_unreferenced" lives in a file nothing calls, linked through a static archive;
    // "group" in a toolkit file this program never names.
    const auto& factories = getXmlComponentFactories();

    for (const auto* typeName : {"toolkit_test_unreferenced", "group"})
    {
        SCOPED_TRACE (typeName);
        ASSERT_EQ (factories.count (typeName), 1u);

        EngineLog log;
        // The stored object's type is just "x"; the factory is chosen by the name passed to
        // createXmlComponent.
        ToolkitTestProcessor processor (log, [] (Store& store)
                                        { UiDefinition object (store.getDefinition(), "object", "x"); });
        EditorServices services (processor);
        // Works on a copy, so pointing the node at this object leaves the services' own config as
        // it was.
        auto config = services.config;
        config.node = processor.getStore().getDefinition().getChild (0);

        std::unique_ptr<XmlComponentInterface> control (createXmlComponent (typeName, config));
        ASSERT_NE (control, nullptr);
        EXPECT_NE (control->getComponent(), nullptr);
    }

    ObjConfig config;
    EXPECT_EQ (createXmlComponent ("toolkit_test_never_registered", config), nullptr);
}
} // namespace vesk::test
