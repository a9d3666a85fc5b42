// Tune texts, synthesis, the WAV file, and the desktop sink against a private PulseAudio
// server with a null sink whose monitor is recorded.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/sound/sound.h"

namespace varnola {
namespace {

// Each pair is in range and well formed, so the parser must hand this tune back unchanged; the
// test without a server plays it too.
constexpr char kDefaultTune[] = "28/6,33/4,40/12,39/4,33/12,36/12,37/2,0/8";

// The pitch of the first sound in the samples: positive-going zero crossings over 100 ms
// from 10 ms after it starts. 0 when there is none.
double first_pitch(const std::vector<int16_t>& s, int rate, int threshold = 1000) {
    size_t start = 0;
    while (start < s.size() && std::abs(s[start]) < threshold) ++start;
    // Skips 10 ms (220 samples at 22,050 Hz), which clears the 5 ms rise of the note, so that only
    // the steady part is measured.
    start += size_t(rate / 100);
    const size_t end = start + size_t(rate / 10);
    // Input that is silent, or ends before the 100 ms window does, gives 0 instead of a reading
    // past the end.
    if (end >= s.size()) return 0;
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = start + 1; i < end; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    }
    // n crossings enclose n - 1 whole periods, and fewer than two leave no distance to divide by.
    // At 440 Hz a period is about 50.1 samples, so 44 crossings span about 2155 samples: 43 *
    // 22050 / 2155 is about 440.
    return crossings > 1 ? double(crossings - 1) * rate / double(last - first) : 0;
}

// Milliseconds from the first to the last sample above the threshold.
double sounding_ms(const std::vector<int16_t>& s, int rate, int threshold = 1000) {
    // a moves to the first loud sample and b to one past the last, so silence between two notes
    // still counts. Without a loud sample they meet at the end and the result is 0.
    size_t a = 0, b = s.size();
    while (a < s.size() && std::abs(s[a]) < threshold) ++a;
    while (b > a && std::abs(s[b - 1]) < threshold) --b;
    return double(b - a) * 1000.0 / rate;
}

TEST(TuneText, PairsAreParsedBoundedAndCheckedField) {
    struct Case {
        std::string text;
        std::string played;
    } cases[] = {
        {"28/6,33/4,0/8", "28/6,33/4,0/8"},
        {kDefaultTune, kDefaultTune},
        {" 28/6 , 33/4 ", "28/6,33/4"},
        {"1/0,x/2,100/2,5/123,/4,7/,7/8,9", "7/8"},  // length 0, letters, 3 digits, halves
        {"", ""},
        {",,,", ""},
        {"99/99,-1/2", "99/99"},
    };
    for (const Case& c : cases) EXPECT_EQ(tune_text(parse_tune(c.text)), c.played) << c.text;
    // 3 MiB: only the first 255 characters are read ("1/2," is four of them).
    std::string huge;
    while (huge.size() < 3u << 20) huge += "1/2,";
    // 63 full groups take 252 characters, and the three left hold "1/2" without its comma, a valid
    // 64th pair.
    EXPECT_EQ(parse_tune(huge).size(), 64u);
}

TEST(TuneSynthesis, PitchLengthAndRest) {
    EXPECT_NEAR(note_frequency(1), 65.41, 0.01);
    // Note 34 lies 33 semitones above C2: 65.41 * 2^(33/12) is about 440.
    EXPECT_NEAR(note_frequency(34), 440.0, 0.01);
    EXPECT_EQ(note_frequency(0), 0.0);
    const std::vector<int16_t> s = synthesise(parse_tune("28/6,33/4,0/8"));
    // 333 + 500 + 250 ms.
    EXPECT_EQ(s.size(), size_t(kSampleRate * 333 / 1000 + kSampleRate / 2 + kSampleRate / 4));
    // Neighbouring semitones differ by about 6 percent, so a tolerance of 1 percent still catches
    // a note that is off by one.
    EXPECT_NEAR(first_pitch(s, kSampleRate), note_frequency(28), note_frequency(28) * 0.01);
    // The last 250 ms are the rest; the 5 ms edges start and end every note at silence.
    const size_t rest = s.size() - size_t(kSampleRate / 4);
    EXPECT_TRUE(std::all_of(s.begin() + long(rest), s.end(), [](int16_t v) { return v == 0; }));
    EXPECT_LT(std::abs(s[0]), 200);
    EXPECT_LT(std::abs(s[rest - 1]), 200);
}

TEST(TuneSynthesis, WavFileHoldsTheSamples) {
    char pattern[] = "/tmp/varnola-wav-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/tune.wav";
    const std::vector<int16_t> s = synthesise(parse_tune("34/8"));
    ASSERT_TRUE(write_wav_file(path, s));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 44 + s.size() * 2);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    // Puts four bytes together, lowest first. The casts to uint8_t keep a byte of 0x80 or more
    // from being sign-extended over the higher ones.
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    EXPECT_EQ(u32(24), uint32_t(kSampleRate));
    EXPECT_EQ(u32(40), s.size() * 2);
    // Sample 100 starts 200 bytes after the 44-byte header, low byte first.
    EXPECT_EQ(int16_t(uint8_t(bytes[44 + 200]) | uint8_t(bytes[45 + 200]) << 8), s[100]);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pattern), {}), 1);
    std::filesystem::remove_all(pattern);
}

// A PulseAudio server of our own with a null sink, reached through its socket only.
class PrivatePulse {
  public:
    // Each early return leaves ready_ false, which the test takes as a reason to skip, not to
    // fail.
    PrivatePulse() {
        char pattern[] = "/tmp/varnola-pa-XXXXXX";
        if (!mkdtemp(pattern)) return;
        dir_ = pattern;
        socket_ = dir_ + "/native";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Home and runtime directories point into the temporary directory, which keeps this
        // server's files apart from those of the user's own server.
        env.insert("HOME", QString::fromStdString(dir_));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir_));
        env.insert("PULSE_RUNTIME_PATH", QString::fromStdString(dir_ + "/rt"));
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        server_.setProcessEnvironment(env);
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Staying in the foreground keeps the server a child of server_, so the destructor can end
        // it. Idle exit is off because there are gaps between clients.
        server_.start("pulseaudio",
                      {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                       "--log-level=error", "-L", "module-null-sink sink_name=vnull", "-L",
                       QString::fromStdString(
                           "module-native-protocol-unix auth-anonymous=1 socket=" + socket_)});
        if (!server_.waitForStarted(5000)) return;
        // Ready once pactl gets an answer.
        for (int i = 0; i < 100 && !ready_; ++i) {
            QProcess probe;
            probe.start("pactl", {"--server=unix:" + QString::fromStdString(socket_), "info"});
            ready_ = probe.waitForFinished(2000) && probe.exitCode() == 0;
            if (!ready_) QThread::msleep(100);
        }
    }
    // The directory goes last, after the server has been asked to end and, if need be, killed,
    // since its socket lies there.
    ~PrivatePulse() {
        server_.terminate();
        if (!server_.waitForFinished(3000)) server_.kill();
        server_.waitForFinished(3000);
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    bool ready() const { return ready_; }
    QString server() const { return "unix:" + QString::fromStdString(socket_); }

  private:
    std::string dir_, socket_;
    QProcess server_;
    bool ready_ = false;
};

// Plays the tune through the desktop sink and returns what the null sink's monitor heard.
std::vector<int16_t> record_while_playing(const PrivatePulse& pulse, const std::string& tune) {
    QProcess parec;
    parec.start("parec", {"--server=" + pulse.server(), "-d", "vnull.monitor", "--raw",
                          "--format=s16le", "--rate=22050", "--channels=1", "--latency-msec=20"});
    EXPECT_TRUE(parec.waitForStarted(5000));
    QByteArray raw;
    // Alternates between Qt's events, which the sink may need to make progress, and draining the
    // recorder's output.
    auto pump = [&](int ms) {
        QDeadlineTimer until(ms);
        while (!until.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (parec.waitForReadyRead(5)) raw += parec.readAllStandardOutput();
        }
    };
    // Gives the recorder time to connect before the first note; the extra silence is ignored by
    // both measuring functions.
    pump(500);
    DesktopSoundSink sink;
    sink.play(parse_tune(tune));
    EXPECT_TRUE(sink.playing());
    QDeadlineTimer guard(20000);
    while (sink.playing() && !guard.hasExpired()) pump(50);
    EXPECT_FALSE(sink.playing());
    // The end of the tune can still be on its way to the monitor once playing() turns false.
    pump(500);
    parec.terminate();
    parec.waitForFinished(3000);
    raw += parec.readAllStandardOutput();
    std::vector<int16_t> samples(size_t(raw.size() / 2));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            int16_t(uint8_t(raw[qsizetype(2 * i)]) | uint8_t(raw[qsizetype(2 * i + 1)]) << 8);
    return samples;
}

// QCoreApplication keeps references to argc and argv, so they must outlive it.
int argc_ = 1;
char arg0_[] = "test_sound";
char* argv_[] = {arg0_, nullptr};

TEST(DesktopSoundSink, PlaysThroughTheSoundServer) {
    PrivatePulse pulse;
    if (!pulse.ready()) GTEST_SKIP() << "a private PulseAudio server (pulseaudio) could not start";
    qputenv("PULSE_SERVER", pulse.server().toUtf8());
    QCoreApplication app(argc_, argv_);
    const std::vector<int16_t> tone = record_while_playing(pulse, "34/2");
    EXPECT_NEAR(first_pitch(tone, kSampleRate), 440.0, 440.0 * 0.02);
    EXPECT_NEAR(sounding_ms(tone, kSampleRate), 1000, 100);
    // 333 ms, a 250 ms rest, 500 ms.
    const std::vector<int16_t> tune = record_while_playing(pulse, "28/6,0/8,33/4");
    EXPECT_NEAR(first_pitch(tune, kSampleRate), note_frequency(28), note_frequency(28) * 0.02);
    // 333 + 250 + 500 ms: the rest lies between two notes and is counted.
    EXPECT_NEAR(sounding_ms(tune, kSampleRate), 1083, 108);
}

TEST(DesktopSoundSink, WithoutAServerNothingHappens) {
    qputenv("PULSE_SERVER", "unix:/nonexistent/varnola/native");
    QCoreApplication app(argc_, argv_);
    DesktopSoundSink sink;
    sink.play(parse_tune(kDefaultTune));
    EXPECT_FALSE(sink.playing());
    // A second tune checks that the failed first attempt leaves the sink usable.
    sink.play(parse_tune("28/6"));
    EXPECT_FALSE(sink.playing());
}

}  // namespace
}  // namespace varnola
