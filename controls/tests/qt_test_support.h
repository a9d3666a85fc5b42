#pragma once
// What the widget tests of every folder share: one application object, and screenshots
// written to the folder named by VARNOLA_ARTIFACTS.

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <cstdlib>

namespace varnola::testing_support {

// Off screen also when a test program is run by hand.
inline QApplication& app() {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "varnola_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing Qt down among other static destructors at exit crashes.
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    return *qApp;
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
