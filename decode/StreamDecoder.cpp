// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/StreamDecoder.h"

#include "decode/CodecContext.h"
#include "decode/Md5.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/common.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/md5.h>
}

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace decode {

namespace {

// What libavcodec logs while a frame is decoded on this thread: its first error, and whether it
// said it concealed damage. libavcodec's log is process-wide; each thread that decodes
// collects its own lines, and nothing is printed.
struct LogCapture {
    // Lines are kept only while a Capturing is in scope on this thread; outside one they are
    // dropped.
    bool active = false;
    std::string error;
    std::string concealing;
};
thread_local LogCapture t_capture;

// The log callback. Lower levels are more serious, so lines less serious than AV_LOG_INFO are
// dropped. Of the rest, it keeps the first that speaks of concealing and the first error.
void CaptureLog(void* avcl, int level, const char* format, va_list args) {
    LogCapture& capture = t_capture;
    if (!capture.active || level > AV_LOG_INFO) {
        return;
    }
    char line[512];
    int prefix = 1;
    va_list copy;
    va_copy(copy, args);
    // The null context leaves out the usual prefix with the codec's name and address, so the text
    // does not change from run to run. A line too long for the buffer is cut.
    av_log_format_line2(nullptr, level, format, copy, line, sizeof line, &prefix);
    va_end(copy);
    (void)avcl;
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    if (text.empty()) {
        return;
    }
    // Tested before the level, so a concealing line that is logged as an error does not count as
    // the frame's error.
    if (text.find("concealing") != std::string::npos) {
        if (capture.concealing.empty()) {
            capture.concealing = text;
        }
    } else if (level <= AV_LOG_ERROR && capture.error.empty()) {
        capture.error = text;
    }
}

void InstallLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(CaptureLog); });
}

// Collects libavcodec's lines for the frame decoded in its scope.
class Capturing {
public:
    // Starts with empty lines. Two of these must not be nested on one thread: the inner one would
    // wipe the outer one's lines and switch the capture off when it ends. The lines themselves
    // stay readable until the next one starts.
    Capturing() {
        t_capture.active = true;
        t_capture.error.clear();
        t_capture.concealing.clear();
    }
    ~Capturing() { t_capture.active = false; }
    Capturing(const Capturing&) = delete;
    Capturing& operator=(const Capturing&) = delete;
};

std::string ErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ParserFree {
    void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
};

// The most frames a decoder may hold back before their pictures come out; past it the oldest
// is taken to have given none.
constexpr std::size_t kMostHeld = 16;

} // namespace

// What one stream's decoder keeps between calls. Send queues a frame's report in held and gives
// its bytes to libavcodec; Drain takes out what is ready, and Received matches each picture to its
// report. Reports then leave through the reported callback.
struct StreamDecoder::State {
    StreamSetup setup;
    DecodeOptions options;
    Reported reported;
    const AVCodec* codec = nullptr;
    CodecContext context;
    // Allocated along with the State; Open checks this and the packet for null before anything
    // uses them.
    std::unique_ptr<AVFrame, FrameFree> frame{av_frame_alloc()};
    std::unique_ptr<AVPacket, PacketFree> packet{av_packet_alloc()};
    std::unique_ptr<AVCodecParserContext, ParserFree> parser;
    // Set only for audio. AudioPacket uses it without a test, so it must not be called on a video
    // stream.
    std::optional<Deinterleaver> deinterleaver;
    std::vector<std::uint8_t> padded; // a frame with libavcodec's padding after it
    std::vector<std::uint8_t> picture;
    Md5 audioMd5;
    std::string audioMd5Hex;
    std::vector<std::uint8_t> samples16;
    std::int64_t samples = 0;
    std::int64_t audioNumber = 0; // the next audio frame's number
    FrameReport lastAudio;        // the time and place of the last audio packet
    std::deque<FrameReport> held; // frames sent whose pictures have not come out
    bool waitForKey = false;      // a frame failed: the next ones up to a keyframe are skipped
    // Set when a frame took longer than the cap or the decoder could not be reopened. It is not
    // cleared again, and Send then skips every frame.
    bool stopped = false;

    bool OpenContext(std::string& why);
    void Send(FrameReport report, std::span<const std::uint8_t> bytes);
    void Drain(bool ending);
    void Received(const AVFrame& out);
    void Report(FrameReport& report) { reported(report); }
    // The frame being sent: what the decoder logs is its.
    std::int64_t sending = -1;
    // What the decoder logged of a frame whose picture came out, or is still to come.
    static void NoteLines(FrameReport& report) {
        // A frame that already failed keeps its own message.
        if (report.outcome != Outcome::Ok) {
            return;
        }
        // The frame was taken in spite of the error, so this counts as concealed damage for now;
        // NoPicture turns it into an error if no picture follows.
        if (!t_capture.error.empty()) {
            report.outcome = Outcome::Concealed;
            report.message = t_capture.error;
        } else if (!t_capture.concealing.empty()) {
            report.outcome = Outcome::Concealed;
            report.message = t_capture.concealing;
        }
    }
    // A frame held whose picture never came: an error when the decoder said why.
    static void NoPicture(FrameReport& report) {
        if (report.outcome == Outcome::Ok) {
            report.outcome = Outcome::Skipped;
            report.message = "no picture came of it";
        } else if (report.outcome == Outcome::Concealed) {
            // The message stays: it is the decoder's line that NoteLines put there.
            report.outcome = Outcome::Error;
        }
    }
    void AddSamples(const AVFrame& out);
    void Parse(std::span<const std::uint8_t> bytes, const FrameReport& report);
};

// Used for the first opening and again after a failed video frame, when the new context replaces
// the old one. It reads t_capture, so the caller must have a Capturing in scope. On failure the
// context is left empty.
bool StreamDecoder::State::OpenContext(std::string& why) {
    context = NewCodecContext(*codec, setup, options.mostPixels, why);
    if (!context) {
        return false;
    }
    AVCodecContext& c = *context;
    const int opened = avcodec_open2(&c, codec, nullptr);
    if (opened < 0) {
        why = t_capture.error.empty() ? ErrorText(opened) : t_capture.error;
        context.reset();
        return false;
    }
    return true;
}

std::unique_ptr<StreamDecoder> StreamDecoder::Open(const StreamSetup& setup,
                                                   const DecodeOptions& options, Reported reported,
                                                   std::string& why) {
    // Comes first, so that lines logged while the decoder opens already reach the capture.
    InstallLog();
    const AVCodec* codec = DecoderOf(setup.codec);
    if (codec == nullptr) {
        why =
            setup.fourcc.empty() ? "no decoder for this stream" : "no decoder for " + setup.fourcc;
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->setup = setup;
    state->options = options;
    state->reported = std::move(reported);
    state->codec = codec;
    if (!state->frame || !state->packet) {
        why = "out of memory";
        return nullptr;
    }
    if (!IsVideo(setup.codec)) {
        state->deinterleaver.emplace(setup);
        if (!state->deinterleaver->Unusable().empty()) {
            why = state->deinterleaver->Unusable();
            return nullptr;
        }
        // Of the audio codecs, only AC-3 gets a parser; units of the others go to Send as the
        // deinterleaver gives them.
        if (setup.codec == Codec::Ac3) {
            state->parser.reset(av_parser_init(AV_CODEC_ID_AC3));
        }
    }
    Capturing capturing;
    if (!state->OpenContext(why)) {
        return nullptr;
    }
    return std::unique_ptr<StreamDecoder>(new StreamDecoder(std::move(state)));
}

StreamDecoder::StreamDecoder(std::unique_ptr<State> state) : m_state(std::move(state)) {}
StreamDecoder::~StreamDecoder() = default;

// Decodes one frame and sends out the reports that are settled by it. A frame may stay in held
// after the call, because its picture can come out only when later frames are sent.
void StreamDecoder::State::Send(FrameReport report, std::span<const std::uint8_t> bytes) {
    if (stopped || !context) {
        report.outcome = Outcome::Skipped;
        report.message = stopped ? "decoding stopped after a frame that took too long" : "";
        Report(report);
        return;
    }
    // libavcodec may read past the end of a packet, so zeros follow the bytes. The buffer is
    // reused, so they must be written again each time: an earlier, longer frame may have left data
    // there.
    padded.resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    if (!bytes.empty()) {
        std::memcpy(padded.data(), bytes.data(), bytes.size());
    }
    std::memset(padded.data() + bytes.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
    AVPacket& p = *packet;
    av_packet_unref(&p);
    p.data = padded.data();
    p.size = static_cast<int>(bytes.size());
    // The frame's number travels as its timestamp and comes back on the picture, where Received
    // uses it to find the report.
    p.pts = report.number;
    p.dts = report.number;

    const auto start = std::chrono::steady_clock::now();
    {
        Capturing capturing;
        sending = report.number;
        const int sent = avcodec_send_packet(context.get(), &p);
        // Queued before Drain, because the picture may come out at once and Received looks for its
        // report here.
        held.push_back(std::move(report));
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            held.back().outcome = Outcome::Error;
            held.back().message = t_capture.error.empty() ? ErrorText(sent) : t_capture.error;
        }
        Drain(false);
        // The decoder's lines while it took the frame are the frame's, whether its picture came
        // out now (Received) or is still held.
        for (FrameReport& waiting : held) {
            if (waiting.number == sending) {
                NoteLines(waiting);
            }
        }
        // Pictures that come out later, in Finish, are then not charged with lines logged for this
        // frame.
        sending = -1;
    }
    if (!IsVideo(setup.codec)) {
        // An audio decoder gives a frame's samples as it takes the frame, or none yet.
        for (FrameReport& done : held) {
            Report(done);
        }
        // With held empty, the failure handling below is never reached for audio: a failed audio
        // frame is reported and the next one goes to the same decoder.
        held.clear();
    }
    const auto took = std::chrono::steady_clock::now() - start;
    // Measured once the frame is done, so a slow frame is not broken off; only those after it are
    // skipped. With a cap of 1000, a frame of 1000 ms passes and one of 1001 ms stops the
    // decoding.
    if (std::chrono::duration_cast<std::chrono::milliseconds>(took).count() >
        options.frameTimeCapMs) {
        stopped = true;
    }
    // A frame that failed: reported now, and the decoder opened afresh at the next keyframe.
    while (!held.empty() && held.front().outcome == Outcome::Error) {
        Report(held.front());
        held.pop_front();
        if (IsVideo(setup.codec)) {
            waitForKey = true;
            std::string why;
            Capturing capturing;
            // A new context forgets the frames sent to the old one, so their pictures can no
            // longer come. They are reported before the context is replaced.
            for (FrameReport& rest : held) {
                NoPicture(rest);
                Report(rest);
            }
            held.clear();
            if (!OpenContext(why)) {
                stopped = true;
            }
        }
    }
    // Keeps a frame that gives no picture from holding its report back until the end: when a 17th
    // is held, the oldest is reported.
    while (held.size() > kMostHeld) {
        FrameReport& oldest = held.front();
        NoPicture(oldest);
        Report(oldest);
        held.pop_front();
    }
}

// Takes out all that the decoder has ready. EAGAIN means that it needs more input, AVERROR_EOF
// that it is empty after the null packet. ending is true only for the call from Finish.
void StreamDecoder::State::Drain(bool ending) {
    for (;;) {
        const int got = avcodec_receive_frame(context.get(), frame.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
            break;
        }
        if (got < 0) {
            // An error from the frame the decoder was working on: the newest held.
            if (!held.empty() && held.back().outcome == Outcome::Ok) {
                held.back().outcome = Outcome::Error;
                held.back().message = t_capture.error.empty() ? ErrorText(got) : t_capture.error;
            }
            // While frames are still being sent, an error ends this round. At the end no more
            // input comes, so it goes on to the pictures that may follow the bad one.
            if (!ending) {
                break;
            }
            continue;
        }
        Received(*frame);
        av_frame_unref(frame.get());
    }
}

void StreamDecoder::State::Received(const AVFrame& out) {
    // Samples are only added up here; the audio frame's report stays in held, and Send passes it
    // on.
    if (!IsVideo(setup.codec)) {
        AddSamples(out);
        return;
    }
    // The frame it came of: by the number sent with it, else the oldest held.
    auto it = held.begin();
    const std::int64_t number = out.pts != AV_NOPTS_VALUE ? out.pts : out.pkt_dts;
    for (auto at = held.begin(); at != held.end(); ++at) {
        if (at->number == number) {
            it = at;
            break;
        }
    }
    if (it == held.end()) {
        return;
    }
    FrameReport report = std::move(*it);
    held.erase(it);
    // The captured lines belong to the frame being sent. If sending frame 7 brings out the picture
    // of frame 5, they are kept for 7.
    if (report.number == sending) {
        NoteLines(report);
    }
    // Catches damage that the decoder marks on the picture itself, when no logged line has changed
    // the outcome yet.
    if (out.decode_error_flags != 0 && report.outcome == Outcome::Ok) {
        report.outcome = Outcome::Concealed;
        report.message = !t_capture.error.empty()        ? t_capture.error
                         : !t_capture.concealing.empty() ? t_capture.concealing
                                                         : "the decoder hid damage";
    }
    {
        if (options.pictureMd5) {
            const auto format = static_cast<AVPixelFormat>(out.format);
            // Alignment 1 packs the rows without padding, so the sum covers only picture data and
            // not the decoder's line sizes.
            const int size = av_image_get_buffer_size(format, out.width, out.height, 1);
            if (size > 0) {
                picture.resize(static_cast<std::size_t>(size));
                av_image_copy_to_buffer(picture.data(), size, out.data, out.linesize, format,
                                        out.width, out.height, 1);
                std::array<std::uint8_t, 16> sum{};
                av_md5_sum(sum.data(), picture.data(), picture.size());
                report.md5 = sum;
            }
        }
    }
    // Pictures come out in the order they are shown; a frame held before this one whose picture
    // is still to come is reported when it comes.
    Report(report);
}

// Counts the samples and, if asked, turns them into interleaved 16-bit little-endian ones for the
// sum, whatever format the decoder gives.
void StreamDecoder::State::AddSamples(const AVFrame& out) {
    // nb_samples is per channel, so a stereo frame of 1024 adds 1024 and not 2048.
    samples += out.nb_samples;
    if (!options.audioMd5) {
        return;
    }
    const int channels = out.ch_layout.nb_channels;
    const auto format = static_cast<AVSampleFormat>(out.format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const std::size_t count =
        static_cast<std::size_t>(out.nb_samples) * static_cast<std::size_t>(channels);
    samples16.resize(count * 2);
    std::size_t k = 0;
    for (int i = 0; i < out.nb_samples; ++i) {
        for (int ch = 0; ch < channels; ++ch) {
            // Planar audio has one plane per channel; packed audio has all channels in plane 0. In
            // packed stereo, sample 3 of channel 1 is at 3 * 2 + 1 = 7.
            const int plane = planar ? ch : 0;
            const int index = planar ? i : i * channels + ch;
            int value = 0;
            // Maps a planar format to its packed twin, so one case serves both layouts.
            switch (av_get_packed_sample_fmt(format)) {
            case AV_SAMPLE_FMT_S16:
                value = reinterpret_cast<const std::int16_t*>(out.extended_data[plane])[index];
                break;
            case AV_SAMPLE_FMT_S32:
                value =
                    reinterpret_cast<const std::int32_t*>(out.extended_data[plane])[index] >> 16;
                break;
            case AV_SAMPLE_FMT_FLT:
                // As libswresample turns a float into a 16-bit sample.
                value = av_clip_int16(static_cast<int>(lrintf(
                    reinterpret_cast<const float*>(out.extended_data[plane])[index] * 32768.0F)));
                break;
            case AV_SAMPLE_FMT_DBL:
                value = av_clip_int16(static_cast<int>(lrint(
                    reinterpret_cast<const double*>(out.extended_data[plane])[index] * 32768.0)));
                break;
            case AV_SAMPLE_FMT_U8:
                // Unsigned 8-bit samples have their zero at 0x80: 0x00 becomes -32768 and 0xFF
                // becomes 32512.
                value = (out.extended_data[plane][index] - 0x80) << 8;
                break;
            default:
                break;
            }
            // Low byte first on any machine: -2 is written as FE FF.
            samples16[k++] = static_cast<std::uint8_t>(value & 0xFF);
            samples16[k++] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
        }
    }
    audioMd5.Add(samples16);
}

void StreamDecoder::State::Parse(std::span<const std::uint8_t> bytes, const FrameReport& report) {
    // AC-3 frames may straddle packets: libavcodec's parser cuts them out whole.
    const std::uint8_t* data = bytes.data();
    int left = static_cast<int>(bytes.size());
    // An empty span stands for the end of the stream: the parser is then called with no data until
    // it gives nothing more.
    const bool flushing = bytes.empty();
    bool first = true;
    while (left > 0 || flushing) {
        std::uint8_t* out = nullptr;
        int outSize = 0;
        const int used = av_parser_parse2(parser.get(), context.get(), &out, &outSize, data, left,
                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0) {
            break;
        }
        // One call gives at most one frame and may take only part of the data; the rest goes in on
        // the next round.
        data += used;
        left -= used;
        if (outSize > 0) {
            // Each frame cut out gets a number of its own but the time and offset of the packet
            // that completed it, even if it began in an earlier one.
            FrameReport unit = report;
            unit.number = audioNumber++;
            if (!first) {
                unit.message.clear();
            }
            first = false;
            Send(std::move(unit),
                 std::span<const std::uint8_t>(out, static_cast<std::size_t>(outSize)));
        }
        if (flushing && outSize == 0) {
            break;
        }
        // Nothing taken and nothing given: another round would be the same, so the loop must end
        // here.
        if (used == 0 && outSize == 0) {
            break;
        }
    }
}

// Decides whether a frame may go to the decoder at all. A capped frame is reported as an error
// without being sent, and the frames after it wait for a keyframe.
void StreamDecoder::Video(std::int64_t number, std::int32_t timestampMs, std::uint64_t offset,
                          bool key, std::span<const std::uint8_t> bytes, bool capped) {
    State& s = *m_state;
    FrameReport report;
    report.number = number;
    report.timestampMs = timestampMs;
    report.offset = offset;
    if (capped) {
        report.outcome = Outcome::Error;
        report.message = "the frame is larger than Korvane decodes";
        s.Report(report);
        s.waitForKey = true;
        return;
    }
    // Frames between keyframes build on earlier pictures, and after a failure those are missing.
    if (s.waitForKey && !key) {
        report.outcome = Outcome::Skipped;
        report.message = "after a frame that failed, until the next keyframe";
        s.Report(report);
        return;
    }
    s.waitForKey = false;
    s.Send(std::move(report), bytes);
}

void StreamDecoder::AudioPacket(std::span<const std::uint8_t> payload, bool key,
                                std::int32_t timestampMs, std::uint64_t offset) {
    State& s = *m_state;
    // The callback runs for each unit the deinterleaver gives out, not for each packet. The time
    // and offset are therefore taken from the unit and not from this call's arguments.
    s.deinterleaver->Add(payload, key, timestampMs, offset, [&](const AudioUnit& unit) {
        FrameReport report;
        report.timestampMs = unit.timestampMs;
        report.offset = unit.offset;
        s.lastAudio = report;
        if (s.parser) {
            s.Parse(unit.bytes, report);
            return;
        }
        report.number = s.audioNumber++;
        s.Send(std::move(report), unit.bytes);
    });
}

// To be called once, after the last frame or packet: the null packet puts the decoder into
// draining, after which it takes no more input.
void StreamDecoder::Finish() {
    State& s = *m_state;
    if (s.context && !s.stopped) {
        if (s.parser) {
            s.Parse({}, s.lastAudio); // what the parser still holds came last
        }
        // Comes after the parser's flush, because that goes through Send, which has a Capturing of
        // its own.
        Capturing capturing;
        if (avcodec_send_packet(s.context.get(), nullptr) >= 0) {
            s.Drain(true);
        }
    }
    // Frames still held get their report here, also when decoding stopped early and the decoder
    // was not drained.
    for (FrameReport& rest : s.held) {
        State::NoPicture(rest);
        s.Report(rest);
    }
    s.held.clear();
    if (s.options.audioMd5 && !IsVideo(s.setup.codec)) {
        // Until this point AudioMd5 gives an empty string. Hex also restarts the sum.
        s.audioMd5Hex = s.audioMd5.Hex();
    }
}

std::int64_t StreamDecoder::Samples() const {
    return m_state->samples;
}
const std::string& StreamDecoder::AudioMd5() const {
    return m_state->audioMd5Hex;
}
bool StreamDecoder::Stopped() const {
    return m_state->stopped;
}

} // namespace decode
