/*
 * Turns a short tune text of "note/length" pairs into sound. The text is parsed into notes, the
 * notes are synthesised into mono 16-bit samples, and a sink then either plays those samples
 * through Qt audio or writes them as a WAV file. Both sinks share the same synthesis, so the file
 * holds the tune as the desktop plays it, apart from the silence added behind it for playback. The
 * desktop sink keeps one audio sink and one buffer at a time, and starting a tune drops the
 * previous pair. An environment variable picks the sink.
 */
#include "platform/sound/sound.h"

#include <fcntl.h>
#include <unistd.h>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace varnola {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One or two digits, whole.
bool small_number(std::string_view s, int& out) {
    // Two digits at most keeps the value within 0 to 99, so the sum below can't overflow. On a bad
    // later character out is left half filled, so callers must use it only after a true return.
    if (s.empty() || s.size() > 2) return false;
    out = 0;
    for (char c : s) {
        if (!is_digit(c)) return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Lowest byte first, as RIFF wants, whatever the byte order of the machine.
void put_u32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
}
void put_u16(std::string& out, uint16_t v) {
    out.push_back(char(v));
    out.push_back(char(v >> 8));
}

QByteArray pcm_bytes(const std::vector<int16_t>& samples) {
    QByteArray bytes;
    bytes.resize(qsizetype(samples.size() * 2));
    for (size_t i = 0; i < samples.size(); ++i) {
        // The cast to unsigned comes before the shift, so negative samples split cleanly: -2 is
        // 0xFFFE and gives the bytes FE, FF.
        bytes[qsizetype(2 * i)] = char(uint16_t(samples[i]));
        bytes[qsizetype(2 * i + 1)] = char(uint16_t(samples[i]) >> 8);
    }
    return bytes;
}

}  // namespace

// Bad pairs are dropped and the rest kept: "13/4, x, 0/8" gives the notes 13/4 and 0/8. Text
// beyond kTuneTextMax is ignored, which bounds the work and the size of the result.
std::vector<TuneNote> parse_tune(std::string_view text) {
    text = text.substr(0, std::min(text.size(), kTuneTextMax));
    std::vector<TuneNote> out;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view pair = trimmed(text.substr(0, comma));
        // Without a comma this was the last pair, and emptying the text ends the loop.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const size_t slash = pair.find('/');
        if (slash == std::string_view::npos) continue;
        TuneNote n;
        // Note 0 is accepted as a rest, but length 0 is not, as it is a divisor for the duration.
        if (small_number(trimmed(pair.substr(0, slash)), n.note) &&
            small_number(trimmed(pair.substr(slash + 1)), n.length) && n.length > 0)
            out.push_back(n);
    }
    return out;
}

std::string tune_text(const std::vector<TuneNote>& tune) {
    std::string out;
    for (const TuneNote& n : tune) {
        if (!out.empty()) out += ',';
        out += std::to_string(n.note) + "/" + std::to_string(n.length);
    }
    return out;
}

// Equal temperament, twelve steps to the octave: note 1 is about 65.4 Hz and note 13 doubles it to
// about 130.8 Hz. Zero means silence.
double note_frequency(int note) {
    if (note <= 0) return 0.0;
    return 65.406391 * std::pow(2.0, (note - 1) / 12.0);
}

// Length is a fraction of a two-second whole note: 4 gives 500 ms, 3 gives 666 ms after integer
// division.
int note_duration_ms(int length) { return length > 0 ? 2000 / length : 0; }

std::vector<int16_t> synthesise(const std::vector<TuneNote>& tune) {
    constexpr double kAmplitude = 0.3 * 32767;
    constexpr int kEdge = kSampleRate * 5 / 1000;  // 5 ms rise and fall
    std::vector<int16_t> out;
    for (const TuneNote& n : tune) {
        // Widened to 64 bits before multiplying, so the product can't overflow an int.
        const int count = int(int64_t(note_duration_ms(n.length)) * kSampleRate / 1000);
        const double f = note_frequency(n.note);
        const size_t base = out.size();
        out.resize(base + size_t(count), 0);
        // A rest keeps the zeros that resize put there, so it still takes its time.
        if (f <= 0) continue;
        const double step = 2 * M_PI * f / kSampleRate;
        for (int i = 0; i < count; ++i) {
            // Distance to the nearer end of the note. The gain falls to 0 at both ends, so
            // neighbouring notes meet at silence and don't click.
            const int edge = std::min(i, count - 1 - i);
            const double gain = edge < kEdge ? double(edge) / kEdge : 1.0;
            out[base + size_t(i)] = int16_t(std::lround(kAmplitude * gain * std::sin(step * i)));
        }
    }
    return out;
}

std::string wav_bytes(const std::vector<int16_t>& samples) {
    // RIFF header (12 bytes), "fmt " chunk of 16 bytes (PCM, 1 channel, rate, byte rate,
    // block align 2, 16 bits), "data" chunk.
    const uint32_t data = uint32_t(samples.size() * 2);
    std::string out;
    out.reserve(44 + data);
    out += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
    put_u32(out, 36 + data);
    out += "WAVEfmt ";
    put_u32(out, 16);
    put_u16(out, 1);
    put_u16(out, 1);
    put_u32(out, kSampleRate);
    put_u32(out, kSampleRate * 2);
    put_u16(out, 2);
    put_u16(out, 16);
    out += "data";
    put_u32(out, data);
    for (int16_t s : samples) put_u16(out, uint16_t(s));
    return out;
}

bool write_wav_file(const std::string& path, const std::vector<int16_t>& samples) {
    const std::string bytes = wav_bytes(samples);
    // The temporary file sits beside the target, so rename stays on one file system and swaps it
    // in whole; readers never see a half-written tune. The process id keeps two processes from
    // sharing a name.
    const std::string tmp = path + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    // Data is flushed before the rename, so that a crash doesn't leave the new name on incomplete
    // contents.
    const bool ok = done == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

DesktopSoundSink::DesktopSoundSink(QObject* parent) : QObject(parent) {}

DesktopSoundSink::~DesktopSoundSink() { stop(); }

bool DesktopSoundSink::playing() const { return sink_ && sink_->state() == QAudio::ActiveState; }

void DesktopSoundSink::stop() {
    if (sink_) {
        // Disconnect first: stopping the sink changes its state, and the handler set in play()
        // would call stop() again.
        sink_->disconnect(this);
        sink_->stop();
        // Deletion is deferred because stop() can run from within the sink's own stateChanged
        // signal.
        sink_->deleteLater();
        sink_ = nullptr;
    }
    if (buffer_) {
        buffer_->deleteLater();
        buffer_ = nullptr;
    }
}

void DesktopSoundSink::play(const std::vector<TuneNote>& tune) {
    stop();
    std::vector<int16_t> samples = synthesise(tune);
    if (samples.empty()) return;
    // The sink turns idle once the last bytes are handed over, while the server still holds
    // its own buffer of them; stopping then cut the tune's end. Silence behind it goes instead.
    samples.resize(samples.size() + kSampleRate / 2, 0);
    // With no sound server the list of outputs is empty: nothing to wait for.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return;
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    // The sink reads from this buffer while it plays, so it must live until stop(). The data goes
    // in before open, since QBuffer refuses setData once open.
    buffer_ = new QBuffer(this);
    buffer_->setData(pcm_bytes(samples));
    buffer_->open(QIODevice::ReadOnly);
    sink_ = new QAudioSink(device, format, this);
    connect(sink_, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        // Idle: everything was handed to the server and played; the sink is done.
        if (state == QAudio::IdleState || state == QAudio::StoppedState) stop();
    });
    sink_->start(buffer_);
    // A state change during start() may already have run stop() and cleared sink_, hence the null
    // test.
    if (sink_ && sink_->error() != QAudio::NoError) stop();
}

// An empty tune still writes a file here, a bare 44-byte header, while the desktop sink returns
// early.
void FileSoundSink::play(const std::vector<TuneNote>& tune) {
    if (!write_wav_file(path_, synthesise(tune)))
        std::fprintf(stderr, "varnola: could not write the tune to %s\n", path_.c_str());
}

std::unique_ptr<SoundSink> make_sound_sink() {
    const QByteArray file = qgetenv("VARNOLA_SOUND_FILE");
    // A variable that is set but empty counts as unset.
    if (!file.isEmpty()) return std::make_unique<FileSoundSink>(file.toStdString());
    return std::make_unique<DesktopSoundSink>();
}

}  // namespace varnola
