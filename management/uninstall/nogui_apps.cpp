/*
 * Lists the packaged apps registered for the interactive user and removes one of them through
 * temporary script files. Search goes from a family key to the full package name, from there to
 * the package's repository key and on to the manifest in its root folder; a package that drops out
 * on the way is neither counted nor stored. UninstallThis measures the folder first, runs the two
 * scripts with elevation and then judges success by what is left on disk and in the registry, not
 * by an exit code. Long waits process window events, so on the application's thread other handlers
 * can run in the middle of a call.
 */
#include "management/uninstall/nogui_apps.h"

#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/StepOutcome.h"
#include "management/ratings/nogui_Rating.h"
#include "management/uninstall/FolderSize.h"
#include "foundation/UninstallEntryKey.h"
#include "platform/Locale.h"
#include "platform/OsInfo.h"
#include "platform/ResourceStrings.h"
#include "platform/ShellExecute.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"
#include "platform/WinReg.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <QXmlStreamReader>
#include <cmath>
#include <memory>

namespace {

// The trailing backslash is part of the value: FamilyKey and PackagesKey append their last part
// without a separator.
const QString AppModel =
    QStringLiteral("Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\CurrentVersion\\AppModel\\");

// A small element tree of the manifest: enough to walk first children by qualified name.
struct XmlElement {
  // The name with its prefix as written, such as uap:VisualElements. Lookups compare this text and
  // not the namespace behind the prefix.
  QString name;
  QXmlStreamAttributes attributes;
  QString text;
  // Held by pointer so that an element keeps its address while the vector grows; parseManifest
  // keeps raw pointers to open elements.
  std::vector<std::unique_ptr<XmlElement>> children;

  // Returns the first match in document order, so a manifest with several Application elements is
  // judged by the first one.
  const XmlElement* child(QStringView qualifiedName) const {
    for (const auto& c : children)
      if (c->name == qualifiedName)
        return c.get();
    return nullptr;
  }
  // Takes the first match at each level and does not go back: if the first uap3:Extension has no
  // uap3:AppExtension, the result is null even when a later sibling has one.
  const XmlElement* path(std::initializer_list<QStringView> names) const {
    const XmlElement* e = this;
    for (QStringView n : names) {
      e = e->child(n);
      if (!e)
        return nullptr;
    }
    return e;
  }
  // An absent attribute and an empty one both give an empty text; hasAttribute tells them apart.
  QString attribute(QStringView name) const {
    for (const QXmlStreamAttribute& a : attributes)
      if (a.qualifiedName() == name)
        return a.value().toString();
    return {};
  }
  bool hasAttribute(QStringView name) const {
    for (const QXmlStreamAttribute& a : attributes)
      if (a.qualifiedName() == name)
        return true;
    return false;
  }
};

// The document node (its one child is Package); an empty document when it does not parse.
std::unique_ptr<XmlElement> parseManifest(const QByteArray& data) {
  auto document = std::make_unique<XmlElement>();
  QXmlStreamReader reader(data);
  // The last pointer is the element currently open. The document node at the bottom is not popped,
  // so back() is valid throughout.
  std::vector<XmlElement*> stack{document.get()};
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::StartElement) {
      auto element = std::make_unique<XmlElement>();
      element->name = reader.qualifiedName().toString();
      element->attributes = reader.attributes();
      // Taken before the move, because afterwards the parent owns the element and the local
      // pointer is null.
      XmlElement* raw = element.get();
      stack.back()->children.push_back(std::move(element));
      stack.push_back(raw);
    } else if (token == QXmlStreamReader::EndElement) {
      if (stack.size() > 1)
        stack.pop_back();
    } else if (token == QXmlStreamReader::Characters) {
      // The reader may deliver one text in several pieces, so they are appended. Blanks between
      // elements end up here too.
      stack.back()->text += reader.text();
    }
  }
  // A manifest with an error gives an empty document instead of half a tree. Search then finds no
  // Package element and goes on with the registry values alone.
  if (reader.hasError())
    return std::make_unique<XmlElement>();
  return document;
}

QString readText(win::HKEY root, const QString& key, const QString& name) {
  TUninstallEntryKey k(root, key);
  return k.ReadString(name);
}

// Does nothing without an application object or on another thread, so the folder count may also be
// used from a worker.
void pump() {
  if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
    QCoreApplication::processEvents();
}

// Waits at least 4 x 20 = 80 ms, with events processed before, between and after the sleeps.
void pausePumping() {
  pump();
  for (int i = 0; i < 4; ++i) {
    QThread::msleep(20);
    pump();
  }
}

// The redirect can change both the root and the path. This function keeps the path and userRoot
// the root, so the two results belong together and must not be mixed with an unredirected half.
QString userKey(const QString& key) {
  win::HKEY root = win::HKEY_CURRENT_USER;
  QString k = key;
  global::Redirect_CurrentUser(root, k);
  return k;
}

// Worked out once for the AppModel branch and then used with the family and the package keys,
// which relies on both being redirected to the same root.
win::HKEY userRoot() {
  win::HKEY root = win::HKEY_CURRENT_USER;
  QString k = AppModel;
  global::Redirect_CurrentUser(root, k);
  return root;
}

// Makes a single-quoted PowerShell string, where $ and the backtick are plain characters and an
// apostrophe is written twice: a'b becomes 'a''b'.
QString psLiteral(const QString& text) {
  QString quoted = text;
  quoted.replace(u'\'', QStringLiteral("''"));
  return u'\'' + quoted + u'\'';
}

} // namespace

TApps::TApps(bool withTree) : WithTree(withTree) {}

QString TApps::FamilyKey() { return AppModel + QStringLiteral("SystemAppData"); }
QString TApps::PackagesKey() { return AppModel + QStringLiteral("Repository\\Packages"); }
// Holds one value for each measured package, named after its root folder, with the size in bytes.
QString TApps::CacheKey() { return global::ProductKey + QStringLiteral("\\Cache\\Apps"); }

QString TApps::Helper_LoadIndirectString(const QString& text) {
  return platform::ResourceStrings::loadIndirectString(text).trimmed();
}

QString TApps::ResourceReference(const QString& id, const QString& name) {
  const QString lower = name.toLower();
  if (!lower.startsWith(QLatin1String("ms-resource:")))
    return {};
  const QString p = id.left(id.indexOf(u'_'));
  if (lower.startsWith(QLatin1String("ms-resource://")))
    return QStringLiteral("@{") + id + QStringLiteral("? ") + name + u'}';
  // The prefix "ms-resource:" has 12 characters. A leading slash goes as well, since the reference
  // brings its own separator.
  QString key = name.mid(12);
  if (key.startsWith(u'/'))
    key.remove(0, 1);
  if (!id.contains(u'_'))
    return key;
  return QStringLiteral("@{") + id + QStringLiteral("? ms-resource://") + p + QStringLiteral("/resources/") + key +
         u'}';
}

// Swaps red and blue: #FF8000 is read as 0xFF8000 and returned as 0x0080FF. A missing or empty
// value gives 0.
quint32 TApps::ParseColor(const QString& value, bool missing) {
  if (missing || value.isEmpty())
    return 0;
  if (value.size() == 7 && value.startsWith(u'#')) {
    bool ok = false;
    const quint32 rgb = value.mid(1).toUInt(&ok, 16);
    if (ok)
      return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
  }
  // Reached by colour names and by unreadable hex digits. In the returned byte order this is red
  // 00, green 78, blue D7.
  return 0xD77800;
}

// Looks for the fragments anywhere in the upper-cased RelevantFolder, so that field has to be
// filled before the call. A null record counts as not unsafe.
bool TApps::Helper_return_isUnsafeToUninstallThis(const TTreeData_Apps* data) {
  if (!data)
    return false;
  const QString upper = data->RelevantFolder.toUpper();
  for (const char* part : {"MICROSOFT.STORE", "MICROSOFT.WINDOWSSTORE", "MICROSOFT.STOREPURCHASE",
                           "MICROSOFT.DESKTOPAPPINSTALLER", "MICROSOFT.APPCONNECTOR"})
    if (upper.contains(QLatin1String(part)))
      return true;
  return false;
}

// Adds to count and bytes instead of setting them, so callers start both at zero. After an
// interruption the partial sums have been added all the same and the result is false.
bool TApps::Helper_CountFolder(const QString& folder, qint64& count, qint64& bytes) {
  const TFolderSize size = FolderSize_Sum(folder, [] {
    pump();
    return global::AbortRequested.load();
  });
  count += size.Files;
  bytes += size.Bytes;
  return size.Completed;
}

// TotalCount restarts at zero but records are appended, so Items should be empty on entry. Without
// WithTree the packages are counted and none is stored.
void TApps::Search(bool listSystemApps, bool listUserApps, bool listEdgeExtensions) {
  TotalCount = 0;
  const win::HKEY root = userRoot();
  const QString families = userKey(FamilyKey());
  const QString packages = userKey(PackagesKey());
  QStringList familyNames;
  quib_REG::Reg_GetSubKeyNames(root, families, familyNames);
  const QString windowsUpper = platform::OsInfo::windowsFolder().toUpper();

  for (const QString& family : familyNames) {
    const QString id = readText(root, families + u'\\' + family + QStringLiteral("\\Schemas"),
                                QStringLiteral("PackageFullName"));
    if (id.isEmpty())
      continue;
    TUninstallEntryKey details(root, packages + u'\\' + id);
    if (details.ReadDWord(QStringLiteral("Framework")) != 0)
      continue;
    QString displayName = details.ReadString(QStringLiteral("DisplayName"));
    const QString rootFolder = details.ReadString(QStringLiteral("PackageRootFolder"));
    if (displayName.isEmpty() || rootFolder.isEmpty())
      continue;
    const QString rootUpper = rootFolder.toUpper();
    // The compared text includes the drive: with C:\Windows as the Windows folder,
    // C:\Windows\SystemApps\X is a system app and C:\Program Files\WindowsApps\X is not.
    if (!listSystemApps && rootUpper.contains(windowsUpper))
      continue;
    const QString manifest = rootFolder + QStringLiteral("\\AppxManifest.xml");
    if (!win::FileExists(manifest))
      continue;
    QByteArray data;
    platform::FileOps::readAll(manifest, &data);
    std::unique_ptr<XmlElement> document = parseManifest(data);
    const XmlElement* package = document->child(u"Package");
    const XmlElement* application =
        package ? package->path({u"Applications", u"Application"}) : nullptr;

    bool edge = false;
    if (application) {
      const XmlElement* ext =
          application->path({u"Extensions", u"uap3:Extension", u"uap3:AppExtension"});
      edge = ext && ext->attribute(u"Name").toLower() == QLatin1String("com.microsoft.edge.extension");
    }
    if (edge && !listEdgeExtensions)
      continue;
    // listUserApps matters only together with listEdgeExtensions: with both off ordinary packages
    // are still listed, and with just the second one on the list holds Edge extensions alone.
    if (!edge && listEdgeExtensions && !listUserApps)
      continue;

    TTreeData_Apps d;
    const XmlElement* visual = application ? application->child(u"uap:VisualElements") : nullptr;
    if (edge && visual)
      d.FileDesc = visual->attribute(u"Description");

    if (FLAG_FIND_ONLY_STARTUPTASKS) {
      const XmlElement* extensions = application ? application->child(u"Extensions") : nullptr;
      // Later matches overwrite earlier ones, so the last non-empty ID and the last non-empty
      // display name remain.
      auto scan = [&](QStringView extName, QStringView taskName) {
        if (!extensions)
          return;
        for (const auto& e : extensions->children) {
          if (e->name != extName)
            continue;
          const XmlElement* task = e->child(taskName);
          if (!task)
            continue;
          const QString taskId = task->attribute(u"TaskId");
          const QString display = task->attribute(u"DisplayName");
          if (!taskId.isEmpty())
            d.UWP_StartUp_TaskID = taskId;
          if (!display.isEmpty())
            d.UWP_StartUp_Display = display;
        }
      };
      scan(u"desktop:Extension", u"desktop:StartupTask");
      // The uap5 form is tried only when the desktop form gave no ID. A package with neither is
      // dropped before it is counted.
      if (d.UWP_StartUp_TaskID.isEmpty())
        scan(u"uap5:Extension", u"uap5:StartupTask");
      if (d.UWP_StartUp_TaskID.isEmpty())
        continue;
    }

    if (!FLAG_ONLY_APPCOUNT && package) {
      if (const XmlElement* pub = package->path({u"Properties", u"PublisherDisplayName"}))
        d.FileCompany = pub->text;
      if (const XmlElement* identity = package->child(u"Identity"))
        d.FileVersion = identity->attribute(u"Version");
      if (visual) {
        d.Logo_BackGroundColor =
            ParseColor(visual->attribute(u"BackgroundColor"), !visual->hasAttribute(u"BackgroundColor"));
        // The path as the manifest spells it. The file on disk may carry a scale suffix, which
        // DrawAppLogo44 copes with when it draws.
        if (visual->hasAttribute(u"Square44x44Logo"))
          d.Logo_FileName = rootFolder + u'\\' + visual->attribute(u"Square44x44Logo");
      }
      // For this package the manifest's logo is replaced by the first of two fixed files that
      // exists, or by none.
      if (rootUpper.contains(QLatin1String("MICROSOFT.XBOXIDENTITYPROVIDER"))) {
        d.Logo_FileName.clear();
        for (const char* f : {"\\assets\\Logo.png", "\\assets\\StoreLogo.png"})
          if (win::FileExists(rootFolder + QLatin1String(f))) {
            d.Logo_FileName = rootFolder + QLatin1String(f);
            break;
          }
      }
    }
    // From here on package, application and visual point to freed memory; what is needed later has
    // been copied into d.
    document.reset();

    if (!FLAG_ONLY_APPCOUNT) {
      // Display name.
      if (displayName.startsWith(u'@')) {
        const QString resolved = Helper_LoadIndirectString(displayName);
        if (!resolved.isEmpty())
          displayName = resolved;
      }
      const QString lower = displayName.toLower();
      if (lower.startsWith(QLatin1String("ms-resource:"))) {
        if (!lower.startsWith(QLatin1String("ms-resource://"))) {
          QString key = displayName.mid(12);
          if (key.startsWith(u'/'))
            key.remove(0, 1);
          if (id.contains(u'_')) {
            const QString p = id.left(id.indexOf(u'_'));
            QString resolved;
            if (key.contains(u'/'))
              resolved = Helper_LoadIndirectString(QStringLiteral("@{") + id + QStringLiteral("? ms-resource://") +
                                                   p + u'/' + key + u'}');
            displayName = !resolved.isEmpty() ? resolved : ResourceReference(id, displayName);
          } else {
            displayName = key;
          }
        } else {
          displayName = ResourceReference(id, displayName);
        }
      }
      // The branches above may leave a reference that starts with @, so the loader is asked once
      // more. Its answer is taken as it is, even when empty.
      if (displayName.startsWith(u'@'))
        displayName = Helper_LoadIndirectString(displayName);
      if (d.FileDesc.toLower().startsWith(QLatin1String("ms-resource:")) && id.contains(u'_'))
        d.FileDesc = QStringLiteral("@{") + id + QStringLiteral("? ms-resource://") + id.left(id.indexOf(u'_')) +
                     QStringLiteral("/resources/") + d.FileDesc.mid(12) + u'}';
      else if (d.FileDesc.toLower().startsWith(QLatin1String("ms-resource:")))
        d.FileDesc = d.FileDesc.mid(12);
      if (d.FileDesc.startsWith(u'@'))
        d.FileDesc = Helper_LoadIndirectString(d.FileDesc);
    }

    ++TotalCount;
    if (!WithTree)
      continue;

    d.ID = id;
    d.DisplayName = displayName;
    d.RelevantFolder = rootFolder;
    // Must follow the assignment of RelevantFolder, which the check reads.
    d.isUnsafeToRemove = Helper_return_isUnsafeToUninstallThis(&d);

    if (!FLAG_ONLY_APPCOUNT) {
      win::FILETIME64 creation = 0, access = 0, write = 0;
      if (platform::FileOps::fileTimes(manifest, &creation, &access, &write) && write > 0) {
        // FILETIME: 100 ns units since 1601.
        const qint64 msecs = qint64(write / 10000) - 11644473600000LL;
        d.InstallDate = QDateTime::fromMSecsSinceEpoch(msecs).date();
      }
    }

    if (!FLAG_DONT_CALCULATE_SIZE) {
      TUninstallEntryKey cache(win::HKEY_LOCAL_MACHINE, CacheKey());
      quint64 size = cache.ReadQWord(rootFolder);
      // Zero stands for "not cached". A stored size is used as it is, so later changes to the
      // folder do not show until the value is removed.
      if (size == 0) {
        qint64 files = 0, bytes = 0;
        const bool complete = Helper_CountFolder(rootFolder + u'\\', files, bytes);
        // A partial count would be shown for good once cached.
        if (complete && bytes > 0) {
          size = quint64(bytes);
          quib_REG::Reg_WriteQWord(win::HKEY_LOCAL_MACHINE, CacheKey(), rootFolder, size);
        } else if (!complete) {
          size = 0;
        }
      }
      // Rounded to the nearest KB with halves going up: 1536 bytes give 2 and 511 bytes give 0.
      if (size > 0)
        d.SizeKB = quint32(std::llround(double(size) / 1024.0));
    }
    Items.push_back(std::move(d));
  }
  Calc_Community_Stuff();
}

void TApps::Calc_Community_Stuff() {
  if (!WithTree || Items.empty())
    return;
  const QStringList lines =
      nogui_Rating::ReadCommunityLines(nogui_Rating::DataFolder() + QStringLiteral("\\ratings_Apps.dat"));
  TRatingHelper helper(TRatingType::ratingType_Apps);
  for (TTreeData_Apps& d : Items) {
    d.Community_InternalID = nogui_Rating::AppRatingName(d.ID);
    const nogui_Rating::TRatingValue v = nogui_Rating::LookupSoftwareRating(lines, d.Community_InternalID);
    d.Community_Rating = v.average;
    // Negative answers are raised to 0 first; converted directly, -1 would become 4294967295
    // votes.
    d.Community_Votes = quint32(std::max(0, v.votes));
    d.Community_ThisUsersVote = quint32(std::max(0, helper.Rating_ReadRatingFromThisUser(d.Community_InternalID, 0)));
  }
}

int TApps::CompareNodes(const TTreeData_Apps& a, const TTreeData_Apps& b, int column) {
  auto cmp = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
  switch (column) {
  case 0: {
    const int c = QString::compare(a.DisplayName.toUpper(), b.DisplayName.toUpper());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  // An invalid date has a Julian day far below real ones, so apps with an unknown date sort before
  // the others.
  case 1: return cmp(a.InstallDate.toJulianDay(), b.InstallDate.toJulianDay());
  case 2: return cmp(a.SizeKB, b.SizeKB);
  case 3: return cmp(a.Community_Rating, b.Community_Rating);
  default: return 0;
  }
}

bool TApps::Helper_isPackageRegistered(const QString& fullPackageName) {
  const win::HKEY root = userRoot();
  const QString families = userKey(FamilyKey());
  QStringList names;
  quib_REG::Reg_GetSubKeyNames(root, families, names);
  for (const QString& family : names) {
    const QString id = readText(root, families + u'\\' + family + QStringLiteral("\\Schemas"),
                                QStringLiteral("PackageFullName"));
    if (id.compare(fullPackageName, Qt::CaseInsensitive) == 0)
      return true;
  }
  return false;
}

// The double quotes belong to the command line and the single quotes to PowerShell, where & runs
// the quoted path instead of printing it.
QByteArray TApps::BatchText(const QString& ps1Path) const {
  QString text = QStringLiteral("PowerShell.exe -NoProfile -ExecutionPolicy Bypass -Command \"& '") + ps1Path +
                 QStringLiteral("'\"\r\n");
  if (FLAG_SHOW_SHELL)
    text += QStringLiteral("pause\r\n");
  return platform::Locale::unicodeToAnsi(text);
}

QByteArray TApps::ScriptText(const QString& fullPackageName) const {
  QString text = QStringLiteral("Remove-AppxPackage ") + (FLAG_UNINSTALL_ALLUSERS ? QStringLiteral("-AllUsers ") : QString()) +
                 psLiteral(fullPackageName) + QStringLiteral("\r\n");
  // The wildcards on both sides would make a short or general name match unrelated packages, hence
  // the demand for a dot and more than four characters. Nice.App_1_x64__a searches for
  // '*Nice.App*'; a name without an underscore adds no line.
  if (FLAG_DELETE_PROVISIONED) {
    const qsizetype underscore = fullPackageName.indexOf(u'_');
    const QString name = underscore < 0 ? QString() : fullPackageName.left(underscore);
    qDebug().noquote() << name;
    if (!name.isEmpty() && name.contains(u'.') && name.size() > 4)
      text += QStringLiteral("Get-AppxProvisionedPackage -Online | Where-Object {$_.PackageName -like ") +
              psLiteral(u'*' + name + u'*') + QStringLiteral("} | Remove-AppxProvisionedPackage -Online\r\n");
  }
  if (FLAG_SHOW_SHELL) {
    for (const char* line : {"$error[0]|format-list -force", "if ($Host.Name -eq \"ConsoleHost\")", "{",
                             "Write-Host \"Press any key to continue...\"", "$Host.UI.RawUI.FlushInputBuffer()",
                             "$Host.UI.RawUI.ReadKey(\"NoEcho,IncludeKeyUp\") > $null", "}"})
      text += QLatin1String(line) + QStringLiteral("\r\n");
  }
  return platform::Locale::unicodeToAnsi(text);
}

// Adds to the two totals only when the manifest has disappeared. An empty name or folder returns
// false before anything is touched.
bool TApps::UninstallThis(const QString& fullPackageName, const QString& packageFolder, qint64& filesDeleted,
                          qint64& bytesDeleted, qint64& /*regKeysDeleted*/, qint64& /*regValuesDeleted*/,
                          QString* error) {
  if (fullPackageName.isEmpty() || packageFolder.isEmpty())
    return false;
  const auto status = [this](const QString& text) {
    if (StatusLabel_Uninstall) {
      StatusLabel_Uninstall(text);
      pump();
    }
  };
  qint64 files = 0, bytes = 0;
  QString folder = packageFolder;
  if (!folder.endsWith(u'\\'))
    folder += u'\\';
  status(ProjectMessages::MESSAGE_ZQ7_DOUNINSTALL_STATUS_COUNTFILES);
  // Counted before the removal, because afterwards the files can no longer be measured.
  Helper_CountFolder(folder, files, bytes);
  status(ProjectMessages::MESSAGE_ZQ7_DOUNINSTALL_STATUS_REMOVEAPP);

  const QString appFolder = quib_apptools2::AppFolder;
  const QString bat = appFolder + QStringLiteral("\\temp_uninstall_app.bat");
  const QString ps1 = appFolder + QStringLiteral("\\temp_uninstall_app.ps1");
  for (const QString& f : {bat, ps1})
    if (win::FileExists(f))
      win::DeleteFileW(f);
  bool written = platform::FileOps::writeAll(bat, BatchText(ps1));
  pausePumping();
  // The write stands before "&& written" so that it also happens after a failed first one; the
  // result is true only when both succeeded.
  written = platform::FileOps::writeAll(ps1, ScriptText(fullPackageName)) && written;
  pausePumping();
  if (!written) {
    if (error)
      *error = StepOutcome::shownReason(win::GetLastError());
    status(QString());
    return false;
  }

  platform::RunOptions options;
  options.wait = true;
  options.pollMs = 50;
  options.whileWaiting = pump;
  // With redirection on, a 32-bit process on 64-bit Windows gets SysWOW64 in place of System32. It
  // is off just for the run, and the previous setting is put back.
  const bool previous = platform::WinPath::setFsRedirection(false);
  const platform::Shell::ExecuteResult run = platform::Shell::execute(QStringLiteral("runas"), bat, QString(),
                                                                      appFolder, options);
  platform::WinPath::setFsRedirection(previous);
  // A failed start does not return here: the temporary files still have to be deleted, and the
  // state check below decides the result.
  if (!run.started && error)
    *error = StepOutcome::shownReason(run.error);

  for (const QString& f : {bat, ps1})
    if (win::FileExists(f))
      win::DeleteFileW(f);
  pump();

  const QString manifest = folder + QStringLiteral("AppxManifest.xml");
  // Gives the removal up to 16 x 50 = 800 ms more to take the manifest away, and stops as soon as
  // it is gone.
  for (int i = 0; i < 16 && win::FileExists(manifest); ++i) {
    QThread::msleep(50);
    pump();
  }
  bool gone = true;
  if (!win::FileExists(manifest)) {
    filesDeleted += files;
    bytesDeleted += bytes;
  } else {
    // With the manifest still there, the registration decides: a package no family names any more
    // counts as removed, although its files stay out of the totals.
    gone = !Helper_isPackageRegistered(fullPackageName);
  }
  status(QString());
  return gone;
}
