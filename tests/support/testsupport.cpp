/*
 * Bridges Qt strings to the platform registry code: ".reg" text is parsed into a RegFile, then
 * applied to an in-memory registry, and a failure at either stage turns the std::string message
 * into a QString. memoryRegistry and applyRegText work on whatever target is current, so they need
 * an in-memory target installed first, as makeRegistry does. TempDataFolders sets the data-dir
 * variables to its temporary folder before the settings and identity calls read them.
 */
#include "testsupport.h"

#include "app/branding.h"

#include "platform/regfile.h"

#include <QFile>
#include <QTest>
#include <QTextStream>

namespace TestSupport {

namespace {

bool parse(const QString &regText, platform::RegFile &file, QString *error)
{
    std::string message;
    // QString stores UTF-16 units, so its buffer is viewed as char16_t without copying; the view
    // is only valid while regText lives, which covers the parse call.
    const std::u16string_view text(reinterpret_cast<const char16_t *>(regText.constData()),
                                   std::size_t(regText.size()));
    if (!platform::parseRegText(text, file, message)) {
        if (error)
            *error = QString::fromStdString(message);
        return false;
    }
    return true;
}

bool apply(platform::Registry &registry, const platform::RegFile &file, QString *error)
{
    std::string message;
    if (!platform::applyRegFile(registry, file, message)) {
        if (error)
            *error = QString::fromStdString(message);
        return false;
    }
    return true;
}

} // namespace

std::shared_ptr<platform::MemoryTarget> makeRegistry(const QString &regText, QString *error)
{
    platform::RegFile file;
    if (!parse(regText, file, error))
        return nullptr;
    auto target = std::make_shared<platform::MemoryTarget>();
    // setCurrentTarget comes only after both parse and apply succeed, so an early null return
    // leaves the previous target in place.
    if (!apply(*target->memoryRegistry(), file, error))
        return nullptr;
    platform::setCurrentTarget(target);
    return target;
}

std::shared_ptr<platform::MemoryTarget> loadRegistry(const QString &regText, const char *file,
                                                     int line)
{
    QString error;
    auto target = makeRegistry(regText, &error);
    if (!target) {
        const QByteArray message = "registry fixture rejected: " + error.toUtf8();
        QTest::qFail(message.constData(), file, line);
    }
    return target;
}

platform::MemoryRegistry *memoryRegistry()
{
    // A current target of another type, or none, gives null here rather than failing.
    const auto target = std::dynamic_pointer_cast<platform::MemoryTarget>(platform::currentTarget());
    return target ? target->memoryRegistry().get() : nullptr;
}

bool applyRegText(const QString &regText, QString *error)
{
    platform::MemoryRegistry *registry = memoryRegistry();
    if (!registry) {
        if (error)
            *error = QStringLiteral("the current target has no in-memory registry");
        return false;
    }
    platform::RegFile file;
    return parse(regText, file, error) && apply(*registry, file, error);
}

TempDataFolders::TempDataFolders()
{
    // The variables must be set before applyDataLocations and initApplicationIdentity so those
    // calls pick up the temporary paths; the destructor only removes the variables.
    qputenv("PEAKPACE_DATA_DIR", common().toLocal8Bit());
    qputenv("PEAKPACE_USER_DATA_DIR", user().toLocal8Bit());
    CH::applyDataLocations();
    CH::initApplicationIdentity();
}

TempDataFolders::~TempDataFolders()
{
    qunsetenv("PEAKPACE_DATA_DIR");
    qunsetenv("PEAKPACE_USER_DATA_DIR");
}

bool writeUtf16File(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf16LE);
    stream.setGenerateByteOrderMark(true);
    stream << text;
    // Flushing first makes write errors show up in status() before it is checked.
    stream.flush();
    return stream.status() == QTextStream::Ok;
}

} // namespace TestSupport
