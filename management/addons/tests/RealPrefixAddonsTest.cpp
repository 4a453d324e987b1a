// Internet Explorer add-ons on a prefix made by Wine itself, registered by Wine's own reg.exe
// and naming Wine's own libraries: listed once per view with the texts of their version
// resources when the layer finds them, and removed from the view they were found in.
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "management/addons/nogui_Toolbars.h"
#include "platform/Machine.h"
#include "tests/testkit/RealPrefix.h"

#include <gtest/gtest.h>

namespace {

TEST(RealPrefixAddons, InternetExplorerEntriesOfWinesReg) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix prefix;
  const QString bho = QStringLiteral("{5C1A7E1B-0000-4000-8000-00000000B401}");
  const QString toolbar = QStringLiteral("{5C1A7E1B-0000-4000-8000-00000000B402}");
  const QString bhoKey = QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\explorer\\Browser Helper Objects\\") + bho;
  const QList<QStringList> adds = {
      {QStringLiteral("reg"), QStringLiteral("add"), bhoKey, QStringLiteral("/ve"), QStringLiteral("/d"), QStringLiteral("Helper"), QStringLiteral("/f"), QStringLiteral("/reg:64")},
      {QStringLiteral("reg"), QStringLiteral("add"), QStringLiteral("HKLM\\Software\\Classes\\CLSID\\") + bho + QStringLiteral("\\InprocServer32"),
       QStringLiteral("/ve"), QStringLiteral("/d"), QStringLiteral("C:\\windows\\system32\\shdocvw.dll"), QStringLiteral("/f"), QStringLiteral("/reg:64")},
      {QStringLiteral("reg"), QStringLiteral("add"), QStringLiteral("HKLM\\Software\\Microsoft\\Internet Explorer\\Toolbar"), QStringLiteral("/v"),
       toolbar, QStringLiteral("/d"), QStringLiteral("Wine toolbar"), QStringLiteral("/f"), QStringLiteral("/reg:32")},
      {QStringLiteral("reg"), QStringLiteral("add"), QStringLiteral("HKLM\\Software\\Classes\\CLSID\\") + toolbar + QStringLiteral("\\InprocServer32"),
       QStringLiteral("/ve"), QStringLiteral("/d"), QStringLiteral("C:\\windows\\syswow64\\ieframe.dll"), QStringLiteral("/f"), QStringLiteral("/reg:32")},
  };
  for (const QStringList& args : adds)
    ASSERT_EQ(prefix.wine(args), 0) << qPrintable(args.join(u' '));
  prefix.waitServerEnd();

  auto machine = prefix.open();
  quib_apptools2::Detect();
  global::InteractiveUserSID.clear();
  TToolBars m;
  m.Search_IE_Toolbars(true);
  m.Search_IE_BHO(true);
  m.Search_IE_Toolbars(false);
  m.Search_IE_BHO(false);
  const TTreeData_ToolBar* foundBho = nullptr;
  const TTreeData_ToolBar* foundToolbar = nullptr;
  for (const TTreeData_ToolBar& d : m.Items) {
    if (d.CLSID == bho)
      foundBho = &d;
    if (d.CLSID == toolbar)
      foundToolbar = &d;
  }
  ASSERT_NE(foundBho, nullptr);
  ASSERT_NE(foundToolbar, nullptr);
  EXPECT_FALSE(foundBho->is_32Bit);
  EXPECT_TRUE(foundToolbar->is_32Bit);
  EXPECT_EQ(foundBho->DisplayName, QStringLiteral("Helper"));
  EXPECT_EQ(foundToolbar->DisplayName, QStringLiteral("Wine toolbar"));
  std::printf("BHO: %s | %s | %s\n", qPrintable(foundBho->FileDesc), qPrintable(foundBho->FileCompany), qPrintable(foundBho->FileVersion));

  qint64 files = 0, bytes = 0, keys = 0, values = 0, other = 0;
  const TTreeData_ToolBar tb = *foundToolbar;
  EXPECT_TRUE(m.UninstallThis(tb, files, bytes, keys, values, other));
  EXPECT_EQ(values, 1);
  EXPECT_FALSE(quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Wow6432Node\\Microsoft\\Internet Explorer\\Toolbar"), toolbar));
}

} // namespace
