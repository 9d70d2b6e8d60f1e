#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace sonaplex::platform
{
/** The file the stand-alone program keeps its session in: "Sonaplex Pro.settings" in the user
    data folder ($XDG_CONFIG_HOME/Vantric/Sonaplex Pro). A session that earlier builds left at
    ~/.config/Sonaplex Pro.settings, while none is at the new place, is moved there first; when it
    cannot be moved or copied, that earlier file is returned, so the session is never lost. */
juce::File takeStandaloneSessionFile();

/** Where earlier builds kept the stand-alone program's session, whatever XDG_CONFIG_HOME said. */
juce::File getEarlierStandaloneSessionFile();

/** The stand-alone program's session, read from its file and written back at each change. What
    the user had is never lost without a word: a file that cannot be read as a session is renamed
    aside ("<name>.unreadable", numbered before ".unreadable" when that name is taken) and a fresh
    session begins; one that cannot be renamed is left untouched and never written over. The
    session is written once on opening, so that a file that cannot be written is found while the
    program runs; the first failed write is reported, later writes are tried again silently.
    Message thread only. */
class StandaloneSessionFile final : public juce::PropertiesFile
{
public:
    /** Receives each problem as one or more sentences naming the file. */
    using Reporter = std::function<void (const juce::String& message)>;

    /** Reads the session at file, keeping an unreadable one aside, and writes it once; problems
        go to report, which is called before the constructor returns for those found there. */
    StandaloneSessionFile (const juce::File& file, Reporter report);

protected:
    void propertyChanged() override;

private:
    void keepUnreadableFileAside();
    void writeNow();
    void say (const juce::String& message) const;

    Reporter report;
    // False while an unreadable file that could not be kept aside stands at the session's place.
    bool mayWrite = true;
    bool saveFailureReported = false;

    JUCE_DECLARE_NON_COPYABLE (StandaloneSessionFile)
};
} // namespace sonaplex::platform
