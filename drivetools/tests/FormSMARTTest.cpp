// The S.M.A.R.T. window over a fixture host: the list, the overview of a failing and of an
// unreadable drive, the attribute filter, the error counts, usage buttons hidden without the
// disk-space explorer, and a picture of each tab.
#include "DriveHosts.h"
#include "drivetools/smart/FormSMART.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/QuibUnicodeSTButton.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/stripeskins.h"
#include "platform/Machine.h"
#include "foundation/ModulePages.h"
#include "tests/testkit/BarLayout.h"
#include "tests/testkit/InterfaceLanguage.h"
#include "tests/testkit/TestMachine.h"

#include "foundation/HTMLabel.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QLabel>
#include <QTextDocument>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace drivetest;

namespace {

int rowOf(QTreeWidget* list, const QString& modelStart) {
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->text(0).startsWith(modelStart)) return i;
  return -1;
}

// The machine's skin stripe as the main window's while the test runs.
struct MachineStripe {
  explicit MachineStripe(const testkit::TestMachine& machine) {
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(machine.hostPath(global::SkinFolder.get() + QStringLiteral("\\stripe.png")));
    MainStripe = &stripe;
  }
  ~MachineStripe() { MainStripe = nullptr; }
  MachineStripe(const MachineStripe&) = delete;
  MachineStripe& operator=(const MachineStripe&) = delete;
  TStripeSkinner stripe;
};

} // namespace

TEST(FormSMART, ShowsDrivesTheirStateAndCountsErrors) {
  // The catalogue's texts are German: its numbers are written as German writes them.
  const testkit::InterfaceLanguage german(QStringLiteral("de-de"));
  testkit::TestMachine machine;
  quib_apptools2::Detect();
  ASSERT_TRUE(machine.machine()->installShippedFiles());
  const MachineStripe stripe(machine);
  DriveHost host;
  host.buildStandard();
  host.drives.drive(QStringLiteral("sdb"))->refusal = platform::ScriptedDrive::Refusal::OpenDenied;
  auto* form = new TForm_SMART;
  form->QuibThreadTimer1->setEnabled(false);
  form->resize(900, 640);
  form->show();
  form->AdvToolBarButton_RefreshDrivesClick();
  ASSERT_EQ(form->VirtualDrawTree_HDDS->topLevelItemCount(), 5);
  int failed = -1, hot = -1;
  form->ReturnErrors(failed, hot);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(hot, 0);

  const int hdd = rowOf(form->VirtualDrawTree_HDDS, QStringLiteral("ST1000DM003"));
  ASSERT_GE(hdd, 0);
  form->VirtualDrawTree_HDDS->setCurrentItem(form->VirtualDrawTree_HDDS->topLevelItem(hdd));
  EXPECT_EQ(form->Label_Overview_Status->text(), ProjectMessages::MESSAGE_SMART_TREE_STATUS_SMARTFAILED);
  EXPECT_TRUE(form->QuibLabelGDIP_Overview_Temperatur->text().startsWith(QStringLiteral("38 °C (100 °F) -> ")));
  EXPECT_EQ(form->QuibLabelGDIP_Overview_SMART->text(), QStringLiteral("11 Attribute, davon 1 fehlerhaft"));
  EXPECT_EQ(form->QuibLabelGDIP_Overview_RelocSectors->text(), QStringLiteral("1.800 verschobene Sektoren"));
  // The attribute with threshold 0 everywhere zero is left out; every other one is listed.
  EXPECT_EQ(form->VirtualDrawTree_SMART_RAW->topLevelItemCount(), hddAttributes(true).size());
  for (auto* b : form->QuibUnicodeSTButton_Overview_DSP) EXPECT_FALSE(b->isVisible());
  // Each caption of the overview whole, the longest translation too ("Verschobene Sektoren:").
  QCoreApplication::processEvents();
  for (const QLabel* caption : form->findChildren<QLabel*>()) {
    if (!caption->objectName().endsWith(QStringLiteral("DESC")))
      continue;
    EXPECT_GE(caption->contentsRect().width(), caption->fontMetrics().horizontalAdvance(caption->text()))
        << qPrintable(caption->text());
    EXPECT_LE(caption->geometry().right(), form->QuibLabelGDIP_Overview_RelocSectors->geometry().left());
  }
  form->grab().save(QStringLiteral(TRV_TEST_OUTPUT_DIR "/smart_overview.png"));
  form->AdvOfficeTabSet1->setCurrentIndex(1);
  form->grab().save(QStringLiteral(TRV_TEST_OUTPUT_DIR "/smart_attributes.png"));
  form->AdvOfficeTabSet1->setCurrentIndex(2);
  EXPECT_GT(form->VirtualDrawTree_Identify->topLevelItemCount(), 40);
  form->grab().save(QStringLiteral(TRV_TEST_OUTPUT_DIR "/smart_information.png"));
  form->AdvOfficeTabSet1->setCurrentIndex(0);

  const int ssd = rowOf(form->VirtualDrawTree_HDDS, QStringLiteral("Samsung SSD 860"));
  ASSERT_GE(ssd, 0);
  form->VirtualDrawTree_HDDS->setCurrentItem(form->VirtualDrawTree_HDDS->topLevelItem(ssd));
  EXPECT_EQ(form->Label_Overview_Status->text(), ProjectMessages::MESSAGE_SMART_TREE_STATUS_NOACCESS);
  EXPECT_FALSE(form->AdvOfficeTabSet1->isTabEnabled(1));
  // Without access nothing is known: no "0 attributes", no "no reallocated sectors".
  EXPECT_EQ(form->QuibLabelGDIP_Overview_SMART->text(), ProjectMessages::MESSAGE_UNKNOWN);
  EXPECT_EQ(form->QuibLabelGDIP_Overview_RelocSectors->text(), ProjectMessages::MESSAGE_UNKNOWN);
  EXPECT_EQ(form->QuibLabelGDIP_Overview_Temperatur->text(), ProjectMessages::MESSAGE_UNKNOWN);
  EXPECT_TRUE(form->VirtualDrawTree_HDDS->topLevelItem(ssd)->text(0).contains(
      ProjectMessages::MESSAGE_SMART_TREE_TEMPERATUR + QStringLiteral(": ") + ProjectMessages::MESSAGE_UNKNOWN));
  const int nvme = rowOf(form->VirtualDrawTree_HDDS, QStringLiteral("Samsung SSD 970"));
  ASSERT_GE(nvme, 0);
  form->VirtualDrawTree_HDDS->setCurrentItem(form->VirtualDrawTree_HDDS->topLevelItem(nvme));
  EXPECT_EQ(form->Label_Overview_Status->text(), ProjectMessages::MESSAGE_SMART_TREE_STATUS_NODATA);
  form->grab().save(QStringLiteral(TRV_TEST_OUTPUT_DIR "/smart_nodata.png"));
  // Every drive names its serial number or shows "-", never a blank or WMI's "NULL".
  for (int i = 0; i < form->VirtualDrawTree_HDDS->topLevelItemCount(); ++i) {
    form->VirtualDrawTree_HDDS->setCurrentItem(form->VirtualDrawTree_HDDS->topLevelItem(i));
    const QString sn = form->QuibLabelGDIP_Overview_SN->text();
    EXPECT_FALSE(sn.trimmed().isEmpty() || sn.compare(QStringLiteral("NULL"), Qt::CaseInsensitive) == 0) << i;
    // Each partition row stays on its one line: nothing wraps onto a second line the row cuts.
    for (THTMLabel* row : form->HTMLabel_Overview_Partition) {
      if (row->HTMLText().isEmpty())
        continue;
      QTextDocument doc;
      doc.setDocumentMargin(0);
      doc.setDefaultFont(row->font());
      doc.setHtml(THTMLabel::ToRichText(row->HTMLText()));
      doc.setTextWidth(row->width());
      EXPECT_EQ(doc.lineCount(), 1) << qPrintable(row->HTMLText()) << " in " << row->width() << " px";
    }
  }
  delete form;
}

// With the disk-space explorer in the build, each partition row has a usage button holding only a
// glyph: assistive tools hear which module it opens and for which drive.
TEST(FormSMART, UsageButtonsAreNamedByModuleAndDrive) {
  QuibAccessibility::Install();
  testkit::TestMachine machine;
  quib_apptools2::Detect();
  ASSERT_TRUE(machine.machine()->installShippedFiles());
  const MachineStripe stripe(machine);
  DriveHost host;
  host.buildStandard();
  ModulePages::Register(QStringLiteral("TForm_DSP"), [](QWidget* parent) { return new QWidget(parent); });
  const std::unique_ptr<void, void (*)(void*)> unregister(&host, [](void*) { ModulePages::Unregister(QStringLiteral("TForm_DSP")); });
  auto form = std::make_unique<TForm_SMART>();
  form->QuibThreadTimer1->setEnabled(false);
  form->resize(900, 640);
  form->show();
  form->AdvToolBarButton_RefreshDrivesClick();
  // The fixture's drives hold no partition table: each gets the machine's drive C.
  for (TTreeData_SMART& d : form->Drives_List)
    d.Partitions = QStringLiteral("C");
  int shown = 0;
  for (int i = 0; i < form->VirtualDrawTree_HDDS->topLevelItemCount(); ++i) {
    form->VirtualDrawTree_HDDS->setCurrentItem(form->VirtualDrawTree_HDDS->topLevelItem(i));
    QCoreApplication::processEvents();
    EXPECT_EQ(testkit::UnnamedControls(form.get()).join(u'\n').toStdString(), "") << i;
    for (int row = 0; row < 4; ++row) {
      TQuibUnicodeSTButton* b = form->QuibUnicodeSTButton_Overview_DSP[row];
      const QString text = form->HTMLabel_Overview_Partition[row]->HTMLText();
      if (!text.contains(u':'))
        continue;  // no partition in this row
      ++shown;
      const QChar letter = text.at(text.indexOf(u':') - 1);
      const QString expected = ModulePages::CaptionOfClass(QStringLiteral("TForm_DSP")) + QStringLiteral(" (") + letter + QStringLiteral(":)");
      EXPECT_EQ(QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name), expected);
    }
  }
  EXPECT_GT(shown, 0) << "no drive showed a partition row";
}

// The overview and the drive list speak the units of the partitions: a disk of 500,107 decimal
// megabytes reads in GiB, not as "500 GB" beside partitions in binary units.
TEST(FormSMART, TheDiskReadsInTheUnitsOfItsPartitions) {
  testkit::TestMachine machine;
  quib_apptools2::Detect();
  ASSERT_TRUE(machine.machine()->installShippedFiles());
  const MachineStripe stripe(machine);
  DriveHost host;
  host.buildStandard();
  auto form = std::make_unique<TForm_SMART>();
  form->QuibThreadTimer1->setEnabled(false);
  form->resize(900, 640);
  form->show();
  form->AdvToolBarButton_RefreshDrivesClick();
  ASSERT_FALSE(form->Drives_List.isEmpty());
  for (TTreeData_SMART& d : form->Drives_List) {
    d.Partitions = QStringLiteral("C");
    d.SizeMB = 500107;
    d.SizeGB = 500;
  }
  form->VirtualDrawTree_HDDS->setCurrentItem(nullptr);
  form->VirtualDrawTree_HDDS->setCurrentItem(form->VirtualDrawTree_HDDS->topLevelItem(0));
  QCoreApplication::processEvents();
  EXPECT_EQ(form->QuibLabelGDIP_Overview_Size->text(), QStringLiteral(u"466\u00A0GB"));  // 465.76 GiB
  for (const QString& line : form->DriveListLines(form->Drives_List.first()))
    EXPECT_FALSE(line.contains(QStringLiteral("500 GB"))) << line.toStdString();
}
