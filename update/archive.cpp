/*
 * Unpacks a 7z archive below an output folder through libarchive and turns every decoder failure
 * into a std::runtime_error text. extractArchive reads entry headers in order. For each entry,
 * safeComponents splits and screens the name, openFolder walks and creates the parent folders one
 * descriptor at a time without following links, and writeAll copies each data block. resultOf
 * sorts a libarchive error into an ArchiveResult by its message and errno, and archiveErrorText
 * turns that result into the thrown text. Fd and ReadArchive close their handles on every exit,
 * including throws.
 */
#include "update/archive.h"

#include <QDir>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tidy {
namespace Update {

namespace {

// Both overloads throw std::runtime_error carrying the text; extractArchive reports every one of
// its failures this way.
[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

[[noreturn]] void fail(const char *text)
{
    throw std::runtime_error(text);
}

// The decoder result that a libarchive failure stands for.
int resultOf(struct archive *a)
{
    const char *message = archive_error_string(a);
    const QString text = message ? QString::fromUtf8(message) : QString();
    const int code = archive_errno(a);
    // The tests run in this order and the first match wins: a message naming CRC is a CRC error
    // even when errno is ENOMEM, and a message with none of the words falls through to
    // ArchiveDataError. A null message leaves text empty, so only the errno tests can match.
    if (text.contains(QLatin1String("CRC"), Qt::CaseInsensitive))
        return ArchiveCrcError;
    if (code == ENOMEM || text.contains(QLatin1String("memory"), Qt::CaseInsensitive))
        return ArchiveOutOfMemory;
    // This test is case-sensitive, unlike the other text tests. ArchiveNotAnArchive and
    // ArchiveDataError have no text of their own in archiveErrorText and show as "Unknown error".
    if (text.contains(QLatin1String("Unrecognized archive format")))
        return ArchiveNotAnArchive;
    if (text.contains(QLatin1String("Truncated"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("EOF"), Qt::CaseInsensitive) || code == EIO)
        return ArchiveReadError;
    if (text.contains(QLatin1String("support"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("encrypt"), Qt::CaseInsensitive))
        return ArchiveUnsupported;
    return ArchiveDataError;
}

// Only the class of the error reaches the thrown text; libarchive's own message is dropped once it
// has been classified.
[[noreturn]] void failWith(struct archive *a)
{
    fail(archiveErrorText(resultOf(a)));
}

// A file descriptor closed when it goes out of scope.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1)
        : fd(f)
    {
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    // Moving hands the descriptor over and leaves the source at -1, so only one destructor closes
    // it.
    Fd(Fd &&other) noexcept
        : fd(other.fd)
    {
        other.fd = -1;
    }
    // Closes the descriptor held so far before taking the other's; the self check keeps x =
    // std::move(x) from closing the descriptor it keeps.
    Fd &operator=(Fd &&other) noexcept
    {
        if (this != &other) {
            reset();
            fd = other.fd;
            other.fd = -1;
        }
        return *this;
    }
    ~Fd() { reset(); }
    void reset()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    // Gives up ownership without closing; the caller must close the returned descriptor.
    int release()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
};

// Owns a libarchive reader. archive_read_new can give null, which extractArchive checks before
// using a, and the destructor frees only a non-null handle.
struct ReadArchive {
    struct archive *a = archive_read_new();
    ~ReadArchive()
    {
        if (a)
            archive_read_free(a);
    }
};

// The components of an entry name; empty when the name is refused.
std::vector<std::string> safeComponents(const char *name)
{
    std::vector<std::string> parts;
    // Absolute names are refused here, before splitting, because the loop below would otherwise
    // drop the leading empty component like any other.
    if (!name || !*name || name[0] == '/')
        return {};
    const std::string text(name);
    // Backslashes and colons are refused outright rather than interpreted, so no name can carry
    // another separator or a drive-style prefix.
    if (text.find('\\') != std::string::npos || text.find(':') != std::string::npos)
        return {};
    std::size_t start = 0;
    // Using <= lets the last component after the final '/' be taken. For "a//./b" the parts come
    // out as "a", "", ".", "b"; the empty and "." ones are skipped, giving {"a", "b"}. A name made
    // only of "." and "/" yields no parts and is refused by the caller.
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(start, end - start);
        if (part == "..")
            return {};
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

// Opens (creating when missing) the folder parts[0..count) below root,
// never following a symbolic link. -1 on failure.
int openFolder(int root, const std::vector<std::string> &parts, std::size_t count)
{
    // Works on a duplicate so that replacing or closing current never closes the caller's root
    // descriptor; with count 0 the duplicate of root itself is returned.
    Fd current(::dup(root));
    if (current.fd < 0)
        return -1;
    for (std::size_t i = 0; i < count; ++i) {
        const char *part = parts[i].c_str();
        // O_NOFOLLOW with O_DIRECTORY makes the open fail when the component is a symbolic link or
        // not a folder, so the walk cannot leave root through a link.
        int next = ::openat(current.fd, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            // EEXIST is tolerated for a folder that appears between the failed open and mkdirat;
            // the second open still refuses it if it is a link.
            if (::mkdirat(current.fd, part, 0755) != 0 && errno != EEXIST)
                return -1;
            next = ::openat(current.fd, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0)
            return -1;
        // Assigning the new Fd closes the folder one level up.
        current = Fd(next);
    }
    return current.release();
}

bool writeAll(int fd, const char *data, std::size_t size)
{
    // Loops over partial writes and retries writes cut short by a signal; a write of zero bytes
    // counts as failure, so the loop cannot spin.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

} // namespace

// Only the four listed results have their own text; every other value, including ArchiveOk,
// ArchiveDataError and ArchiveNotAnArchive, gives "Unknown error".
QString archiveErrorText(int result)
{
    switch (result) {
    case ArchiveOutOfMemory:
        return QStringLiteral("Archiver can not allocate memory");
    case ArchiveCrcError:
        return QStringLiteral("Archiver got CRC error");
    case ArchiveUnsupported:
        return QStringLiteral("Archiver doesn't support this archive");
    case ArchiveReadError:
        return QStringLiteral("Archiver can't read this archive");
    default:
        return QStringLiteral("Unknown error");
    }
}

void extractArchive(const QString &archivePath, const QString &outputFolder, qint64 sizeLimit)
{
    Fd input(::open(QFile::encodeName(archivePath).constData(), O_RDONLY | O_CLOEXEC));
    struct stat inputStat {};
    // The descriptor must be open and refer to a regular file before libarchive reads from it.
    if (input.fd < 0 || ::fstat(input.fd, &inputStat) != 0 || !S_ISREG(inputStat.st_mode))
        fail("Archiver unpacker can not open input file");

    ReadArchive reader;
    if (!reader.a)
        fail(archiveErrorText(ArchiveOutOfMemory));
    // Only the 7-Zip format is enabled, so any other input fails to open and is classified by
    // failWith.
    archive_read_support_format_7zip(reader.a);
    if (archive_read_open_fd(reader.a, input.fd, 65536) != ARCHIVE_OK)
        failWith(reader.a);

    // The output root is created with all missing parents, then held open so that every entry is
    // placed relative to that descriptor.
    if (!QDir().mkpath(outputFolder))
        fail("Archiver unpacker can not output directory");
    const Fd root(::open(QFile::encodeName(outputFolder).constData(),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.fd < 0)
        fail("Archiver unpacker can not output directory");

    std::vector<char> buffer(65536);
    // Counts unpacked bytes over all entries together, not per file.
    qint64 total = 0;
    for (;;) {
        struct archive_entry *entry = nullptr;
        const int status = archive_read_next_header(reader.a, &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            failWith(reader.a);

        // Falls back to the raw name when libarchive has no UTF-8 form; a null from both is
        // refused by safeComponents.
        const char *name = archive_entry_pathname_utf8(entry);
        if (!name)
            name = archive_entry_pathname(entry);
        const std::vector<std::string> parts = safeComponents(name);
        const mode_t type = archive_entry_filetype(entry);
        // Any refused entry stops the whole extraction with the "doesn't support" text; entries
        // already written stay on disk.
        if (parts.empty() || archive_entry_hardlink(entry) || archive_entry_symlink(entry)
            || (type != AE_IFREG && type != AE_IFDIR))
            fail(archiveErrorText(ArchiveUnsupported));

        if (type == AE_IFDIR) {
            const Fd folder(openFolder(root.fd, parts, parts.size()));
            if (folder.fd < 0)
                fail("Archiver unpacker can not output directory");
            continue;
        }

        // For a file the last component is its name, so only the folders before it are opened or
        // created.
        const Fd folder(openFolder(root.fd, parts, parts.size() - 1));
        if (folder.fd < 0)
            fail("Archiver unpacker can not output directory");
        const char *fileName = parts.back().c_str();
        struct stat existing {};
        // A symbolic link already at the file's place is unlinked, so the following open creates a
        // new file there instead of writing through the link.
        if (::fstatat(folder.fd, fileName, &existing, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISLNK(existing.st_mode) && ::unlinkat(folder.fd, fileName, 0) != 0)
            fail("Archiver unpacker can not open output file");
        const bool executable = (archive_entry_perm(entry) & 0111) != 0;
        // O_NOFOLLOW makes the open fail if a link reappears at the name; an existing regular file
        // is truncated and overwritten.
        Fd output(::openat(folder.fd, fileName,
                           O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                           executable ? 0755 : 0644));
        if (output.fd < 0)
            fail("Archiver unpacker can not open output file");
        // Only a regular file is written, since the name could belong to another kind of object.
        // The mode is then set explicitly because openat's mode is reduced by the umask and does
        // not apply to a file that already existed.
        if (::fstat(output.fd, &existing) != 0 || !S_ISREG(existing.st_mode))
            fail("Archiver unpacker can not open output file");
        ::fchmod(output.fd, executable ? 0755 : 0644);

        for (;;) {
            // Reads the entry's data in 64 KiB blocks until the read returns 0 at the entry's end.
            const la_ssize_t read = archive_read_data(reader.a, buffer.data(), buffer.size());
            if (read == 0)
                break;
            if (read < 0)
                failWith(reader.a);
            total += read;
            // The check comes before the write, so the block that crosses the limit is never
            // written. With the default limit of 4 << 30 = 4,294,967,296 bytes, extraction stops
            // once the running total exceeds that.
            if (total > sizeLimit)
                fail(QStringLiteral("Archiver stopped: the archive unpacks to more than %1 bytes")
                         .arg(sizeLimit));
            if (!writeAll(output.fd, buffer.data(), std::size_t(read)))
                fail("Archiver unpacker can not write output file");
        }
        // The close is checked because a deferred write error can surface only there; release
        // keeps the Fd destructor from closing the descriptor again.
        if (::close(output.release()) != 0)
            fail("Archiver unpacker can not close output file");
    }
}

} // namespace Update
} // namespace Tidy
