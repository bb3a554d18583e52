// Walks a whole hive and reports every string value that names a missing
// file ("Broken File References").
#pragma once

#include "engine/rscanner.h"

#include <QStringList>

namespace Tidy {

class RScannerFilePath : public RScanner
{
    Q_OBJECT

public:
    // Walks the whole of root, 256 levels deep.
    RScannerFilePath(const QSet<QString> &ignored, QObject *parent, platform::RegHandle root);
    ~RScannerFilePath() override;

    void testValue(const QString &keyPath, const RKeyValue &value) override;
    // The framework's filters, answered in one pass over the text: this
    // scanner asks them for every key and value of a hive.
    bool isKeySkipped(const QString &keyPath, const RKey &key) override;
    bool isValueSkipped(const QString &valueName) override;

    static constexpr int MaxDepth = 256;

protected:
    // Common Files, Program Files and System, each ending with a
    // backslash; empty where the folder is unknown.
    QStringList nativeFolders;
    // Their 32-bit counterparts, in the same order.
    QStringList x86Folders;
};

} // namespace Tidy
