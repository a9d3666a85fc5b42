#include "shell/first_start.h"

#include <sys/stat.h>

#include <QFile>
#include <cerrno>
#include <cstring>

namespace varnola {

std::string installed_settings_text() {
    QFile f(QStringLiteral(":/seed/VARNOLA.INI"));
    if (!f.open(QIODevice::ReadOnly)) return std::string();
    return f.readAll().toStdString();
}

SeedResult seed_settings_if_missing(Profile& ini) {
    SeedResult r;
    struct stat st;
    // ENOTDIR: a part of the folder's path is a file, so the file is missing too.
    if (::lstat(ini.path().c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR)) return r;
    const std::string seed = installed_settings_text();
    if (seed.empty()) return r;
    // Another copy starting at the same moment may have written its own meanwhile: the
    // change gives up on a file that is no longer empty.
    const int err = ini.update([&](ProfileFile& f) {
        if (!f.serialize().empty()) return false;
        f = ProfileFile::parse(seed);
        return true;
    });
    if (err == 0) {
        r.seeded = true;
    } else if (err != -EINVAL) {
        r.error = err;
    }
    return r;
}

std::string seed_failure_text(const std::string& path, int error) {
    return "The settings file " + path + " could not be written (" + std::strerror(-error) +
           ").\nVarnola starts with its installed settings; changes to them are not kept.";
}

}  // namespace varnola
