// A theme whose images are plain squares of distinct sizes, so a test can
// tell from an icon's sizes which image went where.
#pragma once

#include "app/theme.h"

#include <QFile>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>

namespace TestTheme {

// Image name -> edge length in pixels.
inline QMap<QString, int> imageSizes()
{
    QMap<QString, int> sizes{{QStringLiteral("btn_up_btn"), 10},   {QStringLiteral("btn_down_btn"), 11},
                             {QStringLiteral("btn_over_btn"), 12}, {QStringLiteral("btn_disabled_btn"), 13},
                             {QStringLiteral("big_up_btn"), 64},   {QStringLiteral("big_down_btn"), 64},
                             {QStringLiteral("main"), 40}};
    for (int i = 1; i <= 3; ++i)
        sizes.insert(QStringLiteral("scan%1").arg(i), 20 + i);
    for (int i = 1; i <= 4; ++i)
        sizes.insert(QStringLiteral("update%1").arg(i), 30 + i);
    for (int i = 1; i <= 8; ++i)
        sizes.insert(QStringLiteral("progress_%1").arg(i), 50 + i);
    return sizes;
}

// Writes the images and a theme file into dir and loads it into the
// program's theme. Returns false when anything fails.
inline bool loadInto(const QTemporaryDir &dir)
{
    QString graphics;
    const QMap<QString, int> sizes = imageSizes();
    for (auto it = sizes.begin(); it != sizes.end(); ++it) {
        QImage image(it.value(), it.value(), QImage::Format_ARGB32);
        image.fill(Qt::darkCyan);
        if (!image.save(dir.filePath(it.key() + QStringLiteral(".png"))))
            return false;
        graphics += QStringLiteral("<%1>%1.png</%1>\n").arg(it.key());
    }
    QFile file(dir.filePath(QStringLiteral("test.theme")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("<theme version=\"1.0\"><graphics>\n%1</graphics></theme>\n").arg(graphics).toUtf8());
    file.close();
    return CH::GUI::Theme::instance()->load(file.fileName(), dir.path() + QLatin1Char('/'), 1);
}

// The edge length of the one image an icon holds (its first size), 0 when
// it holds none.
inline int iconEdge(const QIcon &icon)
{
    const QList<QSize> sizes = icon.availableSizes();
    return sizes.isEmpty() ? 0 : sizes.first().width();
}

} // namespace TestTheme
