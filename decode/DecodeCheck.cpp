// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/DecodeCheck.h"

#include "integrity/Findings.h"

#include <algorithm>
#include <cstring>

namespace decode {

namespace {

// Turns the outcome of decoding a file into findings on a check report. The observer collects
// failing frames while DecodeFile runs, as errors or as concealed damage. Once decoding is over,
// its tallies are summarized and CheckDecoding adds findings for streams that had no decoder or
// stopped early. The whole list then moves into the caller's report.
class DecodeFindings final : public DecodeObserver {
public:
    explicit DecodeFindings(std::uint64_t fileSize) : m_findings(fileSize) {}

    void Decoded(const StreamSummary& stream, const FrameReport& frame) override {
        if (frame.outcome != Outcome::Error && frame.outcome != Outcome::Concealed) {
            return;
        }
        std::string message = StreamName(stream) + (stream.video ? ", frame " : ", audio frame ") +
                              integrity::Num(static_cast<std::uint64_t>(frame.number)) + " at " +
                              integrity::Clock(frame.timestampMs) + ": " +
                              integrity::OneLine(frame.message);
        m_findings.Add(frame.outcome == Outcome::Error ? m_errors : m_concealed, frame.offset,
                       std::move(message));
    }

    // Call after decoding: the summaries cover the frames tallied so far. The reference points
    // into this observer, which must outlive its use.
    integrity::Findings& Finish() {
        m_findings.Summarize(m_errors, "more frame that failed to decode",
                             "more frames that failed to decode");
        m_findings.Summarize(m_concealed, "more frame that decoded with damage hidden",
                             "more frames that decoded with damage hidden");
        return m_findings;
    }

private:
    integrity::Findings m_findings;
    integrity::Repeat m_errors{integrity::Code::DecodeError};
    integrity::Repeat m_concealed{integrity::Code::Concealed};
};

} // namespace

std::optional<FileDecodeResult> CheckDecoding(const realmedia::Input& input,
                                              integrity::CheckReport& check,
                                              const std::atomic<int>* stop) {
    std::uint8_t head[4] = {};
    // A file shorter than four bytes fails the same test as a wrong signature, and check is left
    // untouched.
    if (input.ReadAt(0, head, sizeof head) != sizeof head || std::memcmp(head, ".RMF", 4) != 0) {
        return std::nullopt;
    }
    DecodeOptions options;
    options.audioMd5 = true;
    DecodeFindings observer(input.Size());
    FileDecodeResult result = DecodeFile(input, options, &observer, stop);
    integrity::Findings& findings = observer.Finish();
    integrity::Repeat missing{integrity::Code::NoDecoder};
    for (const StreamSummary& stream : result.streams) {
        // One finding at most per stream here: FileDecoder sets stopped just for lanes that have a
        // decoder, so the two cases do not overlap.
        if (!stream.hasDecoder) {
            findings.Add(missing, std::nullopt,
                         StreamName(stream) + ": " + integrity::OneLine(stream.noDecoder) +
                             "; its content is not checked");
        } else if (stream.stopped) {
            findings.Add(integrity::Code::DecodeError, std::nullopt,
                         StreamName(stream) +
                             ": a frame took too long to decode; the rest of the stream is not "
                             "decoded");
        }
    }
    findings.Summarize(missing, "more stream without a decoder", "more streams without a decoder");
    // Read before Take hands the findings over to the report.
    const integrity::Verdict verdict = findings.VerdictOf();
    for (integrity::Finding& finding : findings.Take()) {
        check.findings.push_back(std::move(finding));
    }
    // The greater verdict wins, so one that check already carried from elsewhere is not lowered.
    check.verdict = std::max(check.verdict, verdict);
    return result;
}

} // namespace decode
