#pragma once
// How the calendar dialogs show long paths without growing: list lines of the form
// "directory\t(name)" drawn in two columns that line up, and a text line that elides its
// middle to the width it is given.

#include <QLabel>
#include <QStyledItemDelegate>

class QListWidget;

namespace varnola {

// Draws "first\tsecond" lines: the second part starts at one column for every line, the
// first tab stop (the width of "X:XXXXXXXXXXXXXXXXX") or, when a first part is wider, 10
// dialog units past the widest first part. Lines are as wide as their text, so a list of
// long paths scrolls sideways instead of cutting them.
class TabStopDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit TabStopDelegate(QListWidget* list);
    // Measures the list's lines again; call after filling or adding to it.
    void update_column();
    int column() const { return column_; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    QListWidget* list_;
    int column_ = 0;
};

// A line of plain text that never widens its dialog: it takes the width the layout gives
// (at least that of `widest_fixed`, the longest text it must show whole) and elides a
// longer text in the middle, where a path's least telling part is.
class ElidedLine : public QLabel {
    Q_OBJECT
  public:
    ElidedLine(const QString& widest_fixed, QWidget* parent);
    void set_full_text(const QString& text);
    QString full_text() const { return full_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    void elide();
    QString full_;
    int min_width_;
};

}  // namespace varnola
