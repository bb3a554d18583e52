/*
 * Builds the socket name that keys the single instance and the wire format shared by both sides.
 * commandBlock and parseCommandBlock encode and decode the argument list, and forwardCommandLine
 * is the client that Application's local server answers.
 */
#include "app/instancechannel.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>

#include <unistd.h>

namespace CH {

QString instanceServerName(const QString &product, const QString &prefixDir)
{
    QString safeProduct;
    // Everything except ASCII letters, digits and '-' becomes '_'; for example "PeakPace PC"
    // becomes "PeakPace_PC".
    for (const QChar c : product)
        safeProduct += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-')
                           ? c
                           : QLatin1Char('_');
    // The canonical path resolves links, so two spellings of the same prefix share one instance.
    // It is empty for a folder that does not exist, hence the cleaned absolute path.
    QString canonical = QFileInfo(prefixDir).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(QDir::current().absoluteFilePath(prefixDir));
    const QByteArray hash =
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);

    // The runtime folder belongs to the user alone (mode 0700).
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QLatin1Char('/') + safeProduct.left(40) + QLatin1Char('-')
           + QString::number(::getuid()) + QLatin1Char('-') + QString::fromLatin1(hash);
}

QByteArray commandBlock(const QStringList &arguments)
{
    QByteArray block(kCommandBlockSize, '\0');
    const QString text = arguments.join(QLatin1Char(';'));
    // Room for the terminating zero character.
    const qsizetype units = qMin<qsizetype>(text.size(), kCommandBlockSize / 2 - 1);
    qToLittleEndian<quint16>(text.utf16(), units, block.data());
    return block;
}

QStringList parseCommandBlock(const QByteArray &block)
{
    // There is no escaping: an argument that holds ';' comes back as two.
    const qsizetype units = block.size() / 2;
    QString text;
    text.reserve(units);
    for (qsizetype i = 0; i < units; ++i) {
        const quint16 unit = qFromLittleEndian<quint16>(block.constData() + 2 * i);
        if (unit == 0)
            break;
        text += QChar(unit);
    }
    // An empty argument list gives one empty part.
    return text.split(QLatin1Char(';'), Qt::KeepEmptyParts);
}

ForwardResult forwardCommandLine(const QString &serverName, const QStringList &arguments,
                                 bool activate, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(serverName);
    // Every wait uses the time left on the one deadline, so the whole exchange stays within
    // timeoutMs.
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return ForwardResult::NoInstance;

    socket.write(commandBlock(arguments));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return ForwardResult::NoAnswer;
    }
    // Waits until the full 4-byte answer is buffered.
    while (socket.bytesAvailable() < 4) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return ForwardResult::NoAnswer;
    }
    // The answer's value is read but not used.
    socket.read(4);

    // A failure in this activation step still reports Delivered, since the command line was
    // already answered.
    if (activate && socket.state() == QLocalSocket::ConnectedState) {
        // An instance that is quitting ("/exit") may hang up instead.
        socket.write(QByteArray(1, kActivateRequest));
        if (socket.waitForBytesWritten(int(deadline.remainingTime())))
            socket.waitForReadyRead(int(deadline.remainingTime()));
    }
    socket.disconnectFromServer();
    return ForwardResult::Delivered;
}

} // namespace CH
