// Branding values, the program's folders and the start-up steps that tie
// them to QCoreApplication and QSettings.
//
// Branding values are read-only for the program (an installer writes them).
// They live in the system scope of QSettings under organisation
// "TidySolution", application "Brand". Each getter opens the store, reads
// one key and closes it again; nothing is cached.
//
//   Key                Type     Default                          Getter
//   "Company"          QString  "clear-harbor"                   companyName
//   "Domain"           QString  "www.peakpace-pc.example/"       domainName
//   "supportEmail"     QString  "support@peakpace-pc.example"    supportEmail
//   "faqUrl"           QString  "www.peakpace-pc.example/"       faqUrl
//   "Product"          QString  "PeakPace PC"                    productName
//   "ExtendedLogging"  bool     false                            extendedLogging
//
// Where the system scope lies: on Windows the registry, under
// HKEY_LOCAL_MACHINE\Software. Elsewhere it is redirected into
// commonDataPath(), so that every machine-wide file stays writable by the
// user who runs the program:
// <data>/TidySolution/Brand.conf for the branding values and
// <data>/<Company>/<Product>.conf for the program settings.
#pragma once

#include <QSettings>
#include <QString>

namespace BrandingKey {
inline constexpr char organization[] = "TidySolution";
inline constexpr char application[] = "Brand";

inline constexpr char company[] = "Company";
inline constexpr char domain[] = "Domain";
inline constexpr char supportEmail[] = "supportEmail";
inline constexpr char faqUrl[] = "faqUrl";
inline constexpr char product[] = "Product";
inline constexpr char extendedLogging[] = "ExtendedLogging";
} // namespace BrandingKey

namespace BrandingDefault {
inline constexpr char company[] = "clear-harbor";
inline constexpr char domain[] = "www.peakpace-pc.example/";
inline constexpr char supportEmail[] = "support@peakpace-pc.example";
inline constexpr char faqUrl[] = "www.peakpace-pc.example/";
inline constexpr char product[] = "PeakPace PC";
inline constexpr bool extendedLogging = false;
// "Version" of the program settings when the installer wrote none.
inline constexpr char version[] = "1.0.16";
} // namespace BrandingDefault

// "Company" and "Product" name folders and files: a value that is not a
// plain file name (empty, "." or "..", or holding a path separator, a
// control character or one of <>:"|?*) is refused and the default applies.
QString companyName();
QString domainName();
QString supportEmail();
QString faqUrl();
QString productName();
bool extendedLogging();
// "Version" from the program-settings location opened with companyName()
// and productName().
QString versionString();

// Folder of translations, theme and images: the application's folder
// followed by "Resources" and a separator. Not created.
QString resourcesPath();
// The machine-wide data folder, without trailing separator. Not created.
//   1. the environment variable PEAKPACE_DATA_DIR when set;
//   2. the current platform target's common application data folder
//      (CSIDL_COMMON_APPDATA) as a host path, followed by "PeakPacePC"
//      (for a Wine prefix: <prefix>/drive_c/ProgramData/PeakPacePC);
//   3. when the target does not know that folder: the generic data
//      location of QStandardPaths followed by "PeakPacePC".
// A target that bounds its data (a Wine prefix: its drive_c) keeps the
// folder inside that bound: a special folder its registry places outside
// is replaced by the bound's "ProgramData".
QString commonDataPath();
// The user's data folder, without trailing separator, created with all
// missing parents on every call:
//   1. PEAKPACE_USER_DATA_DIR when set;
//   2. the target's roaming application data folder (CSIDL_APPDATA)
//      followed by companyName();
//   3. the generic data location of QStandardPaths followed by
//      companyName().
// Kept inside the target's bound as commonDataPath() is.
QString userDataPath();

namespace CH {

// Points the system scope of QSettings (native and ini format) at
// commonDataPath(). Call it at start-up after the platform target is
// chosen, and again whenever the target or PEAKPACE_DATA_DIR changes.
// Existing QSettings objects keep their files. On Windows the system scope
// stays the registry and this does nothing. If it was never called, the
// first branding getter or Settings object calls it.
void applyDataLocations();

// QSettings::SystemScope, after applying the data locations once if that
// has not happened yet. Open system-scope QSettings with it so that they
// never reach a location outside the data folder.
QSettings::Scope systemScope();

// Sets the organisation name, organisation domain and application name of
// QCoreApplication from companyName(), domainName() and productName(),
// which places the program settings (class Settings). Call it after
// applyDataLocations() and again after the branding values change.
void initApplicationIdentity();

// Checks, before anything is written there, that the data folder derived
// from the target stays where the program may write: inside the target's
// bound, and without links that lead out of the data folder (the folder
// itself, the log, the settings, the ignore list, the backups). False with
// a one-line reason otherwise. A folder given by PEAKPACE_DATA_DIR is the
// user's choice and is not checked.
bool checkDataFolder(QString *error = nullptr);

} // namespace CH
