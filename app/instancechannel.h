// How a later start of the desktop program reaches the running instance.
//
// The running instance holds a lock file and listens on a local socket,
// both in the user's runtime folder and named from the product name, the
// user and the canonical path of the Wine prefix. A later start connects,
// sends one block of kCommandBlockSize bytes (its command line joined with
// ";", UTF-16LE, zero-terminated, cut to fit, zero-filled) and waits for
// the 4-byte answer (little-endian int). With activation it then sends the
// byte 'A' and waits for one byte back: the running window was shown.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace CH {

inline constexpr int kCommandBlockSize = 65536;
inline constexpr char kActivateRequest = 'A';

// The socket path for product and prefixDir; the lock file is this path
// followed by ".lock".
QString instanceServerName(const QString &product, const QString &prefixDir);

// The block a later start sends for arguments.
QByteArray commandBlock(const QStringList &arguments);
// The command line in a block: its text up to the first zero character,
// split on ";" with empty parts kept.
QStringList parseCommandBlock(const QByteArray &block);

enum class ForwardResult { Delivered, NoInstance, NoAnswer };

// Sends arguments to the instance listening on serverName and waits for its
// answer; with activate, asks it to bring its window forward as well.
// NoInstance: nothing listens; NoAnswer: it did not answer within
// timeoutMs.
ForwardResult forwardCommandLine(const QString &serverName, const QStringList &arguments,
                                 bool activate, int timeoutMs);

} // namespace CH
