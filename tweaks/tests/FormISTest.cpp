// The icon saver's window: the empty panel, the proposed names, new, restore and delete with
// their questions, and the buttons that follow the selection.
#include "tweaks/is/FormIS.h"
#include "tweaks/is/FormISCover.h"

#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/quib_apptools2.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/VirtualTree.h"
#include "foundation/quib_services.h"
#include "platform/DesktopIcons.h"
#include "platform/OsInfo.h"
#include "platform/ServiceManager.h"
#include "platform/Trash.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"
#include "platform/tests/HeldFile.h"
#include "tweaks/tests/TweakGuiSupport.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;
using tweaktest::GuiEnvironment;

namespace {

// Gives each test a machine of its own with one file on the desktop and a window that has been
// refreshed once. The hooks of TForm_IS and TIconSaver are static, so the destructor puts them
// back for the tests that follow.
class FormISTest : public ::testing::Test {
protected:
  FormISTest() {
    // Written before the window is made. Its icon is the one that the restore test moves.
    env.machine->writeFile(platform::OsInfo::specialFolder(0x10) + u"\\notes.txt"_s, "n");
    window = std::make_unique<TForm_IS>();
    window->QuibThreadTimer1->setEnabled(false);
    window->resize(900, 600);
    window->AdvToolBarButton_RefreshClick();
    TIconSaver::DesktopReachable = nullptr;
  }
  ~FormISTest() override {
    TForm_IS::AskName = saved;
    TIconSaver::DesktopReachable = nullptr;
  }
  // Replaces the current selection with whole rows, from the first to the last column. It goes
  // through the tree's own selection model, so the window learns of it as it would from a user's
  // click.
  void selectRows(const QList<int>& rows) {
    TVirtualTreeModel* model = window->VirtualDrawTree_IS->Model();
    QItemSelection selection;
    for (int r : rows)
      selection.select(model->index(r, 0), model->index(r, model->columnCount() - 1));
    window->VirtualDrawTree_IS->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // Presses New with the name question already answered. An empty name stands for a cancelled
  // question. The lambda holds a copy of the name because it stays installed after this call.
  void create(const QString& name) {
    TForm_IS::AskName = [name](QWidget*, const QString&) { return name; };
    window->AdvToolBarButton_NewClick();
  }

  // Declared before the window so that it is destroyed after it.
  GuiEnvironment env;
  std::unique_ptr<TForm_IS> window;
  // Initialized before the constructor's body runs, so it holds the function that was there before
  // a test replaced it.
  std::function<QString(QWidget*, const QString&)> saved = TForm_IS::AskName;
};

// The proposal depends on the save points in the folder: the bare default name while it is free,
// then the same with " 2" and " 3". The first one has no number, so counting starts at two.
TEST_F(FormISTest, EmptyListShowsThePanelAndNamesCountUp) {
  EXPECT_FALSE(window->Panel_NothingDoneYet->isHidden());
  EXPECT_EQ(window->HTMLabel_InfoBar->HTMLText(), PM::MESSAGEHTML_IS_STARTED_QX15);
  const QString folder = TForm_IS::SavePointFolder();
  EXPECT_EQ(TForm_IS::ProposedName(folder), PM::MESSAGE_IS_NEW_DEFAULTNAME);
  create(PM::MESSAGE_IS_NEW_DEFAULTNAME);
  EXPECT_EQ(TForm_IS::ProposedName(folder), PM::MESSAGE_IS_NEW_DEFAULTNAME + u" 2"_s);
  create(PM::MESSAGE_IS_NEW_DEFAULTNAME + u" 2"_s);
  EXPECT_EQ(TForm_IS::ProposedName(folder), PM::MESSAGE_IS_NEW_DEFAULTNAME + u" 3"_s);
  EXPECT_TRUE(window->Panel_NothingDoneYet->isHidden());
  EXPECT_EQ(window->VirtualDrawTree_IS->Model()->RootNodeCount(), 2);
  // Shown only for the picture; the checks above use isHidden(), which does not need a visible
  // window.
  window->show();
  EXPECT_TRUE(window->grab().save(GuiEnvironment::shotPath(u"is_list"_s)));
}

TEST_F(FormISTest, CancelledNameAndUnreachableDesktop) {
  create(QString());
  EXPECT_EQ(window->VirtualDrawTree_IS->Model()->RootNodeCount(), 0);
  MessageBoxes::clearLog();
  // Answers no to every try, so the retry fails as well and creating ends with the error message.
  TIconSaver::DesktopReachable = [] { return false; };
  create(u"Gone"_s);
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  EXPECT_EQ(MessageBoxes::log().last().text, PM::MESSAGEHTML_IS_ERROR_CREATING);
  // After the failure New is disabled, and no save point of that name is left behind.
  EXPECT_FALSE(window->QuibButton_New->isEnabled());
  EXPECT_FALSE(TIconSaver::SavePointExists(TForm_IS::SavePointFolder(), u"Gone"_s));
}

// A name Windows cannot hold (pasted past the typing filter, or a device's name) makes no file:
// it is refused and the user is told the save point could not be made.
TEST_F(FormISTest, ANameWindowsRefusesMakesNoFile) {
  // The folder as the host sees it, so that Qt can list the real files in it.
  const QString folder = env.machine->hostPath(TForm_IS::SavePointFolder());
  // Besides forbidden characters and the dot at the end, these are device names. Windows reserves
  // them in upper and lower case alike, and also with an extension or with a space before it.
  for (const QString& name : {u"Rev1*."_s, u"a?b"_s, u"x|y"_s, u"<z>"_s, u"con"_s, u"NUL"_s, u"com1"_s,
                             u"Lpt9.txt"_s, u"aux .ini"_s, u"pRn.x.y"_s}) {
    MessageBoxes::clearLog();
    create(name);
    ASSERT_FALSE(MessageBoxes::log().isEmpty()) << name.toStdString();
    EXPECT_EQ(MessageBoxes::log().last().text, PM::MESSAGEHTML_IS_ERROR_CREATING);
    // Looks at the whole folder and not just for the given name, because a refused name could also
    // leave a file under a shortened one.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList()) << name.toStdString();
  }
  EXPECT_EQ(window->VirtualDrawTree_IS->Model()->RootNodeCount(), 0);
}

// The date column shows a save point's date and time whole.
TEST_F(FormISTest, DateColumnHoldsTheWholeDate) {
  create(u"One"_s);
  window->show();
  // Called directly, so the columns have their final widths before they are measured.
  window->FormResize();
  TVirtualTree* tree = window->VirtualDrawTree_IS;
  ASSERT_EQ(tree->Model()->RootNodeCount(), 1);
  const QString shown = TIconSaver::CellText(*TIconSaver::Data(tree->Model()->RootNode()->children.front().get()), 2);
  // Day, month, hour and minute all have two digits here, so the column is also measured against a
  // long date and not only against today's, which may be short.
  const QString widest = QLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58)), QLocale::ShortFormat);
  for (const QString& text : {shown, widest})
    EXPECT_GT(tree->header()->sectionSize(2), QFontMetrics(tree->font()).horizontalAdvance(text) + 8) << text.toStdString();
  // The room for the date must not be taken from the name column until that is useless.
  EXPECT_GT(tree->header()->sectionSize(0), 100);
}

TEST_F(FormISTest, SelectionRestoreAndDeleteTwo) {
  create(u"One"_s);
  create(u"Two"_s);
  ASSERT_EQ(window->VirtualDrawTree_IS->Model()->RootNodeCount(), 2);
  // Several save points can be deleted at once, but only a single one can be restored.
  selectRows({0, 1});
  EXPECT_TRUE(window->QuibButton_Delete->isEnabled());
  EXPECT_FALSE(window->QuibButton_Restore->isEnabled());
  selectRows({0});
  EXPECT_TRUE(window->QuibButton_Restore->isEnabled());

  const int notes = 1;  // after the Recycle Bin
  // Moved after both save points were made, so restoring either of them has to take the icon away
  // from this place.
  ASSERT_TRUE(platform::DesktopIcons::setPosition(notes, QPoint(300, 300)));
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  window->AdvGlowButton_RestoreClick();
  EXPECT_EQ(platform::DesktopIcons::items().value(notes).position, QPoint(300, 300));
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  window->AdvGlowButton_RestoreClick();
  // Checks only that the icon has left the place it was moved to; where it stood before is up to
  // the desktop's layout.
  EXPECT_NE(platform::DesktopIcons::items().value(notes).position, QPoint(300, 300));

  // A file outside the folder that a save point names is left alone.
  env.machine->writeFile(u"C:\\keep.ini"_s, "[a]\r\n");
  // One Yes covers both rows. With the list empty again the panel from the start has to come back.
  selectRows({0, 1});
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  window->AdvToolBarButton_DeleteClick();
  EXPECT_EQ(window->VirtualDrawTree_IS->Model()->RootNodeCount(), 0);
  EXPECT_FALSE(window->Panel_NothingDoneYet->isHidden());
  EXPECT_TRUE(QFile::exists(env.machine->hostPath(u"C:\\keep.ini"_s)));
}

TEST_F(FormISTest, ClearingTheCacheTrashesItsFilesSchedulesAHeldOneAndRestartsTheShell) {
  QString local = quib_apptools2::Get_SpecialFolder(nullptr, 28);
  ASSERT_FALSE(local.isEmpty());
  local += u"\\"_s;
  const QString explorer = local + u"Microsoft\\Windows\\Explorer\\"_s;
  env.machine->writeFile(local + u"IconCache.db"_s, "a");
  // A read-only cache file must be cleared like the others.
  win::SetFileAttributesW(local + u"IconCache.db"_s, win::FILE_ATTRIBUTE_READONLY);
  env.machine->writeFile(explorer + u"iconcache_32.db"_s, "b");
  env.machine->writeFile(explorer + u"iconcache_48.db"_s, "c");
  // Lies in the same folder but is not an icon cache, so it must survive.
  env.machine->writeFile(explorer + u"thumbcache_32.db"_s, "d");
  // Held open by another program: it stays and is scheduled.
  std::optional<testhelpers::HeldFile> held;
  held.emplace(env.machine->hostPath(explorer + u"iconcache_48.db"_s));
  QList<bool> shellDuringWaits;
  const auto savedWait = TIconSaver::Wait;
  // Takes the place of the real waiting, so the test loses no time, and notes at each wait whether
  // the shell was running.
  TIconSaver::Wait = [&](int) { shellDuringWaits << platform::DesktopIcons::shellRunning(); };

  MessageBoxes::clearLog();
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  window->MenuItem_ClearCacheClick();
  // After No there was not even a wait: nothing had been started.
  EXPECT_TRUE(shellDuringWaits.isEmpty());
  EXPECT_TRUE(QFile::exists(env.machine->hostPath(local + u"IconCache.db"_s)));

  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  window->MenuItem_ClearCacheClick();
  // Put back before the fatal checks. If one of them ended the test first, the static hook would
  // keep a reference to a local list that no longer exists.
  TIconSaver::Wait = savedWait;
  // An empty list would contain no true either and let the next check pass without meaning.
  ASSERT_FALSE(shellDuringWaits.isEmpty());
  // The shell has to be stopped during every wait, since it uses the cache files itself, and has
  // to run again at the end.
  EXPECT_FALSE(shellDuringWaits.contains(true));
  EXPECT_TRUE(platform::DesktopIcons::shellRunning());
  EXPECT_FALSE(QFile::exists(env.machine->hostPath(local + u"IconCache.db"_s)));
  EXPECT_FALSE(QFile::exists(env.machine->hostPath(explorer + u"iconcache_32.db"_s)));
  EXPECT_TRUE(QFile::exists(env.machine->hostPath(explorer + u"iconcache_48.db"_s)));
  EXPECT_TRUE(QFile::exists(env.machine->hostPath(explorer + u"thumbcache_32.db"_s)));
  QStringList trashed;
  for (const platform::Trash::Item& item : platform::Trash::items())
    trashed << item.originalHostPath.section(u'/', -1);
  EXPECT_TRUE(trashed.contains(u"IconCache.db"_s)) << trashed.join(u',').toStdString();
  EXPECT_TRUE(trashed.contains(u"iconcache_32.db"_s)) << trashed.join(u',').toStdString();
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  // Exactly one file, the held one, is left for the next restart, so the count in the message is
  // 1.
  EXPECT_EQ(MessageBoxes::log().last().text, PM::MESSAGEHTML_IS_CLEARCACHE_DONE + u"<br><br>"_s +
                                                 PM::Counted(PM::MESSAGEHTML_IS_CLEARCACHE_REBOOT, 1));

  // Nothing left to clear: the plain message, after the shell is back.
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  TIconSaver::Wait = [](int) {};
  // The file is released before it is removed. No icon cache is left then, and the message has to
  // come without the line about a restart.
  held.reset();
  QFile::remove(env.machine->hostPath(explorer + u"iconcache_48.db"_s));
  window->MenuItem_ClearCacheClick();
  TIconSaver::Wait = savedWait;
  EXPECT_TRUE(platform::DesktopIcons::shellRunning());
  EXPECT_EQ(MessageBoxes::log().last().text, PM::MESSAGEHTML_IS_CLEARCACHE_DONE);
}

// A desktop that does not answer at first: with the theme service running (Vista and later) the
// window retries behind the covering window with the service stopped and starts it again
// afterwards; without the service, or on Windows XP, it tries exactly once more, uncovered.
TEST(FormISRetry, UnreachableDesktopIsRetriedBehindTheCoverWithThemesStopped) {
  struct Case {
    const char* name;
    bool xp;
    bool themesRunning;
    bool restore;
    int answersAt;  // the try that reaches the desktop; 0: none does
    int tries;
    bool covered;
    bool ok;
  };
  // The tries include the first, uncovered one: an answer at the 4th makes 4, and no answer at all
  // makes 1 + 41 = 42. Uncovered there is only one more, so an answer due at the 3rd try comes too
  // late and the action fails after 2.
  const Case cases[] = {
      {"create, answers at the 4th try", false, true, false, 4, 4, true, true},
      {"restore, answers at the 2nd try", false, true, true, 2, 2, true, true},
      {"create, never answers", false, true, false, 0, 1 + 41, true, false},
      {"restore, themes stopped", false, false, true, 3, 2, false, false},
      {"create, themes stopped, answers at once more", false, false, false, 2, 2, false, true},
      {"restore, Windows XP", true, true, true, 3, 2, false, false},
  };
  // Neither the waits for the service nor those between tries take real time here; otherwise the
  // case that never answers would be slow.
  quib_services::Service_SetPollPause([](int) {});
  const auto savedAsk = TForm_IS::AskName;
  const auto savedWait = TIconSaver::Wait;
  TIconSaver::Wait = [](int) {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TestMachineOptions options;
    if (c.xp) {
      // Windows XP has only the version text 5.1, so the separate numbers for the major and minor
      // version are emptied.
      options.currentMajorVersionNumber.clear();
      options.currentMinorVersionNumber.clear();
      options.currentVersion = u"5.1"_s;
      options.currentBuildNumber = u"2600"_s;
      options.productName = u"Microsoft Windows XP"_s;
    }
    GuiEnvironment env(options);
    env.machine->writeFile(platform::OsInfo::specialFolder(0x10) + u"\\notes.txt"_s, "n");
    env.machine->writeFile(u"C:\\Windows\\System32\\svchost.exe"_s, "MZ");
    // A machine whose theme service can run: a stand-in the manager starts and stops.
    platform::ServiceManager::addRunner(u"themes stand-in"_s,
                                        [](const platform::ServiceConfig& s) { return s.name.compare(u"Themes"_s, Qt::CaseInsensitive) == 0; },
                                        {[](const platform::ServiceConfig&) -> win::DWORD { return 0; }, [](const platform::ServiceConfig&) {}, {}});
    if (c.themesRunning)
      ASSERT_EQ(platform::ServiceManager::start(u"Themes"_s), 0u);
    TForm_IS window;
    window.QuibThreadTimer1->setEnabled(false);
    window.resize(900, 600);
    window.show();
    if (c.restore) {
      // The save point to restore is made while the desktop can still be reached; the counting
      // hook is installed afterwards and so does not see it.
      TForm_IS::AskName = [](QWidget*, const QString&) { return u"Saved"_s; };
      window.AdvToolBarButton_NewClick();
      ASSERT_EQ(window.VirtualDrawTree_IS->Model()->RootNodeCount(), 1);
      TVirtualTreeModel* model = window.VirtualDrawTree_IS->Model();
      window.VirtualDrawTree_IS->selectionModel()->select(model->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    int tries = 0;
    QList<bool> covered, themesStopped;
    // Notes at each try whether the cover is visible and whether the theme service is stopped,
    // because both are over once the click returns. It refers to locals of this pass and is
    // removed right after the click.
    TIconSaver::DesktopReachable = [&] {
      ++tries;
      covered << (window.WarteForm && window.WarteForm->isVisible());
      themesStopped << (platform::ServiceManager::runState(u"Themes"_s) == win::SERVICE_STOPPED);
      // The second try is the first that can be covered.
      if (tries == 2 && window.WarteForm)
        window.WarteForm->grab().save(GuiEnvironment::shotPath(u"is_cover"_s));
      return tries == c.answersAt;
    };
    MessageBoxes::clearLog();
    if (c.restore) {
      MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
      window.AdvGlowButton_RestoreClick();
    } else {
      TForm_IS::AskName = [](QWidget*, const QString&) { return u"New"_s; };
      window.AdvToolBarButton_NewClick();
    }
    TIconSaver::DesktopReachable = nullptr;
    TForm_IS::AskName = savedAsk;
    EXPECT_EQ(tries, c.tries);
    ASSERT_FALSE(covered.isEmpty());
    EXPECT_FALSE(covered.first()) << "the first try is made uncovered";
    // Starts with the second try; the first is made before the window covers itself or touches the
    // service.
    for (int i = 1; i < covered.size(); ++i) {
      EXPECT_EQ(covered.at(i), c.covered) << "try " << i + 1;
      // The service counts as stopped if the window stopped it behind the cover or if it never
      // ran. On Windows XP it goes on running during the second try.
      EXPECT_EQ(themesStopped.at(i), c.covered || !c.themesRunning) << "try " << i + 1;
    }
    EXPECT_TRUE(window.WarteForm.isNull()) << "the covering window is gone afterwards";
    EXPECT_EQ(platform::ServiceManager::runState(u"Themes"_s) == win::SERVICE_RUNNING, c.themesRunning)
        << "the theme service is as it was";
    // The log stays empty if no box was shown, and last() must not be called on an empty list.
    const QString lastBox = MessageBoxes::log().isEmpty() ? QString() : MessageBoxes::log().last().text;
    if (c.restore)
      EXPECT_EQ(lastBox, c.ok ? PM::MESSAGE_IS_RESTORE_DONE : PM::MESSAGE_IS_RESTORE_FAILED);
    else if (c.ok)
      EXPECT_TRUE(TIconSaver::SavePointExists(TForm_IS::SavePointFolder(), u"New"_s));
    else
      EXPECT_EQ(lastBox, PM::MESSAGEHTML_IS_ERROR_CREATING);
    // Holds for all cases: the save point exists only after a creation that succeeded. A failed
    // one must not leave a file, and restoring makes none.
    EXPECT_EQ(TIconSaver::SavePointExists(TForm_IS::SavePointFolder(), u"New"_s), !c.restore && c.ok);
  }
  TIconSaver::Wait = savedWait;
  quib_services::Service_SetPollPause({});
  platform::ServiceManager::removeRunner(u"themes stand-in"_s);
}

} // namespace
