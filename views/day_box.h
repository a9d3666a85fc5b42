#pragma once
// "DAYBOX": the popup list of one day's Activities of the user, opened by holding the left
// button on a day. Choosing an entry acts on the keys held at that moment.

#include <QSet>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

#include "views/activity_load.h"
#include "views/calendar_state.h"

namespace varnola {

// What a choice asks for: X cut, C copy, V paste onto the day, Ctrl the work slate, no key
// the edit dialog.
enum class DayBoxAction { Edit, Cut, Copy, Paste, Slate };

class DayBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString windowClass READ window_class)
    Q_PROPERTY(QStringList visibleTexts READ texts)

  public:
    static constexpr int kCloseAfterMs = 4000;

    // Opens at `screen` when the day has entries; otherwise returns nullptr and shows nothing.
    static DayBox* open(const ViewState& state, CalDate day, QPoint screen, QWidget* parent);

    const std::vector<DayBoxEntry>& entries() const { return entries_; }
    CalDate day() const { return day_; }
    QStringList texts() const;
    QString window_class() const { return QStringLiteral("DAYBOX"); }
    // The item rectangle of entry i (items 0 and n+1 are the edges).
    QRect entry_rect(int i) const;
    // Chooses entry i with `action`, then closes.
    void choose(int i, DayBoxAction action);
    // Highlights item i (1 to the entry count; others remove the highlight), as the pointer
    // over it does. Up and Down move the highlight, Enter chooses the highlighted entry with
    // the keys held (X, C, V, Ctrl) as a release over it does.
    void highlight(int i);

    std::function<void(const DayBoxEntry&, DayBoxAction, CalDate day)> on_choice;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

  private:
    DayBox(const ViewState& state, CalDate day, std::vector<DayBoxEntry> entries, QWidget* parent);
    int index_at(QPoint p) const;
    DayBoxAction held_action() const;

    CalDate day_;
    std::vector<DayBoxEntry> entries_;
    QStringList texts_;
    int item_height_ = 0;
    int highlighted_ = -1;
    QSet<int> held_keys_;
    QTimer timer_;
    bool chosen_ = false;
};

}  // namespace varnola
