/*
 * Builds the download tree that update clients fetch from an installation folder. publish walks
 * the folder and sorts each file into a resource map or a program map, each keyed by the path it
 * is published under. publishPart then runs once per map: it writes one 7z archive per file
 * through writeArchive, collects checksums from fileChecksum (labelled MD5 in the index), writes
 * index.xml and, when a secret key is given, index.xml.sig through signData. Finally, update.cfg
 * is written from a Settings object by settingsXml.
 */
#include "update/publish/publish.h"

#include "update/components.h"
#include "update/updatesettings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <sys/stat.h>

#include <memory>

namespace Tidy {
namespace Update {
namespace Publish {

namespace {

// Owns the libarchive writer for one writeArchive call. a is null when allocation fails, and
// writeArchive checks this first. The destructor frees the writer on every return path, including
// the early error returns.
struct WriteArchive {
    struct archive *a = archive_write_new();
    ~WriteArchive()
    {
        if (a)
            archive_write_free(a);
    }
};

// Scoped to one loop pass in writeArchive, so each entry is freed once its header and data are
// written.
struct Entry {
    struct archive_entry *e = archive_entry_new();
    ~Entry()
    {
        if (e)
            archive_entry_free(e);
    }
};

// archive_error_string gives null when libarchive recorded no message, hence the fallback text.
QString archiveMessage(struct archive *a)
{
    const char *message = archive_error_string(a);
    return message ? QString::fromUtf8(message) : QStringLiteral("unknown libarchive error");
}

// The folder is made first so that QSaveFile can create its temporary file beside path. QSaveFile
// only replaces path on commit, so a failed or short write leaves any earlier file untouched.
bool writeFile(const QString &path, const QByteArray &data, QString *error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// QMap iterates in key order, so entries come sorted by path ("a/b.dll" before "c.exe"). The same
// checksums therefore always give the same bytes, and these exact bytes are what gets signed.
QByteArray indexXml(const QMap<QString, QString> &files)
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("files"));
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        writer.writeStartElement(QStringLiteral("file"));
        writer.writeTextElement(QStringLiteral("path"), it.key());
        writer.writeStartElement(QStringLiteral("checksum"));
        writer.writeAttribute(QStringLiteral("algorithm"), QStringLiteral("MD5"));
        writer.writeCharacters(it.value());
        writer.writeEndElement();
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}

// Publishes one index folder: an archive per file, the index and its
// signature.
bool publishPart(const QString &folder, const QMap<QString, QString> &sources,
                 const Options &options, QString *error)
{
    // Keyed by the same relative path as the archive, so each index entry matches exactly one
    // ".av" file.
    QMap<QString, QString> checksums;
    for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
        const QFileInfo source(it.value());
        ArchiveEntry entry;
        // The archive holds the file under its bare name. For example, key "x/a.dll" gives
        // folder/x/a.dll.av, which contains a single entry "a.dll".
        entry.name = source.fileName().toUtf8();
        entry.sourceFile = source.filePath();
        // Only executability is carried over: 0755 when QFileInfo reports the file executable,
        // otherwise 0644.
        entry.mode = source.isExecutable() ? 0755 : 0644;
        const QString archive = folder + QLatin1Char('/') + it.key() + QLatin1String(".av");
        // writeArchive opens the archive path directly, so the key's subfolders must exist first.
        QDir().mkpath(QFileInfo(archive).absolutePath());
        if (!writeArchive(archive, {entry}, error, options.compression))
            return false;
        // The checksum is of the source file itself, not of the archive written for it.
        checksums.insert(it.key(), fileChecksum(source.filePath()));
    }
    const QByteArray index = indexXml(checksums);
    if (!writeFile(folder + QLatin1String("/index.xml"), index, error))
        return false;
    const QString signaturePath = folder + QLatin1String("/index.xml.sig");
    // Without a key, any signature left by an earlier publish into this folder is removed, so a
    // stale .sig never sits beside a new index.
    if (options.secretKey.isEmpty()) {
        QFile::remove(signaturePath);
        return true;
    }
    // signData returns empty when the key is not exactly crypto_sign_SECRETKEYBYTES (64) bytes or
    // libsodium cannot start; both cases give the message below.
    const QByteArray signature = signData(index, options.secretKey);
    if (signature.isEmpty()) {
        if (error)
            *error = QStringLiteral("the secret key is not an Ed25519 secret key");
        return false;
    }
    // The signature covers exactly the index bytes written above.
    return writeFile(signaturePath, signature, error);
}

} // namespace

bool writeArchive(const QString &archivePath, const QList<ArchiveEntry> &entries,
                  QString *error, const Compression &compression)
{
    // Stores message into error when one is given and yields false, so each failure can return in
    // one step.
    auto failed = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    WriteArchive writer;
    if (!writer.a || archive_write_set_format_7zip(writer.a) != ARCHIVE_OK)
        return failed(QStringLiteral("libarchive cannot write 7z archives"));
    // Method and level go to the 7zip writer as text (level 6 as "6"). A value the writer rejects
    // fails here, before the archive file is opened.
    if (archive_write_set_format_option(writer.a, "7zip", "compression",
                                        compression.method.toUtf8().constData())
            != ARCHIVE_OK
        || archive_write_set_format_option(writer.a, "7zip", "compression-level",
                                           QByteArray::number(compression.level).constData())
            != ARCHIVE_OK)
        return failed(archiveMessage(writer.a));
    if (archive_write_open_filename(writer.a, QFile::encodeName(archivePath).constData())
        != ARCHIVE_OK)
        return failed(QStringLiteral("cannot create %1: %2").arg(archivePath, archiveMessage(writer.a)));

    for (const ArchiveEntry &item : entries) {
        Entry entry;
        archive_entry_set_pathname_utf8(entry.e, item.name.constData());
        // Every entry gets mtime zero, so no entries carry the time of the publish run.
        archive_entry_set_mtime(entry.e, 0, 0);
        // Both live for the whole pass because the data is written after the header, below the
        // switch.
        std::unique_ptr<QFile> source;
        QByteArray content;
        switch (item.kind) {
        case ArchiveEntry::Folder:
            archive_entry_set_filetype(entry.e, AE_IFDIR);
            break;
        case ArchiveEntry::SymbolicLink:
            archive_entry_set_filetype(entry.e, AE_IFLNK);
            archive_entry_set_symlink(entry.e, item.linkTarget.constData());
            break;
        case ArchiveEntry::HardLink:
            archive_entry_set_filetype(entry.e, AE_IFREG);
            archive_entry_set_hardlink(entry.e, item.linkTarget.constData());
            break;
        case ArchiveEntry::Fifo:
            archive_entry_set_filetype(entry.e, AE_IFIFO);
            break;
        case ArchiveEntry::CharacterDevice:
            archive_entry_set_filetype(entry.e, AE_IFCHR);
            break;
        case ArchiveEntry::File:
            archive_entry_set_filetype(entry.e, AE_IFREG);
            // A named source file takes precedence over data. Its size is declared in the header
            // before any byte is read.
            if (!item.sourceFile.isEmpty()) {
                source = std::make_unique<QFile>(item.sourceFile);
                if (!source->open(QIODevice::ReadOnly))
                    return failed(QStringLiteral("cannot read %1: %2")
                                      .arg(item.sourceFile, source->errorString()));
                archive_entry_set_size(entry.e, source->size());
            } else {
                content = item.data;
                archive_entry_set_size(entry.e, content.size());
            }
            break;
        }
        archive_entry_set_perm(entry.e, mode_t(item.mode));
        // ARCHIVE_WARN is accepted; only lower codes such as ARCHIVE_FAILED or ARCHIVE_FATAL stop
        // the write.
        if (archive_write_header(writer.a, entry.e) < ARCHIVE_WARN)
            return failed(archiveMessage(writer.a));
        // Folders, links, FIFOs, devices and empty data entries write only a header.
        if (source) {
            // Streams in blocks of 1 << 20 = 1048576 bytes, so a large file is never held whole in
            // memory. Qt::Uninitialized skips zero-filling because each read overwrites the block.
            QByteArray block(1 << 20, Qt::Uninitialized);
            for (;;) {
                const qint64 read = source->read(block.data(), block.size());
                if (read < 0)
                    return failed(QStringLiteral("cannot read %1").arg(item.sourceFile));
                if (read == 0)
                    break;
                // A short count from archive_write_data counts as failure, just like a negative
                // one.
                if (archive_write_data(writer.a, block.constData(), size_t(read)) != read)
                    return failed(archiveMessage(writer.a));
            }
        } else if (!content.isEmpty()
                   && archive_write_data(writer.a, content.constData(), size_t(content.size()))
                       != content.size()) {
            return failed(archiveMessage(writer.a));
        }
    }
    // Closing flushes the remaining compressed data and the 7z headers, so its result decides
    // success.
    if (archive_write_close(writer.a) != ARCHIVE_OK)
        return failed(archiveMessage(writer.a));
    return true;
}

// Checks the options and the folder, collects the files, publishes resources and then binaries,
// and writes update.cfg last. result is filled only when every step succeeded.
bool publish(const QString &installFolder, const QString &outputFolder, const Options &options,
             Result *result, QString *error)
{
    auto failed = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (options.urls.isEmpty())
        return failed(QStringLiteral("no base address given"));
    // Made absolute so that relativeFilePath below yields paths such as "Resources/img/a.png",
    // however installFolder was spelt.
    const QDir root(QFileInfo(installFolder).absoluteFilePath());
    if (!root.exists())
        return failed(QStringLiteral("there is no folder %1").arg(installFolder));

    Result local;
    QMap<QString, QString> resources;
    QMap<QString, QString> binaries;
    // Hidden and System add dot files and system files. QDir::Files lists files only, while the
    // iterator still descends into every subfolder.
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = root.relativeFilePath(path);
        const QString top = relative.section(QLatin1Char('/'), 0, 0);
        // Skips whatever lies below a top-level "updates" folder, though a top-level file named
        // "updates" is still published.
        if (top == QLatin1String("updates") && relative.contains(QLatin1Char('/')))
            continue;
        if (it.fileInfo().isSymLink()) {
            local.skipped.append(relative);
            continue;
        }
        // "Resources" matches in any letter case, so "resources/img/a.png" becomes resource key
        // "img/a.png". A top-level file named "Resources" has no slash and counts as a program
        // file.
        if (top.compare(QLatin1String("Resources"), Qt::CaseInsensitive) == 0
            && relative.contains(QLatin1Char('/')))
            resources.insert(relative.section(QLatin1Char('/'), 1), path);
        else
            binaries.insert(relative, path);
    }

    // The default Options give outputFolder/ch/tidy/v1.
    const QString product = outputFolder + QLatin1Char('/') + options.id + QLatin1Char('/')
        + options.name + QLatin1Char('/') + options.version;
    // Resources go first. A failure there stops before the binaries, and files already written
    // stay.
    if (!publishPart(product + QLatin1Char('/') + options.res, resources, options, error)
        || !publishPart(product + QLatin1Char('/') + options.bin + QLatin1String("/x64"), binaries,
                        options, error))
        return false;

    Settings settings;
    settings->urls = options.urls;
    // settingsXml reads id, name, version and bin back out of binPath as "/"-separated segments 1
    // to 4, so a "/" inside one of these options would shift the segments.
    const QString base = QLatin1Char('/') + options.id + QLatin1Char('/') + options.name
        + QLatin1Char('/') + options.version + QLatin1Char('/');
    settings->binPath = base + options.bin + QLatin1Char('/');
    settings->resPath = base + options.res + QLatin1Char('/');
    // The proxy fields keep their SettingsData defaults, so the published configuration has the
    // proxy disabled.
    if (!writeFile(product + QLatin1String("/update.cfg"), settingsXml(settings), error))
        return false;

    local.resources = int(resources.size());
    local.binaries = int(binaries.size());
    if (result)
        *result = local;
    return true;
}

// When sodium_init fails, both keys are left unchanged. Otherwise they are sized to 32 and 64
// bytes and filled by crypto_sign_keypair, which returns 0 on success.
bool generateKeyPair(QByteArray &publicKey, QByteArray &secretKey)
{
    if (sodium_init() < 0)
        return false;
    publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    secretKey.resize(crypto_sign_SECRETKEYBYTES);
    return crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                               reinterpret_cast<unsigned char *>(secretKey.data()))
        == 0;
}

QByteArray signData(const QByteArray &data, const QByteArray &secretKey)
{
    // sodium_init returns 1 when libsodium is already initialised, which passes this check, so
    // calling it on every signature is harmless.
    if (secretKey.size() != qsizetype(crypto_sign_SECRETKEYBYTES) || sodium_init() < 0)
        return {};
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    // A detached signature is crypto_sign_BYTES (64) bytes, so no length output is requested.
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(data.constData()),
                         static_cast<unsigned long long>(data.size()),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    // 64 bytes encode to 88 base64 characters, followed by '\n'.
    return signature.toBase64() + '\n';
}

} // namespace Publish
} // namespace Update
} // namespace Tidy
