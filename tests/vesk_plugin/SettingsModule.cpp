// A module with its own copy of JUCE and of the settings file's code, as each plug-in module (the
// VST3 and the LV2 one) has, for the tests of two writers of one "settings.dat" in one process or
// in two.
#include <vesk_plugin/store/SettingsFile.h>

/** Writes the keys <prefix>0 ... <prefix><count - 1> into the settings file at path, one save
    each, as separate instances' saves come; a save that did not have the lock within its bound is
    tried again, as the settings thread tries a save it put off. Returns how many were written. */
extern "C" __attribute__ ((visibility ("default"))) int writeSettingKeys (const char* path, const char* prefix, int count)
{
    const auto file = vesk::SettingsFile::forFile (juce::File (juce::CharPointer_UTF8 (path)));
    int written = 0;

    for (int i = 0; i < count; ++i)
    {
        const juce::Identifier key (juce::String (juce::CharPointer_UTF8 (prefix)) + juce::String (i));
        vesk::SettingsFile::Change change;
        change.local = juce::ValueTree ("config");
        change.local.setProperty (key, i, nullptr);
        change.changedKeys.insert (key);

        for (int attempt = 0; attempt < 100; ++attempt)
        {
            if (file->writeNow (change).outcome == vesk::SettingsFile::Answer::Outcome::written)
            {
                ++written;
                break;
            }
        }
    }

    return written;
}
