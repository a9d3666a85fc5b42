/*
 * Makes the small PNG an object carries and paints an object into a rectangle. make_object_picture
 * runs when content is embedded and returns no bytes where it has nothing to show; paint_object
 * later takes the stored PNG and falls back to the icon and name when it is empty or does not
 * decode. An empty result is therefore a normal answer, not an error. extent_of_pixels turns a
 * picture's pixel size into the object's extent.
 */
#include "ole/object_picture.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QString>
#include <QStringList>

#include "controls/look.h"

namespace varnola {
namespace {

// The longest side of a made picture, in pixels; a text picture is this wide and half as high.
constexpr int kMaxSide = 256;

std::vector<uint8_t> png_of(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

// Draws the text one line at a time with no wrapping; a line too long for the 248 pixels between
// the two 4-pixel margins ends in an ellipsis.
QImage text_picture(const QString& text) {
    QImage image(kMaxSide, kMaxSide / 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont font = list_font(300);
    p.setFont(font);
    p.setPen(Qt::black);
    const QFontMetrics fm(font);
    int y = 4 + fm.ascent();
    for (const QString& line : text.split('\n')) {
        // y is the baseline, not the top of the line. With an ascent of 12 and a line height of 15
        // the baselines run 16, 31 and so on to 121; the next, 136, is below the 128-pixel image
        // and ends the loop.
        if (y > image.height()) break;
        p.drawText(4, y, fm.elidedText(line, Qt::ElideRight, image.width() - 8));
        y += fm.height();
    }
    return image;
}

// A linked object's document is a full path, so the part after the last slash is shown. If that
// leaves nothing, the readable name of the type stands in.
QString display_name(const ObjectData& o) {
    QString name = QString::fromStdString(o.document);
    const int cut = name.lastIndexOf('/');
    if (cut >= 0) name = name.mid(cut + 1);
    return name.isEmpty() ? QString::fromStdString(readable_class_name(o.mime_type)) : name;
}

// The type's icon from the desktop's theme; a plain document shape where there is none.
void paint_icon_and_name(QPainter& p, const QRect& r, const ObjectData& o) {
    // The painter belongs to the caller; save and restore give it back its own pen, brush and
    // font.
    p.save();
    // The icon is 8 to 32 pixels square and leaves 20 pixels of height for the gap and the name: a
    // 100 by 40 rectangle gives min(32, 96, 20) = 20.
    const int side = std::max(8, std::min({32, r.width() - 4, r.height() - 20}));
    const QRect icon_rect(r.center().x() - side / 2, r.top() + 4, side, side);
    // Icon themes name type icons with a dash, so "image/png" is looked up as "image-png".
    const QString icon_name = QString::fromStdString(o.mime_type).replace('/', '-');
    QIcon icon = QIcon::fromTheme(icon_name, QIcon::fromTheme(QStringLiteral("text-x-generic")));
    if (!icon.isNull()) {
        icon.paint(&p, icon_rect);
    } else {
        p.setPen(kDarkGrey);
        p.setBrush(Qt::white);
        // With a side of 32 the page is 22 pixels wide (32 / 6 = 5 off each edge), and its two
        // text lines lie 10 and 16 pixels down.
        p.drawRect(icon_rect.adjusted(side / 6, 0, -side / 6, -1));
        p.drawLine(icon_rect.left() + side / 3, icon_rect.top() + side / 3,
                   icon_rect.right() - side / 3, icon_rect.top() + side / 3);
        p.drawLine(icon_rect.left() + side / 3, icon_rect.top() + side / 2,
                   icon_rect.right() - side / 3, icon_rect.top() + side / 2);
    }
    p.setPen(Qt::black);
    p.setFont(list_font(300));
    const QRect text_rect(r.left() + 2, icon_rect.bottom() + 2, r.width() - 4,
                          r.bottom() - icon_rect.bottom() - 2);
    // Eliding in the middle keeps both the start of the name and its extension in view.
    const QString name =
        p.fontMetrics().elidedText(display_name(o), Qt::ElideMiddle, text_rect.width());
    p.drawText(text_rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, name);
    p.restore();
}

}  // namespace

std::vector<uint8_t> make_object_picture(const ObjectData& o) {
    if (o.kind == ObjectKind::Linked) return {};
    const QString type = QString::fromStdString(o.mime_type);
    if (type.startsWith(QLatin1String("image/"))) {
        QImage image;
        // The length parameter is an int, so the size is capped before the cast; an image that
        // does not decode falls through to the empty result.
        if (image.loadFromData(o.content.data(),
                               int(std::min<size_t>(o.content.size(), INT32_MAX))))
            return png_of(image.width() > kMaxSide || image.height() > kMaxSide
                              ? image.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio,
                                             Qt::SmoothTransformation)
                              : image);
    }
    if (type.startsWith(QLatin1String("text/"))) {
        // The first few kilobytes are all a picture can show.
        const size_t n = std::min<size_t>(o.content.size(), 4096);
        return png_of(text_picture(
            QString::fromUtf8(reinterpret_cast<const char*>(o.content.data()), qsizetype(n))));
    }
    return {};
}

void paint_object(QPainter& p, const QRect& r, const ObjectData& o) {
    QImage picture;
    if (!o.picture_png.empty() &&
        picture.loadFromData(o.picture_png.data(),
                             int(std::min<size_t>(o.picture_png.size(), INT32_MAX)), "PNG")) {
        // Small pictures are enlarged as well as large ones reduced. A 256 by 128 picture in a 100
        // by 100 rectangle becomes 100 by 50, drawn 25 pixels down.
        const QSize fit = picture.size().scaled(r.size(), Qt::KeepAspectRatio);
        const QRect target(r.left() + (r.width() - fit.width()) / 2,
                           r.top() + (r.height() - fit.height()) / 2, fit.width(), fit.height());
        p.drawImage(target, picture);
        return;
    }
    paint_icon_and_name(p, r, o);
}

void extent_of_pixels(int w, int h, int32_t& extent_x, int32_t& extent_y) {
    // 96 dpi stands when there is no screen. There, 96 pixels make an extent of 2540; the height
    // is returned negative, as -2540.
    double dpi = 96.0;
    if (QScreen* s = QGuiApplication::primaryScreen()) dpi = s->logicalDotsPerInch();
    extent_x = int32_t(w * 2540.0 / dpi);
    extent_y = -int32_t(h * 2540.0 / dpi);
}

}  // namespace varnola
