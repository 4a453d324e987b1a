#pragma once
// Process-wide state that many windows and engines share, and the per-user key redirection.
#include "platform/ProductRelease.h"
#include "platform/WinTypes.h"

#include <QDateTime>
#include <QString>
#include <atomic>
#include <mutex>

namespace global {

// A text that one thread may set while others read it. Reads return a copy taken under the
// lock; use get() where a QString expression is needed (e.g. with operator+).
class SharedText {
public:
  SharedText() = default;
  SharedText(const SharedText&) = delete;
  SharedText& operator=(const SharedText&) = delete;

  QString get() const;
  void set(const QString& text);
  void clear();
  // Reads the text and clears it in one step (for values meant to be read once).
  QString take();
  bool isEmpty() const;

  operator QString() const { return get(); }
  SharedText& operator=(const QString& text) { set(text); return *this; }

private:
  mutable std::mutex m_lock;
  QString m_text;
};

// The product's registry home below HKEY_LOCAL_MACHINE and its options key; they follow the
// release chosen at start (platform::ChooseRelease), which the first read fixes.
inline const platform::ReleaseText ProductKey{QStringLiteral("SOFTWARE\\Vantrelle\\Vantrelle Trevanto 27"),
                                              QStringLiteral("SOFTWARE\\Vantrelle\\Vantrelle Trevanto 26")};
inline const platform::ReleaseText OptionsKey{
    QStringLiteral("SOFTWARE\\Vantrelle\\Vantrelle Trevanto 27\\Options"),
    QStringLiteral("SOFTWARE\\Vantrelle\\Vantrelle Trevanto 26\\Options")};

// Caption of the program's message boxes.
inline const platform::ReleaseText ProductCaption{QStringLiteral("Vantrelle Trevanto 27"),
                                                  QStringLiteral("Vantrelle Trevanto 26")};

// SID of the interactive console user; empty when unknown. Set once at start.
extern SharedText InteractiveUserSID;
// LANGID of the chosen interface language.
extern std::atomic<qint32> LanguageId;
// Base name of the chosen language file, such as "de-de".
extern SharedText LanguageCode;
// Folder of the active skin.
extern SharedText SkinFolder;
// Option ShowAnimations; starts on.
extern std::atomic<bool> Option_ShowAnimations;
// The internet library has been shut down.
extern std::atomic<bool> InetLibShutDown;
// Drive handed to the disk-space explorer by another page; read once with take().
extern SharedText DiskSpace_StartDrive;
// A cleaner page is shown as a modal details window: module switching stays off.
extern std::atomic<bool> CleaningInProgress;
// Last Windows error of the drive-identification controls and its system text.
extern std::atomic<qint32> DriveIo_LastError;
extern SharedText DriveIo_LastErrorText;
// Stop request for running page work.
extern std::atomic<bool> AbortRequested;
// The main window is closing or the program ends.
extern std::atomic<bool> AppClosing;
// Property of the application, true while the first page still paints in stages (the start
// page until its information bar is in): work kept for after the start waits for it.
inline constexpr char FirstPagePainting[] = "trvFirstPagePainting";

// HKEY_CURRENT_USER + Key becomes HKEY_USERS + "<SID>\Key" while the interactive user's SID is
// known; anything else is left as it is.
void Redirect_CurrentUser(win::HKEY& root, QString& key);

// ShowAnimations under HKLM\<ProductKey>\Options: on unless the value exists and reads 0.
void Read_ShowAnimations();
void Write_ShowAnimations(bool on);

// The date-time text form of the user's locale: short date, a space, long time (a time of
// exactly midnight is left out, as the usual date-time-to-text conversion does). Used for the
// dates stored in INI files and in the statistics.
QString DateTimeFormat();
QString DateTimeToText(const QDateTime& dateTime);
// Reads a text in that form (midnight when the time part is missing); invalid when it is none.
QDateTime TextToDateTime(const QString& text);

} // namespace global
