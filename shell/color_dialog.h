#pragma once
// Dialog 2053 "Color": the colour of the thirteen colour elements, chosen with Qt's colour
// chooser opened fully. "OK" and "&Apply" give the element the colour of the "&Red:",
// "&Green:" and "Bl&ue:" fields and tell the views; colours already applied stay when the
// dialog is cancelled.

#include <QDialog>

#include "shell/preferences_context.h"
#include "shell/settings.h"

class QColorDialog;
class QComboBox;
class QSpinBox;

namespace varnola {

enum class ColorControl : int {
    Ok = 1,
    Cancel = 2,
    Help = 10,
    Red = 706,
    Green = 707,
    Blue = 708,
    Element = 1541,
    Apply = 1542,
    Preview = 1543,
    PreviewGroup = 1544,
};

// The owner-drawn preview: how the colour looks in the kind of place the element colours.
class ColorPreview : public QWidget {
    Q_OBJECT
  public:
    explicit ColorPreview(QWidget* parent);
    void set(ColorRef color, ColorKind kind);
    ColorRef color() const { return color_; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    ColorRef color_ = 0;
    ColorKind kind_ = ColorKind::Background;
};

class ColorDialog : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int element READ element)
    Q_PROPERTY(int previewColor READ preview_color)

  public:
    static constexpr int kNumber = 2053;
    // REQUIRES: context.elements is set and outlives the dialog.
    ColorDialog(PreferencesContext context, QWidget* parent);

    int element() const { return element_; }
    // RGB(red, green, blue) from the three fields, each taken as its low 8 bits.
    ColorRef field_color() const;
    int preview_color() const { return static_cast<int>(preview_->color()); }

  private:
    void element_chosen(int element);
    void fields_changed();
    void apply();
    // 1044 with 0 and then the active view, when that view shows the changed brush.
    void rebuild_view_if(std::initializer_list<int> views);

    PreferencesContext ctx_;
    int element_ = 0;
    QComboBox* elements_;
    QColorDialog* chooser_;
    QSpinBox* fields_[3] = {};
    ColorPreview* preview_;
};

}  // namespace varnola
