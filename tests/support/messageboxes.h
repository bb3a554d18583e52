// Closes modal message boxes that a GUI test provokes, and records them.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

namespace TestSupport {

// From construction on, looks every 20 ms for a visible QMessageBox and
// closes it with its escape (else default) button, recording its title and
// text. Looks for timeoutMs at most, so a box that never comes cannot hang
// the test; a box shown later stays open.
//
//   MessageBoxCloser closer;
//   QVERIFY(!CH::checkSystemTray());          // shows a box, returns on close
//   QCOMPARE(closer.texts(), QStringList{...});
class MessageBoxCloser : public QObject
{
    Q_OBJECT

public:
    explicit MessageBoxCloser(int timeoutMs = 10000, QObject *parent = nullptr);

    QStringList titles() const { return m_titles; }
    QStringList texts() const { return m_texts; }

private:
    void poll();

    QTimer m_timer;
    int m_remainingPolls;
    QStringList m_titles;
    QStringList m_texts;
};

} // namespace TestSupport
