// Buttons drawn from theme images: a base name plus "_up_btn", "_down_btn",
// "_over_btn" and "_disabled_btn" names the four state images.
#pragma once

#include <QIcon>
#include <QPushButton>

class QLabel;
class QStyleOptionButton;

namespace CH {
namespace GUI {

namespace ButtonImages {
// The image of a base name and suffix from the theme (null when missing).
QPixmap image(const QString &baseName, const char *suffix);
// The icon size for images of size imageSize on button: the image's own
// size, shrunk to fit when the button cannot grow that large.
QSize fittedIconSize(const QPushButton *button, const QSize &imageSize);
// Draws button as the style's push-button control, with the icon reduced
// to the one image of its current look: Disabled when disabled, Selected
// while pressed, Active while hovered, Normal otherwise, in state On when
// checked. A button with images gets no bevel of its own.
void paint(QPushButton *button, bool hovered);
} // namespace ButtonImages

class PushButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PushButton(QWidget *parent = nullptr);
    explicit PushButton(const QString &text, QWidget *parent = nullptr);

    // Builds the icon from the four state images of baseName; which image
    // goes to which mode and state depends on whether the button is
    // checkable at the time of the call.
    void setImages(const QString &baseName);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

// A button that, while hovered, shows its status tip in a hint label and
// draws a caption widget in bold.
class HintButton : public QPushButton
{
    Q_OBJECT

public:
    explicit HintButton(QWidget *parent = nullptr);

    // Builds the icon from the four state images of baseName and keeps the
    // hint label and caption widget (either may be null).
    virtual void setImages(const QString &baseName, QLabel *hintLabel, QWidget *captionWidget);

    bool isHovered() const { return hovered; }
    QLabel *hint() const { return hintLabel; }
    QWidget *caption() const { return captionWidget; }

signals:
    void leave();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    QLabel *hintLabel = nullptr;
    QWidget *captionWidget = nullptr;
    bool hovered = false;
};

// A navigation button: checked while its page is shown.
class NavigationButton : public HintButton
{
    Q_OBJECT

public:
    explicit NavigationButton(QWidget *parent = nullptr);

    using HintButton::setImages;
    // Builds the icon from the four state images of baseName (the same
    // entries whether or not the button is checkable) and keeps only the
    // hint label.
    virtual void setImages(const QString &baseName, QLabel *hintLabel);
};

} // namespace GUI
} // namespace CH
