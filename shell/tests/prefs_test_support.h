#pragma once
// What the preference dialog tests share: the application object and a view container that
// records the messages it is sent.

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <cstdlib>
#include <utility>
#include <vector>

#include "controls/tests/qt_test_support.h"
#include "platform/messages.h"

namespace varnola::prefs_testing {

// Receives what the dialogs send to the view container: (message, w) in order.
class RecordingContainer : public QObject {
  public:
    std::vector<std::pair<int, int64_t>> seen;

  protected:
    bool event(QEvent* e) override {
        if (MessageEvent* m = as_message(e)) {
            seen.emplace_back(m->message(), m->w());
            return true;
        }
        return QObject::event(e);
    }
};

// Saves a picture of `w` as NAME.png in VARNOLA_ARTIFACTS, when that is set.
inline void save_grab(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("VARNOLA_ARTIFACTS");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    w->grab().save(dir + "/" + name + ".png");
}

}  // namespace varnola::prefs_testing
