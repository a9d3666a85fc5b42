#pragma once
// Dialog 2051 "Font": the font and text colour of the eight font elements. The element list
// chooses the element; "OK" and "&Apply" give it the chosen font and tell the views (1224).
// Elements already applied keep their fonts when the dialog is cancelled.

#include <QDialog>

#include "shell/preferences_context.h"
#include "shell/settings.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace varnola {

enum class FontControl : int {
    Ok = 1,
    Cancel = 2,
    Apply = 1026,
    Help = 1038,
    Strikeout = 1040,
    Underline = 1041,
    Effects = 1072,
    Sample = 1073,
    Face = 1136,
    Style = 1137,
    Size = 1138,
    Color = 1139,
    Element = 1530,
};

class FontDialog : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int element READ element)

  public:
    static constexpr int kNumber = 2051;
    // REQUIRES: context.elements is set and outlives the dialog.
    FontDialog(PreferencesContext context, QWidget* parent);

    int element() const { return element_; }
    // The description the chooser's controls give for the current element.
    FontSetting chosen() const;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    void element_chosen(int element);
    void refresh_sample();
    // "OK" and "&Apply": the current element takes the chosen font (and colour).
    void apply();

    PreferencesContext ctx_;
    int element_ = 0;
    QComboBox* elements_;
    QComboBox* faces_;
    QComboBox* styles_;
    QComboBox* sizes_;
    QComboBox* colours_;
    QCheckBox* strikeout_;
    QCheckBox* underline_;
    QLabel* sample_;
};

// The colour list of the font dialog: sixteen named colours.
struct NamedColour {
    const char* name;
    ColorRef color;
};
extern const NamedColour kFontColours[16];

}  // namespace varnola
