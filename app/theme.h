// The theme: named text styles (font and colours) grouped by page
// ("context"), and named images, read from one XML theme file.
//
// File format (names are case-sensitive):
//
//   <theme version="1.0">
//     <context name="home">
//       <font name="header_text" type="text">     (type other than "text":
//         <family>DejaVu Sans</family>              a button style)
//         <size>12</size>                          (points at 96 DPI)
//         <style>bold italic underline</style>     (words looked for)
//         <normal_color>#203040</normal_color>     (also active_color,
//       </font>                                     disabled_color,
//     </context>                                    selected_color)
//     <graphics>                                   (last)
//       <main>images/main.svg</main>               (path relative to the
//     </graphics>                                   resource folder)
//   </theme>
//
// A font element that omits family, size or style keeps the value of the
// font element before it. A theme that cannot be read leaves the theme as
// it was (empty at start-up): styles are default, images null, and widgets
// keep Qt's default look.
#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QXmlDefaultHandler>

class QWidget;

namespace CH {
namespace GUI {

class TextSettingsData : public QSharedData
{
public:
    QFont font;
    bool buttonColors = false;
    QColor normalColor;
    QColor activeColor;
    QColor disabledColor;
    QColor selectedColor;
};

// One text style: a font and up to four colours (invalid when not given).
class TextSettings
{
public:
    TextSettings();

    QFont font() const { return d->font; }
    void setFont(const QFont &font) { d->font = font; }
    // True for a style declared with a type other than "text".
    bool buttonColors() const { return d->buttonColors; }
    void setButtonColors(bool buttonColors) { d->buttonColors = buttonColors; }
    QColor normalColor() const { return d->normalColor; }
    void setNormalColor(const QColor &color) { d->normalColor = color; }
    QColor activeColor() const { return d->activeColor; }
    void setActiveColor(const QColor &color) { d->activeColor = color; }
    QColor disabledColor() const { return d->disabledColor; }
    void setDisabledColor(const QColor &color) { d->disabledColor = color; }
    QColor selectedColor() const { return d->selectedColor; }
    void setSelectedColor(const QColor &color) { d->selectedColor = color; }

private:
    QSharedDataPointer<TextSettingsData> d;
};

class ThemeContextData : public QSharedData
{
public:
    QString name;
    QHash<QString, TextSettings> styles;
};

// The text styles of one page, by style name.
class ThemeContext
{
public:
    ThemeContext();
    explicit ThemeContext(const QString &name);

    QString name() const { return d->name; }
    bool isEmpty() const { return d->styles.isEmpty(); }
    bool contains(const QString &styleName) const { return d->styles.contains(styleName); }
    QStringList styleNames() const { return d->styles.keys(); }

    // The style; a default TextSettings for a name not in the context.
    TextSettings textSettings(const QString &styleName) const;
    // Sets the style's font and colours on widget. A button style sets
    // ButtonText (normal, Active and Inactive; disabled, Disabled),
    // WindowText of Active (active) and BrightText of Active (selected); a
    // text style sets Text on item views and WindowText on other widgets
    // (normal: Active and Inactive; disabled: Disabled). Invalid colours
    // leave the palette as it is. Does nothing for a null widget or a name
    // not in the context.
    void apply(const QString &styleName, QWidget *widget) const;
    // Adds or replaces a style.
    void insert(const QString &styleName, const TextSettings &settings);

private:
    QSharedDataPointer<ThemeContextData> d;
};

// The process-wide theme. Load it once at start-up, before the first
// widget asks for a style or an image; images load lazily and stay cached.
class Theme : public QObject
{
    Q_OBJECT

public:
    // A separate, empty theme (tests); the program uses instance().
    explicit Theme(QObject *parent = nullptr);
    ~Theme() override;

    // The single theme, created on first use and kept until the process
    // ends.
    static Theme *instance();

    // Reads the theme file at path; image paths are relative to
    // resourcesPath(). Logs "Theme file open for reading error: %1" or
    // "Theme file corrupted" and returns false when the file cannot be
    // opened or parsed; the theme then stays as it was.
    bool load(const QString &path);
    // The same with image paths relative to resourceDir (which ends in a
    // separator) and font sizes scaled for screenClass (1 to 3).
    bool load(const QString &path, const QString &resourceDir, int screenClass);

    // The context; an empty one (no name, no styles) for an unknown name.
    ThemeContext context(const QString &name) const;
    // The image: loaded on first request and cached, a null pixmap (also
    // cached) for a name the theme does not define or a file that does not
    // load.
    QPixmap pixmap(const QString &name);
    // The file behind an image name; empty for an unknown name.
    QString graphicPath(const QString &name) const { return m_graphics.value(name); }
    QStringList graphicNames() const { return m_graphics.keys(); }
    QStringList contextNames() const { return m_contexts.keys(); }

    // Scroll-bar images, filled after a successful load.
    QPixmap upScrollArrow() const { return m_upScrollArrow; }
    QPixmap downScrollArrow() const { return m_downScrollArrow; }
    QPixmap upScrollButton() const { return m_upScrollButton; }
    QPixmap downScrollButton() const { return m_downScrollButton; }
    QPixmap scrollBackground() const { return m_scrollBackground; }

    // The screen class of the primary screen's horizontal logical DPI,
    // computed once: 1 at 96 DPI, 2 at exactly 120, 3 above 120, 1 for any
    // other value (also without a screen).
    static int screenClass();
    static int screenClassForDpi(int dpi);
    // A theme size in points for a screen class: unchanged at class 1,
    // times 0.85 at class 2, times 0.6 at class 3.
    static qreal scaledPointSize(int size, int screenClass);

private:
    friend class ThemeXmlHandler;

    QPixmap m_upScrollArrow;
    QPixmap m_downScrollArrow;
    QPixmap m_upScrollButton;
    QPixmap m_downScrollButton;
    QPixmap m_scrollBackground;
    QHash<QString, ThemeContext> m_contexts;
    QHash<QString, QPixmap> m_pixmaps;
    QHash<QString, QString> m_graphics;
};

// The SAX handler that fills a theme from a theme file.
class ThemeXmlHandler : public QXmlDefaultHandler
{
public:
    enum Section { None = -1, InContext = 0, InFont = 1, InGraphics = 2 };

    ThemeXmlHandler(Theme *theme, const QString &resourceDir, int screenClass);

    bool startElement(const QString &namespaceURI, const QString &localName,
                      const QString &qName, const QXmlAttributes &attributes) override;
    bool endElement(const QString &namespaceURI, const QString &localName,
                    const QString &qName) override;
    bool characters(const QString &chars) override;
    bool fatalError(const QXmlParseException &exception) override;
    QString errorString() const override;

private:
    Theme *m_theme;
    int m_section = None;
    bool m_rootSeen = false;
    QString m_text;
    QString m_errorText;
    QString m_family;
    QString m_style;
    int m_size = 0;
    QString m_fontName;
    ThemeContext m_context;
    TextSettings m_textSettings;
    QString m_resourceDir;
    int m_screenClass;
};

} // namespace GUI
} // namespace CH
