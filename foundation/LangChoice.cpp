/*
 * Picks the interface language from the translation files on disk and derives locale tags,
 * registry captions and web addresses from it. Lang_ChooseUILanguage scans the files into nLang3's
 * parallel lists and has take copy one row into global::LanguageCode and global::LanguageId. The
 * address functions read LanguageId back through Lang_GetUILocaleTag, so the choice has to run
 * before them. Lang_SetForcedLanguage changes nothing in the running session; it stores a value
 * that the next choice reads.
 */
#include "foundation/LangChoice.h"

#include "foundation/ProjectMessages.h"
#include "foundation/contextmenusupport.h"
#include "foundation/global.h"
#include "foundation/nLang3.h"
#include "foundation/quib_REG.h"
#include "platform/Locale.h"
#include "platform/Machine.h"
#include "platform/ShellExecute.h"

#include <QDebug>
#include <QUrl>

namespace {

const QString kForceValue = QStringLiteral("ForceLanguage_LCID");
QString contextMenusKey() { return global::ProductKey + QStringLiteral("\\contextmenus"); }

// Copies row index of the parallel lists into the global choice. LanguageCode receives the file
// base name, not the entry of LangList_Codes. The index must be valid in both lists, as at() does
// no recovery.
void take(int index) {
  global::LanguageCode.set(nLang3::LangList_Files.at(index));
  global::LanguageId.store(nLang3::LangList_Ids.at(index).toInt());
}

int indexOfIgnoringCase(const QStringList& list, const QString& text) {
  for (int i = 0; i < list.size(); ++i)
    if (list[i].compare(text, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

// Windows' abbreviated names have three letters, so the fallback keeps the first two: "DEU"
// becomes "DE". The caller brings both sources to lower case.
QString twoLetterName(unsigned int lcid, win::LCTYPE iso, win::LCTYPE abbrev) {
  const QString name = win::GetLocaleInfoW(lcid, iso);
  return name.isEmpty() ? win::GetLocaleInfoW(lcid, abbrev).left(2) : name;
}

// Reserved characters become percent codes, so "a&b" turns into "a%26b" and stays one value. The
// result is pure ASCII, hence fromLatin1 loses nothing.
QString encoded(const QString& value) {
  return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

namespace LangChoice {

QString TranslationFolder() {
  return platform::Machine::appFolderWindowsPath() + QStringLiteral("\\Translation");
}

} // namespace LangChoice

void Lang_ChooseUILanguage() {
  const QString userLanguage = nLang3::Get_UserLanguageCode().toLower();
  const QString userCountry = nLang3::Get_UserCountryCode().toLower();
  const win::LANGID systemLanguage = win::GetSystemDefaultLangID();

  // Must come before the lookups below, which search the lists through references and by index.
  nLang3::Scan_LanguageFiles(LangChoice::TranslationFolder());
  const QStringList& codes = nLang3::LangList_Codes;

  // Reset first, so that with no English file and no later match the code stays empty and the id
  // 0.
  global::LanguageCode.clear();
  global::LanguageId.store(0);
  for (int i = 0; i < codes.size(); ++i) {
    // The first English file becomes the default, which the later steps overwrite when they find
    // something better.
    if (codes[i].startsWith(QLatin1String("en"))) {
      take(i);
      break;
    }
  }

  if (quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, global::OptionsKey, kForceValue)) {
    const QString forced =
        quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, kForceValue);
    // The stored value is compared with file base names, while the locale lookups further down
    // compare with codes. A hit returns at once, otherwise the user's locale would overwrite the
    // forced choice.
    const int at = indexOfIgnoringCase(nLang3::LangList_Files, forced);
    if (at >= 0) {
      take(at);
      return;
    }
    // The chosen file is gone: Windows' language decides again.
    quib_REG::Reg_DeleteValue(win::HKEY_LOCAL_MACHINE, global::OptionsKey, kForceValue);
  }

  // "de" and "at" give "de-at", which is tried before plain "de". An empty country adds no hyphen,
  // as "de-" would match nothing.
  const QString userCode =
      userCountry.isEmpty() ? userLanguage : userLanguage + QLatin1Char('-') + userCountry;
  int at = indexOfIgnoringCase(codes, userCode);
  if (at < 0)
    at = indexOfIgnoringCase(codes, userLanguage);
  if (at >= 0) {
    take(at);
    return;
  }
  // Reached only when the user's own language has no file. This test looks at the system's
  // language, not the user's, and if no German file exists either, the English default from above
  // stands.
  if (systemLanguage == 2055 || systemLanguage == 3079) {
    at = indexOfIgnoringCase(codes, QStringLiteral("de-de"));
    if (at < 0)
      at = indexOfIgnoringCase(codes, QStringLiteral("de"));
    if (at >= 0)
      take(at);
  }
}

// The name has to match an entry of LangList_Files, ignoring case; the next Lang_ChooseUILanguage
// deletes a value it cannot find there.
void Lang_SetForcedLanguage(const QString& fileBaseName) {
  quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, kForceValue,
                            fileBaseName);
}

void ContextMenu_WriteCaptions() {
  using namespace ProjectMessages;
  // Pairs each registry value name with a pointer to its message, so the text is read when the
  // loop writes it.
  const struct {
    const char* value;
    const QString* text;
  } captions[] = {
      {"CONTEXTMENU_DEFRAG", &MESSAGE_CONTEXTMENU_DEFRAG_QX8},
      {"CONTEXTMENU_DL", &MESSAGE_CONTEXTMENU_DL_QX8},
      {"CONTEXTMENU_SHREDDER", &MESSAGE_CONTEXTMENU_SHREDDER_QX8},
      {"CONTEXTMENU_ENCRYPT", &MESSAGE_CONTEXTMENU_ENCRYPT_QX8},
      {"CONTEXTMENU_DECRYPT", &MESSAGE_CONTEXTMENU_DECRYPT_QX8},
      {"CONTEXTMENU_SPLIT", &MESSAGE_CONTEXTMENU_SPLIT_QX8},
      {"CONTEXTMENU_JOIN", &MESSAGE_CONTEXTMENU_JOIN_QX8},
      {"CONTEXTMENU_RECYCLE_FW", &MESSAGE_CONTEXTMENU_SHREDDER_RECYCLE},
      {"CONTEXTMENU_RECYCLE_UNDELETE", &MESSAGE_CONTEXTMENU_VEDIDAVUR_RECYCLE},
  };
  for (const auto& c : captions)
    quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, contextMenusKey(),
                              QString::fromLatin1(c.value), *c.text);

  const QString fileWiperVerb = contextmenusupport::RecycleBinShellKey + QStringLiteral("\\QX_FileWiper");
  const QString undeleteVerb = contextmenusupport::RecycleBinShellKey + QStringLiteral("\\QX_Vedidavur");
  // The verbs carry the same two texts as the RECYCLE entries of the table above, so a change of
  // caption has to reach both places.
  if (quib_REG::Reg_KeyExists(win::HKEY_CLASSES_ROOT, fileWiperVerb))
    quib_REG::Reg_WriteString(win::HKEY_CLASSES_ROOT, fileWiperVerb, QString(),
                              MESSAGE_CONTEXTMENU_SHREDDER_RECYCLE);
  if (quib_REG::Reg_KeyExists(win::HKEY_CLASSES_ROOT, undeleteVerb))
    quib_REG::Reg_WriteString(win::HKEY_CLASSES_ROOT, undeleteVerb, QString(),
                              MESSAGE_CONTEXTMENU_VEDIDAVUR_RECYCLE);
}

// Joins the two names and lowers the case last: "de" and "DE" become "de-de", whichever source
// twoLetterName used.
QString Lang_LocaleTag(unsigned int lcid) {
  const QString language =
      twoLetterName(lcid, win::LOCALE_SISO639LANGNAME, win::LOCALE_SABBREVLANGNAME).trimmed();
  const QString country =
      twoLetterName(lcid, win::LOCALE_SISO3166CTRYNAME, win::LOCALE_SABBREVCTRYNAME).trimmed();
  return (language + QLatin1Char('-') + country).toLower();
}

QString Lang_GetUILocaleTag() { return Lang_LocaleTag(unsigned(global::LanguageId.load())); }

// The topic is encoded as a single path segment: a slash inside it becomes %2F and does not open
// another level.
QString Help_OnlineAddress(const QString& topic) {
  return LangChoice::HelpBaseAddress + LangChoice::ProductNumber + QLatin1Char('/') +
         Lang_GetUILocaleTag() + QLatin1Char('/') + encoded(topic);
}

// syslang is the user's Windows locale and lang the language chosen for the interface. They differ
// when, say, an English interface runs under a German locale: syslang=de-de and lang=en-us.
QString Link_TargetAddress(const QString& target) {
  const QString edition =
      quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, global::ProductKey, QStringLiteral("Edition"));
  // Values are URL-encoded so that a stored edition text cannot add query keys of its own.
  return LangChoice::LinkTargetAddress + QStringLiteral("?product=") + encoded(LangChoice::ProductNumber) +
         QStringLiteral("&version=") + encoded(LangChoice::ProductVersion) +
         QStringLiteral("&edition=") + encoded(edition) + QStringLiteral("&syslang=") +
         encoded(Lang_LocaleTag(win::GetUserDefaultLCID())) + QStringLiteral("&lang=") +
         encoded(Lang_GetUILocaleTag()) + QStringLiteral("&target=") + encoded(target);
}

void Help_OpenOnline(const QString& topic) {
  const QString address = Help_OnlineAddress(topic);
  // noquote keeps qDebug from putting the address in quotation marks and escaping characters in
  // it.
  qDebug().noquote() << QStringLiteral("Call Online Help ; URL=") + address;
  // Failures show nothing.
  platform::Shell::execute(QStringLiteral("open"), address, QString(), QString());
}

void Link_OpenTarget(const QString& target) {
  platform::Shell::execute(QStringLiteral("open"), Link_TargetAddress(target), QString(), QString());
}
