#pragma once
// The user-rights manager's rules: policy restrictions (24 switches, blocked programs, hidden
// control-panel applets) for all users (HKLM) or one local account (its hive below
// HKEY_USERS: the interactive user's own, another account's NTUSER.DAT loaded under a fixed
// name while it is selected). Every change is backed up first ("RIGHTS").
#include "platform/WinTypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>

struct TRightsUserData {
  QString UserName;
  QString FullName;
  QString SidString;
  QString HiveFile;  // Windows path
  bool IsInteractiveUser = false;
  bool IsAdmin = false;
  bool IsGuest = false;
  bool IsAllUsers = false;
};

class TRights {
public:
  static constexpr int RowCount = 24;
  static constexpr int RowDisallowRun = 13;
  // The name the selected account's hive is loaded under.
  static QString MountName();

  struct Box {
    bool checked = false;
    bool enabled = true;
  };
  struct Applet {
    QString Caption;
    QString File;  // "DESK.CPL"
    int Icon = -1;  // stripe index, -1 none
    bool Checked = false;
  };

  TRights();
  ~TRights();  // unloads a loaded hive
  TRights(const TRights&) = delete;
  TRights& operator=(const TRights&) = delete;

  static QString ControlName(int row);
  static QString Caption(int row);
  // 0 hardware, 1 control panel, 2 applications, 3 Explorer.
  static int Page(int row);

  std::array<Box, RowCount + 1> Boxes{};
  QStringList DisallowRun;
  bool DisallowRunEnabled = false;
  QList<Applet> Applets;
  QList<TRightsUserData> Users;
  QStringList DisplayTexts;  // one per user entry
  int Selected = -1;
  // The selected entry's settings can be read and written (a hive that did not load cannot).
  bool Loaded = false;
  win::HKEY CURRENT_ROOT = win::HKEY_LOCAL_MACHINE;
  QString CURRENT_KEY;

  // Local accounts that are enabled and have a hive file, then the entry for all users;
  // selects the interactive user, else the program's user, else the first.
  void Fill_UserList();
  static QString DisplayText(const TRightsUserData& user);
  // The applets: from Windows 10 on none; before, one per known control-panel file in the
  // system folder (no applet code runs here, so the fixed table names them).
  void Fill_Applets();
  // Unloads a loaded hive, selects Index and loads its hive when needed. Loaded tells whether
  // it can be read.
  bool Select(int index);
  void Unload();

  // Root and key of a policy key for the selected entry.
  void Get_PolicyLocation(const QString& policyKey, win::HKEY* root, QString* key) const;
  // Where the hidden applets are kept for the selected entry.
  void Get_AppletLocation(win::HKEY* root, QString* key) const;

  void READ_FOR_THIS_USER(bool setToDefaults);
  // Writes the boxes, the program list and the applets into a new "RIGHTS" backup; false when
  // nothing could be written (no entry, not loaded, no backup) or a row was left unwritten
  // because its old state could not be saved.
  bool SAVE_FOR_THIS_USER(const QString& action = QStringLiteral("MANUELL"));
  // Adds a program by its file name (the text after the last "\"); false when it is there.
  bool AddProgram(const QString& path);

private:
  bool rowApplies(int row) const;
  bool m_mounted = false;
};
