#include "cleaners/tests/CleanerGuiTestKit.h"

#include "cleaners/drive/nogui_DC.h"
#include "foundation/ProjectMessages.h"
#include "foundation/VirtualTree.h"
#include "foundation/global.h"
#include "foundation/nogui_OptionsLists.h"

#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace cleanertest {

// The flag is ignored: either value loads all three lists.
void LoadDriveCleanerLists(testkit::OptionsStandIn& o, bool) {
  TDriveCleaner reader;
  reader.Load_Ini_into_Tree(o.VirtualDrawTree_DC_Types->Model(), OptionsLists::DataFile(u"dc.ini"_s),
                            win::HKEY_LOCAL_MACHINE, global::OptionsKey + u"\\dc-types"_s);
  // Copied out because the reader ends with this function.
  o.IniValid = reader.IniValid;
  OptionsLists::Load_AusnahmeListen_FromFiles(OptionsLists::DataFile(u"DC-Files2.txt"_s),
                                              OptionsLists::DataFile(u"DC-Folders2.txt"_s), o.AusnahmenFiles,
                                              o.AusnahmenOrdner);
  o.rebuildAusnahmenListView();
  // Rows are appended below, so a second load would otherwise double them.
  o.ListView_DC_EmptyFolders->clear();
  for (const OptionsLists::EmptyFolderEntry& e :
       OptionsLists::LoadEmptyFolders(ProjectMessages::MESSAGE_DC_EMPTYFOLDERS_UNLIMITED)) {
    // The parent tree appends the item and owns it.
    auto* item = new QTreeWidgetItem(o.ListView_DC_EmptyFolders);
    item->setText(0, e.path);
    item->setText(1, e.depthText);
    // Set for unticked roots too, since Qt draws no box without a check state.
    item->setCheckState(0, e.ticked ? Qt::Checked : Qt::Unchecked);
  }
}

} // namespace cleanertest
