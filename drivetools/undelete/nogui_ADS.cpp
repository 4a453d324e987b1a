/*
 * Reads a drive's folder tree through the undelete library and fills the tree model with one row
 * per named stream found on files that are not deleted. A search empties the model, releases the
 * volumes and snapshots of the previous one, then opens each drive, takes a snapshot and walks its
 * records recursively. Volumes and snapshots sit in slots by drive letter, and the library's
 * export table is needed to release them, so the DLL is unloaded last. A global abort flag, polled
 * by the library's callback and by the walk, ends a scan early.
 */
#include "drivetools/undelete/nogui_ADS.h"

#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "foundation/ShownText.h"
#include "platform/WinFile.h"

#include <QDebug>

using namespace Qt::StringLiterals;
using namespace undelete;

namespace {

const TTreeData_ADS* recADS(const TVirtualNode* n) { return n ? n->Data<TTreeData_ADS>() : nullptr; }

bool stoppedADS() { return global::AbortRequested.load(); }

} // namespace

TADS_Scanner::TADS_Scanner(TVirtualTreeModel* Tree, const std::function<void(const QString&)>& OnLoadError) : FTree(Tree) {
  DLLHandle = win::LoadLibraryW(quib_apptools2::AppFolder + u"\\undelete.dll"_s);
  if (!DLLHandle) {
    if (OnLoadError)
      OnLoadError(u"Error loading Undelete-DLL! Handle=0 ?"_s);
    return;
  }
  // Without this entry point table() returns null, and a search then clears the list and returns
  // false.
  Vedidavur = reinterpret_cast<TUndeleteDLLEntryW>(win::GetProcAddress(DLLHandle, "UndeleteDLLEntryW"));
  if (!Vedidavur && OnLoadError)
    OnLoadError(u"Error in accessing Undelete.dll!"_s);
  // The lambda holds this object, so the tree must not be sorted through it once the scanner is
  // gone.
  if (FTree)
    FTree->OnCompareNodes = [this](const TVirtualNode* a, const TVirtualNode* b, int column) {
      return DefaultEvent_CompareNodes(a, b, column);
    };
}

// The order matters: releasing snapshots and volumes calls functions inside the DLL, so it must
// still be loaded.
TADS_Scanner::~TADS_Scanner() {
  Free_VolumesAndSnapshots();
  if (DLLHandle)
    win::FreeLibrary(DLLHandle);
}

// Frees each snapshot before the volume it was made from. The slots are set to null even without a
// table, so a second call finds nothing left to free.
void TADS_Scanner::Free_VolumesAndSnapshots() {
  for (int i = 0; i < 26; ++i) {
    if (table()) {
      if (SNAPSHOTS[i])
        table()->FreeSnapshot(SNAPSHOTS[i]);
      if (VOLUMES[i]) {
        table()->CloseVolume(VOLUMES[i]);
        table()->FreeVolume(VOLUMES[i]);
      }
    }
    SNAPSHOTS[i] = nullptr;
    VOLUMES[i] = nullptr;
  }
}

// Takes letters such as "CD" or a single drive such as "c:". The first drive that cannot be opened
// ends the whole search with false, while rows of drives already read stay in the tree. Input
// without a letter from A to Z also gives false.
bool TADS_Scanner::SearchDriveLetters(const QString& SearchOnThisDrives) {
  if (FTree)
    FTree->Clear();
  Free_VolumesAndSnapshots();
  if (!table())
    return false;
  QString letters = SearchOnThisDrives.toUpper();
  // "C:" is cut to "C", so the colon does not count as a second drive in the progress range.
  if (letters.size() >= 2 && letters[1] == u':')
    letters = letters.left(1);
  bool any = false;
  for (int i = 0; i < letters.size(); ++i) {
    const QChar letter = letters[i];
    if (letter < u'A' || letter > u'Z')
      continue;
    const int slot = letter.unicode() - u'A';
    // Each character owns 1000 steps: with "CD", drive C starts at 0 and drive D at 1000 of 2000.
    Progress_CurrentStartPosition = i * 1000;
    m_barMaximum = int(letters.size()) * 1000;
    const QString failed = QString(ProjectMessages::MESSAGE_VEDIDAVUR_DRIVEFAILED).replace(u"%1"_s, QString(letter) + u':');
    VOLUMES[slot] = table()->NewVolume();
    if (!VOLUMES[slot]) {
      if (OnError)
        OnError(u"NewVolume failed!"_s);
      return false;  // said why; no "nothing found" after it
    }
    const std::u16string rootPath = QString(QString(letter) + u":\\"_s).toStdU16String();
    if (!table()->OpenVolume(VOLUMES[slot], rootPath.c_str())) {
      if (OnWarning)
        OnWarning(failed);
      return false;  // said why; no "nothing found" after it
    }
    SNAPSHOTS[slot] = table()->NewSnapshot(VOLUMES[slot]);
    if (!SNAPSHOTS[slot]) {
      if (OnWarning)
        OnWarning(failed);
      // The slot is emptied after the release, otherwise the next Free_VolumesAndSnapshots would
      // close and free the same volume again.
      table()->CloseVolume(VOLUMES[slot]);
      table()->FreeVolume(VOLUMES[slot]);
      VOLUMES[slot] = nullptr;
      return false;  // said why; no "nothing found" after it
    }
    // A stop left over from earlier work would make the callback and Add_StreamsToTree give up at
    // once.
    global::AbortRequested = false;
    if (ProgressBar)
      ProgressBar(Progress_CurrentStartPosition, m_barMaximum);
    if (ProcessMessages)
      ProcessMessages();
    TFILE_RECORD* root = nullptr;
    // The object's address travels as userdata, which is how the static callback finds its way
    // back to this scanner.
    table()->UpdateSnapshot(SNAPSHOTS[slot], 1, &root, &TADS_Scanner::ADS_UpdateProgress, reinterpret_cast<quintptr>(this),
                            nullptr);
    if (root && FTree) {
      std::vector<std::any> rows;
      Add_StreamsToTree(root, QString(letter) + u":\\"_s, &rows);
      // The row count before the insertion marks where this drive's rows begin, so only the new
      // ones are given a check box.
      const int first = FTree->RootNodeCount();
      FTree->AddChildren(nullptr, std::move(rows));
      auto& children = FTree->RootNode()->children;
      for (std::size_t k = std::size_t(first); k < children.size(); ++k)
        children[k]->checkType = TCheckType::ctCheckBox;
    }
    any = true;
  }
  if (ProgressBar)
    ProgressBar(0, -1);
  return any;
}

// Descends from a folder record and appends to Rows, which the whole recursion shares; the caller
// hands them to the tree in one go. Path must end with a backslash, because names are simply
// appended to it.
void TADS_Scanner::Add_StreamsToTree(const TFILE_RECORD* Record, const QString& Path, std::vector<std::any>* Rows) {
  if (stoppedADS() || !Record)
    return;
  const QString upperPath = Path.toUpper();
  // These folders are left out with everything below them, unlike the ones under skipPath, whose
  // own files are not listed but whose subfolders are still entered.
  if (upperPath.contains(u":\\RECYCLE"_s) || upperPath.contains(u":\\$RECYCLE"_s) || upperPath.contains(u":\\DIRECTORY"_s))
    return;
  const bool skipPath = upperPath.contains(u"{ALL DELETED FILES}"_s) || upperPath.contains(u"SYSTEM VOLUME INFORMATION"_s) ||
                        upperPath.contains(u"TEMPORARY INTERNET FILES"_s);
  for (win::DWORD i = 0; i < Record->NumDirItems && Record->DirItems; ++i) {
    const TDIR_ITEM& item = Record->DirItems[i];
    const TFILE_RECORD* r = item.aRecord;
    if (!r || !item.FileName || !item.FileName->Name)
      continue;
    // Most files have no named stream: their names are not looked at.
    bool named = false;
    for (const TDATA_STREAM* s = r->Streams; s && !named; s = s->Next)
      named = s->Name && *s->Name;
    // Folders pass even without a named stream, because they still have to be entered below.
    if (!named && !r->IsDir)
      continue;
    const QString name = QString::fromUtf16(item.FileName->Name);
    if (!(r->Flags & FLAG_DELETED) && !r->IsDir && !skipPath && name.trimmed().toUpper() != u"THUMBS.DB") {
      for (const TDATA_STREAM* s = r->Streams; s; s = s->Next) {
        // The unnamed stream is the file's ordinary content and gets no row. A file with two named
        // streams gets two rows with the same FullPath.
        if (!s->Name || !*s->Name)
          continue;
        TTreeData_ADS d;
        d.StreamName = QString::fromUtf16(s->Name).trimmed();
        d.Size = qint64(s->Size);
        d.FullPath = Path + name;
        d.Known = is_Known_Stream(d.StreamName);
        Rows->emplace_back(std::move(d));
      }
    }
    if (r->IsDir)
      Add_StreamsToTree(r, Path + name + u'\\', Rows);
  }
}

// Sums over the top-level rows, where all streams are placed. Either pointer may be null when the
// caller needs just one of the values.
void TADS_Scanner::GetCurrent_Checked_Values(qint64* checkedItems, qint64* checkedBytes) const {
  qint64 items = 0, bytes = 0;
  if (FTree)
    for (const auto& n : const_cast<TVirtualTreeModel*>(FTree)->RootNode()->children)
      if (n->checkState == TCheckState::csCheckedNormal || n->checkState == TCheckState::csCheckedPressed) {
        ++items;
        bytes += recADS(n.get())->Size;
      }
  if (checkedItems)
    *checkedItems = items;
  if (checkedBytes)
    *checkedBytes = bytes;
}

namespace {
// With contains set, the name may stand anywhere in the stream name; otherwise the whole name must
// match. Names are written in upper case because findKnown compares them with the upper-cased
// stream name.
struct KnownStream {
  const char16_t* name;
  QString* description;
  bool contains = false;
};
const std::vector<KnownStream>& knownStreams() {
  namespace PM = ProjectMessages;
  // The table keeps the addresses of the messages, not copies, so DescriptionOf returns whatever
  // text they hold at the time of the call.
  static const std::vector<KnownStream> k = {
      {u"ZONE.IDENTIFIER", &PM::MESSAGEHTML_ADS_STATUS_SELECTED_ZONEIDENTIFIER},
      {u"FAVICON", &PM::MESSAGEHTML_ADS_STATUS_SELECTED_FAVICON},
      {u"SUMMARYINFORMATION", &PM::MESSAGEHTML_ADS_STATUS_SELECTED_SUMMARYINFORMATION, true},
      {u"{4C8CC155-6C1E-11D1-8E41-00C04FB9386D}", &PM::MESSAGEHTML_ADS_STATUS_SELECTED_SUMMARYINFORMATION},
      {u"ENCRYPTABLE", &PM::MESSAGEHTML_ADS_STATUS_SELECTED_ENCRYPTABLE},
      {u"KAVICHS", &PM::MESSAGEHTML_ADS_STATUS_SELECTED_KAVICHS},
      {u"AFP_AFPINFO", &PM::MESSAGEHTML_ADS_STATUS_SELECTED_AFP_AFPINFO},
      {u"OECUSTOMPROPERTY", &PM::MESSAGEHTML_ADS_STATUS_SELECTED_OECUSTOMPROPERTY},
      {u"WOFCOMPRESSEDDATA", &PM::MESSAGEHTML_ADS_STATUS_SELECTED_WOFCOMPRESSEDDATA},
      {u"CSCBITMAPSTREAM", &PM::MESSAGEHTML_ADS_STATUS_SELECTED_CSCBITMAPSTREAM},
  };
  return k;
}
// The first matching entry wins. "Zone.Identifier" becomes "ZONE.IDENTIFIER" and matches whole,
// while "xSummaryInformation" matches through contains.
const KnownStream* findKnown(const QString& streamName) {
  const QString upper = streamName.toUpper();
  for (const KnownStream& k : knownStreams()) {
    const QString n = QString::fromUtf16(k.name);
    if (k.contains ? upper.contains(n) : upper == n)
      return &k;
  }
  return nullptr;
}
} // namespace

bool TADS_Scanner::is_Known_Stream(const QString& StreamName) { return findKnown(StreamName) != nullptr; }

QString TADS_Scanner::DescriptionOf(const QString& StreamName) {
  const KnownStream* k = findKnown(StreamName);
  return k ? *k->description : ProjectMessages::MESSAGEHTML_ADS_STATUS_SELECTED_UNKNOWN;
}

int TADS_Scanner::ADS_Count_UnknownStreams(TVirtualTreeModel* Tree) {
  int n = 0;
  if (Tree)
    for (const auto& c : Tree->RootNode()->children)
      if (recADS(c.get()) && !recADS(c.get())->Known)
        ++n;
  return n;
}

// Compares the stored row data instead of the shown text, so sizes sort as numbers and names
// without regard to case.
int TADS_Scanner::DefaultEvent_CompareNodes(const TVirtualNode* Node1, const TVirtualNode* Node2, int Column) const {
  const TTreeData_ADS* a = recADS(Node1);
  const TTreeData_ADS* b = recADS(Node2);
  if (!a || !b)
    return 0;
  auto cmp = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : -1); };
  switch (Column) {
  case 0: return cmp(a->StreamName.toUpper(), b->StreamName.toUpper());
  case 1: return cmp(a->Size, b->Size);
  case 2: return cmp(a->FullPath.toUpper(), b->FullPath.toUpper());
  default: return 0;
  }
}

QString TADS_Scanner::SizeText(qint64 Size) { return ShownText::Bytes(Size); }

// Called by the library during UpdateSnapshot. Command 0 is the one that reports a stop, by
// returning 1 once the abort flag is set; pumping messages first lets a click on Stop set that
// flag in time.
LongBool TADS_Scanner::ADS_UpdateProgress(win::DWORD cmd, const char16_t*, win::DWORD progress, quintptr userdata) {
  auto* self = reinterpret_cast<TADS_Scanner*>(userdata);
  switch (cmd) {
  case 0:
    if (self && self->ProcessMessages)
      self->ProcessMessages();
    return stoppedADS() ? 1 : 0;
  case 1:
    if (self && self->ProcessMessages)
      self->ProcessMessages();
    return 1;
  case 2:
    // The library's progress is added to the drive's start: 250 on the second of two drives shows
    // as 1250 of 2000.
    if (self && self->ProgressBar)
      self->ProgressBar(self->Progress_CurrentStartPosition + int(progress), self->m_barMaximum);
    if (self && self->ProcessMessages)
      self->ProcessMessages();
    return 1;
  case 3: return 1;
  default: return 0;
  }
}
