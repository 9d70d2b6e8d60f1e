// Adds each host parameter's skew to the LV2 bundle's dsp.ttl. JUCE's LV2 wrapper describes a
// parameter by its range's minimum, maximum and default; LV2 has no word for the exponent that
// maps a control's travel onto that range, so it is given here under the plug-in's own
// vocabulary, from the table the plug-in serves its parameters from. Running it again replaces
// what an earlier run added.
//
//   sonaplex_lv2_description <bundle>/dsp.ttl

#include <Source/TessivDefinition.h>
#include <vesk_plugin/interthread/HostParameter.h>

#include <algorithm>
#include <iostream>

namespace
{
// Everything from this line on was added by this program.
const juce::String marker = "# Skews of the host parameters";
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: sonaplex_lv2_description <bundle>/dsp.ttl" << std::endl;
        return 2;
    }

    const juce::File description (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    auto text = description.loadFileAsString();
    if (!text.contains ("@prefix plug:"))
    {
        std::cerr << "not an LV2 plug-in description: " << description.getFullPathName() << std::endl;
        return 1;
    }

    if (const auto at = text.indexOf ("\n" + marker); at >= 0)
        text = text.substring (0, at + 1);

    text << marker << "\n"
         << "@prefix snpx: <https://vantric.com/ns/lv2#> .\n\n"
         << "snpx:skew\n"
         << "\ta rdf:Property ;\n"
         << "\trdfs:label \"skew\" ;\n"
         << "\trdfs:comment \"Exponent of the mapping between a control's travel t (0 to 1) and the parameter's value v: "
            "t = ((v - minimum) / (maximum - minimum)) ^ skew; 1 is linear.\" .\n\n";

    auto slots = TessivDefinition::getParameterSlots();
    std::sort (slots.begin(), slots.end(), [] (const auto& a, const auto& b)
               { return a.index < b.index; });
    for (const auto& slot : slots)
        text << "plug:" << vesk::HostParameter::getIdForSlot (slot.index) << " snpx:skew " << juce::String (slot.skew) << " .\n";

    if (!description.replaceWithText (text, false, false, "\n"))
    {
        std::cerr << "cannot write " << description.getFullPathName() << std::endl;
        return 1;
    }
    return 0;
}
