#pragma once
// Running the real program with a script, for the end-to-end tests: a fresh settings folder
// under a temporary home, and a calendar made there through the store when a test needs one.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <string>

#include "platform/profile.h"
#include "platform/prompter.h"
#include "platform/record_store.h"
#include "store/calendar_set.h"
#include "store/user_config_record.h"

namespace varnola::testing {

struct ScriptRun {
    int exit_code = -1;
    QString out;
};

inline QString settings_dir(const QTemporaryDir& home) { return home.path() + "/config/varnola"; }

// Runs the built program with a script; XDG_CONFIG_HOME, XDG_DATA_HOME, HOME and the settings
// folder point into home so no test sees the user's own settings.
inline ScriptRun run_script(const QString& script, const QTemporaryDir& home,
                            const QStringList& extra_args = {},
                            const QString& now = "1993-05-12T09:44:59") {
    const QString path = home.path() + "/script.txt";
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(script.toUtf8());
    f.close();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("VARNOLA_CONFIG_DIR", settings_dir(home));
    env.insert("HOME", home.path());
    env.insert("VARNOLA_NOW", now);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VARNOLA_BUILD_DIR "/shell/varnola"),
            QStringList{"--script", path} + extra_args);
    ScriptRun r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        r.out = "(timed out)\n";
    }
    r.out += QString::fromUtf8(p.readAllStandardOutput());
    r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// Sets up a calendar in dir as QuickSetup does (settings in home's settings folder).
// Returns false when the set-up failed.
inline bool make_calendar(const QTemporaryDir& home, const std::string& dir,
                          const std::string& user = "Ann Example",
                          const std::string& name = "Team") {
    QDir().mkpath(settings_dir(home));
    RecordingPrompter boxes;
    ScopedPrompter scoped(&boxes);
    RecordStore store;
    if (store.store_init(34, 34, 4) != 0) return false;
    Profile ini(system_file_io(), (settings_dir(home) + "/VARNOLA.INI").toStdString());
    UserConfigRecord config;
    SetupContext ctx{store, ini, "", config};
    return set_up_calendar(ctx, dir, user, name) != SetupResult::Failed;
}

}  // namespace varnola::testing
