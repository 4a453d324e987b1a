#include "foundation/FormToast.h"
#include "foundation/quib_folderpicker.h"

#include "tests/testkit/TestMachine.h"

#include <QApplication>
#include <QDir>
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
