#pragma once
// The settings file of a first start: a run that finds no VARNOLA.INI writes the one the
// installer would have put in place (F1 bound to Help, the alarm tunes, the defaults), so
// that a copy started without the installer behaves as an installed one from its first run.

#include <string>

#include "platform/profile.h"

namespace varnola {

// The installer's VARNOLA.INI, as shipped.
std::string installed_settings_text();

struct SeedResult {
    bool seeded = false;  // the file was missing and has been written
    int error = 0;        // -errno when the file was missing and could not be written
};

// Writes the installer's settings when `ini`'s file does not exist. The file is written
// whole or not at all; a file that exists (even an empty one) is never touched.
SeedResult seed_settings_if_missing(Profile& ini);

// What the start-up tells the user when the seeding failed; the run goes on with the
// installer's settings held in memory.
std::string seed_failure_text(const std::string& path, int error);

}  // namespace varnola
