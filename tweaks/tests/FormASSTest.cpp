/*
 * Drives the proposal window and its question dialog through their own controls, then checks the
 * engine's list, the tree, the buttons, the message log and the backups. Dialogs that would wait
 * for a user go through replaceable Exec functions, so a handler answers them while the click that
 * opened them is still running. These hooks are shared by the whole program, so a test that swaps
 * one has to put the old one back. The GuiEnvironment is created before the windows and therefore
 * outlives them.
 */
#include "tweaks/ass/FormASS.h"

#include "foundation/FormBrowsersOpen.h"
#include "foundation/HTMLabel.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/VirtualTree.h"
#include "tweaks/ass/FormASS_Ask.h"
#include "tweaks/tests/TweakGuiSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <gtest/gtest.h>

namespace PM = ProjectMessages;
using tweaktest::GuiEnvironment;

namespace {

QStringList sl(const std::vector<const char*>& l) {
  QStringList out;
  for (const char* s : l)
    out << QLatin1String(s);
  return out;
}

// Answers the question dialog as a user would, through its controls.
struct Answering {
  // The old handler is saved before the new one goes in, so guards can be nested: the inner one
  // hands back the outer one's handler when its block ends.
  explicit Answering(std::function<void(TForm_ASS_Ask&)> answer) {
    saved = TForm_ASS_Ask::Exec;
    TForm_ASS_Ask::Exec = std::move(answer);
  }
  // Being a destructor, this also runs when a failed ASSERT leaves the test early.
  ~Answering() { TForm_ASS_Ask::Exec = saved; }
  std::function<void(TForm_ASS_Ask&)> saved;
};

// Reads the engine's list, not the tree, and keeps its order, so comparing two results shows a
// reordering as well as a lost entry.
QStringList codes(const TForm_ASS& w) {
  QStringList out;
  for (const TTreeData_ASS& n : w.Engine.Nodes)
    out << n.Code;
  return out;
}

} // namespace

TEST(FormASS, QuestionsEnableOkAndCancelKeepsTheList) {
  GuiEnvironment env;
  TForm_ASS_Ask d;
  EXPECT_FALSE(d.Button_Ok->isEnabled());
  // The dialog is never shown here; isVisibleTo asks whether the box would appear if its parent
  // did.
  EXPECT_FALSE(d.CheckBox_Other->isVisibleTo(&d));
  d.ComboBox_DOS->setCurrentIndex(2);
  EXPECT_TRUE(d.Button_Ok->isEnabled());
  // Index 0 counts as no answer, so going back to it withdraws the only one and Ok goes off again.
  d.ComboBox_DOS->setCurrentIndex(0);
  EXPECT_FALSE(d.Button_Ok->isEnabled());
  d.CheckBox_Privacy->setChecked(true);
  EXPECT_TRUE(d.Button_Ok->isEnabled());

  TForm_ASS w;
  {
    // The answers must come before the click on Ok, because a disabled button ignores click().
    Answering a([](TForm_ASS_Ask& dlg) {
      dlg.ComboBox_DOS->setCurrentIndex(2);
      dlg.CheckBox_Privacy->setChecked(true);
      dlg.Button_Ok->click();
    });
    w.QuibButton_Search->setEnabled(true);
    w.QuibButton_Search->Click();
  }
  const QStringList first = codes(w);
  // value(0) gives an empty string for an empty list, so a search without proposals fails here
  // instead of reading out of range.
  EXPECT_EQ(first.value(0), QStringLiteral("DOS1_OFF"));
  EXPECT_TRUE(first.contains(QStringLiteral("CheckBox_DisableInventory")));
  EXPECT_EQ(w.VirtualDrawTree_ASS->Model()->RootNode()->children.size(), size_t(first.size()));
  EXPECT_FALSE(w.Panel_NothingDoneYet->isVisibleTo(&w));
  EXPECT_TRUE(w.QuibButton_Optimize->isEnabled());
  // The title comes from the privacy window's caption, cut before its note.
  for (const TTreeData_ASS& n : w.Engine.Nodes)
    if (n.Code == QLatin1String("CheckBox_DisableInventory"))
      EXPECT_EQ(n.Title, QStringLiteral("Inventarsammler abschalten"));
  {
    // Cancelling a second search must leave the earlier proposals in place, not an empty list.
    Answering a([](TForm_ASS_Ask& dlg) { dlg.QuibButton_Cancel->click(); });
    w.QuibButton_Search->Click();
  }
  EXPECT_EQ(codes(w), first);
}

TEST(FormASS, OptimizeAsksForRiskyProposalsAndRemovesTheDoneOnes) {
  GuiEnvironment env;
  TForm_ASS w;
  // Proposals go straight into the engine, without search or questions. The window does not learn
  // of them by itself, hence Fill_Tree and Refresh_Status afterwards.
  w.Engine.Add_Proposal(QStringLiteral("DOS1_OFF"), 184, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
  w.Engine.Add_Proposal(QStringLiteral("PREFETCH_OFF"), 184, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
  w.Fill_Tree();
  w.Refresh_Status();
  const auto saved = TForm_BrowsersOpen::Exec;
  QString asked;
  // The dialog serves as a yes/no question here: Button_CloseAndRepeat carries No and Button_Ok
  // carries Yes, and the result true stands for No.
  TForm_BrowsersOpen::Exec = [&](TForm_BrowsersOpen& d) {
    asked = d.HTMLabel_Top->HTMLText();
    EXPECT_EQ(d.Button_Ok->text(), PM::MESSAGE_YES);
    EXPECT_EQ(d.Button_CloseAndRepeat->text(), PM::MESSAGE_NO);
    EXPECT_EQ(d.Button_CloseAndRepeat->x() + d.Button_CloseAndRepeat->width() + 8, d.Button_Ok->x());
    return true;  // no
  };
  w.QuibButton_Optimize->Click();
  EXPECT_TRUE(asked.startsWith(PM::MESSAGEHTML_ASS_SURE_TO_APPLY_DOS));
  // The question comes before any work: after No both proposals are still listed and no backup was
  // made.
  EXPECT_EQ(codes(w).size(), 2);
  EXPECT_TRUE(env.backups().isEmpty());

  TForm_BrowsersOpen::Exec = [](TForm_BrowsersOpen&) { return false; };  // yes
  w.QuibButton_Optimize->Click();
  TForm_BrowsersOpen::Exec = saved;
  EXPECT_TRUE(codes(w).isEmpty());
  EXPECT_TRUE(w.Panel_NothingDoneYet->isVisibleTo(&w));
  EXPECT_FALSE(w.QuibButton_Optimize->isEnabled());
  EXPECT_EQ(GuiEnvironment::shown(QStringLiteral("Ok")), QStringList{PM::MESSAGEHTML_ASS_OPTIMIZED_SUCCESS});
  EXPECT_EQ(env.backups().size(), 2);
}

// Hives the user may not write: Optimize names the file and the remedy, says some proposals
// stayed, and never that all were applied.
TEST(FormASS, OptimizeOnReadOnlyHivesNamesTheFileAndSaysWhatStayed) {
  GuiEnvironment env;
  const QStringList hives = env.readOnlyHives();
  TForm_ASS w;
  w.Engine.Add_Proposal(QStringLiteral("PREFETCH_OFF"), 184, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
  w.Fill_Tree();
  w.Refresh_Status();
  const auto saved = TForm_BrowsersOpen::Exec;
  TForm_BrowsersOpen::Exec = [](TForm_BrowsersOpen&) { return false; };  // yes
  // Cleared right before the click, so that the first error found below comes from Optimize.
  MessageBoxes::clearLog();
  w.QuibButton_Optimize->Click();
  TForm_BrowsersOpen::Exec = saved;
  const QStringList errors = GuiEnvironment::shown(QStringLiteral("System"));
  ASSERT_FALSE(errors.isEmpty());
  EXPECT_TRUE(GuiEnvironment::namesReadOnlyHive(errors.first(), hives)) << errors.join(u'|').toStdString();
  EXPECT_FALSE(GuiEnvironment::shown(QStringLiteral("Ok")).contains(PM::MESSAGEHTML_ASS_OPTIMIZED_SUCCESS));
  // A proposal that could not be applied is not removed as done.
  EXPECT_EQ(codes(w).size(), 1);
  env.writableHives();
}

TEST(FormASS, DetailsKeepOrderAndChecks) {
  GuiEnvironment env;
  TForm_ASS w;
  for (const char* c : {"A", "B", "C"})
    w.Engine.Add_Proposal(QLatin1String(c), 126, QStringLiteral("Titel ") + QLatin1String(c), QStringLiteral("Beschreibung"),
                          QStringLiteral("Wirkung"));
  w.Fill_Tree();
  TVirtualTreeModel* m = w.VirtualDrawTree_ASS->Model();
  // With the middle one of three unticked, a lost tick and a changed order would both show. The
  // change made in the tree reaches the engine, which counts 2.
  m->SetCheckState(m->RootNode()->children[1].get(), TCheckState::csUncheckedNormal);
  EXPECT_EQ(w.Engine.CheckedCount(), 2);
  w.AdvOfficeCheckBox_MoreDetails->setChecked(true);
  EXPECT_EQ(codes(w), sl({"A", "B", "C"}));
  EXPECT_EQ(m->RootNode()->children[1]->checkState, TCheckState::csUncheckedNormal);
  // The text takes two numbers: the inner call puts in the 2 ticked ones, the outer call the total
  // of 3.
  EXPECT_EQ(w.HTMLabel_Marked->HTMLText(), PM::Counted(PM::Counted(PM::MESSAGEHTML_ASS_STATUS_CHECKED_NOT_ALL, 2), 3, 2));
}

TEST(FormASS, Offscreen) {
  GuiEnvironment env;
  // Shown, the window starts its own search a moment later; whenever that comes, it is cancelled
  // rather than left waiting for a user.
  Answering cancelling([](TForm_ASS_Ask& dlg) { dlg.QuibButton_Cancel->click(); });
  TForm_ASS w;
  w.resize(900, 620);
  w.show();
  QCoreApplication::processEvents();
  ASSERT_TRUE(w.grab().toImage().save(GuiEnvironment::shotPath(QStringLiteral("ass_empty"))));
  {
    // Replaces the cancelling handler for this one search; it is back in force when the block
    // ends.
    Answering a([](TForm_ASS_Ask& dlg) {
      dlg.ComboBox_DOS->setCurrentIndex(2);
      dlg.CheckBox_SSD->setChecked(true);
      dlg.CheckBox_Privacy->setChecked(true);
      dlg.Button_Ok->click();
    });
    w.QuibButton_Search->setEnabled(true);
    w.QuibButton_Search->Click();
  }
  QCoreApplication::processEvents();
  ASSERT_TRUE(w.grab().toImage().save(GuiEnvironment::shotPath(QStringLiteral("ass_proposals"))));
  w.AdvOfficeCheckBox_MoreDetails->setChecked(true);
  QCoreApplication::processEvents();
  ASSERT_TRUE(w.grab().toImage().save(GuiEnvironment::shotPath(QStringLiteral("ass_details"))));
  // Opened with show() and not through Exec, so no handler answers it and the test goes on at
  // once.
  TForm_ASS_Ask d;
  d.ComboBox_Network->setCurrentIndex(1);
  d.show();
  QCoreApplication::processEvents();
  ASSERT_TRUE(d.grab().toImage().save(GuiEnvironment::shotPath(QStringLiteral("ass_questions"))));
}
