// Nothing refers to this file: its registration must still reach the test program, which links
// it only through a static archive.

#include <vesk_plugin/toolkit/XmlComponentInterface.h>
#include <vesk_plugin/toolkit/XmlComponentRegistration.h>

namespace
{
class UnreferencedControl : public juce::Component,
                            public vesk::XmlComponentInterface
{
public:
    explicit UnreferencedControl (vesk::ObjConfig& config)
        : vesk::XmlComponentInterface (config)
    {
    }

    juce::Component* getComponent() override { return this; }
    void configure() override {}
};
} // namespace

VESK_REGISTER_XML_COMPONENT (UnreferencedControl, "toolkit_test_unreferenced");
