#pragma once
// What the control tests share: one application object, and screenshots written to the
// folder named by VARNOLA_ARTIFACTS.

#include <QApplication>
#include <QDir>
#include <QWidget>

namespace varnola::testing_support {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "controls_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing Qt down among other static destructors at exit crashes.
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// Saves a picture of `w` as NAME.png in VARNOLA_ARTIFACTS (or the build folder's
// "artifacts" when that is not set); returns the path.
inline QString save_grab(QWidget* w, const QString& name) {
    QByteArray dir = qgetenv("VARNOLA_ARTIFACTS");
    if (dir.isEmpty()) dir = QByteArray(VARNOLA_BUILD_DIR) + "/artifacts";
    QDir().mkpath(QString::fromLocal8Bit(dir));
    const QString path = QString::fromLocal8Bit(dir) + "/" + name + ".png";
    w->grab().save(path);
    return path;
}

}  // namespace varnola::testing_support
