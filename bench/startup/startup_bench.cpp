// The start-up programs list on a prefix with many Run entries: the time
// to load the entries (RStartupManager) and fill the page's list, and one
// switch off and on with the registry saves it makes.
//
//   startup_bench [PREFIX] [ENTRIES]
//
// PREFIX (default $PP_TEST_WINEPREFIX) is copied to a temporary folder,
// which gets ENTRIES (default 2000) values in the current user's Run key.
#include "engine/rkey.h"
#include "engine/startup/rstartupmanager.h"
#include "gui/startupitemstreewidget.h"
#include "platform/regfile.h"
#include "platform/target.h"
#include "platform/wine/wine_prefix.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

// Forwards to the prefix and counts the saves.
class CountingTarget : public platform::Target
{
public:
    // Keeps shared ownership of the prefix; every Target call is passed straight to it.
    explicit CountingTarget(std::shared_ptr<platform::WinePrefix> prefix)
        : m_prefix(std::move(prefix))
    {
    }
    std::shared_ptr<platform::Registry> registry() override { return m_prefix->registry(); }
    std::shared_ptr<platform::FileSystem> fileSystem() override { return m_prefix->fileSystem(); }
    std::shared_ptr<platform::Environment> environment() override
    {
        return m_prefix->environment();
    }
    bool save(std::string *error) override
    {
        // Counted before forwarding, so a save that fails is counted as well.
        ++saves;
        return m_prefix->save(error);
    }
    std::string description() const override { return m_prefix->description(); }

    // Cumulative over the object's life; main reads the change across each switch.
    int saves = 0;

private:
    std::shared_ptr<platform::WinePrefix> m_prefix;
};

double ms(const QElapsedTimer &timer)
{
    // Converts nanoseconds to milliseconds, e.g. 1 500 000 ns gives 1.5.
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is constructed so the tree widget can be created without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString source = args.value(1, qEnvironmentVariable("PP_TEST_WINEPREFIX"));
    // A non-numeric count converts to 0 and so falls into the usage message below.
    const int entries = args.value(2, QStringLiteral("2000")).toInt();
    if (source.isEmpty() || entries <= 0) {
        std::fprintf(stderr, "usage: startup_bench PREFIX [ENTRIES]\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString prefixDir = dir.path() + QStringLiteral("/prefix");
    // The target path does not exist yet, so cp -a creates it as a copy of the source folder, and
    // the source prefix is never written.
    if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), source, prefixDir}) != 0) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(source));
        return 1;
    }
    std::string error;
    auto prefix = platform::WinePrefix::open(prefixDir.toStdString(), error);
    if (!prefix) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    QString reg;
    QTextStream out(&reg);
    out << "Windows Registry Editor Version 5.00\n\n"
           "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\n";
    // Each backslash is doubled in the .reg text, so entry 7 reads "C:\Program Files\Vendor
    // 7\program.exe /background /profile=7" once parsed.
    for (int i = 0; i < entries; ++i)
        out << "\"Program " << i << "\"=\"C:\\\\Program Files\\\\Vendor " << i
            << "\\\\program.exe /background /profile=" << i << "\"\n";
    out.flush();
    platform::RegFile file;
    // Parsing, applying and saving run in that order and stop at the first failure, leaving its
    // message in error.
    if (!platform::parseRegText(Tidy::toU16View(reg), file, error)
        || !platform::applyRegFile(*prefix->registry(), file, error) || !prefix->save(&error)) {
        std::fprintf(stderr, "cannot fill the Run key: %s\n", error.c_str());
        return 1;
    }
    // Read back from the files, as the program finds them.
    QElapsedTimer openTimer;
    openTimer.start();
    // Reopening from the saved files means the timed open includes reading the registry files, and
    // the manager sees only what reached disk.
    prefix = platform::WinePrefix::open(prefixDir.toStdString(), error);
    const double openMs = ms(openTimer);
    auto target = std::make_shared<CountingTarget>(prefix);
    platform::setCurrentTarget(target);

    // Built before the timer starts, so only the manager's construction and setItems are timed.
    StartupItemsTreeWidget tree;
    QElapsedTimer timer;
    timer.start();
    auto manager = std::make_unique<Tidy::RStartupManager>();
    const double loadMs = ms(timer);
    tree.setItems(manager->items());
    const double totalMs = ms(timer);

    Tidy::RStartupItem item;
    // The default 2000 entries include "Program 1000"; with 1000 or fewer, item stays
    // default-constructed.
    for (const Tidy::RStartupItem &candidate : manager->items()) {
        if (candidate.name() == QLatin1String("Program 1000"))
            item = candidate;
    }
    timer.restart();
    const bool off = item.setEnabled(false);
    const double offMs = ms(timer);
    const int offSaves = target->saves;
    timer.restart();
    const bool on = item.setEnabled(true);
    const double onMs = ms(timer);
    // Subtracts the saves already counted for switching off, leaving only those made by switching
    // on.
    const int onSaves = target->saves - offSaves;

    std::printf("Run entries: %d (listed: %lld)\n", entries, (long long)manager->items().size());
    std::printf("Open the prefix (registry files): %.1f ms\n", openMs);
    std::printf("Load (RStartupManager): %.1f ms\n", loadMs);
    std::printf("Load and fill the list: %.1f ms\n", totalMs);
    std::printf("Switch off: %s, %.1f ms, %d registry save(s)\n", off ? "ok" : "FAILED", offMs,
                offSaves);
    std::printf("Switch on: %s, %.1f ms, %d registry save(s)\n", on ? "ok" : "FAILED", onMs,
                onSaves);
    // The exit status reflects only the two switches, not the timings.
    return off && on ? 0 : 1;
}
