#include "gui/mainwindow.h"

#include "app/branding.h"
#include "app/events.h"
#include "app/theme.h"
#include "gui/systemtrayicon.h"

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

using CH::GUI::Theme;
using CH::GUI::ThemeContext;

namespace {

// The window's size when the theme has no background image.
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 580;
// Heights of the title bar, the navigation row and the footer.
constexpr int kTitleHeight = 40;
constexpr int kNavigationHeight = 84;
constexpr int kFooterHeight = 34;

QIcon frameIcon(const QString &base)
{
    QIcon icon;
    const QPixmap up = Theme::instance()->pixmap(base + QLatin1String("_up_btn"));
    const QPixmap over = Theme::instance()->pixmap(base + QLatin1String("_over_btn"));
    if (!up.isNull())
        icon.addPixmap(up, QIcon::Normal);
    if (!over.isNull())
        icon.addPixmap(over, QIcon::Active);
    return icon;
}

} // namespace

MainWindow::MainWindow(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setObjectName(QStringLiteral("MainWindowClass"));

    m_pageCaption = new QLabel(this);
    m_pageCaption->setObjectName(QStringLiteral("pageCaption"));
    m_minButton = new QPushButton(this);
    m_minButton->setObjectName(QStringLiteral("minButton"));
    m_closeButton = new QPushButton(this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    for (QPushButton *button : {m_minButton, m_closeButton}) {
        button->setFlat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(24, 24);
        button->setIconSize(QSize(24, 24));
        button->setCursor(Qt::PointingHandCursor);
    }
    connect(m_minButton, &QPushButton::clicked, this, &MainWindow::on_minButton_clicked);
    connect(m_closeButton, &QPushButton::clicked, this, &MainWindow::on_closeButton_clicked);

    m_headerLabel = new QLabel(this);
    m_headerLabel->setObjectName(QStringLiteral("headerLabel"));
    m_headerLabel->setAlignment(Qt::AlignCenter);
    m_headerLabel->setWordWrap(true);
    m_textLabel = new QLabel(this);
    m_textLabel->setObjectName(QStringLiteral("textLabel"));
    m_textLabel->setAlignment(Qt::AlignCenter);
    m_textLabel->setWordWrap(true);
    m_versionLabel = new QLabel(this);
    m_versionLabel->setObjectName(QStringLiteral("versionLabel"));

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(48, 0, 10, 0);
    titleRow->setSpacing(6);
    titleRow->addWidget(m_pageCaption, 1);
    titleRow->addWidget(m_minButton);
    titleRow->addWidget(m_closeButton);

    auto *page = new QVBoxLayout;
    page->setContentsMargins(60, 30, 60, 30);
    page->addStretch(2);
    page->addWidget(m_headerLabel);
    page->addSpacing(14);
    page->addWidget(m_textLabel);
    page->addStretch(3);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 0, 16, 0);
    footer->addWidget(m_versionLabel);
    footer->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *titleBar = new QWidget(this);
    titleBar->setFixedHeight(kTitleHeight);
    titleBar->setLayout(titleRow);
    layout->addWidget(titleBar);
    layout->addSpacing(kNavigationHeight);
    layout->addLayout(page, 1);
    auto *footerBar = new QWidget(this);
    footerBar->setFixedHeight(kFooterHeight);
    footerBar->setLayout(footer);
    layout->addWidget(footerBar);

    // Shows the theme image "main" while idle.
    m_trayIcon = new CH::GUI::SystemTrayIcon(this);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::on_trayIconActivated);

    retranslate();
    setTheme();
    m_trayIcon->show();

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = rect();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

MainWindow::~MainWindow() = default;

void MainWindow::setTheme()
{
    Theme *theme = Theme::instance();
    m_background = theme->pixmap(QStringLiteral("main_background"));
    if (m_background.isNull()) {
        setFixedSize(kDefaultWidth, kDefaultHeight);
        clearMask();
    } else {
        setFixedSize(m_background.deviceIndependentSize().toSize());
        // Pixels at least half opaque belong to the window.
        const QImage alpha = m_background.toImage().createAlphaMask(Qt::ThresholdAlphaDither);
        setMask(QBitmap::fromImage(alpha));
        m_outlineColor = m_background.toImage().pixelColor(width() / 2, 0);
        m_outlineColor.setAlpha(255);
    }

    m_minButton->setIcon(frameIcon(QStringLiteral("min")));
    m_closeButton->setIcon(frameIcon(QStringLiteral("close")));
    // Without images the buttons show a sign instead.
    m_minButton->setText(m_minButton->icon().isNull() ? QStringLiteral("\u2013") : QString());
    m_closeButton->setText(m_closeButton->icon().isNull() ? QStringLiteral("\u00d7") : QString());

    const ThemeContext main = theme->context(QStringLiteral("main"));
    main.apply(QStringLiteral("caption_text"), m_pageCaption);
    main.apply(QStringLiteral("footer_text"), m_versionLabel);
    const ThemeContext home = theme->context(QStringLiteral("home"));
    home.apply(QStringLiteral("header_bold_text"), m_headerLabel);
    home.apply(QStringLiteral("text"), m_textLabel);

    // The tray needs some icon: without the theme's, the window's or the
    // style's.
    if (m_trayIcon->icon().isNull()) {
        QIcon trayIcon = QApplication::windowIcon();
        if (trayIcon.isNull())
            trayIcon = style()->standardIcon(QStyle::SP_ComputerIcon);
        m_trayIcon->setIcon(trayIcon);
    }
    update();
}

void MainWindow::retranslate()
{
    const QString product = productName();
    m_pageCaption->setText(QCoreApplication::translate("Common", "Home"));
    m_headerLabel->setText(QCoreApplication::translate("Common", "Welcome to %1").arg(product));
    m_textLabel->setText(QCoreApplication::translate(
        "Common", "Scanning, repairing, backups and the other tools will be available here "
                  "soon. Until then the peakpace command does this work on the same Wine prefix."));
    m_versionLabel->setText(QStringLiteral("%1 %2").arg(
        QCoreApplication::translate("Common", "Version"), versionString()));
    m_minButton->setToolTip(QCoreApplication::translate("Common", "Minimise"));
    m_closeButton->setToolTip(QCoreApplication::translate("Common", "Close"));
    m_trayIcon->setToolTip(product);
}

void MainWindow::on_showWindow()
{
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::on_minButton_clicked()
{
    showMinimized();
}

void MainWindow::on_closeButton_clicked()
{
    hide();
}

void MainWindow::on_trayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger)
        on_showWindow();
}

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
    QWidget::mousePressEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void MainWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_background.isNull()) {
        painter.fillRect(rect(), palette().window());
        return;
    }
    // The half-transparent pixels of the outline that the window shape
    // keeps blend into the outline's own colour, not into a light base.
    painter.fillRect(rect(), m_outlineColor);
    painter.drawPixmap(0, 0, m_background);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The program keeps running in the tray.
    event->ignore();
    hide();
}

void MainWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void MainWindow::customEvent(QEvent *event)
{
    if (auto *commandLine = dynamic_cast<CH::CommandLineEvent *>(event)) {
        for (const QString &argument : commandLine->arguments()) {
            if (argument.compare(QLatin1String("/noUI"), Qt::CaseInsensitive) != 0) {
                on_showWindow();
                break;
            }
        }
        return;
    }
    QWidget::customEvent(event);
}
