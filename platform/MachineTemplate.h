#pragma once
// The small Windows 10 machine the program creates on first start (and tests build from):
// the three hives as text and the usual folders of drive C:.
#include <QByteArray>
#include <QList>
#include <QString>

namespace platform::MachineTemplate {

struct Params {
  bool win64 = true;
  QString userName;
  QString userSid;
  QString computerName = QStringLiteral("WIN10-PC");
  QString productName = QStringLiteral("Windows 10 Pro");
  QString currentMajorVersionNumber = QStringLiteral("10");  // empty: left out
  QString currentMinorVersionNumber = QStringLiteral("0");
  QString currentBuildNumber = QStringLiteral("19045");
  QString currentVersion = QStringLiteral("6.3");
  // HKLM\Software\Microsoft\Cryptography MachineGuid; empty: a new random one per machine.
  QString machineGuid;
  // The Fonts key's values ("<full name> (TrueType)" = file), as Wine's boot writes them.
  struct Font {
    QString valueName;
    QString path;
  };
  QList<Font> fonts;
  // A placeholder file for each built-in program the hives name (as a Wine prefix has them).
  // Test machines leave them out, so each test writes the programs it looks for.
  bool programPlaceholders = true;
  // Hive text in Wine's format appended to each generated hive.
  QByteArray extraSystem;
  QByteArray extraUser;
  QByteArray extraUserdef;
};

// The SID the shipped template gives its user.
QString defaultSid();
// The host user's name ($USER), "user" when unknown.
QString hostUserName();

QByteArray systemReg(const Params& p);
QByteArray userReg(const Params& p);
QByteArray userdefReg(const Params& p);

// Writes hives, drive_c folders and dosdevices links into prefix (created when missing).
bool writePrefix(const QString& prefix, const Params& p, QString* error);

} // namespace platform::MachineTemplate
