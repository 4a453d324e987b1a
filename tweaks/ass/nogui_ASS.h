#pragma once
// The tuning assistant's rules: proposals derived from the answers about how the machine is
// used and from its current state (services, remote access, 8.3 names, SSD switches, privacy
// boxes, administrative shares), and applying the kept ones after one "ASS" backup.
#include <QList>
#include <QString>
#include <functional>

// One proposal (the node data of the assistant's list).
struct TTreeData_ASS {
  int ImageIndex = 0;
  QString Code;  // unique in the list
  bool Done = false;
  QString Title;
  QString Description;
  QString Effects;
  bool Checked = true;
};

// The answers of the question dialog: combos 0 "don't know", 1 yes / desktop, 2 no / laptop,
// 3 tablet.
struct TASSAnswers {
  int Network = 0;
  int Remote = 0;
  int DOS = 0;
  int WindowsSearch = 0;
  int Laptop = 0;
  bool SSD = false;
  bool Privacy = false;
  bool Other = false;
  // The dialog's OK button is enabled exactly when this is true.
  bool Any() const { return Network > 0 || Remote > 0 || DOS > 0 || WindowsSearch > 0 || Laptop > 0 || SSD || Privacy || Other; }
};

class TASS {
public:
  // A privacy box as the privacy manager shows it after reading the system: false when the
  // box is not there (before Windows 10).
  struct PrivacyBox {
    bool enabled = false;
    bool checked = false;
    QString caption;
  };
  using PrivacyReader = std::function<bool(const QString& control, PrivacyBox* box)>;

  QList<TTreeData_ASS> Nodes;

  // A new list from the answers (the old one is replaced). Reader gives the privacy boxes;
  // without one they are read from the registry with their built-in captions.
  void Search(const TASSAnswers& answers, const PrivacyReader& reader = {});
  void Search_Network(bool yes);
  void Search_Remote(bool yes);
  void Search_DOS(bool yes);
  void Search_WindowsSearch(bool yes);
  void Search_Laptop(int index);
  void Search_SSD();
  void Search_Privacy(const PrivacyReader& reader = {});
  void Search_Other();
  // False when a node with that code exists already.
  bool Add_Proposal(const QString& code, int imageIndex, const QString& title, const QString& description,
                    const QString& effects);

  // The eight privacy boxes the assistant looks at, in order.
  static const QStringList& PrivacyControls();

  int CheckedCount() const;
  // The status line: "%1" checked of "%2" nodes.
  QString StatusText() const;
  // The warning for the checked nodes (network services, 8.3 names), empty when none is needed.
  QString WarningText() const;

  // BackupFailed: some were left because their old state could not be saved.
  enum class OptimizeResult { NoBackup, AllDone, SomeLeft, BackupFailed };
  // Applies the checked nodes in order after one "ASS" backup, removes the ones done.
  OptimizeResult Optimize();
  // The backup file of the last Optimize.
  QString LastBackupFile;

private:
  void serviceProposal(const QString& service, const QString& fallback, const QString& suffix, int icon,
                       const QString& title, const QString& description, const QString& effects);
  bool apply(TTreeData_ASS& node, const QString& backup);
};
