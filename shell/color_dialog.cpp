/*
 * Lets the user pick a colour element, choose its colour in an embedded Qt chooser and see it in a
 * small preview. Choosing an element loads its stored colour into the chooser; from there the red,
 * green and blue fields are the source for both the preview and the applied colour. Nothing
 * reaches the shared element store until apply(), which stores the colour, tells the view
 * container and then refreshes whatever shows a changed background.
 */
#include "shell/color_dialog.h"

#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "controls/group_box_3d.h"
#include "controls/look.h"
#include "platform/messages.h"
#include "platform/string_table.h"
#include "shell/display_elements.h"
#include "shell/preference_buttons.h"

namespace varnola {
namespace {

QString id_of(ColorControl c) { return QString::number(static_cast<int>(c)); }

constexpr int kGridSpacing = 15;
constexpr int kCustomColours = 16;

}  // namespace

ColorPreview::ColorPreview(QWidget* parent) : QWidget(parent) {
    setObjectName(id_of(ColorControl::Preview));
    setMinimumSize(120, 60);
}

void ColorPreview::set(ColorRef color, ColorKind kind) {
    color_ = color;
    kind_ = kind;
    update();
}

void ColorPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor c = to_qcolor(color_);
    switch (kind_) {
        case ColorKind::Activity: {
            p.fillRect(rect(), Qt::white);
            p.setPen(c);
            // Centred across, its top at the middle of the box.
            p.drawText(QRect(0, height() / 2, width(), height() - height() / 2),
                       Qt::AlignHCenter | Qt::AlignTop, "Text");
            break;
        }
        case ColorKind::Grid:
            p.fillRect(rect(), Qt::white);
            p.setPen(c);
            // A box 60 pixels high gets lines at 0, 15, 30 and 45.
            for (int y = 0; y < height(); y += kGridSpacing) p.drawLine(0, y, width() - 1, y);
            break;
        case ColorKind::Background:
            p.fillRect(rect(), c);
            break;
    }
}

ColorDialog::ColorDialog(PreferencesContext context, QWidget* parent)
    : QDialog(parent), ctx_(std::move(context)) {
    setObjectName(QString::number(kNumber));
    setWindowTitle("Color");

    // The custom colours are not kept from one opening to the next.
    for (int i = 0; i < kCustomColours; ++i) QColorDialog::setCustomColor(i, Qt::white);
    chooser_ = new QColorDialog(this);
    chooser_->setObjectName("chooser");
    // A QColorDialog is a window even when it has a parent; this flag makes it an ordinary child
    // that the grid can place.
    chooser_->setWindowFlags(Qt::Widget);
    // The search below needs Qt's own labels and spin boxes, which a native chooser would not
    // have. Its buttons are off because this dialog adds its own.
    chooser_->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    // The chooser's own red, green and blue fields are the ones the dialog reads; they are
    // found by the labels Qt gives them.
    const ColorControl ids[3] = {ColorControl::Red, ColorControl::Green, ColorControl::Blue};
    const char* const labels[3] = {"&Red:", "&Green:", "Bl&ue:"};
    // The text must match exactly, ampersand included, so a chooser with translated labels ends up
    // with the substitute fields made below.
    for (QLabel* l : chooser_->findChildren<QLabel*>()) {
        for (int i = 0; i < 3; ++i) {
            if (l->text() == labels[i])
                if (auto* spin = qobject_cast<QSpinBox*>(l->buddy())) {
                    fields_[i] = spin;
                    spin->setObjectName(id_of(ids[i]));
                }
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (!fields_[i]) {
            // A chooser laid out differently still gets fields the dialog can read.
            fields_[i] = new QSpinBox(this);
            fields_[i]->setRange(0, 255);
            fields_[i]->setObjectName(id_of(ids[i]));
            connect(chooser_, &QColorDialog::currentColorChanged, fields_[i],
                    [this, i](const QColor& c) {
                        fields_[i]->setValue(i == 0 ? c.red() : i == 1 ? c.green() : c.blue());
                    });
        }
        // The text signal is used because field_color() reads the fields' text. fields_changed()
        // needs preview_, which is created further down, so no step before that may change a field
        // or the chooser's colour.
        connect(fields_[i], &QSpinBox::textChanged, this, &ColorDialog::fields_changed);
    }

    // The chooser sets its fields with their signals blocked when a swatch is clicked; its
    // own signal tells the preview then.
    connect(chooser_, &QColorDialog::currentColorChanged, this, &ColorDialog::fields_changed);

    elements_ = new QComboBox(this);
    elements_->setObjectName(id_of(ColorControl::Element));
    // The loop number is at once the string's offset, the row in the list and the element number,
    // so the three must keep the same order.
    for (int n = 0; n < kColorElementCount; ++n)
        elements_->addItem(QString::fromStdString(load_string(str::kFirstColourElement + n)));
    auto* element_label = new QLabel("&Element", this);
    element_label->setBuddy(elements_);

    auto* group = new GroupBox3D("Preview", this);
    group->setObjectName(id_of(ColorControl::PreviewGroup));
    preview_ = new ColorPreview(group);
    auto* group_layout = new QVBoxLayout(group);
    group_layout->addWidget(preview_);

    auto* grid = new QGridLayout(this);
    grid->addWidget(element_label, 0, 0);
    grid->addWidget(elements_, 1, 0);
    grid->addWidget(group, 2, 0);
    grid->addWidget(chooser_, 0, 1, 4, 1);
    // Only substitute fields have this dialog as parent; the chooser's own fields stay in its
    // layout.
    for (int i = 0; i < 3; ++i)
        if (fields_[i]->parent() == this) grid->addWidget(fields_[i], 4, i);
    const PreferenceButtonIds button_ids{int(ColorControl::Ok), int(ColorControl::Cancel),
                                         int(ColorControl::Apply), int(ColorControl::Help)};
    QBoxLayout* buttons = preference_buttons(
        this, QBoxLayout::LeftToRight, button_ids, [this] { apply(); },
        [this] {
            if (ctx_.help) ctx_.help();
        });
    grid->addLayout(buttons, 5, 0, 1, 2);
    grid->setRowStretch(3, 1);

    // Connected after the list is filled: the first added item becomes current and would otherwise
    // call element_chosen() before preview_ exists.
    connect(elements_, &QComboBox::currentIndexChanged, this, &ColorDialog::element_chosen);

    apply_program_look(this);
    elements_->setCurrentIndex(0);
    // Row 0 is already current by now, so the line above sends no signal and the first element has
    // to be loaded directly.
    element_chosen(0);
}

// An empty field counts as 0, and a text of 256 would wrap to 0.
ColorRef ColorDialog::field_color() const {
    auto low8 = [](const QSpinBox* s) { return static_cast<uint8_t>(s->text().toInt() & 0xFF); };
    return rgb(low8(fields_[0]), low8(fields_[1]), low8(fields_[2]));
}

void ColorDialog::element_chosen(int element) {
    if (element < 0 || element >= kColorElementCount) return;
    // Set before the chooser's colour, since that change can run fields_changed(), which looks up
    // the preview kind by element_. The call at the end covers a new element whose colour equals
    // the current one, when the chooser sends no signal but the kind may differ.
    element_ = element;
    chooser_->setCurrentColor(to_qcolor(ctx_.elements->color(element)));
    fields_changed();
}

void ColorDialog::fields_changed() { preview_->set(field_color(), kColorElements[element_].kind); }

// The container gets view 0 and then the active view again, once at most. With {1, 3, 4, 5} and
// view 4 active it is sent 0 and 4; with view 6 active it is sent nothing.
void ColorDialog::rebuild_view_if(std::initializer_list<int> views) {
    if (!ctx_.view_container || !ctx_.active_view) return;
    const int view = ctx_.active_view();
    for (int v : views) {
        if (v == view) {
            send_message(ctx_.view_container, msg::kSwitchView, 0);
            send_message(ctx_.view_container, msg::kSwitchView, view);
            return;
        }
    }
}

void ColorDialog::apply() {
    // Stored first, because the message below reads its colour back from the store.
    ctx_.elements->set_color(element_, field_color());
    // Every element's new colour goes to the views' live look first; the backgrounds then
    // rebuild the view that shows them.
    if (ctx_.view_container)
        send_message(ctx_.view_container, msg::kColourChanged, element_, 0,
                     make_payload(to_qcolor(ctx_.elements->color(element_))));
    switch (element_) {
        case kColorWeekBackground:
            rebuild_view_if({2});
            return;
        case kColorMonthBackground:
            rebuild_view_if({1, 3, 4, 5});
            return;
        case kColorChartBackground:
            rebuild_view_if({6});
            return;
        // The pop-up lists are reached through their own callback, so they are repainted even when
        // there is no view container.
        case kColorPopupListBackground:
            if (ctx_.repaint_popup_lists) ctx_.repaint_popup_lists();
            return;
        default:
            return;
    }
}

}  // namespace varnola
