/*
 * Reads a drive's folder records through a library loaded at run time and keeps them as a tree of
 * TTreeData_DSP nodes. DO_Drive sets the order: Scan_Volume builds the tree with direct counts
 * only, then the three Count methods add up the figures from the drive's node downwards. CellText,
 * BarShare and the comparison read these finished figures; the shares also need TotalSize and, for
 * column 5, Current_RootNode. A global flag stops the scan between entries, and the totals are
 * then formed from the nodes already there.
 */
#include "drivetools/diskspace/nogui_DiskSpaceExplorer.h"

#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "platform/WinFile.h"

#include <QDebug>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

TTreeData_DSP* rec(TVirtualNode* n) { return n ? n->Data<TTreeData_DSP>() : nullptr; }
const TTreeData_DSP* rec(const TVirtualNode* n) { return n ? n->Data<TTreeData_DSP>() : nullptr; }

// The hidden tree is not shown by any view while it is built: nodes go straight in, without a
// model signal per row.
TVirtualNode* addNode(TVirtualTreeModel* tree, TVirtualNode* parent, TTreeData_DSP&& data) {
  // A null parent means the top level of the tree.
  TVirtualNode* p = parent ? parent : tree->RootNode();
  auto node = std::make_unique<TVirtualNode>();
  node->data = std::move(data);
  node->parent = p;
  // Taken before the move; the node stays at this address when the vector of its siblings grows.
  TVirtualNode* raw = node.get();
  p->children.push_back(std::move(node));
  return raw;
}

// Polled by the folder walk and by the library's progress callback. It must be clear before a scan
// starts, or not even the drive's node is added.
bool stopped() { return global::AbortRequested.load(); }

// A number rounded to four significant digits, shown with Decimals places and group separators.
QString significant(double value, int decimals, const QLocale& locale) {
  // Zero is left out because it has no logarithm. Example: 12.3456 has magnitude 1, so the scale
  // is 100; 1234.56 rounds to 1235 and gives 12.35.
  if (value != 0) {
    const int magnitude = int(std::floor(std::log10(std::fabs(value))));
    const double scale = std::pow(10.0, 3 - magnitude);
    value = std::round(value * scale) / scale;
  }
  return ShownText::Decimal(value, decimals, locale);
}

// Visits a node before its children, at all depths; n itself is not visited.
void forEachNode(TVirtualNode* n, const std::function<bool(TVirtualNode*)>& visit) {
  for (auto& c : n->children) {
    if (!visit(c.get()))
      return;
    forEachNode(c.get(), visit);
  }
}

} // namespace

TDiskSpaceExplorer::TDiskSpaceExplorer(TVirtualTreeModel* Tree, const std::function<void(const QString&)>& OnLoadError)
    : FTree(Tree) {
  // On failure Vedidavur stays null, and Scan_Volume then leaves an empty tree.
  DLLHandle = win::LoadLibraryW(quib_apptools2::AppFolder + u"\\undelete.dll"_s);
  if (!DLLHandle) {
    if (OnLoadError)
      OnLoadError(u"Error loading Undelete-DLL! Handle=0 ?"_s);
    return;
  }
  Vedidavur = reinterpret_cast<undelete::TUndeleteDLLEntryW>(win::GetProcAddress(DLLHandle, "UndeleteDLLEntryW"));
  if (!Vedidavur && OnLoadError)
    OnLoadError(u"Error in accessing Undelete.dll!"_s);
  if (const auto version =
          reinterpret_cast<undelete::TUndeleteDLLGetVersion>(win::GetProcAddress(DLLHandle, "UndeleteDLLGetVersion"))) {
    const win::DWORD v = version();
    qDebug().noquote() << u"Vedidavur.dll ; Version = "_s + QString::number(v);
    // The major number is in the upper 16 bits, the other two in one byte each: 0x00020301 is
    // logged as 2.3.1.
    qDebug().noquote() << u"Vedidavur.dll ; Version = "_s + QString::number(v >> 16) + u'.' +
                              QString::number((v >> 8) & 0xFF) + u'.' + QString::number(v & 0xFF);
  }
}

// Vedidavur points into the library, so no scan may still be running here.
TDiskSpaceExplorer::~TDiskSpaceExplorer() {
  if (DLLHandle)
    win::FreeLibrary(DLLHandle);
}

void TDiskSpaceExplorer::DO_Drive(const QString& Drive) {
  Analysed_Drive = Drive;
  RootNode = nullptr;
  TotalFiles = 0;
  TotalFolders = 0;
  Scan_Volume(Drive);
  // The drive's own folder is the only top-level node. After a failed scan there is none, and the
  // three counts accept null and return 0.
  TVirtualNode* first = FTree->RootNodeCount() ? FTree->RootNode()->children.front().get() : nullptr;
  CountDirsInTree(FTree, first);
  CountFilesInTree(FTree, first);
  TotalSize = CountSizeInTree(FTree, first);
}

void TDiskSpaceExplorer::Scan_Volume(const QString& Path) {
  TotalSize = 0;
  TotalFiles = 0;
  TotalFolders = 0;
  // Frees all nodes, so node pointers kept from an earlier scan are invalid from here on.
  FTree->Clear();
  auto error = [&](const QString& text) {
    if (OnError)
      OnError(text);
  };
  // The table is asked for again before each call, as the library expects.
  auto table = [&]() { return Vedidavur ? Vedidavur() : nullptr; };
  if (!table())
    return;
  // From here each exit has to close and free the volume, and the snapshot too once it exists.
  void* volume = table()->NewVolume();
  if (!volume) {
    error(u"Error: Volume=nil"_s);
    return;
  }
  const std::u16string root = Path.toStdU16String();
  if (!table()->OpenVolume(volume, root.c_str())) {
    error(u"Error: OpenVolume failed"_s);
    table()->CloseVolume(volume);
    table()->FreeVolume(volume);
    return;
  }
  void* snapshot = table()->NewSnapshot(volume);
  if (!snapshot) {
    error(u"Error: NewSnapShot failed"_s);
    table()->CloseVolume(volume);
    table()->FreeVolume(volume);
    return;
  }
  if (ProgressBar)
    ProgressBar(0, 1100);
  undelete::TFILE_RECORD* rootRecord = nullptr;
  // The object travels as the user data, from which the static callback gets it back. If
  // rootRecord stays null, Add_FolderToTree adds nothing.
  table()->UpdateSnapshot(snapshot, 0x0D, &rootRecord, &TDiskSpaceExplorer::DSP_UpdateProgress,
                          reinterpret_cast<quintptr>(this), nullptr);
  RootNode = nullptr;
  QString path = Path;
  // Add_FolderToTree appends names directly to the path, so it has to end with a backslash.
  if (!path.endsWith(u'\\'))
    path += u'\\';
  // Runs while the snapshot is still held; the nodes copy path and size, so the tree does not need
  // it afterwards.
  Add_FolderToTree(rootRecord, path);
  table()->FreeSnapshot(snapshot);
  table()->CloseVolume(volume);
  table()->FreeVolume(volume);
  if (ProgressBar)
    ProgressBar(1100, 1100);
}

// Adds one folder and, by recursion, what lies below it. Path ends with a backslash, and RootNode
// names the parent node, null for the drive itself.
void TDiskSpaceExplorer::Add_FolderToTree(const undelete::TFILE_RECORD* Record, const QString& Path) {
  if (stopped() || !Record)
    return;
  ++TotalFolders;
  // Such a folder is counted, here and by its parent, but gets no node, and nothing below it is
  // read.
  if (Path.toUpper().contains(u"{ALL DELETED"_s) || (Record->Flags & undelete::FLAG_LEFT_OUT) ||
      (Record->Attr & win::FILE_ATTRIBUTE_REPARSE_POINT))
    return;
  TTreeData_DSP d;
  // "C:\Data\" is stored as "C:\Data", while the three characters of "C:\" stay whole.
  d.FullPath = Path.size() > 3 ? Path.left(Path.size() - 1) : Path;
  d.IsDir = true;
  TVirtualNode* folder = addNode(FTree, RootNode, std::move(d));
  folder->children.reserve(Record->NumDirItems);
  if (OnFolder)
    OnFolder(rec(folder)->FullPath);
  quint32 files = 0, folders = 0;
  for (win::DWORD i = 0; i < Record->NumDirItems && Record->DirItems; ++i) {
    const undelete::TDIR_ITEM& item = Record->DirItems[i];
    const undelete::TFILE_RECORD* r = item.aRecord;
    if (!r || !item.FileName || !item.FileName->Name || (r->Flags & undelete::FLAG_DELETED))
      continue;
    // Leaves the loop instead of the method, so the counts below are still stored.
    if (stopped())
      break;
    // Names are taken as the disk spells them: trimming would name another file. Viewed in
    // place: a copy per file cost as much as the node itself.
    const QStringView name(item.FileName->Name);
    if (name.isEmpty())
      continue;
    if (!r->IsDir) {
      TTreeData_DSP f;
      f.FullPath = Path + name;
      f.Size = qint64(undelete::DataSize(r));
      addNode(FTree, folder, std::move(f));
      ++files;
    } else {
      ++folders;
      // Set afresh before each call, because the recursion leaves RootNode on a deeper folder.
      RootNode = folder;
      Add_FolderToTree(r, Path + name + u'\\');
    }
  }
  // What was read before a stop is counted as it stands, so the part shown adds up.
  TotalFiles += files;
  TTreeData_DSP* fd = rec(folder);
  // Direct children only; the deeper levels are added by the Count methods.
  fd->Folders = folders;
  fd->Files = files;
}

// Adds the children's totals to the direct count already stored: 2 direct subfolders, one of them
// with 3 below it, give 5. It may run only once per scan, since a second run would add them again.
// CountFilesInTree works the same way.
quint32 TDiskSpaceExplorer::CountDirsInTree(TVirtualTreeModel* Tree, TVirtualNode* StartNode) {
  TTreeData_DSP* d = rec(StartNode);
  if (!d)
    return 0;
  for (auto& c : StartNode->children)
    if (rec(c.get())->IsDir)
      d->Folders += CountDirsInTree(Tree, c.get());
  return d->Folders;
}

quint32 TDiskSpaceExplorer::CountFilesInTree(TVirtualTreeModel* Tree, TVirtualNode* StartNode) {
  TTreeData_DSP* d = rec(StartNode);
  if (!d)
    return 0;
  for (auto& c : StartNode->children)
    if (rec(c.get())->IsDir)
      d->Files += CountFilesInTree(Tree, c.get());
  return d->Files;
}

// Unlike the two counts, this replaces the stored folder size, so it can be repeated.
qint64 TDiskSpaceExplorer::CountSizeInTree(TVirtualTreeModel* Tree, TVirtualNode* StartNode) {
  TTreeData_DSP* d = rec(StartNode);
  if (!d)
    return 0;
  qint64 total = 0;
  for (auto& c : StartNode->children) {
    TTreeData_DSP* cd = rec(c.get());
    total += cd->IsDir ? CountSizeInTree(Tree, c.get()) : cd->Size;
  }
  d->Size = total;
  return total;
}

TVirtualNode* TDiskSpaceExplorer::FindRootNodeForDir(const QString& Dir) const { return FindNodeForThis(true, Dir); }

// Compares whole paths without regard to case. A folder must be given as it is stored, without a
// trailing backslash except for a drive root; null means no match.
TVirtualNode* TDiskSpaceExplorer::FindNodeForThis(bool is_Dir, const QString& FullPath) const {
  TVirtualNode* found = nullptr;
  forEachNode(FTree->RootNode(), [&](TVirtualNode* n) {
    const TTreeData_DSP* d = rec(n);
    if (d && d->IsDir == is_Dir && d->FullPath.compare(FullPath, Qt::CaseInsensitive) == 0) {
      found = n;
      return false;
    }
    return true;
  });
  return found;
}

// Flattens files from all depths into one level of copied records. Target is emptied first, so it
// must not be the same tree as Source.
void TDiskSpaceExplorer::Copy_All_Files(TVirtualTreeModel* Source, TVirtualTreeModel* Target) {
  Target->Clear();
  std::vector<std::any> files;
  forEachNode(Source->RootNode(), [&](TVirtualNode* n) {
    const TTreeData_DSP* d = rec(n);
    if (d && !d->IsDir)
      files.emplace_back(*d);
    return true;
  });
  Target->AddChildren(nullptr, std::move(files));
}

int TDiskSpaceExplorer::DefaultEvent_CompareNodes(const TVirtualNode* Node1, const TVirtualNode* Node2,
                                                  int Column) const {
  const TTreeData_DSP* a = rec(Node1);
  const TTreeData_DSP* b = rec(Node2);
  if (!a || !b)
    return 0;
  // Returns -1 for the larger figure, so 500 sorts before 200.
  auto larger = [](auto x, auto y) { return x > y ? -1 : (x < y ? 1 : 0); };
  switch (Column) {
  case 0: {
    const int c = QString::localeAwareCompare(a->FullPath.toUpper(), b->FullPath.toUpper());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  case 1: return larger(a->Folders, b->Folders);
  case 2: return larger(a->Files, b->Files);
  // Both share columns divide Size by one common reference, so ordering by Size orders them too.
  case 3:
  case 4:
  case 5: return larger(a->Size, b->Size);
  default: return 0;
  }
}

double TDiskSpaceExplorer::Share(qint64 Size, qint64 Reference) {
  return Reference == 0 ? 0.0 : double(Size) * 100.0 / double(Reference);
}

QString TDiskSpaceExplorer::ShareText(double Share, const QLocale& Locale) { return significant(Share, 3, Locale); }

QString TDiskSpaceExplorer::SizeText(qint64 Size, const QLocale& Locale) { return ShownText::Bytes(Size, Locale); }

QString TDiskSpaceExplorer::CellText(const TVirtualNode* Node, int Column, const QLocale& Locale) const {
  const TTreeData_DSP* d = rec(Node);
  if (!d)
    return {};
  switch (Column) {
  case 0: {
    if (!CURRENT_FILTER.isEmpty() || FLAG_SHOW_FULLPATH)
      return d->FullPath;
    // "C:\Data\a.txt" gives "a.txt"; "C:\" leaves nothing after its backslash and is shown whole,
    // as is a text without any backslash.
    const QString last = d->FullPath.mid(d->FullPath.lastIndexOf(u'\\') + 1);
    return last.isEmpty() ? d->FullPath : last;
  }
  case 1: return QString::number(d->Folders);
  case 2: return QString::number(d->Files);
  case 3: return SizeText(d->Size, Locale);
  case 4: return TotalSize == 0 ? QString() : ShareText(Share(d->Size, TotalSize), Locale);
  case 5: {
    const TTreeData_DSP* current = rec(Current_RootNode);
    if (!current || TotalSize == 0)
      return {};
    return ShareText(Share(d->Size, current->Size), Locale);
  }
  default: return {};
  }
}

// Uses the same shares as CellText, but unrounded, and gives 0 where that leaves the cell empty.
double TDiskSpaceExplorer::BarShare(const TVirtualNode* Node, int Column) const {
  const TTreeData_DSP* d = rec(Node);
  const TTreeData_DSP* current = rec(Current_RootNode);
  if (!d)
    return 0;
  switch (Column) {
  case 0:
    if (FLAG_NAMEBALKEN == 1)
      return Share(d->Size, TotalSize);
    if (FLAG_NAMEBALKEN == 2)
      return current ? Share(d->Size, current->Size) : 0;
    return 0;
  case 4: return Share(d->Size, TotalSize);
  case 5: return current && TotalSize ? Share(d->Size, current->Size) : 0;
  default: return 0;
  }
}

// Called back during UpdateSnapshot. Command 0 passes on the stop flag, and command 2 moves the
// bar on the same 1100 scale that Scan_Volume uses.
undelete::LongBool TDiskSpaceExplorer::DSP_UpdateProgress(win::DWORD cmd, const char16_t*, win::DWORD progress,
                                                         quintptr userdata) {
  auto* self = reinterpret_cast<TDiskSpaceExplorer*>(userdata);
  switch (cmd) {
  case 0: return stopped() ? 1 : 0;
  case 1:
  case 3: return 1;
  case 2:
    if (self && self->ProgressBar)
      self->ProgressBar(int(progress), 1100);
    return 1;
  default: return 0;
  }
}

// Node must still be alive with its parent pointer set. The walk up ends at the first ancestor
// without a record.
void TDiskSpaceExplorer::SubtractFromAncestors(TVirtualNode* Node) {
  const TTreeData_DSP* d = rec(Node);
  if (!d)
    return;
  for (TVirtualNode* p = Node->parent; p; p = p->parent) {
    TTreeData_DSP* pd = rec(p);
    if (!pd)
      break;
    pd->Size -= d->Size;
    if (d->IsDir) {
      // The extra 1 is the folder itself: removing one with 3 folders below it takes off 4. The
      // minimum keeps the unsigned counts from wrapping below zero.
      pd->Folders -= std::min(pd->Folders, d->Folders + 1);
      pd->Files -= std::min(pd->Files, d->Files);
    } else {
      pd->Files -= std::min<quint32>(pd->Files, 1);
    }
  }
}
