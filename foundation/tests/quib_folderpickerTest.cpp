#include "foundation/FormToast.h"
#include "foundation/quib_folderpicker.h"

#include "tests/testkit/TestMachine.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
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

// Every file dialog opens on the machine: the folder asked for when the machine has it, else
// drive C:; never the program's host working folder.
TEST(quib_folderpicker, FileDialogsOpenOnTheMachinesDrives) {
  testkit::TestMachine machine;
  QDir().mkpath(machine.hostPath(QStringLiteral("C:\\Data\\Pictures")));
  const auto canonical = [](const QString& host) { return QFileInfo(host).canonicalFilePath(); };
  const QString driveC = canonical(machine.hostPath(QStringLiteral("C:\\")));
  ASSERT_FALSE(driveC.isEmpty());
  ASSERT_NE(driveC, canonical(QDir::currentPath()));
  QString openedIn;
  FileDialog_SetWatcher([&](QFileDialog& dialog) {
    openedIn = canonical(dialog.directory().absolutePath());
    return int(QDialog::Rejected);
  });
  struct Case {
    QString start;
    QString expected;  // Windows folder
  };
  const Case cases[] = {{QString(), QStringLiteral("C:\\")},
                        {QStringLiteral("C:\\Data\\Pictures"), QStringLiteral("C:\\Data\\Pictures")},
                        {QStringLiteral("c:\\data"), QStringLiteral("C:\\Data")},
                        {QStringLiteral("C:\\Data\\Missing"), QStringLiteral("C:\\")},
                        {QStringLiteral("Q:\\Nowhere"), QStringLiteral("C:\\")},
                        {QStringLiteral("relative\\folder"), QStringLiteral("C:\\")}};
  for (const Case& c : cases) {
    openedIn.clear();
    QFileDialog dialog;
    EXPECT_EQ(RunFileDialog(dialog, c.start), int(QDialog::Rejected));
    EXPECT_EQ(openedIn, canonical(machine.hostPath(c.expected))) << c.start.toStdString();
  }
  // The folder picker too, with or without a start folder.
  for (const Case& c : {cases[0], cases[1]}) {
    openedIn.clear();
    QString path = QStringLiteral("stale");
    BrowseForFolder(QStringLiteral("Pick"), c.start, nullptr, path);
    EXPECT_TRUE(path.isEmpty());
    EXPECT_EQ(openedIn, canonical(machine.hostPath(c.expected))) << c.start.toStdString();
  }
  FileDialog_SetWatcher({});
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
