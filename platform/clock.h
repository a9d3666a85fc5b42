#pragma once
// The program's clock: the system clock, or, for tests and demonstrations, a moment given
// by VARNOLA_NOW=YYYY-MM-DDTHH:MM:SS from which the clock advances in real time.

#include <cstdint>
#include <string>

namespace varnola {

struct LocalMoment {
    int year = 0;    // e.g. 1993
    int month = 0;   // 1..12
    int day = 0;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
    int second = 0;  // 0..59
    int weekday = 0; // 1 = Sunday .. 7 = Saturday
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalMoment now() const = 0;
};

// Parses "YYYY-MM-DDTHH:MM:SS" (a blank may stand for the T); false when malformed.
bool parse_iso_moment(const std::string& text, LocalMoment& out);

// A clock that starts at a given moment and then advances with real time, or stays fixed.
class OffsetClock final : public Clock {
public:
    OffsetClock(const LocalMoment& start, bool advancing);
    LocalMoment now() const override;
    // Moves the clock by the given number of seconds (may be negative).
    void advance(int64_t seconds);
    void set(const LocalMoment& moment);

private:
    int64_t start_epoch_;    // the given moment as seconds since 1970 (local wall time)
    int64_t started_at_;     // monotonic seconds when the clock was set
    bool advancing_;
};

class SystemClock final : public Clock {
public:
    LocalMoment now() const override;
};

// The program-wide clock: VARNOLA_NOW when set and valid, else the system clock.
Clock& program_clock();
// Replaces the program-wide clock (tests and the script driver); nullptr restores the default.
void set_program_clock(Clock* clock);

}  // namespace varnola
