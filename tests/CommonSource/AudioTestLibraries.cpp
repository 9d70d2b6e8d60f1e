#include "AudioTestLibraries.h"

#include <Source/Constants/LibraryFolders.h>
#include <corpusmaker/engine/LibraryBuilder.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace sonaplex::audio::test
{
bool convertWithSox (const juce::File& source, const juce::File& target)
{
    return runProcess ({"sox", "-R", source.getFullPathName(), "-c", "1", "-r", "44100", "-b", "16", target.getFullPathName()}).exitCode == 0 && target.existsAsFile();
}

ProcessResult runSqlite (const juce::File& database, const juce::String& sql)
{
    return runProcess ({"sqlite3", "-batch", database.getFullPathName(), sql});
}

juce::File buildLibrary (const juce::File& mediaFolder, const juce::String& name, const juce::File& librariesRoot)
{
    corpusmaker::DBManager manager (librariesRoot);
    const auto report = corpusmaker::LibraryBuilder (manager).build ({mediaFolder, name, {44100}, librariesRoot, 4242});
    if (report.outcome != corpusmaker::LibraryBuilder::Outcome::done)
        return {};
    return librariesRoot.getChildFile (name).getChildFile ("Clustering/44100/Clustered_44100_256.db");
}

const RealLibrary& getRealLibrary()
{
    static const RealLibrary library = []
    {
        RealLibrary made;
        made.name = "Real Drums";
        made.mediaFolder = getLibrariesFolder().getSiblingFile ("real media");
        made.mediaFolder.createDirectory();
        for (const auto* sound : {"loop_amen", "ambi_choir", "ambi_piano", "drum_snare_hard"})
            convertWithSox (sonicPiSample (sound), made.mediaFolder.getChildFile (juce::String (sound) + ".wav"));
        made.database = buildLibrary (made.mediaFolder, made.name, getLibrariesFolder());
        made.libraryFolder = getLibrariesFolder().getChildFile (made.name);
        return made;
    }();
    return library;
}

juce::File makeDatabase (const juce::File& folder, const juce::String& rowsSql, const juce::String& allTablesColumns)
{
    const auto database = folder.getChildFile ("Clustering/44100/Clustered_44100_256.db");
    database.getParentDirectory().createDirectory();
    database.deleteFile();
    const auto sql = "CREATE TABLE hashcodeTOfilename (hashcodeInt INT, hashcode INT,filename TEXT, fileURL TEXT);"
                     "CREATE TABLE AllTablesSC ("
                     + allTablesColumns + ");" + rowsSql;
    const auto result = runSqlite (database, sql);
    if (result.exitCode != 0)
        return {};
    return database;
}

juce::File copyOfRealLibrary (const juce::String& name)
{
    const auto& real = getRealLibrary();
    const auto copy = getLibrariesFolder().getChildFile (name);
    copy.deleteRecursively();
    if (!real.libraryFolder.copyDirectoryTo (copy))
        return {};
    return copy;
}

juce::File databaseOf (const juce::File& libraryFolder)
{
    return libraryFolder.getChildFile ("Clustering/44100/Clustered_44100_256.db");
}

juce::AudioBuffer<float> readAudio (const juce::File& file, double& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    sampleRate = reader->sampleRate;
    juce::AudioBuffer<float> buffer (1, static_cast<int> (reader->lengthInSamples));
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
    return buffer;
}
} // namespace sonaplex::audio::test
