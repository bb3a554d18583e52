// "Unused Registry entries": keys below the user hives that hold nothing,
// neither values nor subkeys that hold something. Only the topmost key of
// each empty subtree is reported, sorted by path, after the whole walk.
#pragma once

#include "engine/iscanner.h"
#include "engine/rkey.h"

#include <QSet>
#include <QString>

namespace Tidy {

class RScannerEmptyKeys : public IScanner
{
    Q_OBJECT

public:
    RScannerEmptyKeys(const QSet<QString> &ignored, QObject *parent);
    ~RScannerEmptyKeys() override;

    void scan() override;

    // Whether the key holds nothing. Adds the topmost empty keys at or
    // below it to the set of empty keys. A subkey that does not open makes
    // its parent count as holding something (it cannot be backed up), and
    // a check cut short by stop() counts as holding something. A hive
    // root is never added itself: its topmost empty subkeys are.
    bool checkEmpty(const RKey &key, bool isHiveRoot = false);

protected:
    RKey startKey;
    QSet<QString> emptyKeys;
    QSet<QString> ignored;
};

} // namespace Tidy
