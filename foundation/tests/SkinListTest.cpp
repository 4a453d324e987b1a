/*
 * Tests the list in which a skin is chosen: filling it from the skin folders, drawing its rows and
 * storing the choice as the registry value UseSkin. The fixture puts skin folders on a test
 * machine, and the tests set the registry value, call the SkinList functions on a plain
 * QListWidget and read the value or the pixels back. The active skin must be resolved before the
 * list is filled, since filling selects it.
 */
#include "foundation/SkinList.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_REG.h"
#include "platform/Machine.h"
#include "tests/testkit/TestMachine.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Initialised before any test runs, so the path has to be available without a TestMachine.
const QString kSkins = platform::Machine::appFolderWindowsPath() + QStringLiteral("\\skins");

// Each test gets a fresh machine with three folders: a skin with a title, a skin whose title is
// present but empty, and a folder without skin.ini, which must not be listed.
class SkinListBox : public ::testing::Test {
protected:
  void SetUp() override {
    machine.writeFile(kSkins + QStringLiteral("\\default\\skin.ini"), "[SkinInfo]\r\nDisplayName=Standard\r\n");
    machine.writeFile(kSkins + QStringLiteral("\\Dark\\skin.ini"), "[SkinInfo]\r\nDisplayName=\r\n");
    machine.writeFile(kSkins + QStringLiteral("\\NoSkin\\readme.txt"), "x");
  }
  QString useSkin() const {
    return quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("UseSkin"));
  }
  // Asked apart from the text, because a deleted value and one stored empty are different
  // outcomes.
  bool useSkinExists() const {
    return quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("UseSkin"));
  }
  testkit::TestMachine machine;
};

QStringList texts(const QListWidget& list) {
  QStringList out;
  for (int i = 0; i < list.count(); ++i) out << list.item(i)->text();
  return out;
}

} // namespace

TEST_F(SkinListBox, FillListsSkinsAndSelectsTheActiveOneIgnoringCase) {
  quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("UseSkin"),
                            QStringLiteral("dark"));
  nogui_skinSelector::Skin_ResolveFolder();  // the folder exists as "Dark": SkinFolder ends in "dark"
  QListWidget list;
  // An entry from before the fill, which must be gone afterwards.
  list.addItem(QStringLiteral("stale"));
  // The view hears of no change of its current item: it would tell screen readers that the item
  // took the focus, at every start, in a window nobody opened.
  int noticed = 0;
  QObject::connect(list.selectionModel(), &QItemSelectionModel::currentChanged, [&] { ++noticed; });
  SkinList::SkinList_Fill(&list);
  EXPECT_EQ(noticed, 0);
  QStringList names = texts(list);
  // Sorted so that the order of the folder listing does not matter; the sort is case-sensitive and
  // puts "Dark" before "default".
  names.sort();
  EXPECT_EQ(names, (QStringList{QStringLiteral("Dark"), QStringLiteral("default")}));
  ASSERT_NE(list.currentItem(), nullptr);
  EXPECT_EQ(list.currentItem()->text(), QStringLiteral("Dark"));
  EXPECT_TRUE(list.currentItem()->isSelected());
  // Reached by Tab, the list keeps the skin in use.
  QWidget window;
  // Takes the focus first, so that the list then really gains it, with Tab as the reason.
  auto* before = new QLineEdit(&window);
  list.setParent(&window);
  list.setGeometry(0, 30, 300, 200);
  window.show();
  before->setFocus(Qt::OtherFocusReason);
  list.setFocus(Qt::TabFocusReason);
  EXPECT_EQ(list.currentItem()->text(), QStringLiteral("Dark"));
  EXPECT_TRUE(list.currentItem()->isSelected());
  // The list lives on the stack and the window is destroyed before it. Still a child, it would be
  // deleted by the window and then destroyed a second time.
  list.setParent(nullptr);
  EXPECT_EQ(list.itemDelegate()->sizeHint(QStyleOptionViewItem(), list.model()->index(0, 0)).height(), 92);
  SkinList::SkinList_SaveChoice(&list);
  // The stored text is now the folder's own spelling, "Dark", in place of the "dark" written at
  // the start.
  EXPECT_EQ(useSkin(), QStringLiteral("Dark"));
}

TEST_F(SkinListBox, SavingWithNothingSelectedDeletesTheChoice) {
  quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("UseSkin"),
                            QStringLiteral("Dark"));
  QListWidget list;
  // Adding an item makes none current, so the list has an entry but no choice, and the value
  // written above must go.
  list.addItem(QStringLiteral("Dark"));
  SkinList::SkinList_SaveChoice(&list);
  EXPECT_FALSE(useSkinExists());
  QListWidget empty;
  // An empty list with the value already deleted: saving again must leave it absent.
  SkinList::SkinList_SaveChoice(&empty);
  EXPECT_FALSE(useSkinExists());
}

TEST_F(SkinListBox, DrawingAnEntryWithAnEmptyDisplayNameDrawsNoTitle) {
  QListWidget list;
  list.addItem(QStringLiteral("Dark"));
  list.addItem(QStringLiteral("default"));
  // Paints one row into a white image of the row height, 92, so that whatever is not white was
  // drawn.
  auto draw = [&](int index) {
    QImage img(300, 92, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setBrush(Qt::white);
    p.setPen(Qt::black);
    SkinList::SkinList_DrawItem(&p, &list, index, img.rect());
    p.end();
    return img;
  };
  // Looks for ink only in rows 20 to 33 from x = 140 on, where the title goes; other parts of the
  // row do not count.
  auto inkInTitleLine = [](const QImage& img) {
    for (int y = 20; y < 34; ++y)
      for (int x = 140; x < 300; ++x)
        if (img.pixel(x, y) != qRgb(255, 255, 255)) return true;
    return false;
  };
  EXPECT_FALSE(inkInTitleLine(draw(0)));  // DisplayName present but empty
  // Also proves that the searched area is the right one: without ink here, the empty result for
  // "Dark" would mean nothing.
  EXPECT_TRUE(inkInTitleLine(draw(1)));   // "Standard"
}
