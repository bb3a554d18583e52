/*
 * Image-skinned push buttons driven by theme pixmaps named base name plus suffix. setImages fills
 * a QIcon with the up, down, over and disabled images under chosen icon modes and states, and
 * sizes the icon from the up image. paintEvent hands the button to ButtonImages::paint, which
 * selects one image from the button's state and a hover flag and draws it as the whole button.
 * HintButton also bolds a caption and shows its status tip in a hint label while hovered, tracking
 * hover itself. NavigationButton reuses that with its own fixed image set.
 */
#include "gui/pushbutton.h"

#include "app/theme.h"

#include <QEnterEvent>
#include <QLabel>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace CH {
namespace GUI {

namespace {

// One image slot: the suffix appended to the base name, and the icon mode and state it fills.
struct Entry
{
    const char *suffix;
    QIcon::Mode mode;
    QIcon::State state;
};

QIcon iconFrom(const QString &baseName, std::initializer_list<Entry> entries)
{
    QIcon icon;
    for (const Entry &e : entries) {
        // QIcon ignores null pixmaps, so missing images leave the icon empty.
        icon.addPixmap(ButtonImages::image(baseName, e.suffix), e.mode, e.state);
    }
    return icon;
}

void setIconFrom(QPushButton *button, const QString &baseName, const QIcon &icon)
{
    button->setIcon(icon);
    // Only the up image sets the icon size, so every image of the button is drawn at that size.
    // Without an up image the icon size stays as it was.
    const QPixmap up = ButtonImages::image(baseName, "_up_btn");
    if (!up.isNull())
        button->setIconSize(ButtonImages::fittedIconSize(button, up.deviceIndependentSize().toSize()));
}

} // namespace

namespace ButtonImages {

QPixmap image(const QString &baseName, const char *suffix)
{
    return Theme::instance()->pixmap(baseName + QLatin1String(suffix));
}

QSize fittedIconSize(const QPushButton *button, const QSize &imageSize)
{
    const QSize limit = button->maximumSize();
    // An image inside the maximum size keeps its own size; a larger one is scaled down keeping its
    // aspect, so 200x100 under a 100x100 limit gives 100x50.
    if (imageSize.width() <= limit.width() && imageSize.height() <= limit.height())
        return imageSize;
    return imageSize.scaled(limit, Qt::KeepAspectRatio);
}

void paint(QPushButton *button, bool hovered)
{
    QStylePainter painter(button);
    QStyleOptionButton option;
    option.initFrom(button);
    option.features = QStyleOptionButton::None;
    if (button->isFlat())
        option.features |= QStyleOptionButton::Flat;
    if (button->isDown())
        option.state |= QStyle::State_Sunken;
    // Checked sets State_On even while pressed. Raised applies only when the button is neither
    // checked nor down.
    if (button->isChecked())
        option.state |= QStyle::State_On;
    else if (!button->isDown())
        option.state |= QStyle::State_Raised;
    // Clearing MouseOver lets the hovered argument, not initFrom's own pointer test, decide the
    // hover look.
    if (hovered)
        option.state |= QStyle::State_MouseOver;
    else
        option.state &= ~QStyle::State_MouseOver;
    option.text = button->text();
    option.iconSize = button->iconSize();

    const QIcon icon = button->icon();
    if (icon.isNull()) {
        // No images: a plain push button of the current style.
        painter.drawControl(QStyle::CE_PushButton, option);
        return;
    }
    // Mode precedence is disabled, then pressed (Selected), then hovered (Active), else Normal,
    // and the state follows the check.
    QIcon::Mode mode = QIcon::Normal;
    if (!button->isEnabled())
        mode = QIcon::Disabled;
    else if (button->isDown())
        mode = QIcon::Selected;
    else if (hovered)
        mode = QIcon::Active;
    const QIcon::State state = button->isChecked() ? QIcon::On : QIcon::Off;
    const QPixmap look = icon.pixmap(option.iconSize, button->devicePixelRatioF(), mode, state);
    // The style picks its own mode and state (Active from focus, not from the
    // pointer): offer it the chosen image under every one.
    QIcon single;
    for (QIcon::Mode m : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
        for (QIcon::State s : {QIcon::Off, QIcon::On})
            single.addPixmap(look, m, s);
    option.icon = single;
    // The images are the whole button: draw the label without a bevel, and
    // without the sunken offset the label would otherwise get.
    option.state &= ~(QStyle::State_Sunken | QStyle::State_On);
    painter.drawControl(QStyle::CE_PushButtonLabel, option);
    // Focus is marked only on a focusable button that has focus, inside the style's focus
    // rectangle for a push button.
    if (button->hasFocus() && button->focusPolicy() != Qt::NoFocus) {
        QStyleOptionFocusRect focus;
        focus.initFrom(button);
        focus.rect = button->style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, button);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

} // namespace ButtonImages

PushButton::PushButton(QWidget *parent)
    : QPushButton(parent)
{
}

PushButton::PushButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
}

void PushButton::setImages(const QString &baseName)
{
    // Checkable buttons file up under Off and down under On, so the checked state shows the down
    // image. Non-checkable ones file every image under On, with pressed as Selected and hover as
    // Active. The choice follows isCheckable at call time, so setCheckable must be called first.
    if (isCheckable()) {
        setIconFrom(this, baseName, iconFrom(baseName, {{"_up_btn", QIcon::Normal, QIcon::Off},
                                                        {"_down_btn", QIcon::Normal, QIcon::On},
                                                        {"_down_btn", QIcon::Selected, QIcon::On},
                                                        {"_over_btn", QIcon::Active, QIcon::Off}}));
    } else {
        setIconFrom(this, baseName, iconFrom(baseName, {{"_up_btn", QIcon::Normal, QIcon::On},
                                                        {"_down_btn", QIcon::Selected, QIcon::On},
                                                        {"_over_btn", QIcon::Active, QIcon::On},
                                                        {"_disabled_btn", QIcon::Disabled, QIcon::On}}));
    }
}

void PushButton::enterEvent(QEnterEvent *event)
{
    QPushButton::enterEvent(event);
    // The repaint on enter and leave is needed because paintEvent reads hover from underMouse.
    update();
}

void PushButton::leaveEvent(QEvent *event)
{
    QPushButton::leaveEvent(event);
    update();
}

void PushButton::paintEvent(QPaintEvent *)
{
    ButtonImages::paint(this, underMouse());
}

HintButton::HintButton(QWidget *parent)
    : QPushButton(parent)
{
}

void HintButton::setImages(const QString &baseName, QLabel *hint, QWidget *caption)
{
    // The hint label and caption are kept for the hover handlers, and either may be null.
    hintLabel = hint;
    captionWidget = caption;
    if (isCheckable()) {
        setIconFrom(this, baseName, iconFrom(baseName, {{"_up_btn", QIcon::Normal, QIcon::Off},
                                                        {"_down_btn", QIcon::Normal, QIcon::On},
                                                        {"_up_btn", QIcon::Selected, QIcon::Off},
                                                        {"_down_btn", QIcon::Selected, QIcon::On},
                                                        {"_over_btn", QIcon::Active, QIcon::Off},
                                                        {"_disabled_btn", QIcon::Disabled, QIcon::On}}));
    } else {
        setIconFrom(this, baseName, iconFrom(baseName, {{"_up_btn", QIcon::Normal, QIcon::On},
                                                        {"_down_btn", QIcon::Selected, QIcon::On},
                                                        {"_over_btn", QIcon::Active, QIcon::On},
                                                        {"_disabled_btn", QIcon::Disabled, QIcon::On}}));
    }
}

void HintButton::enterEvent(QEnterEvent *event)
{
    // Hover is tracked in this flag rather than through underMouse, and it is set before update so
    // the repaint shows the over image.
    hovered = true;
    if (captionWidget) {
        QFont font = captionWidget->font();
        font.setWeight(QFont::Bold);
        captionWidget->setFont(font);
    }
    if (hintLabel)
        hintLabel->setText(statusTip());
    QPushButton::enterEvent(event);
    update();
}

void HintButton::leaveEvent(QEvent *event)
{
    hovered = false;
    if (captionWidget) {
        QFont font = captionWidget->font();
        font.setWeight(QFont::Normal);
        captionWidget->setFont(font);
    }
    if (hintLabel)
        hintLabel->clear();
    // leave() is emitted after the caption and hint are restored but before the base handler runs.
    emit leave();
    QPushButton::leaveEvent(event);
    update();
}

void HintButton::paintEvent(QPaintEvent *)
{
    ButtonImages::paint(this, hovered);
}

NavigationButton::NavigationButton(QWidget *parent)
    : HintButton(parent)
{
}

void NavigationButton::setImages(const QString &baseName, QLabel *hint)
{
    hintLabel = hint;
    // Unlike HintButton::setImages, this ignores isCheckable and leaves captionWidget as it was;
    // here the disabled image is filed under Off.
    setIconFrom(this, baseName, iconFrom(baseName, {{"_up_btn", QIcon::Normal, QIcon::Off},
                                                    {"_down_btn", QIcon::Normal, QIcon::On},
                                                    {"_over_btn", QIcon::Active, QIcon::Off},
                                                    {"_disabled_btn", QIcon::Disabled, QIcon::Off}}));
}

} // namespace GUI
} // namespace CH
