/*
 * Tests the compaction page by clicking its buttons on a test machine whose default-user hive has
 * been padded with comment lines. Click returns only after the run has ended, so results are
 * checked right after it, and what happens in between is observed or disturbed through the form's
 * hooks. Questions are answered in advance through MessageBoxes and read back from its log. The
 * log, the stripe and the options live outside the form, so SlackMachine sets them up and has to
 * be constructed first.
 */
#include "management/regdefrag/FormRegDefrag.h"

#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/ShownText.h"
#include "foundation/QuibButton2.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/stripeskins.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "management/regdefrag/FormRegDefragWait.h"
#include "foundation/VirtualTreeModel.h"
#include "foundation/VirtualTree.h"
#include "foundation/CapacityBar.h"
#include "platform/HiveFile.h"
#include "platform/HiveReplacement.h"
#include "platform/Machine.h"
#include "platform/RegistryStore.h"
#include "tests/testkit/TestMachine.h"

#include <QApplication>
#include <QFile>
#include <gtest/gtest.h>

using namespace ProjectMessages;

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A machine whose default-user hive carries comment slack, so the analysis finds a saving.
struct SlackMachine {
  // Starts closed, so the constructor can change the hive file before reopen() reads it.
  testkit::TestMachine tm{[] {
    testkit::TestMachineOptions o;
    o.open = false;
    return o;
  }()};
  QByteArray slack;
  TStripeSkinner stripe;
  // MainStripe points at the member stripe, so it is cleared before that member is destroyed.
  ~SlackMachine() { MainStripe = nullptr; }
  QString userdef() const { return tm.prefix() + QStringLiteral("/userdef.reg"); }
  SlackMachine() {
    QByteArray text = readAll(userdef());
    // Adds 40 lines of 71 bytes, 2840 in all, that a freshly written copy lacks.
    for (int i = 0; i < 40; ++i) text += ";; a long comment line that Wine never writes back into its hive files\n";
    // Kept for the last test, which expects the backup to hold exactly these bytes.
    slack = text;
    QFile f(userdef());
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    // Closing flushes the text to disk; reopening earlier could load a partial hive.
    f.close();
    tm.reopen();
    quib_apptools2::Detect();
    // The program's skin and picture stripe, so the pictures show what users see.
    EXPECT_TRUE(tm.machine()->installShippedFiles());
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(tm.hostPath(global::SkinFolder.get() + QStringLiteral("\\stripe.png")));
    MainStripe = &stripe;
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    // Suppresses the hint, so a click on Analyse starts without a question.
    quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("RegDefrag_HideAnalyseHint"), 1);
  }
};

win::DWORD option(const char* name) {
  return win::DWORD(quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QLatin1String(name)));
}

void grab(QWidget& w, const char* name) {
  w.resize(900, 600);
  w.grab().save(QStringLiteral(TRV_TEST_OUTPUT_DIR "/") + QLatin1String(name) + QStringLiteral(".png"));
}

} // namespace

TEST(FormRegDefrag, AnalysisFindsTheSlackAndLeavesNoOverlayOrLockBehind) {
  SlackMachine m;
  TForm_RegDefrag form;
  ASSERT_EQ(form.Hives.size(), 2);  // Windows 10: the machine hive and the default user
  form.resize(900, 600);
  form.show();
  grab(form, "regdefrag_listed");
  bool overlaySeen = false;
  // The hook is the moment to look at the overlay, which is gone when Click returns.
  form.OnHiveDone = [&](int) {
    overlaySeen = form.Form_RegDefragWait && form.Form_RegDefragWait->isVisible() && !form.isVisible();
    if (form.Form_RegDefragWait) {
      form.Form_RegDefragWait->resize(900, 600);
      form.Form_RegDefragWait->grab().save(QStringLiteral(TRV_TEST_OUTPUT_DIR "/regdefrag_overlay.png"));
    }
  };
  form.QuibButton_Analyse->Click();
  EXPECT_TRUE(overlaySeen);
  // The member is a QPointer, so null proves that the overlay was deleted and not just hidden.
  EXPECT_FALSE(form.Form_RegDefragWait);
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.Analyse_done);
  EXPECT_TRUE(form.Hives[1].Analysed);
  // The hive at index 1 is the padded one, and the half-size rule does not apply to it.
  EXPECT_LT(form.Hives[1].NewSize, form.Hives[1].HiveSize);
  EXPECT_TRUE(form.QuibButton_Analyse->isEnabled());
  EXPECT_TRUE(form.QuibButton_Replace->isEnabled());
  EXPECT_GT(form.LastAnalyse_percent_saved, 0);
  grab(form, "regdefrag_analysed");
}

TEST(FormRegDefrag, ResultThresholdsAndUnticking) {
  SlackMachine m;
  TForm_RegDefrag form;
  auto entry = [](qint64 size, qint64 newSize) {
    TTreeData_RegDefrag e;
    e.HiveSize = size;
    e.NewSize = newSize;
    e.Analysed = true;
    return e;
  };
  struct Case {
    const char* name;
    QList<TTreeData_RegDefrag> hives;
    bool possible;
    bool replace;
  };
  // The savings are 2.5, 0 and 0.5 percent: the limit itself counts as recommended, and a saving
  // above 0 is enough to allow replacing.
  const Case cases[] = {
      {"exactly 2.5", {entry(2000, 1950)}, true, true},
      {"nothing", {entry(2000, 2000)}, false, false},
      {"between", {entry(2000, 1990)}, false, true},
  };
  form.Analyse_done = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form.Hives = c.hives;
    form.ShowAnalysisResult();
    EXPECT_EQ(form.QuibButton_Replace->isEnabled(), c.replace);
    // Compares the first 12 characters, leaving the rest of the status text open.
    const QString head = (c.possible ? MESSAGEHTML_REGDEFRAG_STATUS_OPTIMIZEPOSSIBLE
                                     : MESSAGEHTML_REGDEFRAG_STATUS_OPTIMIZE_NOTRECOMMENDED).left(12);
    EXPECT_TRUE(form.StatusText().startsWith(head)) << form.StatusText().toStdString();
  }
  // The saving under the bar and the size columns are written as every size, with their unit.
  form.Hives = {entry(102400, 100403)};
  // 102400 less 100403 leaves the 1997 bytes expected as the bar's free part.
  form.ShowAnalysisResult();
  const TCapacityBar* bar = form.AdvSmoothCapacityBar1;
  EXPECT_EQ(TCapacityBar::FormatValue(bar->FreeFormat, bar->TotalValue - bar->Items.at(0).value), ShownText::Bytes(1997));
  {
    // The entry is exchanged after the listing, so the expected texts need the tree to read Hives
    // when asked.
    form.ListHives();
    form.Hives[0] = entry(102400, 100403);
    TVirtualTreeModel* model = form.VirtualDrawTree_RegDefrag_QX15->Model();
    const QModelIndex row = model->index(0, 0);
    EXPECT_EQ(model->data(row.siblingAtColumn(1), Qt::DisplayRole).toString(), ShownText::Bytes(102400));
    EXPECT_EQ(model->data(row.siblingAtColumn(2), Qt::DisplayRole).toString(), ShownText::Bytes(100403));
  }
  // Unticking every hive after an analysis: no saving, Replace off.
  form.ListHives();
  for (TTreeData_RegDefrag& h : form.Hives) {
    h.Analysed = true;
    // Just over half: 1000 bytes would become 501, a saving of 49.9 percent.
    h.NewSize = h.HiveSize / 2 + 1;
  }
  form.ShowAnalysisResult();
  EXPECT_TRUE(form.QuibButton_Replace->isEnabled());
  TVirtualTreeModel* model = form.VirtualDrawTree_RegDefrag_QX15->Model();
  // Changes the ticks through the model, so the form must notice and recompute the saving by
  // itself.
  for (TVirtualNode* n : model->AllNodes()) model->SetCheckState(n, TCheckState::csUncheckedNormal);
  EXPECT_FALSE(form.QuibButton_Replace->isEnabled());
  EXPECT_DOUBLE_EQ(form.LastAnalyse_percent_saved, 0.0);
}

TEST(FormRegDefrag, DoNotAskAgainValues) {
  SlackMachine m;
  // Undoes the suppression from SlackMachine, so the hint is asked again.
  quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("RegDefrag_HideAnalyseHint"), 0);
  TForm_RegDefrag form;
  // The analysis hint: cancelled with the box ticked still remembers it.
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO, true);
  form.QuibButton_Analyse->Click();
  EXPECT_FALSE(form.Analyse_done);
  EXPECT_EQ(option("RegDefrag_HideAnalyseHint"), 1u);
  MessageBoxes::clearLog();
  form.QuibButton_Analyse->Click();  // no question now
  EXPECT_TRUE(form.Analyse_done);
  EXPECT_TRUE(MessageBoxes::log().isEmpty());

  // A small saving asks before replacing; No with the box ticked replaces nothing.
  form.LastAnalyse_percent_saved = 1.0;
  // The 1.0 set above replaces the measured saving and lies below the recommended 2.5 percent, so
  // Replace asks first.
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO, true);
  form.QuibButton_Replace->Click();
  EXPECT_EQ(option("RegDefrag_HideNotRecommended"), 1u);
  EXPECT_EQ(MessageBoxes::log().size(), 1);
  EXPECT_TRUE(form.QuibButton_Analyse->isEnabled());
  // Remembered: the next click replaces without the question, then says when it takes effect.
  MessageBoxes::clearLog();
  form.QuibButton_Replace->Click();
  ASSERT_EQ(MessageBoxes::log().size(), 1);
  EXPECT_EQ(MessageBoxes::log()[0].kind, QStringLiteral("Ok"));
  EXPECT_FALSE(form.VirtualDrawTree_RegDefrag_QX15->isEnabled());
}

TEST(FormRegDefrag, StopAndFailureEndTheRunCleanly) {
  // Each round gets its own machine and form, so the second starts without traces of the first.
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failure" : "stop");
    SlackMachine m;
    TForm_RegDefrag form;
    form.show();
    // Fails before a hive is saved; the other round clicks Stop from the hook after the first
    // hive.
    if (fail) form.FailBeforeSaving = [] { return true; };
    else form.OnHiveDone = [&](int) { form.QuibButton_Stop->Click(); };
    form.QuibButton_Analyse->Click();
    EXPECT_FALSE(form.Form_RegDefragWait);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.Analyse_done);
    // The flag is global and must not outlive the run that set it.
    EXPECT_FALSE(global::AbortRequested);
    EXPECT_EQ(form.StatusText(), MESSAGEHTML_REGDEFRAG_STATUS_ABORTED);
    EXPECT_TRUE(form.QuibButton_Analyse->isEnabled());
    EXPECT_FALSE(form.QuibButton_Replace->isEnabled());
    EXPECT_FALSE(form.QuibButton_Stop->isEnabled());
    // Stop ends after the current hive: the second is left alone.
    EXPECT_FALSE(form.Hives[1].Analysed);
  }
}

TEST(FormRegDefrag, ReplaceThenOpeningAgainSwapsTheHive) {
  SlackMachine m;
  {
    // The form lives in its own block, so it is gone before the machine is reopened.
    TForm_RegDefrag form;
    form.QuibButton_Analyse->Click();
    ASSERT_TRUE(form.QuibButton_Replace->isEnabled());
    quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("RegDefrag_HideNotRecommended"), 1);
    form.QuibButton_Replace->Click();
    const QList<MessageBoxes::Shown> log = MessageBoxes::log();
    ASSERT_FALSE(log.isEmpty());
    // Nothing offers a restart the program does not do: one box, one button, and the status
    // speaks of the program's next start, not of an already compact registry.
    EXPECT_EQ(log.last().kind, QStringLiteral("Ok"));
    // The expected count is 1, for the padded hive alone.
    EXPECT_EQ(log.last().text, Counted(MESSAGEHTML_REGDEFRAG_REPLACE_AT_NEXTSTART, 1));
    EXPECT_TRUE(log.last().text.contains(QStringLiteral("<b>1</b> Registry-Datei wird"))) << qPrintable(log.last().text);
    EXPECT_EQ(form.StatusText(), Counted(MESSAGEHTML_REGDEFRAG_STATUS_REPLACE_AT_NEXTSTART, 1));
  }
  // Drops entries from earlier, so the final check sees just those of this reopening.
  platform::HiveReplacement::takeSkipped();
  // Taken before reopening: this is the content the swapped-in file must have.
  const QByteArray compact = m.tm.machine()->registry().serializeHive(platform::RegistryStore::DefaultUserHive);
  // Plays the next start, at which the recorded swap is carried out.
  m.tm.reopen();
  EXPECT_EQ(readAll(m.userdef()), compact);
  EXPECT_EQ(m.tm.readFile(quib_apptools2::AppFolder + QStringLiteral("\\RegDefrag\\userdef.reg_QX9backup")), m.slack);
  EXPECT_TRUE(platform::HiveReplacement::takeSkipped().isEmpty());
}
