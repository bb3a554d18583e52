// Renders the program's SVG artwork with Qt's own SVG renderer, the one that
// draws it at run time.
//   pp_svgrender IN.svg OUT.png [SIZE]         one image (SIZE x SIZE, else its own size)
//   pp_svgrender --sheet OUT.png [--dark] FILE...   a labelled contact sheet
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cstdio>

namespace {

// Returns 0 on success and 1 when the SVG cannot be read or the image cannot be written, printing
// a message in both cases.
int renderOne(const QString &in, const QString &out, int size)
{
    QSvgRenderer renderer(in);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "pp_svgrender: cannot read %s\n", qPrintable(in));
        return 1;
    }
    // A SIZE of 0 comes from a missing or non-numeric argument, since toInt gives 0. In that case
    // the SVG's own default size is used.
    const QSize s = size > 0 ? QSize(size, size) : renderer.defaultSize();
    QImage image(s, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared first. Areas the SVG does not paint
    // then stay transparent in the PNG.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    // The painter is ended before save so that all drawing is finished on the image.
    painter.end();
    if (!image.save(out)) {
        std::fprintf(stderr, "pp_svgrender: cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}

// Small images go into an 8-column grid of 132-pixel cells, each with a 16-pixel label below.
// Large images are halved and placed two per row underneath. The first unreadable file returns 1
// and writes nothing.
int renderSheet(const QString &out, const QStringList &files, bool dark)
{
    const int columns = 8, cell = 132, label = 16, maxImage = cell - 8;
    struct Item { QString name; QImage image; };
    QList<Item> items;
    int wideRows = 0;
    for (const QString &f : files) {
        QSvgRenderer renderer(f);
        if (!renderer.isValid()) {
            std::fprintf(stderr, "pp_svgrender: cannot read %s\n", qPrintable(f));
            return 1;
        }
        QSize s = renderer.defaultSize();
        // Large images (backgrounds) get a row of their own at half size.
        const bool wide = s.width() > maxImage || s.height() > maxImage;
        if (wide)
            s /= 2;
        QImage image(s, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        renderer.render(&p);
        p.end();
        // The label is the file name without folder and extensions, so "icons/scan1.svg" becomes
        // "scan1".
        items.append({QFileInfo(f).completeBaseName(), image});
        if (wide)
            wideRows += (s.height() + label + 8);
    }
    QList<Item> small, large;
    for (const Item &i : items)
        (i.image.width() > maxImage || i.image.height() > maxImage ? large : small).append(i);
    // Rounds up: 17 small items need (17+7)/8 = 3 rows.
    const int smallRows = int((small.size() + columns - 1) / columns);
    // The first term is always larger, so the width is 1056 and each half row is 528.
    const int width = std::max(columns * cell, 420 * 2 + 16);
    int largeHeight = 0;
    for (int i = 0; i < large.size(); i += 2) {
        int h = large[i].image.height();
        if (i + 1 < large.size())
            h = std::max(h, large[i + 1].image.height());
        // Each pair takes the height of its taller image, plus its label and a 12-pixel gap.
        largeHeight += h + label + 12;
    }
    QImage sheet(width, smallRows * (cell + label) + largeHeight + 8, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(dark ? QColor(0x1d, 0x35, 0x57) : QColor(0xee, 0xf2, 0xf7));
    QPainter p(&sheet);
    QFont font = p.font();
    font.setPixelSize(10);
    p.setFont(font);
    p.setPen(dark ? Qt::white : Qt::black);
    for (int i = 0; i < small.size(); ++i) {
        // Item 9 lands in column 1, row 1, at x=132, y=148.
        const int x = (i % columns) * cell, y = (i / columns) * (cell + label);
        const QImage &img = small[i].image;
        p.drawImage(x + (cell - img.width()) / 2, y + (cell - img.height()) / 2, img);
        p.drawText(QRect(x, y + cell, cell, label), Qt::AlignCenter, small[i].name);
    }
    // A 4-pixel gap separates the grid from the large rows; the 8 extra pixels in the sheet height
    // make room for it.
    int y = smallRows * (cell + label) + 4;
    for (int i = 0; i < large.size(); i += 2) {
        int h = 0;
        for (int k = i; k < std::min<int>(i + 2, int(large.size())); ++k) {
            // The left image starts at x=4 and the right one at x=532.
            const int x = (k - i) * (width / 2) + 4;
            p.drawImage(x, y, large[k].image);
            p.drawText(QRect(x, y + large[k].image.height(), width / 2, label), Qt::AlignLeft | Qt::AlignVCenter,
                       large[k].name + QStringLiteral(" (half size)"));
            h = std::max(h, large[k].image.height());
        }
        y += h + label + 12;
    }
    p.end();
    // A failed save returns 1 here without printing anything.
    return sheet.save(out) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // This is set before QGuiApplication is built, because the platform plugin is chosen then, so
    // no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // --sheet must come first. Every --dark after OUT is removed from the file list, wherever it
    // stands.
    if (args.size() >= 2 && args.first() == QLatin1String("--sheet")) {
        const QString out = args.at(1);
        args = args.mid(2);
        const bool dark = args.removeAll(QStringLiteral("--dark")) > 0;
        return renderSheet(out, args, dark);
    }
    // Single-image mode takes IN and OUT, and optionally SIZE.
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: pp_svgrender IN.svg OUT.png [SIZE]\n"
                             "       pp_svgrender --sheet OUT.png [--dark] FILE...\n");
        return 2;
    }
    return renderOne(args.at(0), args.at(1), args.size() == 3 ? args.at(2).toInt() : 0);
}
