/*
 * Drives the restore point page through its buttons against a test machine and checks the rows,
 * the button states, the message texts and the points left on that machine. Fixture sets up the
 * machine, the skin and empty message queues before a form is made. Questions are answered in
 * advance: AskDescription is replaced by a function from answer(), and message boxes take their
 * replies from setNextAnswer, so both must be in place before the click that needs them.
 */
#include "management/restorepoints/FormRestorePoints.h"

#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/VirtualTree.h"
#include "foundation/VirtualTreeModel.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/stripeskins.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "platform/ServiceManager.h"
#include "platform/SystemRestore.h"
#include "platform/WinReg.h"
#include "tests/testkit/TestMachine.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace ProjectMessages;

namespace {

// The form is declared after the fixture in each test, so it is destroyed first, while the machine
// and the picture stripe still exist.
struct Fixture {
  testkit::TestMachine tm;
  TStripeSkinner stripe;
  explicit Fixture(const testkit::TestMachineOptions& o = {}) : tm(o) {
    quib_apptools2::Detect();
    // The program's skin and picture stripe, so the pictures show what users see.
    EXPECT_TRUE(tm.machine()->installShippedFiles());
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(tm.hostPath(global::SkinFolder.get() + QStringLiteral("\\stripe.png")));
    MainStripe = &stripe;
    // Answers and log are shared by the whole test program; what an earlier test left behind would
    // otherwise be taken by this one.
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
  }
  // MainStripe points at the stripe member, so it is cleared before that member is destroyed.
  ~Fixture() { MainStripe = nullptr; }
};

// The text is handed over even when ok is false, which lets a test show that a typed but cancelled
// description creates nothing.
std::function<bool(QString*)> answer(bool ok, const QString& text) {
  return [ok, text](QString* t) {
    *t = text;
    return ok;
  };
}

// Sets the state of each top-level row, not just the wanted ones, so a call replaces the earlier
// selection. Rows are counted in model order from 0.
void selectRows(TForm_RestorePoints& form, const QList<int>& rows) {
  TVirtualTreeModel* model = form.VirtualDrawTree_RP->Model();
  for (int i = 0; i < model->RootNodeCount(); ++i)
    form.VirtualDrawTree_RP->SetSelected(model->RootNode()->children[size_t(i)].get(), rows.contains(i));
}

// Sequence numbers in the order of the rows, used to check the sorting and to pick a point by its
// place.
QList<quint32> numbers(const TForm_RestorePoints& form) {
  QList<quint32> out;
  for (const TTreeData_RestorePoint& r : form.Rows()) out << r.SequenceNumber;
  return out;
}

} // namespace

TEST(FormRestorePoints, NewListsNewestFirstAndCancelOrEmptyTextDoNothing) {
  Fixture f;
  TForm_RestorePoints form;
  form.AdvToolBarButton_RefreshClick();
  EXPECT_TRUE(form.QuibButton_New->isEnabled());
  EXPECT_FALSE(form.QuibButton_Delete->isEnabled());
  // Both ways to create nothing: text with a cancel, and an OK with empty text.
  for (const auto& a : {answer(false, QStringLiteral("typed then cancelled")), answer(true, QString())}) {
    form.AskDescription = a;
    form.QuibButton_New->Click();
    EXPECT_TRUE(form.Rows().isEmpty());
  }
  for (const char* d : {"one", "two", "three"}) {
    form.AskDescription = answer(true, QString::fromLatin1(d));
    form.QuibButton_New->Click();
  }
  // A cancelled operation is never listed.
  ASSERT_EQ(platform::SystemRestore::CreateRestorePoint(QStringLiteral("cancelled"), 13, 100), 0u);
  form.AdvToolBarButton_RefreshClick();
  // Four points were created by now; the one of type 13, rpttCANCELLED_OPERATION, is left out, so
  // three rows remain.
  ASSERT_EQ(form.Rows().size(), 3);
  EXPECT_EQ(form.Rows()[0].Description, QStringLiteral("three"));
  const QList<quint32> n = numbers(form);
  // Later points get higher sequence numbers, so falling numbers mean newest first.
  EXPECT_GT(n[0], n[1]);
  EXPECT_GT(n[1], n[2]);
  form.resize(900, 500);
  form.grab().save(QStringLiteral(TRV_TEST_OUTPUT_DIR "/restorepoints.png"));

  // Two selected: Delete on, Restore off.
  selectRows(form, {0, 1});
  EXPECT_TRUE(form.QuibButton_Delete->isEnabled());
  EXPECT_FALSE(form.QuibButton_Restore->isEnabled());
  // Restore needs exactly one selected row, while Delete also accepts several.
  selectRows(form, {1});
  EXPECT_TRUE(form.QuibButton_Restore->isEnabled());
}

TEST(FormRestorePoints, DeleteOneSeveralAndPartialFailure) {
  Fixture f;
  TForm_RestorePoints form;
  // Type 7 is rpttCHECKPOINT, so these points count as valid and are listed.
  for (int i = 0; i < 4; ++i) platform::SystemRestore::CreateRestorePoint(QStringLiteral("p%1").arg(i), 7, 100);
  form.AdvToolBarButton_RefreshClick();
  ASSERT_EQ(form.Rows().size(), 4);

  selectRows(form, {0});
  // A delete shows two boxes, the question and then the result, so two answers are queued in that
  // order.
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
  form.QuibButton_Delete->Click();
  EXPECT_EQ(form.Rows().size(), 3);

  // Rows 0 and 2 of three are not neighbours; both must go, leaving one row.
  selectRows(form, {0, 2});
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
  form.QuibButton_Delete->Click();
  EXPECT_EQ(form.Rows().size(), 1);

  for (int i = 0; i < 2; ++i) platform::SystemRestore::CreateRestorePoint(QStringLiteral("q%1").arg(i), 7, 100);
  form.AdvToolBarButton_RefreshClick();
  const QList<quint32> before = numbers(form);
  ASSERT_EQ(before.size(), 3);
  const quint32 refused = before[1];
  // Removal of the middle point fails with code 5, access denied, while the other two succeed.
  platform::SystemRestore::setRemoveFaultInjector([refused](qint64 s) { return s == refused ? win::DWORD(5) : win::DWORD(0); });
  selectRows(form, {0, 1, 2});
  MessageBoxes::clearLog();
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
  form.QuibButton_Delete->Click();
  platform::SystemRestore::setRemoveFaultInjector({});
  const QList<MessageBoxes::Shown> log = MessageBoxes::log();
  ASSERT_EQ(log.size(), 2);
  // Two points were deleted and one was refused, so 2 is filled in first and then 1.
  EXPECT_EQ(log[1].text, Counted(Counted(MESSAGEHTML_RESTOREPOINTS_DELETE_DONE_ERROR, 2), 1, 2));
  EXPECT_EQ(numbers(form), before);  // the list is not read again
  // The machine holds one point although the page still shows three rows.
  EXPECT_EQ(platform::SystemRestore::points().size(), 1);
}

TEST(FormRestorePoints, DisabledVssAnsweredNoLeavesTheListEmpty) {
  testkit::TestMachineOptions o;
  // Start value 4 means disabled, so the page has to ask before it can work with the volume shadow
  // copy service.
  o.systemReg = QStringLiteral("[System\\\\ControlSet001\\\\Services\\\\VSS] 1700000000\n\"Start\"=dword:00000004\n");
  Fixture f(o);
  TForm_RestorePoints form;
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  form.AdvToolBarButton_RefreshClick();
  EXPECT_TRUE(form.Rows().isEmpty());
  EXPECT_FALSE(form.QuibButton_New->isEnabled());
  // Refresh stays usable after a No, since pressing it again is how the question comes back.
  EXPECT_TRUE(form.QuibButton_Refresh->isEnabled());
  EXPECT_EQ(form.StatusText(), MESSAGEHTML_RESTOREPOINTS_INFOBAR_START);
  // Yes sets the service to manual start; creation works then.
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  form.AdvToolBarButton_RefreshClick();
  EXPECT_TRUE(form.QuibButton_New->isEnabled());
  EXPECT_EQ(quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\VSS"),
                                      QStringLiteral("Start")),
            3);
}

TEST(FormRestorePoints, RestoreThenOpeningAgainGivesTheSnapshotBack) {
  Fixture f;
  // Writes the same mark to three registry roots. The machine root gets the text length, so "snap"
  // stores 4 and "changed!" stores 8, and the two states differ in all three places.
  auto set = [](const QString& v) {
    quib_REG::Reg_WriteString(win::HKEY_CURRENT_USER, QStringLiteral("Software\\Trv"), QStringLiteral("V"), v);
    quib_REG::Reg_WriteString(win::HKEY_USERS, QStringLiteral(".DEFAULT\\Software\\Trv"), QStringLiteral("V"), v);
    quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Trv"), QStringLiteral("V"), v.size());
  };
  auto get = [] {
    return QStringList{
        quib_REG::Reg_ReadString(win::HKEY_CURRENT_USER, QStringLiteral("Software\\Trv"), QStringLiteral("V")),
        quib_REG::Reg_ReadString(win::HKEY_USERS, QStringLiteral(".DEFAULT\\Software\\Trv"), QStringLiteral("V")),
        QString::number(quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Trv"), QStringLiteral("V")))};
  };
  set(QStringLiteral("snap"));
  const QStringList snapshot = get();
  {
    TForm_RestorePoints form;
    form.AskDescription = answer(true, QStringLiteral("before the change"));
    form.QuibButton_New->Click();
    set(QStringLiteral("changed!"));
    selectRows(form, {0});
    MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
    MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
    form.QuibButton_Restore->Click();
    EXPECT_EQ(MessageBoxes::log().last().text, MESSAGEHTML_RESTOREPOINTS_RESTORE_DONE_OK);
  }
  // Taken after the restore was requested but before the machine is reopened, so it still holds
  // the changed values.
  const QStringList changed = get();
  // The restore is carried out when the machine opens again, not at the click.
  f.tm.reopen();
  EXPECT_EQ(get(), snapshot);
  const QList<platform::SystemRestore::Point> pts = platform::SystemRestore::points();
  ASSERT_EQ(pts.size(), 2);
  // The restore added a point of its own; type 6 is rpttRESTORE.
  EXPECT_EQ(pts[1].restorePointType, 6);
  ASSERT_EQ(platform::SystemRestore::Restore(pts[1].sequenceNumber), 0u);
  f.tm.reopen();
  EXPECT_EQ(get(), changed);  // the undo point holds the changes
}

TEST(FormRestorePoints, ReadOnlyMachineShowsTheErrorsAndWritesNothing) {
  testkit::TestMachineOptions o;
  // With a read-only machine the create call has to fail, and the page must report it and leave no
  // point behind.
  o.readOnly = true;
  Fixture f(o);
  TForm_RestorePoints form;
  form.AdvToolBarButton_RefreshClick();
  form.AskDescription = answer(true, QStringLiteral("x"));
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
  form.QuibButton_New->Click();
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  EXPECT_EQ(MessageBoxes::log().last().text, MESSAGEHTML_RESTOREPOINTS_NEW_ERROR);
  EXPECT_TRUE(platform::SystemRestore::points().isEmpty());
}
