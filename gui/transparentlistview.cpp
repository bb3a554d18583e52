/*
 * Only the constructor acts here: it sets up a QListView once so the page shows through behind it.
 */
#include "gui/transparentlistview.h"

#include <QScrollBar>

namespace CH {
namespace GUI {

TransparentListView::TransparentListView(QWidget *parent)
    : QListView(parent)
{
    QPalette p = palette();
    // The base brush is set for every colour group, so the view also stays transparent when
    // inactive or disabled.
    p.setBrush(QPalette::All, QPalette::Base, QBrush(Qt::transparent, Qt::SolidPattern));
    setPalette(p);
    verticalScrollBar()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    verticalScrollBar()->setAttribute(Qt::WA_NoSystemBackground, true);
    setSpacing(2);
}

} // namespace GUI
} // namespace CH
