#include "BenchmarkLibrary.h"

#include <corpusmaker/engine/LibraryBuilder.h>
#include <juce_cryptography/juce_cryptography.h>

#include <cstdlib>

namespace juce
{
// JUCE's own loop step on Linux; runDispatchLoopUntil is compiled out without modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace sonaplex::bench
{
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        if (condition())
            return true;
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return condition();
}

void pumpPending (int most)
{
    for (int i = 0; i < most && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

juce::String makeAmenLoop (const juce::File& workFolder, int blockSize, std::vector<float>& samples)
{
    const juce::File source ("/usr/share/sonic-pi/samples/loop_amen.flac");
    const auto raw = workFolder.getChildFile ("amen.f32");
    juce::String output;
    if (!runTool ({"sox", source.getFullPathName(), "-r", "48000", "-c", "1", "-e", "floating-point", "-b", "32", "-t", "raw", raw.getFullPathName(), "norm", "-1"}, output))
        return "sox could not convert " + source.getFullPathName() + ": " + output;
    juce::MemoryBlock data;
    if (!raw.loadFileAsData (data))
        return "cannot read " + raw.getFullPathName();
    const auto count = static_cast<int> (data.getSize() / sizeof (float)) / blockSize * blockSize;
    if (count < 16 * blockSize)
        return "the converted loop is too short";
    const auto* first = static_cast<const float*> (data.getData());
    samples.assign (first, first + count);
    return {};
}

bool runTool (const juce::StringArray& arguments, juce::String& output)
{
    juce::ChildProcess process;
    if (!process.start (arguments))
        return false;
    output = process.readAllProcessOutput();
    return process.waitForProcessToFinish (60000) && process.getExitCode() == 0;
}

namespace
{
    // Each source as a stereo WAV in media, in every variant ("" as it is, "_rev" reversed,
    // "_slow" at three quarters of its speed): at 48 kHz, or at the recording's own rate.
    juce::StringArray convertSonicPi (const juce::File& media, juce::Array<juce::File> sources, const juce::StringArray& variants, double& seconds, bool ownRate = false)
    {
        juce::StringArray files;
        media.createDirectory();
        sources.sort();
        for (const auto& source : sources)
        {
            for (const auto& variant : variants)
            {
                const auto target = media.getChildFile (source.getFileNameWithoutExtension() + variant + ".wav");
                juce::StringArray arguments{"sox", "-q", source.getFullPathName()};
                if (!ownRate)
                    arguments.addArray ({"-r", "48000"});
                arguments.addArray ({"-c", "2", "-b", "16", target.getFullPathName()});
                if (variant == "_rev")
                    arguments.add ("reverse");
                else if (variant == "_slow")
                    arguments.addArray ({"speed", "0.75", "rate", ownRate ? "44100" : "48000"});
                juce::String output;
                if (!runTool (arguments, output))
                    continue;
                files.add (target.getFullPathName());
                if (runTool ({"soxi", "-D", target.getFullPathName()}, output))
                    seconds += output.trim().getDoubleValue();
            }
        }
        return files;
    }

    juce::File sonicPiFolder()
    {
        return juce::File ("/usr/share/sonic-pi/samples");
    }
} // namespace

juce::StringArray makeSonicPiMedia (const juce::File& media, double& seconds, bool slowCopies)
{
    const auto sources = sonicPiFolder().findChildFiles (juce::File::findFiles, false, "*.flac");
    return convertSonicPi (media, sources, slowCopies ? juce::StringArray{"", "_rev", "_slow"} : juce::StringArray{"", "_rev"}, seconds);
}

juce::StringArray makeSonicPiDrumMedia (const juce::File& media, double& seconds)
{
    // Kicks, snares, kit pieces, hand drums and percussion hits, and the drum loops (the drone and
    // the printer recording among the loops are not drums).
    const juce::StringArray prefixes{"bd_", "sn_", "drum_", "tabla_", "perc_", "glitch_perc", "loop_"};
    const juce::StringArray notDrums{"loop_drone_g_97", "loop_3d_printer"};
    juce::Array<juce::File> sources;
    for (const auto& file : sonicPiFolder().findChildFiles (juce::File::findFiles, false, "*.flac"))
    {
        const auto name = file.getFileNameWithoutExtension();
        for (const auto& prefix : prefixes)
            if (name.startsWith (prefix) && !notDrums.contains (name))
            {
                sources.add (file);
                break;
            }
    }
    // At their own rate (44.1 kHz), as recordings come: the voices, at 48 kHz, read them between
    // their samples.
    return convertSonicPi (media, sources, {"", "_slow"}, seconds, true);
}

juce::String buildRealLibrary (const juce::File& media, const juce::String& name, const juce::File& root, int rate)
{
    return buildRealLibrary (media, name, root, std::vector<int>{rate});
}

juce::String buildRealLibrary (const juce::File& media, const juce::String& name, const juce::File& root, const std::vector<int>& rates)
{
    corpusmaker::DBManager manager (root);
    corpusmaker::LibraryBuilder builder (manager);
    const corpusmaker::LibraryBuilder::Settings settings{media, name, rates, root, 1};
    const auto report = builder.build (settings);
    if (report.outcome != corpusmaker::LibraryBuilder::Outcome::done)
        return "the library build failed: " + report.messages.joinIntoString ("; ") + " " + report.errorDetail;
    return {};
}

namespace
{
    juce::String keptHome()
    {
        const auto* named = std::getenv ("SONAPLEX_BENCH_DATA_HOME");
        return named != nullptr && juce::File::isAbsolutePath (named) ? juce::String (named) : juce::String();
    }
} // namespace

TemporaryDataHome::TemporaryDataHome (const juce::String& prefix)
    : kept (keptHome().isNotEmpty())
    , folder (kept ? juce::File (keptHome()).getChildFile (prefix) : juce::File::createTempFile (prefix))
{
    folder.createDirectory();
    setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
}

TemporaryDataHome::~TemporaryDataHome()
{
    if (!kept)
        folder.deleteRecursively();
}

// Ten pink-noise sounds with a frame every hop, as the builder lays them out; every tenth frame
// carries a transient (the others have none: q = -1). Returns an error text, empty on success.
juce::String makeSyntheticLibrary (const juce::File& home, const juce::File& folder, int numSounds, int framesPerSound, int hopSize)
{
    // The library builder writes one frame per hop and none in a sound's last second.
    const int soundSamples = framesPerSound * hopSize + 48000;

    const auto database = folder.getChildFile ("Clustering/48000/Clustered_48000_256.db");
    if (!database.getParentDirectory().createDirectory())
        return "cannot create " + database.getParentDirectory().getFullPathName();
    // A kept data home holds the library of an earlier run: it is made again whole, sounds and
    // database alike, so that its hashes match the sounds written now.
    for (const auto& stale : {database, database.getSiblingFile (database.getFileName() + "-journal")})
        if (stale.exists() && !stale.deleteFile())
            return "cannot remove " + stale.getFullPathName();

    const auto script = home.getChildFile ("make.sql");
    script.deleteFile();
    {
        // Written straight to a stream: appending 10^5 rows to one juce::String copies it on every
        // append and took minutes.
        juce::FileOutputStream sql (script);
        if (!sql.openedOk())
            return "cannot write " + script.getFullPathName();
        sql << "BEGIN;"
               "CREATE TABLE hashcodeTOfilename (hashcodeInt INT, hashcode INT, filename TEXT, fileURL TEXT);"
               "CREATE TABLE AllTablesSC (ID INT, name INT, x REAL, y REAL, z REAL, w TEXT, p REAL, q INT, r REAL, s INT);"
               "INSERT INTO AllTablesSC VALUES (0, 1111111, 0, 0, 0, '', 0, -1, 0, 0);\n";
        juce::Random random (42);
        for (int sound = 0; sound < numSounds; ++sound)
        {
            const auto id = 1000000 + sound;
            const auto file = folder.getChildFile ("sound" + juce::String (sound) + ".wav");
            juce::String output;
            if (!runTool ({"sox", "-n", "-r", "48000", "-c", "1", "-b", "16", file.getFullPathName(), "synth", juce::String (soundSamples) + "s", "pinknoise", "vol", "0.3"}, output))
                return "sox failed: " + output;
            sql << "INSERT INTO hashcodeTOfilename VALUES (" << id << ", '" << juce::MD5 (file).toHexString() << "', '" << file.getFileName() << "', '"
                << file.getFullPathName() << "');\nINSERT INTO AllTablesSC VALUES ";
            for (int frame = 0; frame < framesPerSound; ++frame)
            {
                const auto start = frame * hopSize;
                const auto isTransient = frame % 10 == 0;
                // A transient needs a peak of at least -14 dB to be played.
                const auto peak = isTransient ? 0.5f + 0.5f * random.nextFloat() : random.nextFloat();
                sql << (frame == 0 ? "(" : ",(") << start << "," << id << "," << peak << "," << 200 + random.nextInt (10000) << "," << random.nextFloat()
                    << ",''," << 0.3f * peak << "," << (isTransient ? start + 17 : -1) << "," << (isTransient ? 1 : 0) << "," << (isTransient ? 20000 : 0) << ")";
            }
            sql << ";\n";
        }
        sql << "COMMIT;\n";
        sql.flush();
        if (sql.getStatus().failed())
            return "cannot write " + script.getFullPathName() + ": " + sql.getStatus().getErrorMessage();
    }
    juce::String output;
    if (!runTool ({"sqlite3", database.getFullPathName(), ".read " + script.getFullPathName()}, output))
        return "sqlite3 failed: " + output;
    return {};
}
} // namespace sonaplex::bench
