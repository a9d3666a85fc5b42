/*
 * Makes the program start at login by writing or removing a desktop entry in the user's autostart
 * folder. Separately, updated_run_list() computes a new comma-separated program list; it only
 * returns the text and stores nothing.
 */
#include "shell/autostart.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstring>

#include "platform/file_io.h"

namespace varnola {
namespace {

constexpr const char kProgramName[] = "VARNOLA";

// Quoting of an Exec value: double quotes around the argument, with ", `, $ and \ escaped,
// and % doubled (a single one starts a field code the desktop replaces).
QString quote_exec_argument(const QString& arg) {
    // The steps build on each other: /opt/a$b/50% first becomes "/opt/a\$b/50%%", and the final
    // replace doubles the backslash, giving "/opt/a\\$b/50%%". Doubling earlier would miss the
    // backslashes the loop adds.
    QString out = "\"";
    for (QChar c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    out += '"';
    // The desktop file format itself reads backslashes as escapes in string values.
    out.replace("\\", "\\\\");
    return out;
}

}  // namespace

QString autostart_entry_path() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !base.startsWith('/')) base = QDir::homePath() + "/.config";
    return base + "/autostart/varnola.desktop";
}

bool set_autostart_entry(bool on, const QString& program, QString* error) {
    const QString path = autostart_entry_path();
    FileIO& io = system_file_io();
    if (!on) {
        const int rc = io.unlink(path.toStdString());
        // An entry that is already absent counts as switched off. Failures come back as negative
        // errno values, hence strerror(-rc); `error` may be null.
        if (rc == 0 || rc == -ENOENT) return true;
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(-rc)));
        return false;
    }
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) {
        if (error) *error = QStringLiteral("%1: cannot create the folder").arg(dir);
        return false;
    }
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Varnola\n"
                              "Comment=Calendar and group scheduler\n"
                              "Exec=%1\n"
                              "Terminal=false\n")
                              .arg(quote_exec_argument(program));
    const int rc = write_file_atomic(io, path.toStdString(), entry.toStdString());
    if (rc != 0) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(-rc)));
        return false;
    }
    return true;
}

// Matches the name regardless of case and surrounding spaces. Switching off turns "CALC, varnola"
// into "CALC", dropping duplicates of the name too and trimming the rest. Switching on appends to
// the untouched text, and a list already in the wanted state is returned unchanged.
QString updated_run_list(const QString& list, bool start_with_windows) {
    const QStringList names = list.split(',', Qt::SkipEmptyParts);
    bool present = false;
    QStringList rest;
    for (const QString& name : names) {
        if (name.trimmed().compare(kProgramName, Qt::CaseInsensitive) == 0)
            present = true;
        else
            rest << name.trimmed();
    }
    if (start_with_windows && !present)
        return list.isEmpty() ? kProgramName : list + "," + kProgramName;
    if (!start_with_windows && present) return rest.join(',');
    return list;
}

}  // namespace varnola
