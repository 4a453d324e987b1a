#include "foundation/FormToast.h"
#include "foundation/quib_folderpicker.h"
#include "foundation/FormMachinePicker.h"
#include "foundation/MachineBoundsAsk.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "platform/MachineBounds.h"
#include "platform/WinPath.h"

#include "tests/testkit/TestMachine.h"
#include "tests/testkit/TestPicks.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidgetItem>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <QWidget>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

using namespace quib_folderpicker;

namespace {

// Wine's own Z:, the host's root, whatever the test machine made of it.
bool zIsTheHostRoot(const testkit::TestMachine& machine) {
  const QString z = machine.prefix() + QStringLiteral("/dosdevices/z:");
  QFile::remove(z);
  return QFile::link(QStringLiteral("/"), z);
}

TEST(quib_folderpicker, AnswersAreCheckedNeverCut) {
  testkit::TestMachine machine;
  QDir().mkpath(machine.hostPath(QStringLiteral("C:\\Data\\Pictures")));
  BrowseRequest seen;
  QString answer;
  BrowseForFolder_SetAnswer([&](const BrowseRequest& r) {
    seen = r;
    return answer;
  });
  QString path = QStringLiteral("stale");
  answer = QStringLiteral("C:\\Data\\Pictures");
  BrowseForFolder(Purpose::Look, QStringLiteral("Pick"), QStringLiteral("C:\\Data"), nullptr, path);
  EXPECT_EQ(path, QStringLiteral("C:\\Data\\Pictures"));
  EXPECT_EQ(seen.startFolder, QStringLiteral("C:\\Data"));
  EXPECT_TRUE(seen.newFolderButton);
  EXPECT_EQ(BrowseForFolder_StartFolder(), QStringLiteral("C:\\Data"));

  struct Case { QString answer; };
  const Case refused[] = {{QString()}, {QStringLiteral("C:\\Data\\Missing")}, {QStringLiteral("C:\\") + QString(300, u'x')}};
  for (const Case& c : refused) {
    answer = c.answer;
    path = QStringLiteral("stale");
    BrowseForFolder_NoNewFolder(Purpose::Look, QStringLiteral("Pick"), QString(), nullptr, path);
    EXPECT_TRUE(path.isEmpty()) << c.answer.left(30).toStdString();
    EXPECT_FALSE(seen.newFolderButton);
  }
  BrowseForFolder_SetAnswer({});
}

// The machine's picker opens at the machine's drives, lists and answers Windows paths, and a
// place outside the machine is the person's own pick, shown as the host path it is.
TEST(quib_folderpicker, PickerOpensAtTheDrivesAndAnswersPathsOfTheMachine) {
  testkit::TestMachine machine;
  platform::MachineBounds::forgetDriveAnswers();
  machine.writeFile(QStringLiteral("C:\\Data\\notes.txt"), "n");
  machine.writeFile(QStringLiteral("C:\\Data\\photo.jpg"), "p");
  QDir().mkpath(machine.hostPath(QStringLiteral("C:\\Data\\Pictures")));
  struct Seen {
    QString folder;
    QStringList listed;
    QString line;
  };
  QList<Seen> seen;
  QStringList steps;  // where the test goes in the picker, then what it selects
  Picker_SetWatcher([&](TForm_MachinePicker& picker) {
    seen.append({picker.Folder(), picker.ListedNames(), picker.Edit_Path->text()});
    for (const QString& step : steps) {
      if (step.contains(u'\\') || step.startsWith(u'/'))
        EXPECT_TRUE(picker.Open(step)) << step.toStdString();
      else
        EXPECT_TRUE(picker.Select(step)) << step.toStdString();
    }
    seen.append({picker.Folder(), picker.ListedNames(), picker.Edit_Path->text()});
    return int(picker.Chosen().isEmpty() ? QDialog::Rejected : QDialog::Accepted);
  });

  // At the drives, as the user knows them; a start folder the machine lacks, too.
  for (const QString& start : {QString(), QStringLiteral("C:\\Data\\Missing"), QStringLiteral("relative\\x")}) {
    seen.clear();
    steps = {QStringLiteral("C:\\Data"), QStringLiteral("notes.txt")};
    EXPECT_EQ(PickFile(nullptr, Purpose::Look, QStringLiteral("Text (*.txt)"), false, start), QStringLiteral("C:\\Data\\notes.txt"));
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[0].folder.isEmpty()) << start.toStdString();
    EXPECT_TRUE(seen[0].listed.contains(QStringLiteral("C:"))) << seen[0].listed.join(u',').toStdString();
    // The folder is named as the machine names it, never by its host path.
    EXPECT_EQ(seen[1].line, QStringLiteral("C:\\Data"));
    EXPECT_EQ(seen[1].listed, (QStringList{QStringLiteral(".."), QStringLiteral("Pictures"), QStringLiteral("notes.txt")}));
  }
  // A start folder the machine has; a folder chosen there.
  seen.clear();
  steps = {QStringLiteral("Pictures")};
  QString folder;
  BrowseForFolder(Purpose::Look, QStringLiteral("Pick"), QStringLiteral("c:\\data"), nullptr, folder);
  EXPECT_EQ(folder, QStringLiteral("C:\\Data\\Pictures"));
  ASSERT_FALSE(seen.isEmpty());
  EXPECT_EQ(seen[0].folder, QStringLiteral("C:\\Data"));

  // Outside the machine through Wine's Z:: the person's pick, shown as the host folder it is.
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  QDir().mkpath(outside.filePath(QStringLiteral("Mine")));
  ASSERT_TRUE(zIsTheHostRoot(machine));
  const QString host = QFileInfo(outside.filePath(QStringLiteral("Mine"))).canonicalFilePath();
  seen.clear();
  steps = {host};
  // The window the pick is made for holds it.
  QWidget window;
  BrowseForFolder_NoNewFolder(Purpose::Look, QString(), QString(), &window, folder);
  ASSERT_EQ(seen.size(), 2);
  EXPECT_TRUE(seen[0].listed.contains(QStringLiteral("Z:  (/)"))) << seen[0].listed.join(u',').toStdString();
  EXPECT_EQ(seen[1].line, host);
  EXPECT_EQ(folder, platform::WinPath::toWindows(host));
  EXPECT_TRUE(folder.startsWith(QStringLiteral("Z:\\")));
  // Picked to look: walks may read there, nothing may change it.
  EXPECT_TRUE(platform::MachineBounds::picked(folder, Purpose::Look));
  EXPECT_FALSE(platform::MachineBounds::picked(folder, Purpose::Change));
  EXPECT_EQ(Shown(folder), host);
  // The question before anything there is wiped names it so too.
  const QString question = MachineBoundsAsk::QuestionText(platform::MachineBounds::reach(folder));
  EXPECT_TRUE(question.contains(host.toHtmlEscaped())) << question.toStdString();
  EXPECT_FALSE(question.contains(QStringLiteral("Z:\\"))) << question.toStdString();
  EXPECT_EQ(Shown(QStringLiteral("C:\\Data")), QStringLiteral("C:\\Data"));
  // Cancelled: nothing, and nothing marked.
  steps.clear();
  EXPECT_TRUE(PickFiles(nullptr, Purpose::Look, QString(), QStringLiteral("C:\\Data")).isEmpty());
  Picker_SetWatcher({});
  platform::MachineBounds::forgetDriveAnswers();
}

// The host entries of a folder, to see that a refused name made nothing.
QStringList pickerTestEntries(const QString& hostFolder) {
  return QDir(hostFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Only the folder picker that may make folders has the button; it makes a folder in the folder
// shown and selects it, and refuses, with the reason, every name Windows refuses.
TEST(quib_folderpicker, NewFolderIsMadeInTheFolderShownAndRefusedNamesSayWhy) {
  namespace PM = ProjectMessages;
  testkit::TestMachine machine;
  QDir().mkpath(machine.hostPath(QStringLiteral("C:\\Data\\Pictures")));
  const QString data = machine.hostPath(QStringLiteral("C:\\Data"));
  MessageBoxes::clearAnswers();
  MessageBoxes::clearLog();

  QList<bool> buttons;
  Picker_SetWatcher([&](TForm_MachinePicker& picker) {
    buttons.append(picker.Button_NewFolder && !picker.Button_NewFolder->isHidden());
    return int(QDialog::Rejected);
  });
  QString folder;
  BrowseForFolder_NoNewFolder(Purpose::Look, QString(), QStringLiteral("C:\\Data"), nullptr, folder);
  PickFile(nullptr, Purpose::Look, QString(), true, QStringLiteral("C:\\Data"));
  BrowseForFolder(Purpose::Look, QString(), QStringLiteral("C:\\Data"), nullptr, folder);
  EXPECT_EQ(buttons, (QList<bool>{false, false, true}));

  const QString chars = QString(PM::MESSAGE_FOLDER_NAME_CHARACTERS)
                            .replace(QStringLiteral("%1"), QStringLiteral("< > : \" / \\ | ? *"));
  struct Case {
    QString name;
    QString reason;
  };
  const Case refused[] = {
      {QStringLiteral("CON"), QString(PM::MESSAGE_EDIT_DEVICE_NAME).replace(QStringLiteral("%1"), QStringLiteral("CON"))},
      {QStringLiteral("lpt1.old"), QString(PM::MESSAGE_EDIT_DEVICE_NAME).replace(QStringLiteral("%1"), QStringLiteral("lpt1.old"))},
      {QStringLiteral("Nul "), QString(PM::MESSAGE_FOLDER_NAME_TRAILING)},
      {QStringLiteral("Report."), QString(PM::MESSAGE_FOLDER_NAME_TRAILING)},
      {QStringLiteral("Report "), QString(PM::MESSAGE_FOLDER_NAME_TRAILING)},
      {QStringLiteral("a<b"), chars}, {QStringLiteral("a>b"), chars}, {QStringLiteral("a:b"), chars},
      {QStringLiteral("a\"b"), chars}, {QStringLiteral("a/b"), chars}, {QStringLiteral("a\\b"), chars},
      {QStringLiteral("a|b"), chars}, {QStringLiteral("a?b"), chars}, {QStringLiteral("a*b"), chars},
      {QStringLiteral("a\tb"), chars},
      {QString(), QString(PM::MESSAGE_FOLDER_NAME_EMPTY)}, {QStringLiteral(".."), QString(PM::MESSAGE_FOLDER_NAME_EMPTY)},
      {QStringLiteral("pictures"), QString(PM::MESSAGE_FOLDER_EXISTS).replace(QStringLiteral("%1"), QStringLiteral("pictures"))},
  };
  Picker_SetWatcher([&](TForm_MachinePicker& picker) {
    EXPECT_EQ(picker.Folder(), QStringLiteral("C:\\Data"));
    EXPECT_TRUE(picker.Button_NewFolder->isEnabled());
    const QStringList before = pickerTestEntries(data);
    for (const Case& c : refused) {
      QString reason;
      EXPECT_FALSE(picker.NewFolder(c.name, &reason)) << c.name.toStdString();
      EXPECT_EQ(reason, c.reason) << c.name.toStdString();
    }
    EXPECT_EQ(pickerTestEntries(data), before);
    // A valid name is made through the layer and selected: OK answers it.
    QString reason;
    EXPECT_TRUE(picker.NewFolder(QStringLiteral("Tax 2026 (final)"), &reason)) << reason.toStdString();
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("/Tax 2026 (final)")).isDir());
    EXPECT_EQ(picker.Chosen(), QStringList{QStringLiteral("C:\\Data\\Tax 2026 (final)")});
    // Among the drives there is no folder to make one in.
    picker.Open(QString());
    EXPECT_FALSE(picker.Button_NewFolder->isEnabled());
    EXPECT_FALSE(picker.NewFolder(QStringLiteral("x"), &reason));
    picker.Open(QStringLiteral("C:\\Data"));
    picker.Select(QStringLiteral("Tax 2026 (final)"));
    return int(QDialog::Accepted);
  });
  BrowseForFolder(Purpose::Look, QString(), QStringLiteral("C:\\Data"), nullptr, folder);
  EXPECT_EQ(folder, QStringLiteral("C:\\Data\\Tax 2026 (final)"));

  // The button's road: the name box offers the usual name (numbered while taken), a refused
  // name is said in a box and nothing is made.
  Picker_SetWatcher([&](TForm_MachinePicker& picker) {
    MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
    picker.Button_NewFolder->click();
    EXPECT_EQ(picker.Chosen(), QStringList{QStringLiteral("C:\\Data\\") + PM::MESSAGE_FOLDER_NEW});
    EXPECT_EQ(picker.NewFolderName(), PM::MESSAGE_FOLDER_NEW + QStringLiteral(" (2)"));
    MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
    picker.Button_NewFolder->click();
    return int(QDialog::Accepted);
  });
  BrowseForFolder(Purpose::Look, QString(), QStringLiteral("C:\\Data"), nullptr, folder);
  EXPECT_EQ(folder, QStringLiteral("C:\\Data\\") + PM::MESSAGE_FOLDER_NEW);
  EXPECT_EQ(pickerTestEntries(data),
            (QStringList{PM::MESSAGE_FOLDER_NEW, QStringLiteral("Pictures"), QStringLiteral("Tax 2026 (final)")}));
  Picker_SetWatcher({});
  MessageBoxes::clearAnswers();
}

// Outside the machine a folder is made only below a place the person picked this session.
TEST(quib_folderpicker, NewFolderOutsideTheMachineOnlyBelowAPickedPlace) {
  namespace PM = ProjectMessages;
  testkit::TestMachine machine;
  platform::MachineBounds::forgetDriveAnswers();
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  QDir().mkpath(outside.filePath(QStringLiteral("Mine")));
  ASSERT_TRUE(zIsTheHostRoot(machine));
  const QString top = QFileInfo(outside.path()).canonicalFilePath();
  const QString mine = top + QStringLiteral("/Mine");
  QWidget window;

  // Not picked yet: refused with the place named as the host path it is, nothing made.
  QString reason;
  Picker_SetWatcher([&](TForm_MachinePicker& picker) {
    EXPECT_TRUE(picker.Open(mine));
    EXPECT_FALSE(picker.NewFolder(QStringLiteral("Made"), &reason));
    return int(QDialog::Rejected);
  });
  QString folder;
  BrowseForFolder(Purpose::Look, QString(), QString(), &window, folder);
  EXPECT_EQ(reason, QString(PM::MESSAGE_FOLDER_NEW_OUTSIDE).replace(QStringLiteral("%1"), mine));
  EXPECT_FALSE(QFileInfo::exists(mine + QStringLiteral("/Made")));

  // Picked through the picker to look at: still no folder is made there.
  Picker_SetWatcher([&](TForm_MachinePicker& picker) {
    picker.Open(mine);
    return int(QDialog::Accepted);
  });
  BrowseForFolder(Purpose::Look, QString(), QString(), &window, folder);
  ASSERT_TRUE(platform::MachineBounds::picked(folder, Purpose::Look)) << folder.toStdString();
  Picker_SetWatcher([&](TForm_MachinePicker& picker) {
    EXPECT_TRUE(picker.Open(mine));
    EXPECT_FALSE(picker.NewFolder(QStringLiteral("Made"), &reason));
    return int(QDialog::Rejected);
  });
  BrowseForFolder(Purpose::Look, QString(), QString(), &window, folder);
  EXPECT_FALSE(QFileInfo::exists(mine + QStringLiteral("/Made")));

  // Picked for a change: a folder is made inside it, never beside it.
  Picker_SetWatcher([&](TForm_MachinePicker& picker) {
    picker.Open(mine);
    return int(QDialog::Accepted);
  });
  BrowseForFolder(Purpose::Change, QString(), QString(), &window, folder);
  ASSERT_TRUE(platform::MachineBounds::picked(folder, Purpose::Change)) << folder.toStdString();
  Picker_SetWatcher([&](TForm_MachinePicker& picker) {
    EXPECT_TRUE(picker.Open(mine));
    EXPECT_TRUE(picker.NewFolder(QStringLiteral("Made"), &reason)) << reason.toStdString();
    EXPECT_TRUE(picker.Open(top));
    EXPECT_FALSE(picker.NewFolder(QStringLiteral("Beside"), &reason));
    return int(QDialog::Rejected);
  });
  BrowseForFolder(Purpose::Look, QString(), QString(), &window, folder);
  EXPECT_TRUE(QFileInfo(mine + QStringLiteral("/Made")).isDir());
  EXPECT_FALSE(QFileInfo::exists(top + QStringLiteral("/Beside")));
  Picker_SetWatcher({});
  platform::MachineBounds::forgetDriveAnswers();
}

// A pick is the window's that made it: it ends with that window, and another window's pick of the
// same folder stays. A window choosing the same folder again keeps one pick of it open, not one
// per click; without a window nothing is picked.
TEST(quib_folderpicker, APickEndsWithTheWindowThatMadeIt) {
  testkit::TestMachine machine;
  platform::MachineBounds::forgetDriveAnswers();
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  ASSERT_TRUE(zIsTheHostRoot(machine));
  const QString host = QFileInfo(outside.path()).canonicalFilePath();
  const QString folder = platform::WinPath::toWindows(host);
  const auto handlesOn = [&] { return platform::MachineBounds::testing::handlesOn(host); };
  using platform::MachineBounds::picked;

  Chosen(folder, Purpose::Change, nullptr);
  EXPECT_FALSE(picked(folder, Purpose::Change));
  EXPECT_EQ(handlesOn(), 0);

  auto first = std::make_unique<QWidget>();
  QWidget second;
  for (int click = 0; click < 3; ++click)
    Chosen(folder, Purpose::Change, first.get());
  EXPECT_EQ(handlesOn(), 1);
  Chosen(folder, Purpose::Look, &second);
  EXPECT_EQ(handlesOn(), 2);
  EXPECT_TRUE(picked(folder + QStringLiteral("\\a.txt"), Purpose::Change));

  first.reset();
  EXPECT_EQ(handlesOn(), 1);
  EXPECT_FALSE(picked(folder + QStringLiteral("\\a.txt"), Purpose::Change));
  EXPECT_TRUE(picked(folder + QStringLiteral("\\a.txt"), Purpose::Look));
  platform::MachineBounds::forgetDriveAnswers();
}

// A list entry shows a stored path as the picker names it and gives the stored text back.
TEST(quib_folderpicker, ListEntriesShowPathsAsPickedAndKeepTheStoredText) {
  testkit::TestMachine machine;
  QDir().mkpath(machine.hostPath(QStringLiteral("C:\\Data")));
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  ASSERT_TRUE(zIsTheHostRoot(machine));
  const QString host = QFileInfo(outside.path()).canonicalFilePath();
  const QString z = platform::WinPath::toWindows(host);
  ASSERT_TRUE(z.startsWith(QStringLiteral("Z:\\")));
  struct Case {
    QString stored;
    QString shown;
  };
  const Case cases[] = {
      {z, host},
      {z + u'\\', host + u'/'},
      {QStringLiteral("Z:\\"), QStringLiteral("/")},
      {QStringLiteral("C:\\Data\\"), QStringLiteral("C:\\Data\\")},
      {QStringLiteral("c:\\data"), QStringLiteral("c:\\data")},
      {QStringLiteral("\\RECYCLE"), QStringLiteral("\\RECYCLE")},
      {QStringLiteral("*.dll"), QStringLiteral("*.dll")},
      {QStringLiteral("%NOPE_X%\\Y"), QStringLiteral("%NOPE_X%\\Y")},
  };
  for (const Case& c : cases) {
    QListWidgetItem item;
    SetStoredPath(&item, c.stored);
    EXPECT_EQ(item.text(), c.shown) << c.stored.toStdString();
    EXPECT_EQ(StoredPath(&item), c.stored);
    QTreeWidgetItem row;
    SetStoredPath(&row, 0, c.stored);
    EXPECT_EQ(row.text(0), c.shown) << c.stored.toStdString();
    EXPECT_EQ(StoredPath(&row, 0), c.stored);
  }
  QListWidgetItem plain(QStringLiteral("made elsewhere"));
  EXPECT_EQ(StoredPath(&plain), QStringLiteral("made elsewhere"));
}

// A path field shows a stored path as the picker names it, takes one typed in either form, and
// hands back what the stored files hold: untouched, the stored text itself.
TEST(quib_folderpicker, PathFieldsShowPathsAsPickedAndStoreWhatIsTyped) {
  testkit::TestMachine machine;
  QDir().mkpath(machine.hostPath(QStringLiteral("C:\\Program Files\\My Tool")));
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  QDir().mkpath(outside.filePath(QStringLiteral("with space")));
  QDir().mkpath(outside.filePath(QStringLiteral("Desktop")));
  ASSERT_TRUE(zIsTheHostRoot(machine));
  const QString host = QFileInfo(outside.path()).canonicalFilePath();
  const QString z = platform::WinPath::toWindows(host);
  ASSERT_TRUE(z.startsWith(QStringLiteral("Z:\\")));
  // A profile folder linked into the home, as Wine makes them: shown where it really is.
  const QString desktop = QStringLiteral("C:\\users\\tester\\Desktop");
  QDir().mkpath(machine.hostPath(QStringLiteral("C:\\users\\tester")));
  QDir(machine.hostPath(desktop)).removeRecursively();
  ASSERT_TRUE(QFile::link(host + QStringLiteral("/Desktop"), machine.hostPath(desktop)));

  struct Case {
    QString stored;  // what the field is given
    QString shown;   // what it shows, and what typing it back stores
    QString typedStores;  // what typing Shown stores (empty: the stored text)
  };
  const Case cases[] = {
      {QStringLiteral("C:\\Program Files\\My Tool"), QStringLiteral("C:\\Program Files\\My Tool"), {}},
      {QStringLiteral("c:\\data\\"), QStringLiteral("c:\\data\\"), {}},
      {z, host, {}},
      {z + u'\\', host + u'/', {}},
      {z + QStringLiteral("\\with space"), host + QStringLiteral("/with space"), {}},
      {QStringLiteral("Z:\\"), QStringLiteral("/"), {}},
      {QStringLiteral("\\\\server\\share\\x"), QStringLiteral("\\\\server\\share\\x"), {}},
      {QStringLiteral("sub\\dir"), QStringLiteral("sub\\dir"), {}},
      {QStringLiteral("%TEMP%\\x"), QStringLiteral("%TEMP%\\x"), {}},
      {QString(), QString(), {}},
      // Shown by the host folder it leads to; typed, that host folder is Z:'s.
      {desktop, host + QStringLiteral("/Desktop"), z + QStringLiteral("\\Desktop")},
  };
  for (const Case& c : cases) {
    QLineEdit field;
    SetStoredPath(&field, c.stored);
    EXPECT_EQ(field.text(), c.shown) << c.stored.toStdString();
    EXPECT_EQ(StoredPath(&field), c.stored) << c.stored.toStdString();
    EXPECT_EQ(ShownStored(c.stored), c.shown);
    // Typed anew (a field made elsewhere, or the text cleared and written again).
    QLineEdit typed;
    typed.setText(c.shown);
    EXPECT_EQ(StoredPath(&typed), c.typedStores.isEmpty() ? c.stored : c.typedStores) << c.shown.toStdString();
  }

  // Typed by a person: either form, around spaces; a host path inside the machine is its drive's.
  struct Typed {
    QString text;
    QString stored;
  };
  const Typed typed[] = {
      {QStringLiteral("  ") + host + QStringLiteral("/with space  "), z + QStringLiteral("\\with space")},
      {host + QStringLiteral("/missing/"), z + QStringLiteral("\\missing\\")},
      {machine.hostPath(QStringLiteral("C:\\Program Files\\My Tool")), QStringLiteral("C:\\Program Files\\My Tool")},
      {z + QStringLiteral("\\with space"), z + QStringLiteral("\\with space")},
      {QStringLiteral("//server/share"), QStringLiteral("//server/share")},
      {QStringLiteral("sub/dir"), QStringLiteral("sub/dir")},
      {QStringLiteral("   "), QString()},
  };
  for (const Typed& t : typed) {
    EXPECT_EQ(StoredOfShown(t.text), t.stored) << t.text.toStdString();
    QLineEdit field;
    SetStoredPath(&field, QStringLiteral("C:\\Windows"));
    field.setText(t.text);
    EXPECT_EQ(StoredPath(&field), t.stored) << t.text.toStdString();
  }
  // Typing is no pick: only the picker and the windows that confirm a folder mark one.
  EXPECT_FALSE(platform::MachineBounds::picked(StoredOfShown(host), Purpose::Look));
}

// An item agreed to after being shown where a link of the machine really leads becomes the
// person's pick for a change there too, so the layer's changes below that place are resolved
// beneath it; a No picks nothing, and the folder beside it stays out.
TEST(MachineBoundsAsk, AnItemAgreedToThroughALinkIsPickedWhereItReallyLies) {
  testkit::TestMachine machine;
  platform::MachineBounds::forgetDriveAnswers();
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  for (const char* name : {"agreed", "beside"})
    ASSERT_TRUE(QDir().mkpath(outside.filePath(QLatin1String(name))));
  const QString devices = machine.prefix() + QStringLiteral("/dosdevices/");
  QFile::remove(devices + QStringLiteral("z:"));
  ASSERT_TRUE(QFile::link(QStringLiteral("/"), devices + QStringLiteral("z:")));
  ASSERT_TRUE(QDir().mkpath(machine.hostPath(QStringLiteral("C:\\w"))));
  ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("agreed")), machine.hostPath(QStringLiteral("C:\\w\\out"))));
  const QString real = QFileInfo(outside.filePath(QStringLiteral("agreed"))).canonicalFilePath();
  const QString beside = QFileInfo(outside.filePath(QStringLiteral("beside"))).canonicalFilePath();
  namespace MB = platform::MachineBounds;
  MB::Beneath place;

  QString confirmed;
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  QObject window;  // the window that goes on to change the item holds its picks
  EXPECT_FALSE(MachineBoundsAsk::MayDestroy(QStringLiteral("C:\\w\\out"), &window, &confirmed));
  EXPECT_FALSE(MB::picked(platform::WinPath::toWindows(real), MB::Purpose::Change));
  EXPECT_FALSE(MB::placeForChange(real + QStringLiteral("/a.txt"), &place));

  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  EXPECT_TRUE(MachineBoundsAsk::MayDestroy(QStringLiteral("C:\\w\\out"), &window, &confirmed));
  EXPECT_EQ(confirmed, real);
  EXPECT_TRUE(MB::picked(platform::WinPath::toWindows(real), MB::Purpose::Change));
  EXPECT_TRUE(MB::placeForChange(real + QStringLiteral("/a.txt"), &place));
  EXPECT_EQ(place.relative, QByteArray("a.txt"));
  EXPECT_FALSE(MB::placeForChange(beside + QStringLiteral("/b.txt"), &place));
  MessageBoxes::clearAnswers();
  MB::forgetDriveAnswers();
}

TEST(FormToast, SmallWindowWhereNoTrayExistsShowsPlainText) {
  FormToast::InstallPresenter();
  platform::Toast::clearRecorded();
  ASSERT_TRUE(platform::Toast::supported());
  ASSERT_TRUE(platform::Toast::present({QStringLiteral("Vantrelle Trevanto"), QStringLiteral("Done <b>now</b>"),
                                        QStringLiteral("C:\\a&b.txt"), QString()}));
  EXPECT_EQ(platform::Toast::recorded().size(), 1);
  FormToast* shown = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* t = qobject_cast<FormToast*>(w))
      shown = t;
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    ASSERT_NE(shown, nullptr);
    auto* title = shown->findChild<QLabel*>(QStringLiteral("Label_Title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->text(), QStringLiteral("Done <b>now</b>"));
    shown->close();
  }
  platform::Toast::setPresenter({});
  platform::Toast::clearRecorded();
}

} // namespace
