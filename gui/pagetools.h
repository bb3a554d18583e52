// Helpers shared by the pages: theme styles, the category rows, the
// latest-scan and PC-status texts.
#pragma once

#include <QBitArray>
#include <QList>
#include <QString>

class QLabel;
class QWidget;
class ScanConsumer;

namespace PageTools {

// Applies the text style styleName of the theme context to widget.
void applyStyle(const QString &context, const QString &styleName, QWidget *widget);

// The object-name stem of the row of each problem type ("com", "typeLib",
// ...; types 9 and 10 share "fileAssociation").
QString rowName(int type);
// The widgets named rowName(type) + suffix under page, by type number (15
// entries; the file-association widget at 9 and 10).
template <typename T>
QList<T *> rowWidgets(QWidget *page, const char *suffix);

// All 15 categories set.
QBitArray allCategories();

// The stored date of the latest scan in the system locale's short format;
// empty when the PC has never been scanned.
QString latestScanDate();

// "%1 - %2" (separator) with the PC status title and subtitle, styled in
// context: "status_green_text" for status 3, "status_red_text" otherwise.
void showPcStatus(QLabel *label, const QString &context, const QString &separator);

// Stored figures.
int lastScanErrorsFound();
int notFixedErrors();

} // namespace PageTools

#include <QWidget>

template <typename T>
QList<T *> PageTools::rowWidgets(QWidget *page, const char *suffix)
{
    QList<T *> widgets;
    for (int type = 0; type < 15; ++type)
        widgets.append(page->findChild<T *>(rowName(type) + QLatin1String(suffix)));
    return widgets;
}

#include <QPointer>

namespace PageTools {

// The category rows of a progress page: a caption widget and a counter
// per problem type, styled in the theme context "scan".
class ProgressRows
{
public:
    void init(QWidget *page, const char *captionSuffix);
    // All captions "text", all counters "0" in "removed_errors_text".
    void reset();
    // The row of type "bold_text", every other row "text".
    void setCurrent(int type);
    // The row of type "found_errors_text" with the controller's count.
    void setFound(int type, int count);
    // Every counter from the controller's counts (a page shown mid-scan).
    void refresh(const ScanConsumer *consumer);
    QList<QWidget *> captions;
    QList<QLabel *> counters;
};

} // namespace PageTools
