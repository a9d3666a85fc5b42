#pragma once
// Alarm tunes: the tune text of the settings file, its notes synthesised into 16-bit mono
// PCM at 22,050 Hz, and the SoundSink that plays them through the desktop's sound server
// (Qt Multimedia's QAudioSink on the default output, which PulseAudio and PipeWire both
// serve) or, with VARNOLA_SOUND_FILE=FILE, writes what would play to FILE as a WAV.
//
// Note and length numbers: note 0 is a rest, note n lies n - 1 semitones above C2
// (65.41 Hz); length L lasts 2000 / L milliseconds (1 a whole of two seconds, 8 an eighth).

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QAudioSink;
class QBuffer;

namespace varnola {

struct TuneNote {
    int note = 0;    // 0..99, 0 a rest
    int length = 0;  // 1..99
    friend bool operator==(const TuneNote&, const TuneNote&) = default;
};

// The tune texts' own limit: only the first 255 characters are read.
inline constexpr size_t kTuneTextMax = 255;
inline constexpr int kSampleRate = 22050;

// Comma-separated "note/length" pairs of one or two digits each. Pairs of another shape, or
// with length 0, are skipped; so is whatever lies past the first 255 characters.
std::vector<TuneNote> parse_tune(std::string_view text);
// "28/6,33/4,0/8": the pairs as played.
std::string tune_text(const std::vector<TuneNote>& tune);

double note_frequency(int note);  // 0 for a rest
int note_duration_ms(int length);

// The samples of the tune: each note a sine at its pitch with 5 ms rise and fall, each rest
// silence, one after another.
std::vector<int16_t> synthesise(const std::vector<TuneNote>& tune);

// A RIFF/WAVE file of 16-bit mono PCM at kSampleRate.
std::string wav_bytes(const std::vector<int16_t>& samples);
// Writes it to a temporary name beside path, then renames it into place. False on failure.
bool write_wav_file(const std::string& path, const std::vector<int16_t>& samples);

class SoundSink {
  public:
    virtual ~SoundSink() = default;
    // Starts the tune and returns at once; a tune still playing stops first.
    virtual void play(const std::vector<TuneNote>& tune) = 0;
    virtual void stop() = 0;
};

// Plays through QAudioSink on the default output. With no sound server there is no output
// device (or the sink fails to open at once): it then does nothing and shows nothing.
class DesktopSoundSink : public QObject, public SoundSink {
    Q_OBJECT
  public:
    explicit DesktopSoundSink(QObject* parent = nullptr);
    ~DesktopSoundSink() override;
    void play(const std::vector<TuneNote>& tune) override;
    void stop() override;
    // True while a tune is being handed to the server.
    bool playing() const;

  private:
    QAudioSink* sink_ = nullptr;
    QBuffer* buffer_ = nullptr;
};

// Writes every tune to a WAV file instead of playing it.
class FileSoundSink : public SoundSink {
  public:
    explicit FileSoundSink(std::string path) : path_(std::move(path)) {}
    void play(const std::vector<TuneNote>& tune) override;
    void stop() override {}

  private:
    std::string path_;
};

// VARNOLA_SOUND_FILE's sink when it is set, the desktop's otherwise.
std::unique_ptr<SoundSink> make_sound_sink();

}  // namespace varnola
