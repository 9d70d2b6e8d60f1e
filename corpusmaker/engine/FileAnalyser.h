#pragma once

#include "MediaFolder.h"
#include "SampleBuffer.h"
#include "TransientDetector.h"

#include <corpusmaker/analysis/FrameAnalyser.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace corpusmaker
{
/**
    Everything a build learns about one file of the media folder, at every rate of the build, from
    one decoding of the file: per rate whether it could be read and, when it could, its block rows
    in the text the working database stores, together with the file's MD5. Nothing is written and
    no identifier is drawn here, so files can be analysed on several threads and written in order
    on one. Keeps its buffers and analysers from file to file; one thread at a time.
*/
class FileAnalyser
{
public:
    /** The block rows of one file at one rate, each value already in its stored text form. */
    struct Rows
    {
        static constexpr int textColumns = 8; // x, y, z, w, p, q, r, s

        std::vector<int32_t> blockStarts; // the ID of each row
        std::vector<char> text;           // every value of every row, back to back, without terminators
        std::vector<uint32_t> textEnds;   // where each value ends in text: textColumns per row
        std::vector<double> keys;         // x, y and z of each row as numbers, by readPlainDecimal, to sort by
        bool plainNumbers = true;         // every number of every row read as readPlainDecimal and isPlainWholeNumber take it

        size_t size() const noexcept { return blockStarts.size(); }

        /** The bytes of text column (0 = x ... 7 = s) of row. */
        std::pair<const char*, int> column (size_t row, int textColumn) const noexcept;
    };

    enum class Kind
    {
        skipped,    // not a sound of the folder (named when the folder was counted)
        analysed,   // rows and hash are ready to be written
        tooShort,   // less than one second at the rate
        unreadable, // see the reason (empty: the file read for its hash failed)
        outOfMemory
    };

    struct RateResult
    {
        Kind kind = Kind::skipped;
        juce::String reason;
        Rows rows;
    };

    struct Result
    {
        std::vector<RateResult> rates; // in the order of the analyser's rates
        juce::String hash;             // the MD5 of the file's bytes, when a rate was analysed
        bool stopped = false;          // the stop check said so; nothing else is meaningful then
    };

    /** An analyser for the given rates (Hz), in the order results list them. */
    explicit FileAnalyser (std::vector<int> rates);
    ~FileAnalyser();

    /** True for an entry that counts as a sound of the folder: a regular file (or a link to one) named .wav, .aif or .ogg in any letter case. */
    static bool isUsableEntry (const MediaFolder::Entry& entry);

    /** Bytes of samples analyse would hold for entry at each rate, from its header; 0 where it will not load. */
    std::vector<int64_t> bytesNeeded (const MediaFolder::Entry& entry) const;

    /**
        Analyses entry. With ratesTogether the file is decoded once for all rates, whose samples are
        then held at once; when they do not fit, or without ratesTogether, it is read again for each
        rate and only one rate's samples are held at a time. shouldStop is asked throughout.
    */
    Result analyse (const MediaFolder::Entry& entry, const std::function<bool()>& shouldStop, bool ratesTogether = true);

    /** Frees the sample buffers kept for the next file. */
    void releaseMemory();

    /** Sample buffers up to this size in all are kept for the next file, which then needs no fresh pages. */
    static constexpr int64_t keptBufferBytes = int64_t{32} << 20;

private:
    bool analyseRate (size_t index, const SampleBuffer& samples, RateResult& result, const std::function<bool()>& shouldStop);
    bool buildRows (size_t index, const SampleBuffer& samples, Rows& rows, const std::function<bool()>& shouldStop);
    void keepOrReleaseBuffers();

    std::vector<int> rates;
    std::vector<SampleBuffer> samples;
    std::vector<std::unique_ptr<TransientDetector>> transients;
    std::vector<std::unique_ptr<FrameAnalyser>> blockAnalysers;
    std::vector<float> mel;

    FileAnalyser (const FileAnalyser&) = delete;
    FileAnalyser& operator= (const FileAnalyser&) = delete;
};
} // namespace corpusmaker
