/*
 * Lets the user pick face, style, size, effects and colour for one font element at a time and
 * shows the result in a sample label. Choosing an element loads its stored setting into the
 * controls, and a change in a control rebuilds a FontSetting through chosen() for the sample. The
 * shared elements object changes only in apply(), which stores chosen() and then tells the view
 * container. Going to another element without applying therefore drops the edits made to the
 * first.
 */
#include "shell/font_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/group_box_3d.h"
#include "controls/look.h"
#include "controls/picture_button.h"
#include "platform/messages.h"
#include "platform/string_table.h"
#include "shell/display_elements.h"
#include "shell/preference_buttons.h"

namespace varnola {

const NamedColour kFontColours[16] = {
    {"Black", rgb(0, 0, 0)},       {"Maroon", rgb(128, 0, 0)},    {"Green", rgb(0, 128, 0)},
    {"Olive", rgb(128, 128, 0)},   {"Navy", rgb(0, 0, 128)},      {"Purple", rgb(128, 0, 128)},
    {"Teal", rgb(0, 128, 128)},    {"Gray", rgb(128, 128, 128)},  {"Silver", rgb(192, 192, 192)},
    {"Red", rgb(255, 0, 0)},       {"Lime", rgb(0, 255, 0)},      {"Yellow", rgb(255, 255, 0)},
    {"Blue", rgb(0, 0, 255)},      {"Fuchsia", rgb(255, 0, 255)}, {"Aqua", rgb(0, 255, 255)},
    {"White", rgb(255, 255, 255)},
};

namespace {

// style_of() returns these same strings, and chosen() reads bold from a leading "Bold" and italic
// from a trailing "Italic". A renamed style has to be changed in all three places.
constexpr const char* kStyles[] = {"Regular", "Italic", "Bold", "Bold Italic"};
constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
constexpr int kBold = 700;

QString id_of(FontControl c) { return QString::number(static_cast<int>(c)); }

// The combined case is tested first; behind either single test, a bold italic font would lose half
// of its style.
QString style_of(const FontSetting& f) {
    if (f.weight >= kBold && f.italic) return "Bold Italic";
    if (f.weight >= kBold) return "Bold";
    if (f.italic) return "Italic";
    return "Regular";
}

// Only of use for an editable combo, since setEditText() does nothing on the others.
void select_or_type(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text);
    if (index >= 0) {
        combo->setCurrentIndex(index);
    } else {
        // A face the system lacks or a size not offered stays as it is stored.
        combo->setCurrentIndex(-1);
        combo->setEditText(text);
    }
}

}  // namespace

FontDialog::FontDialog(PreferencesContext context, QWidget* parent)
    : QDialog(parent), ctx_(std::move(context)) {
    setObjectName(QString::number(kNumber));
    setWindowTitle("Font");

    auto combo = [this](FontControl id, bool editable) {
        auto* c = new QComboBox(this);
        c->setObjectName(id_of(id));
        c->setEditable(editable);
        // A typed face or size stays in the edit field and does not become a list entry when Enter
        // is pressed.
        c->setInsertPolicy(QComboBox::NoInsert);
        return c;
    };
    elements_ = combo(FontControl::Element, false);
    for (int n = 0; n < kFontElementCount; ++n)
        elements_->addItem(QString::fromStdString(load_string(str::kFirstFontElement + n)));
    faces_ = combo(FontControl::Face, true);
    faces_->addItems(QFontDatabase::families());
    styles_ = combo(FontControl::Style, false);
    for (const char* s : kStyles) styles_->addItem(s);
    sizes_ = combo(FontControl::Size, true);
    for (int s : kSizes) sizes_->addItem(QString::number(s));
    colours_ = combo(FontControl::Color, false);
    for (const NamedColour& c : kFontColours) {
        QPixmap swatch(24, 12);
        swatch.fill(to_qcolor(c.color));
        // The colour value is kept as item data; element_chosen() and chosen() work with that
        // value and not with the name.
        colours_->addItem(QIcon(swatch), c.name, QVariant::fromValue(c.color));
    }

    auto label = [this](const char* text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };

    auto* effects = new GroupBox3D("Effects", this);
    effects->setObjectName(id_of(FontControl::Effects));
    strikeout_ = new QCheckBox("Stri&keout", effects);
    strikeout_->setObjectName(id_of(FontControl::Strikeout));
    underline_ = new QCheckBox("&Underline", effects);
    underline_->setObjectName(id_of(FontControl::Underline));
    install_picture_button(strikeout_);
    install_picture_button(underline_);
    auto* effects_layout = new QGridLayout(effects);
    effects_layout->addWidget(strikeout_, 0, 0, 1, 2);
    effects_layout->addWidget(underline_, 1, 0, 1, 2);
    effects_layout->addWidget(label("&Color:", colours_), 2, 0, 1, 2);
    effects_layout->addWidget(colours_, 3, 0, 1, 2);

    auto* sample_box = new GroupBox3D("Sample", this);
    sample_box->setObjectName(id_of(FontControl::Sample));
    sample_ = new QLabel("AaBbYyZz", sample_box);
    sample_->setObjectName("sample");
    sample_->setAlignment(Qt::AlignCenter);
    sample_->setMinimumSize(160, 60);
    sample_->setTextFormat(Qt::PlainText);
    auto* sample_layout = new QVBoxLayout(sample_box);
    sample_layout->addWidget(sample_);

    auto* grid = new QGridLayout(this);
    grid->addWidget(label("Element:", elements_), 0, 0);
    grid->addWidget(elements_, 1, 0, 1, 2);
    grid->addWidget(label("&Font:", faces_), 2, 0);
    grid->addWidget(label("Font St&yle:", styles_), 2, 1);
    grid->addWidget(label("&Size:", sizes_), 2, 2);
    grid->addWidget(faces_, 3, 0);
    grid->addWidget(styles_, 3, 1);
    grid->addWidget(sizes_, 3, 2);
    grid->addWidget(effects, 4, 0);
    grid->addWidget(sample_box, 4, 1, 1, 2);
    const PreferenceButtonIds button_ids{int(FontControl::Ok), int(FontControl::Cancel),
                                         int(FontControl::Apply), int(FontControl::Help)};
    QBoxLayout* buttons = preference_buttons(
        this, QBoxLayout::TopToBottom, button_ids, [this] { apply(); },
        [this] {
            if (ctx_.help) ctx_.help();
        });
    grid->addLayout(buttons, 0, 3, 5, 1);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    faces_->setMinimumWidth(150);
    sizes_->setMinimumWidth(60);

    // Connected after the lists are filled, so that filling them sets off neither a load nor a
    // sample refresh.
    connect(elements_, &QComboBox::currentIndexChanged, this, &FontDialog::element_chosen);
    // For the editable lists this signal also follows typing, so the sample changes with each
    // keystroke.
    for (QComboBox* c : {faces_, styles_, sizes_, colours_})
        connect(c, &QComboBox::currentTextChanged, this, &FontDialog::refresh_sample);
    for (QCheckBox* c : {strikeout_, underline_})
        connect(c, &QCheckBox::toggled, this, &FontDialog::refresh_sample);

    apply_program_look(this);
    // Filling the list has already made its first entry current, so this call emits no signal and
    // the first load needs the direct call below.
    elements_->setCurrentIndex(0);
    element_chosen(0);
}

// element_ is set first because chosen() starts from that element's stored setting. The setters
// below can each fire refresh_sample() while the controls still mix old and new values; chosen()
// only reads, and the last call draws the sample from the complete set.
void FontDialog::element_chosen(int element) {
    if (element < 0 || element >= kFontElementCount) return;
    element_ = element;
    const FontSetting& f = ctx_.elements->font_setting(element);
    // A disabled size list still shows the element's height, so chosen() reads the same number
    // back from it.
    sizes_->setEnabled(font_size_editable(element));
    colours_->setEnabled(font_colour_editable(element));
    select_or_type(faces_, QString::fromStdString(f.face));
    select_or_type(sizes_, QString::number(f.height));
    // The colour list never carries a choice over from the element shown before; an element
    // whose colour is not in the list shows none selected.
    colours_->setCurrentIndex(-1);
    if (colours_->isEnabled()) {
        for (int i = 0; i < colours_->count(); ++i) {
            // Bits above the low 24 are left out of the match: a stored 0x02000080 finds the entry
            // 0x000080. Applying then stores the list's value, without the upper bits.
            if (colours_->itemData(i).value<ColorRef>() == (f.color & 0xFFFFFF)) {
                colours_->setCurrentIndex(i);
                break;
            }
        }
    }
    styles_->setCurrentIndex(styles_->findText(style_of(f)));
    underline_->setChecked(f.underline != 0);
    strikeout_->setChecked(f.strikeout != 0);
    refresh_sample();
}

// Starts from the stored setting, so that whatever has no control, or a control without a usable
// value, stays as the element had it.
FontSetting FontDialog::chosen() const {
    FontSetting f = ctx_.elements->font_setting(element_);
    const QString face = faces_->currentText().trimmed();
    if (!face.isEmpty()) f.face = face.toStdString();
    bool is_number = false;
    // The whole text has to be an integer: "12" gives 12, while "10.5" and "12pt" fail. A negative
    // number is taken as it stands.
    const int height = sizes_->currentText().trimmed().toInt(&is_number);
    // A size that is not a number (or 0) leaves the element's height as it was.
    if (is_number && height != 0) f.height = height;
    const QString style = styles_->currentText();
    const bool bold = style.startsWith("Bold");
    // The weight changes only when the choice crosses the bold line, which keeps finer stored
    // weights. A stored 900 stays 900 under Bold and becomes 400 under Regular; a stored 300 stays
    // 300 under Regular and becomes 700 under Bold.
    if (bold != (f.weight >= kBold)) f.weight = bold ? kBold : 400;
    f.italic = style.endsWith("Italic") ? 1 : 0;
    f.underline = underline_->isChecked() ? 1 : 0;
    f.strikeout = strikeout_->isChecked() ? 1 : 0;
    // With no entry selected the stored colour is kept, which may be one the sixteen do not
    // include.
    if (colours_->isEnabled() && colours_->currentIndex() >= 0)
        f.color = colours_->currentData().value<ColorRef>();
    return f;
}

void FontDialog::refresh_sample() {
    const FontSetting f = chosen();
    sample_->setFont(make_font(f));
    QPalette pal = sample_->palette();
    pal.setColor(QPalette::WindowText, to_qcolor(f.color));
    sample_->setPalette(pal);
}

// The order matters: font_value() is read after set_font(), so the message carries the new font.
void FontDialog::apply() {
    ctx_.elements->set_font(element_, chosen());
    if (ctx_.view_container)
        send_message(ctx_.view_container, msg::kFontChanged, element_, 0,
                     make_payload(ctx_.elements->font_value(element_)));
}

void FontDialog::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    QPainter p(this);
    // The colour list sits inside the Effects group, so its own position is relative to that
    // group; mapTo() gives dialog coordinates for all five lists alike.
    for (QComboBox* c : {elements_, faces_, styles_, sizes_, colours_})
        draw_sunken_frame(p, QRect(c->mapTo(this, QPoint(0, 0)), c->size()));
}

}  // namespace varnola
