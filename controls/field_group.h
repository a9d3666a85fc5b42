#pragma once
// What the date and time fields share: child fields known by id, the id of the field
// last focused, select-all on entry, moving the focus field by field, a sunken frame.

#include <QLineEdit>
#include <QWidget>
#include <vector>

namespace varnola {

class FieldGroup : public QWidget {
    Q_OBJECT
  public:
    // The id of the field that last had the focus.
    int last_focused() const { return last_focused_; }
    // REQUIRES: `id` is one of the group's fields; anything else is ignored.
    void set_last_focused(int id);
    // Focus to the next field (or the previous one); past the last (first) field the focus
    // leaves the control to the next (previous) control of the window.
    void focus_field(bool previous);

  signals:
    // A typed value was out of range and was replaced.
    void beeped();

  protected:
    explicit FieldGroup(QWidget* parent);
    // Adds a focusable child field in tab order.
    void add_field(QWidget* field, int id);
    QLineEdit* make_edit(int id);
    void beep();
    // Called when a field loses the focus.
    virtual void field_left(int id) = 0;
    // While a field loses the focus: whether it goes to a widget outside this control (the
    // whole control is being left). False when the window itself lost the focus.
    bool focus_leaves_control() const;
    // Text for a field read from the typed text: empty reads as 0.
    static int typed_number(const QString& text);

    bool eventFilter(QObject* obj, QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

  private:
    struct Field {
        QWidget* widget;
        int id;
    };
    std::vector<Field> fields_;
    int last_focused_ = 0;
};

}  // namespace varnola
