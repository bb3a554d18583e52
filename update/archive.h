// Extraction of update archives: every file of an update travels as a 7z
// archive (".av"). The decoder is libarchive's 7-Zip reader; its failures
// are reported with the texts of archiveErrorText.
#pragma once

#include <QString>

namespace Tidy {
namespace Update {

// Decoder result codes, numbered as the 7z decoder's SZ_ERROR_* results.
enum ArchiveResult : int {
    ArchiveOk = 0,
    ArchiveDataError = 1,
    ArchiveOutOfMemory = 2,
    ArchiveCrcError = 3,
    ArchiveUnsupported = 4,
    ArchiveInputEof = 6,
    ArchiveReadError = 8,
    ArchiveNotAnArchive = 17,
};

// 2 "Archiver can not allocate memory", 3 "Archiver got CRC error",
// 4 "Archiver doesn't support this archive", 8 "Archiver can't read this
// archive", anything else "Unknown error".
QString archiveErrorText(int result);

// No archive of an update unpacks to more than this many bytes.
inline constexpr qint64 DefaultExtractLimit = qint64(4) << 30;

// Unpacks every entry of the 7z archive archivePath below outputFolder,
// recreating nested folders and replacing existing files. Throws
// std::runtime_error with a text beginning "Archiver" (or "Unknown error")
// on any failure; files written before it stay on disk.
//
// Refused as "Archiver doesn't support this archive": entries whose name is
// empty, absolute, holds a ".." component, a backslash or a colon, and
// links, devices, FIFOs and sockets. Nothing is written outside
// outputFolder: folders on the way are opened without following symbolic
// links, and a symbolic link in the place of an output file is replaced by
// the file. Extraction stops when the entries together exceed sizeLimit
// bytes. Program files keep their executable bit; no other mode bits are
// taken from the archive.
void extractArchive(const QString &archivePath, const QString &outputFolder,
                    qint64 sizeLimit = DefaultExtractLimit);

} // namespace Update
} // namespace Tidy
