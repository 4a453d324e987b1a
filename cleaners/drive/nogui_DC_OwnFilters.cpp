/*
 * Moves user filters between the tree's top-level nodes and an INI file, and builds the texts
 * shown for them. Saving writes one section per node, with the display name as section name.
 * Loading looks each section up by that name, then has the cleaner edit the node found or add a
 * new one. The name is therefore the only link between file and tree, and it is compared without
 * regard to case in both.
 */
#include "cleaners/drive/nogui_DC_OwnFilters.h"

#include "cleaners/drive/nogui_DC.h"
#include "cleaners/drive/nogui_DC_Ini.h"
#include "foundation/ProjectMessages.h"
#include "foundation/nLang3.h"
#include "platform/Locale.h"
#include "platform/OsInfo.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;

namespace nogui_DC_OwnFilters {

namespace {
bool isChecked(const TVirtualNode* n) { return n->checkState == TCheckState::csCheckedNormal; }
QString bit(bool b) { return b ? u"1"_s : u"0"_s; }
} // namespace

QByteArray EncodeText(const QStringList& lines) {
  const QString text = lines.join(u"\r\n"_s) + u"\r\n"_s;
  const QByteArray ansi = platform::Locale::unicodeToAnsi(text);
  // The round trip shows whether the code page holds every character: one that was replaced comes
  // back different, and the whole text is then written as UTF-8. The byte-order mark tells the
  // reader which of the two it has.
  if (platform::Locale::ansiToUnicode(ansi) == text)
    return ansi;
  return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

// Looks only at the top level and returns the first match. Nodes without a filter record are
// passed over.
TVirtualNode* OwnFilters_FindNode(const QString& Name, TVirtualTreeModel* Tree) {
  if (!Tree)
    return nullptr;
  for (const auto& n : Tree->RootNode()->children)
    if (const auto* t = n->Data<TTreeData_DC_Type>(); t && t->Display.compare(Name, Qt::CaseInsensitive) == 0)
      return n.get();
  return nullptr;
}

QString OwnFilters_JoinFilters(const TTreeData_DC_Type& Record, QChar Separator) {
  return Record.Filters.join(Separator);
}

bool OwnFilters_SaveToFile(const QString& FileName, TVirtualTreeModel* Tree) {
  // Deleting comes before the empty-tree test, so that removing the last filter also removes its
  // file.
  if (win::FileExists(FileName))
    win::DeleteFileW(FileName);
  if (!Tree || Tree->RootNodeCount() == 0)
    return false;
  QStringList lines;
  for (const auto& n : Tree->RootNode()->children) {
    const auto* t = n->Data<TTreeData_DC_Type>();
    if (!t)
      continue;
    // `value(0)` gives false for an empty list, so a record without flags is written as 0. The
    // masks go into one line: *.tmp and *.bak become "Filters=*.tmp|*.bak".
    lines << u"["_s + t->Display + u"]"_s << u"checked="_s + bit(isChecked(n.get()))
          << u"allHDDS="_s + bit(t->All_HDDs) << u"recurse="_s + bit(t->Rekursiv.value(0))
          << u"RemoveEmptySubDirs="_s + bit(t->RemoveEmptySubDirs.value(0))
          << u"UseTranslation="_s + bit(t->UseTranslation) << u"Filters="_s + OwnFilters_JoinFilters(*t, u'|');
    // Only the first folder is written. Without this line, loading reads an empty folder.
    if (!t->All_HDDs && !t->Dirs.isEmpty())
      lines << u"Dir="_s + t->Dirs.first();
    lines << QString();
  }
  return platform::FileOps::writeAll(FileName, EncodeText(lines));
}

bool OwnFilters_LoadFromFile(const QString& FileName, TVirtualTreeModel* Tree, TDriveCleaner* Cleaner, int& Updated,
                             int& Added) {
  Updated = 0;
  Added = 0;
  nogui_DC_Ini::IniText ini;
  // A file without sections counts as a failure, with both counters already at 0.
  if (!Tree || !Cleaner || !ini.load(FileName) || ini.sections().isEmpty())
    return false;
  for (const QString& name : ini.sections()) {
    QString dir = ini.value(name, u"Dir"_s);
    // Variables are expanded here, so the cleaner receives the resulting folder and not the text
    // with "%".
    if (dir.contains(u'%'))
      dir = platform::OsInfo::expandEnvironmentStrings(dir);
    const QString filters = ini.value(name, u"Filters"_s);
    // Only the number 1 switches an option on; a missing key, "yes" or 2 leaves it off.
    const bool recurse = ini.integer(name, u"recurse"_s, 0) == 1;
    const bool removeEmpty = ini.integer(name, u"RemoveEmptySubDirs"_s, 0) == 1;
    const bool all = ini.integer(name, u"allHDDS"_s, 0) == 1;
    const bool checked = ini.integer(name, u"checked"_s, 0) == 1;
    const bool translate = ini.has(name, u"UseTranslation"_s) && ini.integer(name, u"UseTranslation"_s, 0) == 1;
    // A whole-drive filter has no folder of its own, so a Dir line standing beside allHDDS=1 is
    // dropped.
    if (all)
      dir.clear();
    TVirtualNode* node = OwnFilters_FindNode(name, Tree);
    if (node) {
      Cleaner->OwnFilters_EditFilter(Tree, node, name, dir, filters, translate, recurse, removeEmpty, all);
      ++Updated;
    } else {
      node = Cleaner->OwnFilters_AddFilter(Tree, name, dir, filters, translate, recurse, removeEmpty, all);
      ++Added;
    }
    // Neither the edit nor the add call takes the tick, so it is set afterwards on whichever node
    // came out of the branch above. An existing filter thus also takes over the file's tick.
    Tree->SetCheckStateDirect(node, checked ? TCheckState::csCheckedNormal : TCheckState::csUncheckedNormal);
  }
  return true;
}

// Name is a message key. With a translation loaded the text comes from its MESSAGES section,
// otherwise from the four built-in defaults. A name found in neither place is returned as it is,
// so the row still has a caption.
QString OwnFilters_GetCaption(const QString& Name) {
  QString text;
  if (TLang* lang = PM::CurrentTranslation()) {
    text = lang->Get_StringW(u"MESSAGES"_s, Name);
  } else {
    if (Name == u"MESSAGE_DC_OWNFILTER_DEFAULT_TMP"_s)
      text = PM::MESSAGE_DC_OWNFILTER_DEFAULT_TMP;
    else if (Name == u"MESSAGE_DC_OWNFILTER_DEFAULT_BACKUP1"_s)
      text = PM::MESSAGE_DC_OWNFILTER_DEFAULT_BACKUP1;
    else if (Name == u"MESSAGE_DC_OWNFILTER_DEFAULT_BACKUP2"_s)
      text = PM::MESSAGE_DC_OWNFILTER_DEFAULT_BACKUP2;
    else if (Name == u"MESSAGE_DC_OWNFILTER_DEFAULT_OTHER"_s)
      text = PM::MESSAGE_DC_OWNFILTER_DEFAULT_OTHER;
  }
  return text.isEmpty() ? Name : text;
}

void OwnFilters_DisplayLines(const TTreeData_DC_Type& Record, QString& Line1, QString& Line2,
                             const std::function<QString(const QString&)>& ShownPath) {
  // A filter "Temp" with two masks reads "Temp (*.tmp | *.bak)".
  Line1 = (Record.UseTranslation ? OwnFilters_GetCaption(Record.Display) : Record.Display) + u" ("_s +
          Record.Filters.join(u" | "_s) + u")"_s;
  // Works on a copy: the shown paths must not get into the record, whose folders are the stored
  // ones.
  QStringList dirs = Record.Dirs;
  if (ShownPath)
    for (QString& dir : dirs)
      dir = ShownPath(dir);
  Line2 = Record.All_HDDs ? PM::MESSAGE_DC_OWNFILTER_OPTION_ALL_HDDS : dirs.join(u" | "_s);
  if (Record.Rekursiv.value(0))
    Line2 += u" - "_s + PM::MESSAGE_DC_OWNFILTER_OPTION_RECURSIVE;
  if (Record.RemoveEmptySubDirs.value(0))
    Line2 += u" - "_s + PM::MESSAGE_DC_OWNFILTER_OPTION_REMOVEEMPTYSUBDIR;
}

// Counts the ticked filters straight from the file, without a tree or a cleaner. The result is
// true only when at least one is ticked, so false covers an unreadable file as well as one with
// every filter off. Reserved is just set to 0.
bool OwnFilters_CountChecked(const QString& FileName, int& Reserved, int& Count) {
  Reserved = 0;
  Count = 0;
  nogui_DC_Ini::IniText ini;
  if (!ini.load(FileName))
    return false;
  for (const QString& s : ini.sections())
    if (ini.integer(s, u"checked"_s, 0) == 1)
      ++Count;
  return Count > 0;
}

} // namespace nogui_DC_OwnFilters
