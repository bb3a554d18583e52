// peakpace-publish: writes the update server tree for an installation.
//
//   peakpace-publish --url BASE [--url BASE]... [--key SECRET-FILE]
//                    [--id ID] [--name NAME] [--version VERSION]
//                    [--bin BIN] [--res RES]
//                    [--compression METHOD] [--level N] INSTALL-DIR OUT-DIR
//   peakpace-publish keygen SECRET-FILE
//
// keygen writes a new secret key (base64, mode 0600) and prints the public
// key (base64) for the program's configuration.
#include "update/publish/publish.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

using namespace Tidy::Update::Publish;

namespace {

// Prints the message and the synopsis to stderr and returns 2, so callers can return it directly
// as the exit status; argument errors exit with 2, while failures in keygen or publish exit with
// 1.
int usage(const QString &message)
{
    QTextStream err(stderr);
    err << "peakpace-publish: " << message << "\n"
        << "usage: peakpace-publish --url BASE [--url BASE]... [--key SECRET-FILE] [--id ID] "
           "[--name NAME] [--version VERSION] [--bin BIN] [--res RES] [--compression METHOD] "
           "[--level N] INSTALL-DIR OUT-DIR\n"
        << "       peakpace-publish keygen SECRET-FILE\n";
    return 2;
}

// NewOnly makes open fail if the file already exists, so an existing secret key is never
// overwritten. The key is written as base64 with a trailing newline, and only the owner may read
// or write it. A failed key generation reuses usage and so exits with 2.
int keygen(const QString &path)
{
    QByteArray publicKey;
    QByteArray secretKey;
    if (!generateKeyPair(publicKey, secretKey))
        return usage(QStringLiteral("cannot make a key pair"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::NewOnly)
        || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        || file.write(secretKey.toBase64() + '\n') <= 0) {
        QTextStream(stderr) << "peakpace-publish: cannot create " << path << " (it must not exist)\n";
        return 1;
    }
    QTextStream(stdout) << publicKey.toBase64() << "\n";
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // keygen is recognised only with exactly two arguments; "keygen" with any other count falls
    // through to option parsing and becomes a positional.
    if (args.size() == 2 && args.first() == QLatin1String("keygen"))
        return keygen(args.at(1));

    Options options;
    QStringList positionals;
    // Arguments not starting with "--" are positionals, so they may appear between options. Each
    // option takes the next argument as its value even if it starts with "--": "--url --id" sets
    // the url to "--id".
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (!arg.startsWith(QLatin1String("--"))) {
            positionals.append(arg);
            continue;
        }
        if (i + 1 >= args.size())
            return usage(QStringLiteral("option %1 needs a value").arg(arg));
        const QString value = args.at(++i);
        if (arg == QLatin1String("--url")) {
            // --url is the only option that accumulates; repeating any other option keeps the last
            // value.
            options.urls.append(value);
        } else if (arg == QLatin1String("--id")) {
            options.id = value;
        } else if (arg == QLatin1String("--name")) {
            options.name = value;
        } else if (arg == QLatin1String("--version")) {
            options.version = value;
        } else if (arg == QLatin1String("--bin")) {
            options.bin = value;
        } else if (arg == QLatin1String("--res")) {
            options.res = value;
        } else if (arg == QLatin1String("--compression")) {
            options.compression.method = value;
        } else if (arg == QLatin1String("--level")) {
            bool ok = false;
            options.compression.level = value.toInt(&ok);
            // A value that parses but lies outside 0..9, such as "10", is rejected just like one
            // that does not parse.
            if (!ok || options.compression.level < 0 || options.compression.level > 9)
                return usage(QStringLiteral("--level takes 0 to 9"));
        } else if (arg == QLatin1String("--key")) {
            QFile key(value);
            if (!key.open(QIODevice::ReadOnly))
                return usage(QStringLiteral("cannot read the key file %1").arg(value));
            // trimmed() strips the newline that keygen writes. An empty key file leaves secretKey
            // empty, and the summary line then reports the indexes as unsigned.
            options.secretKey = QByteArray::fromBase64(key.readAll().trimmed());
        } else {
            return usage(QStringLiteral("unknown option %1").arg(arg));
        }
    }
    // The first positional is the installation folder and the second is the output folder.
    if (positionals.size() != 2)
        return usage(QStringLiteral("give the installation folder and the output folder"));
    if (options.urls.isEmpty())
        return usage(QStringLiteral("give at least one --url"));

    Result result;
    QString error;
    if (!publish(positionals.at(0), positionals.at(1), options, &result, &error)) {
        QTextStream(stderr) << "peakpace-publish: " << error << "\n";
        return 1;
    }
    QTextStream out(stdout);
    // Symbolic links in the installation are not published; each one is listed here.
    for (const QString &skipped : std::as_const(result.skipped))
        out << "skipped symbolic link " << skipped << "\n";
    out << "published " << result.resources << " resource files and " << result.binaries
        << " program files" << (options.secretKey.isEmpty() ? "" : ", indexes signed") << "\n";
    return 0;
}
