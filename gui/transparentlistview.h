#pragma once

#include <QListView>

namespace CH {
namespace GUI {

// A list view that lets the page background show through: transparent base
// colour, a scroll bar without a background of its own, 2 pixels between
// items.
class TransparentListView : public QListView
{
    Q_OBJECT

public:
    explicit TransparentListView(QWidget *parent = nullptr);
};

} // namespace GUI
} // namespace CH
