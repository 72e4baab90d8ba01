#pragma once
// Files, folders, INI files, the shell, the network and the machine.
//
// Thin helpers over Linux and the application context's services (chooser,
// dialogs, launcher, resolver, HTTP), so tests replace what touches the
// outside. None of them throws. The path separator is "/".

#include <QString>
#include <QStringList>
#include <QUrl>

namespace quenlar {

// ---- folders and files ---------------------------------------------------
// root folder + "/quenlardesk/" (with the trailing separator).
QString GetProgramFolder();
// The path with "/" appended unless it already ends with one ("" gives "/").
QString AddTrailingBackslash(const QString &path);
// Creates the folder and every missing folder above it; failure is not reported.
void ForceFolder(const QString &path);
// The same for a folder that holds patient data or secrets: it is made (or
// closed, when it exists) for the owner alone, mode 0700, whatever the
// umask. False when it is not there afterwards.
bool ForcePrivateFolder(const QString &path);
// Names of the plain files and sub-folders of a folder (hidden ones left
// out) in the file system's order, joined by ",". A name holding "," cannot
// be told apart in this form: use ListFolderNames where that matters.
QString ListFolder(const QString &folder);
// The same with hidden entries.
QString ListFolderAll(const QString &folder);
// The names as a list, without "." and "..".
QStringList ListFolderNames(const QString &folder, bool includeHidden = false);
// Writes the text as lines ending in CR LF in the system code page (CP932,
// UTF-8 with a BOM when a character has no CP932 form), replacing the file.
// The name is looked up without regard to letter case. False on failure.
bool SaveTextToFile(const QString &fileName, const QString &text);
// Copies a file or a folder (links as links) into the destination folder or
// onto the destination file. The source is one name: "*" or "?" in it are
// letters of that name, never a pattern. Asks before overwriting (No skips the file, Cancel stops). A folder
// copied into itself or below itself is refused.
// 0 on success, else one of quenlar::FileOperationResult.
int CopyFiles(const QString &source, const QString &destination);
// Deletes a file, a link (never what it points to) or a folder with
// everything below it, for good. The path names one entry: "*" or "?" in
// it are letters of that name, never a pattern.
// Refuses an empty or relative path, "/", the home folder, the root folder,
// any folder above those, anything not strictly inside baseFolder, and a
// baseFolder less than two levels deep ("/", "/home").
// 0 on success, else one of quenlar::FileOperationResult.
int DeleteFiles(const QString &path, const QString &baseFolder);
// Special folders by their old numbers: 5 documents (XDG, else home),
// 0 and 16 desktop, 2 and 11 the applications menu folder; others empty.
QString GetSpecialFolder(int folderNumber);
// The folder chooser titled "フォルダを選択してください。", starting at folder.
// OK: folder := the chosen path without a trailing "/", true. Cancel: false,
// folder unchanged.
bool ChooseFolder(QString &folder);

// ---- INI files -----------------------------------------------------------
// The value, or the default when the key is missing or its value empty.
QString IniReadString(const QString &fileName, const QString &section, const QString &key,
                      const QString &defaultValue);
// Writes the value, creating file, section and key as needed. False when
// the file cannot be written.
bool IniWriteString(const QString &fileName, const QString &section, const QString &key,
                    const QString &value);

// ---- shell ---------------------------------------------------------------
// Opens a file, folder or address ("http://…", "mailto:…") with its
// associated program. Relative paths are taken from the program folder.
void ShellOpen(const QString &target);
void ShellOpen(const QUrl &url);
// Starts a program with its arguments (no shell); a document is opened with
// the document editor (quenlar::setDocumentEditor). Does not wait.
void ShellOpenWithParams(const QString &file, const QStringList &parameters);
// As ShellOpenWithParams, then waits for the program to end while events
// keep being handled. False when nothing could be started.
bool ShellOpenAndWait(const QString &file, const QStringList &parameters);

// ---- machine and network -------------------------------------------------
QString GetLocalComputerName();
// The first IPv4 address of the host, dotted; a dotted address comes back
// unchanged; empty for an empty name or one that does not resolve.
QString HostNameToIP(const QString &hostName);
// A dotted address: itself when a reverse entry exists, else empty. A name:
// its first IPv4 address, or empty.
QString ResolveIPAddress(const QString &host);
// Whether this machine is 64-bit.
bool IsWindows64();
// The body of an HTTP GET (status 200 only), decoded as a system text.
// On any failure (no answer, time-out, too large, status other than 200) the
// result is empty, *ok false and *errorText says why.
QString HttpGetText(const QString &address, bool *ok = nullptr, QString *errorText = nullptr);
// Every "/public_html" replaced by "http:/".
QString PublicPathToUrl(const QString &path);

// Results of CopyFiles and DeleteFiles (the old shell's codes).
enum FileOperationResult : int {
    FileOpOk = 0,
    FileOpFailed = 1,
    FileOpNotFound = 2,
    FileOpRefused = 5,
    FileOpCancelled = 1223,
};

// HttpGetText's limits.
constexpr int HttpTimeoutMs = 30000;
constexpr qint64 HttpMaxBytes = 16 * 1024 * 1024;

// A "mailto:" address with an optional subject and body, encoded by QUrl.
QUrl mailtoUrl(const QString &address, const QString &subject = QString(), const QString &body = QString());

// The program that opens documents (not programs) for ShellOpenWithParams and
// ShellOpenAndWait, e.g. the accessible outside editor of the settings; when
// empty, "xdg-open", which does not wait for the editor.
void setDocumentEditor(const QString &program);
QString documentEditor();

} // namespace quenlar
