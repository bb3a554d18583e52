/*
 * Reads a shell shortcut through liblnk. LinkFile owns one liblnk file handle for the length of a
 * call: it opens the handle by host path and fetches each UTF-16 field through a pair of size and
 * copy functions. readShortcutFile takes the target from the network path, then the local path,
 * then the environment-variable location, and always takes the arguments. readShortcut first maps
 * a Windows path of the current target onto the host file system, and shortcutCommand joins the
 * two fields into one command line.
 */
#include "engine/startup/shortcutreader.h"

#include "engine/filereference.h"
#include "engine/rkey.h"

#include "platform/target.h"

#include <liblnk.h>

#include <vector>

namespace Tidy {

namespace {

// The longest text read from a link, as the shell's 32768-unit buffers
// hold it with their terminator.
constexpr std::size_t kMaxText = 32767;

using SizeGetter = int (*)(liblnk_file_t *, size_t *, liblnk_error_t **);
using TextGetter = int (*)(liblnk_file_t *, uint16_t *, size_t, liblnk_error_t **);

class LinkFile
{
public:
    // m_file starts null, so the null tests in open() and the destructor cover a handle that
    // initialisation did not set.
    LinkFile() { liblnk_file_initialize(&m_file, nullptr); }
    // The handle is closed before it is freed, and closed only when open() succeeded.
    ~LinkFile()
    {
        if (m_open)
            liblnk_file_close(m_file, nullptr);
        if (m_file)
            liblnk_file_free(&m_file, nullptr);
    }
    // Copying is refused because two copies would close and free the same handle.
    LinkFile(const LinkFile &) = delete;
    LinkFile &operator=(const LinkFile &) = delete;

    bool open(const QByteArray &path)
    {
        liblnk_error_t *error = nullptr;
        // The error object is only released, never reported: a failed open is simply false.
        m_open = m_file && liblnk_file_open(m_file, path.constData(), LIBLNK_OPEN_READ, &error) == 1;
        if (error)
            liblnk_error_free(&error);
        return m_open;
    }

    // The text, or an empty string when the link does not hold it.
    QString text(SizeGetter sizeOf, TextGetter read) const
    {
        liblnk_error_t *error = nullptr;
        size_t size = 0;
        QString result;
        // size counts UTF-16 units and may include a terminator, so the scan below stops at the
        // first NUL. For example, size 6 holding "a.exe" and a NUL gives length 5.
        if (sizeOf(m_file, &size, &error) == 1 && size > 0) {
            std::vector<uint16_t> buffer(size, 0);
            if (read(m_file, buffer.data(), size, &error) == 1) {
                std::size_t length = 0;
                while (length < size && buffer[length] != 0)
                    ++length;
                if (length > kMaxText)
                    length = kMaxText;
                // The buffer's uint16_t units are read as QChar directly, since both are 16-bit
                // code units.
                result = QString(reinterpret_cast<const QChar *>(buffer.data()), qsizetype(length));
            }
        }
        // The error is released whether the size query or the copy failed.
        if (error)
            liblnk_error_free(&error);
        return result;
    }

private:
    liblnk_file_t *m_file = nullptr;
    bool m_open = false;
};

} // namespace

bool readShortcutFile(const QString &hostPath, ShortcutInfo &info)
{
    LinkFile link;
    // An empty path is refused before liblnk sees it; any other path is handed over as UTF-8
    // bytes.
    if (hostPath.isEmpty() || !link.open(hostPath.toUtf8()))
        return false;
    // The network path has priority over the local one; a link that only
    // names its target through environment variables is expanded.
    QString target = link.text(liblnk_file_get_utf16_network_path_size,
                               liblnk_file_get_utf16_network_path);
    if (target.isEmpty())
        target = link.text(liblnk_file_get_utf16_local_path_size, liblnk_file_get_utf16_local_path);
    if (target.isEmpty())
        target = expandEnvironment(link.text(liblnk_file_get_utf16_environment_variables_location_size,
                                             liblnk_file_get_utf16_environment_variables_location));
    // target may still be empty when none of the three fields is present; the read still counts as
    // a success.
    info.target = target;
    info.arguments = link.text(liblnk_file_get_utf16_command_line_arguments_size,
                               liblnk_file_get_utf16_command_line_arguments);
    return true;
}

bool readShortcut(const QString &windowsPath, ShortcutInfo &info)
{
    const auto fileSystem = platform::currentTarget()->fileSystem();
    // A target without a file system has nothing to read.
    if (!fileSystem)
        return false;
    // A path that cannot be mapped gives an empty host path, which readShortcutFile refuses.
    const std::string host = fileSystem->hostPath(toU16View(windowsPath));
    return readShortcutFile(QString::fromStdString(host), info);
}

QString shortcutCommand(const ShortcutInfo &info)
{
    // Example: target "C:\a.exe" with arguments "/x" gives "C:\a.exe /x". A target that contains
    // blanks is not quoted.
    if (info.arguments.isEmpty())
        return info.target;
    return info.target + QLatin1Char(' ') + info.arguments;
}

} // namespace Tidy
