// The autostart entry of a program installed in a folder whose name holds a percent sign.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "shell/autostart.h"

namespace varnola {
namespace {

// In an Exec value "%x" is a field code the desktop replaces; a literal percent sign is "%%".
TEST(QaAutostart, APercentSignInTheProgramPathIsDoubled) {
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    QString error;
    ASSERT_TRUE(set_autostart_entry(true, "/opt/100%f/varnola", &error)) << error.toStdString();
    QFile f(autostart_entry_path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("Exec=\"/opt/100%%f/varnola\"\n")) << text.toStdString();
    qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace varnola
