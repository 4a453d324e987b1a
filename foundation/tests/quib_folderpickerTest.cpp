#include "foundation/FormToast.h"
#include "foundation/quib_folderpicker.h"
#include "foundation/FormMachinePicker.h"
#include "foundation/MachineBoundsAsk.h"
#include "platform/MachineBounds.h"
#include "platform/WinPath.h"

#include "tests/testkit/TestMachine.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QLabel>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

using namespace quib_folderpicker;

namespace {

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
  BrowseForFolder(QStringLiteral("Pick"), QStringLiteral("C:\\Data"), nullptr, path);
  EXPECT_EQ(path, QStringLiteral("C:\\Data\\Pictures"));
  EXPECT_EQ(seen.startFolder, QStringLiteral("C:\\Data"));
  EXPECT_TRUE(seen.newFolderButton);
  EXPECT_EQ(BrowseForFolder_StartFolder(), QStringLiteral("C:\\Data"));

  struct Case { QString answer; };
  const Case refused[] = {{QString()}, {QStringLiteral("C:\\Data\\Missing")}, {QStringLiteral("C:\\") + QString(300, u'x')}};
  for (const Case& c : refused) {
    answer = c.answer;
    path = QStringLiteral("stale");
    BrowseForFolder_NoNewFolder(QStringLiteral("Pick"), QString(), nullptr, path);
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
    EXPECT_EQ(PickFile(nullptr, QStringLiteral("Text (*.txt)"), false, start), QStringLiteral("C:\\Data\\notes.txt"));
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
  BrowseForFolder(QStringLiteral("Pick"), QStringLiteral("c:\\data"), nullptr, folder);
  EXPECT_EQ(folder, QStringLiteral("C:\\Data\\Pictures"));
  ASSERT_FALSE(seen.isEmpty());
  EXPECT_EQ(seen[0].folder, QStringLiteral("C:\\Data"));

  // Outside the machine through Wine's Z:: the person's pick, shown as the host folder it is.
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  QDir().mkpath(outside.filePath(QStringLiteral("Mine")));
  const QString devices = machine.prefix() + QStringLiteral("/dosdevices/");
  QFile::remove(devices + QStringLiteral("z:"));
  ASSERT_TRUE(QFile::link(QStringLiteral("/"), devices + QStringLiteral("z:")));
  const QString host = QFileInfo(outside.filePath(QStringLiteral("Mine"))).canonicalFilePath();
  seen.clear();
  steps = {host};
  BrowseForFolder_NoNewFolder(QString(), QString(), nullptr, folder);
  ASSERT_EQ(seen.size(), 2);
  EXPECT_TRUE(seen[0].listed.contains(QStringLiteral("Z:  (/)"))) << seen[0].listed.join(u',').toStdString();
  EXPECT_EQ(seen[1].line, host);
  EXPECT_EQ(folder, platform::WinPath::toWindows(host));
  EXPECT_TRUE(folder.startsWith(QStringLiteral("Z:\\")));
  EXPECT_TRUE(platform::MachineBounds::picked(folder));
  EXPECT_EQ(Shown(folder), host);
  // The question before anything there is wiped names it so too.
  const QString question = MachineBoundsAsk::QuestionText(platform::MachineBounds::reach(folder));
  EXPECT_TRUE(question.contains(host.toHtmlEscaped())) << question.toStdString();
  EXPECT_FALSE(question.contains(QStringLiteral("Z:\\"))) << question.toStdString();
  EXPECT_EQ(Shown(QStringLiteral("C:\\Data")), QStringLiteral("C:\\Data"));
  // Cancelled: nothing, and nothing marked.
  steps.clear();
  EXPECT_TRUE(PickFiles(nullptr, QString(), QStringLiteral("C:\\Data")).isEmpty());
  Picker_SetWatcher({});
  platform::MachineBounds::forgetDriveAnswers();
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
