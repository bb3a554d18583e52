/*
 * Loads a theme file through a SAX handler into a Theme and serves its text styles and images.
 * Theme::load runs QXmlSimpleReader with a ThemeXmlHandler, which writes straight into the Theme's
 * context and image-path hashes as elements close. Those hashes are not cleared first, so a later
 * load adds to or overrides what an earlier one left. Images are read from disk only when pixmap()
 * first asks for them and are cached by name; load drops a cached image whose path changed.
 * ThemeContext::apply then copies a style's font and valid colours onto a widget's palette.
 */
#include "app/theme.h"

#include "app/branding.h"
#include "app/log.h"

#include <QAbstractItemView>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <QXmlInputSource>
#include <QXmlSimpleReader>

namespace CH {
namespace GUI {

TextSettings::TextSettings()
    : d(new TextSettingsData)
{
}

ThemeContext::ThemeContext()
    : d(new ThemeContextData)
{
}

ThemeContext::ThemeContext(const QString &name)
    : d(new ThemeContextData)
{
    d->name = name;
}

TextSettings ThemeContext::textSettings(const QString &styleName) const
{
    // QHash::value gives a default-constructed TextSettings (default QFont, invalid colours,
    // buttonColors false) for a missing name.
    return d->styles.value(styleName);
}

void ThemeContext::insert(const QString &styleName, const TextSettings &settings)
{
    d->styles.insert(styleName, settings);
}

void ThemeContext::apply(const QString &styleName, QWidget *widget) const
{
    if (!widget)
        return;
    // A missing name returns before anything is set, so the widget's font and palette stay
    // untouched.
    const auto it = d->styles.constFind(styleName);
    if (it == d->styles.constEnd())
        return;
    const TextSettings &settings = it.value();
    widget->setFont(settings.font());

    // Starts from the widget's own palette, so roles the style leaves out and colours that are
    // invalid keep their current values.
    QPalette palette = widget->palette();
    const auto set = [&palette](QPalette::ColorGroup group, QPalette::ColorRole role,
                                const QColor &color) {
        if (color.isValid())
            palette.setColor(group, role, color);
    };
    if (settings.buttonColors()) {
        set(QPalette::Active, QPalette::ButtonText, settings.normalColor());
        set(QPalette::Inactive, QPalette::ButtonText, settings.normalColor());
        set(QPalette::Active, QPalette::WindowText, settings.activeColor());
        set(QPalette::Disabled, QPalette::ButtonText, settings.disabledColor());
        set(QPalette::Active, QPalette::BrightText, settings.selectedColor());
    } else {
        // Item views draw their entries with Text and other widgets draw with WindowText, so a
        // text style targets the role the widget reads.
        const QPalette::ColorRole role = qobject_cast<QAbstractItemView *>(widget)
                                             ? QPalette::Text
                                             : QPalette::WindowText;
        set(QPalette::Active, role, settings.normalColor());
        set(QPalette::Inactive, role, settings.normalColor());
        set(QPalette::Disabled, role, settings.disabledColor());
    }
    widget->setPalette(palette);
}

Theme::Theme(QObject *parent)
    : QObject(parent)
{
}

Theme::~Theme() = default;

Theme *Theme::instance()
{
    // Never deleted: widgets may ask for images until the process ends.
    static Theme *const theme = new Theme;
    return theme;
}

bool Theme::load(const QString &path)
{
    return load(path, resourcesPath(), screenClass());
}

bool Theme::load(const QString &path, const QString &resourceDir, int screenClass)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error(QStringLiteral("Theme file open for reading error: %1").arg(file.errorString()));
        return false;
    }

    // A file that fails half-way must not leave half a theme behind.
    const auto contexts = m_contexts;
    const auto graphics = m_graphics;
    const auto pixmaps = m_pixmaps;

    ThemeXmlHandler handler(this, resourceDir, screenClass);
    QXmlSimpleReader reader;
    reader.setContentHandler(&handler);
    reader.setErrorHandler(&handler);
    QXmlInputSource source(&file);
    if (!reader.parse(&source)) {
        m_contexts = contexts;
        m_graphics = graphics;
        m_pixmaps = pixmaps;
        error(QStringLiteral("Theme file corrupted"));
        return false;
    }
    file.close();

    // An image defined anew replaces one loaded before.
    for (auto it = m_graphics.constBegin(); it != m_graphics.constEnd(); ++it) {
        if (graphics.value(it.key()) != it.value())
            m_pixmaps.remove(it.key());
    }
    // These go through pixmap(), so these images are read now and enter the cache.
    m_upScrollArrow = pixmap(QStringLiteral("up_scroll_arrow"));
    m_downScrollArrow = pixmap(QStringLiteral("up_scroll_arrow"));
    m_upScrollButton = pixmap(QStringLiteral("up_scroll_btn"));
    m_downScrollButton = pixmap(QStringLiteral("down_scroll_btn"));
    m_scrollBackground = pixmap(QStringLiteral("scroll_background"));
    return true;
}

ThemeContext Theme::context(const QString &name) const
{
    return m_contexts.value(name);
}

QPixmap Theme::pixmap(const QString &name)
{
    const auto it = m_pixmaps.constFind(name);
    if (it != m_pixmaps.constEnd())
        return it.value();
    // QPixmap needs a GUI application; without one every image is null.
    QPixmap image;
    const QString path = m_graphics.value(name);
    // A null result is cached too, so a missing file, or a call made before a QGuiApplication
    // exists, is not retried until a later load changes that image's path.
    if (!path.isEmpty() && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        image.load(path);
    m_pixmaps.insert(name, image);
    return image;
}

int Theme::screenClassForDpi(int dpi)
{
    // Examples: 96 gives 1, 110 gives 1, 120 gives 2, 144 gives 3.
    if (dpi == 120)
        return 2;
    if (dpi > 120)
        return 3;
    return 1;
}

int Theme::screenClass()
{
    // Computed on the first call only, from the primary screen at that moment; later screen
    // changes do not alter it.
    static const int screenClass = [] {
        const auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        const QScreen *screen = app ? QGuiApplication::primaryScreen() : nullptr;
        return screen ? screenClassForDpi(qRound(screen->logicalDotsPerInchX())) : 1;
    }();
    return screenClass;
}

qreal Theme::scaledPointSize(int size, int screenClass)
{
    switch (screenClass) {
    case 2:
        // A 12-point theme size becomes 10.2 points at class 2 and 7.2 at class 3; any other
        // class, including 1, keeps 12.
        return size * 0.85;
    case 3:
        return size * 0.6;
    default:
        return size;
    }
}

ThemeXmlHandler::ThemeXmlHandler(Theme *theme, const QString &resourceDir, int screenClass)
    : m_theme(theme)
    , m_resourceDir(resourceDir)
    , m_screenClass(screenClass)
{
}

bool ThemeXmlHandler::startElement(const QString &, const QString &, const QString &qName,
                                   const QXmlAttributes &attributes)
{
    // The first element must be the root; every later element goes through the branches below.
    if (!m_rootSeen) {
        if (qName != QLatin1String("theme")) {
            m_errorText = QStringLiteral("The file is not a theme file.");
            return false;
        }
        // A root of another version is not accepted: its first child
        // element ends the parse.
        m_rootSeen = attributes.value(QStringLiteral("version")) == QLatin1String("1.0");
    } else if (qName == QLatin1String("context")) {
        m_context = ThemeContext(attributes.value(QStringLiteral("name")));
        m_section = InContext;
    } else if (qName == QLatin1String("font")) {
        m_section = InFont;
        // Colours start invalid for each font element, while family, style and size carry over
        // from the previous font because they are not reset here.
        m_textSettings = TextSettings();
        // Any type other than "text", including a missing attribute, makes a button style.
        m_textSettings.setButtonColors(attributes.value(QStringLiteral("type"))
                                       != QLatin1String("text"));
        m_fontName = attributes.value(QStringLiteral("name"));
    } else if (qName == QLatin1String("graphics")) {
        m_section = InGraphics;
    }
    // Collected text belongs to the element just opened; text that came before a nested child is
    // discarded when that child starts.
    m_text.clear();
    return true;
}

bool ThemeXmlHandler::endElement(const QString &, const QString &, const QString &qName)
{
    // Once a graphics element has opened, the section never changes again, so every closing
    // element after that is stored as an image path under its own tag name; this is why graphics
    // must come last.
    if (m_section == InGraphics) {
        m_theme->m_graphics.insert(qName, m_resourceDir + m_text);
        return true;
    }
    if (qName == QLatin1String("context")) {
        m_theme->m_contexts.insert(m_context.name(), m_context);
    } else if (qName == QLatin1String("font")) {
        // m_family, m_size and m_style may still hold the values of the previous font element.
        QFont font(m_family);
        // A size of 0 (missing or not a number) keeps the default size.
        if (m_size > 0)
            font.setPointSizeF(Theme::scaledPointSize(m_size, m_screenClass));
        font.setWeight(m_style.contains(QLatin1String("bold")) ? QFont::Bold : QFont::Normal);
        font.setItalic(m_style.contains(QLatin1String("italic")));
        font.setUnderline(m_style.contains(QLatin1String("underline")));
        m_textSettings.setFont(font);
        m_context.insert(m_fontName, m_textSettings);
    } else if (m_section == InFont) {
        if (qName.endsWith(QLatin1String("_color"))) {
            // Text that does not parse leaves that colour invalid, so apply() skips it.
            const QColor color = QColor::fromString(m_text);
            if (color.isValid()) {
                if (qName == QLatin1String("normal_color"))
                    m_textSettings.setNormalColor(color);
                else if (qName == QLatin1String("active_color"))
                    m_textSettings.setActiveColor(color);
                else if (qName == QLatin1String("disabled_color"))
                    m_textSettings.setDisabledColor(color);
                else if (qName == QLatin1String("selected_color"))
                    m_textSettings.setSelectedColor(color);
            }
        } else if (qName == QLatin1String("family")) {
            m_family = m_text;
        } else if (qName == QLatin1String("style")) {
            m_style = m_text;
        } else if (qName == QLatin1String("size")) {
            // toInt gives 0 for text that is not a number, which the size check above treats as no
            // size.
            m_size = m_text.toInt();
        }
    }
    return true;
}

bool ThemeXmlHandler::characters(const QString &chars)
{
    // Each chunk is trimmed before it is appended, so whitespace around the value is dropped.
    m_text += chars.trimmed();
    return true;
}

bool ThemeXmlHandler::fatalError(const QXmlParseException &exception)
{
    // Keeps the message that startElement set for a wrong root when there is one; returning false
    // stops the parse.
    if (m_errorText.isEmpty())
        m_errorText = exception.message();
    return false;
}

QString ThemeXmlHandler::errorString() const
{
    return m_errorText;
}

} // namespace GUI
} // namespace CH
