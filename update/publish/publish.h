// The server side of updates: turns an installation folder into the tree
// that the update client downloads from, ready for any static HTTP server.
//
//   <out>/<id>/<name>/<version>/update.cfg
//   <out>/<id>/<name>/<version>/<res>/index.xml (+ index.xml.sig)
//   <out>/<id>/<name>/<version>/<res>/<path>.av        one per resource
//   <out>/<id>/<name>/<version>/<bin>/x64/index.xml (+ index.xml.sig)
//   <out>/<id>/<name>/<version>/<bin>/x64/<path>.av    one per program file
//
// <out> is what the configured base addresses point at. Files below the
// installation's top-level "Resources" folder are resources (their paths
// relative to it), all others program files; the staging folder "updates"
// and symbolic links are left out. Every ".av" is a 7z archive holding the
// file under its own name; the indexes carry the MD5 of every file. With a
// secret key, each index is signed (Ed25519, base64 in index.xml.sig).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace Tidy {
namespace Update {
namespace Publish {

// One entry of a 7z archive to write.
struct ArchiveEntry {
    enum Kind { File, Folder, SymbolicLink, HardLink, Fifo, CharacterDevice };
    Kind kind = File;
    // The name inside the archive, as is (UTF-8).
    QByteArray name;
    // The content of a file: sourceFile when set, else data.
    QByteArray data;
    QString sourceFile;
    // Target of a link.
    QByteArray linkTarget;
    int mode = 0644;
};

// Compression of the archives: "store", "deflate", "bzip2", "lzma1",
// "lzma2" or "ppmd"; level 0 to 9.
struct Compression {
    QString method = QStringLiteral("lzma2");
    int level = 6;
};

// Writes a 7z archive with libarchive. False with a reason in error.
bool writeArchive(const QString &archivePath, const QList<ArchiveEntry> &entries,
                  QString *error, const Compression &compression = Compression());

struct Options {
    QString id = QStringLiteral("ch");
    QString name = QStringLiteral("tidy");
    QString version = QStringLiteral("v1");
    QString bin = QStringLiteral("bin");
    QString res = QStringLiteral("res");
    // Base addresses written into update.cfg, in fail-over order.
    QStringList urls;
    // Ed25519 secret key (64 bytes); empty: indexes are not signed.
    QByteArray secretKey;
    Compression compression;
};

struct Result {
    int resources = 0;
    int binaries = 0;
    QStringList skipped; // symbolic links left out
};

// Writes the server tree for installFolder into outputFolder (existing
// files are replaced). False with a reason in error.
bool publish(const QString &installFolder, const QString &outputFolder, const Options &options,
             Result *result, QString *error);

// A new Ed25519 key pair (32-byte public, 64-byte secret key).
bool generateKeyPair(QByteArray &publicKey, QByteArray &secretKey);
// The detached signature of data as base64 text with a line end.
QByteArray signData(const QByteArray &data, const QByteArray &secretKey);

} // namespace Publish
} // namespace Update
} // namespace Tidy
