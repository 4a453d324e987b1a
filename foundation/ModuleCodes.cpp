/*
 * Looks modules up by code in one fixed table and opens them through a hook the main window
 * registers. Module_Open turns the code into a control name and passes it to the hook, so this
 * code needs no knowledge of the window. It also holds the rounding and the duration text that
 * pages share.
 */
#include "foundation/ModuleCodes.h"

#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_strings.h"
#include "foundation/ShownText.h"

#include <mutex>

namespace ModuleCodes {

namespace PM = ProjectMessages;

// Rows hold the addresses of the message texts, not copies, so the table may be built before a
// language is loaded and still gives the current words. Code and control name need not match: DS
// opens the DSP button, and VEDIDAVUR the UNDELETE one. DSP shares the texts of DS but has cell -1
// and no control, so opening it does nothing. RATGEBER has neither texts nor a control, AS only a
// description.
const QList<ModuleInfo>& Module_Table() {
  static const QList<ModuleInfo> table = {
      {"OPTIONS", &PM::MESSAGE_MODULE_OPTIONS, &PM::MESSAGE_MODULEDESC_OPTIONS, 23, "MenuItem_Options"},
      {"BACKUPS", &PM::MESSAGE_MODULE_BACKUPS, &PM::MESSAGE_MODULEDESC_BACKUPS, 29, "QuibUnicodeSTButton_Backups"},
      {"RATGEBER", nullptr, nullptr, 40, nullptr},
      {"TASKPLANER", &PM::MESSAGE_MODULNAME_TASKPLANER_QX17, &PM::MESSAGE_MODULEDESC_TASKPLANER, 55, "MenuItem_Taskplaner"},
      {"OCO", &PM::MESSAGE_MODULNAME_OCO, &PM::MESSAGE_MODULEDESC_OCO, 84, "QuibUnicodeSTButton_OCO"},
      {"DC", &PM::MESSAGE_MODULNAME_DC, &PM::MESSAGE_MODULEDESC_DC, 85, "QuibUnicodeSTButton_DC"},
      {"RC", &PM::MESSAGE_MODULNAME_RC, &PM::MESSAGE_MODULEDESC_RC, 86, "QuibUnicodeSTButton_RC"},
      {"IC", &PM::MESSAGE_MODULNAME_IC, &PM::MESSAGE_MODULEDESC_IC, 87, "QuibUnicodeSTButton_IC"},
      {"DEFRAG", &PM::MESSAGE_MODULNAME_DEFRAG_QX15, &PM::MESSAGE_MODULEDESC_DEFRAG, 88, "QuibUnicodeSTButton_DEFRAG"},
      {"BOOT", &PM::MESSAGE_MODULNAME_BOOT, &PM::MESSAGE_MODULEDESC_BOOT, 90, "QuibUnicodeSTButton_BOOT"},
      {"PM", &PM::MESSAGE_MODULNAME_PM, &PM::MESSAGE_MODULEDESC_PM, 91, "QuibUnicodeSTButton_PM"},
      {"FW", &PM::MESSAGE_MODULNAME_FW, &PM::MESSAGE_MODULEDESC_FW, 94, "QuibUnicodeSTButton_FW"},
      {"VEDIDAVUR", &PM::MESSAGE_MODULNAME_VEDIDAVUR, &PM::MESSAGE_MODULEDESC_VEDIDAVUR, 105, "QuibUnicodeSTButton_UNDELETE"},
      {"TW", &PM::MESSAGE_MODULNAME_TW, &PM::MESSAGE_MODULEDESC_TW, 96, "QuibUnicodeSTButton_TW"},
      {"AS", nullptr, &PM::MESSAGE_MODULEDESC_AS, 93, nullptr},
      {"IT", &PM::MESSAGE_MODULNAME_IT, &PM::MESSAGE_MODULEDESC_IT, 92, "QuibUnicodeSTButton_IT"},
      {"IS", &PM::MESSAGE_MODULNAME_IS, &PM::MESSAGE_MODULEDESC_IS, 97, "QuibUnicodeSTButton_IS"},
      {"CM", &PM::MESSAGE_MODULNAME_CM, &PM::MESSAGE_MODULEDESC_CM, 98, "QuibUnicodeSTButton_CM"},
      {"DS", &PM::MESSAGE_MODULNAME_DS, &PM::MESSAGE_MODULEDESC_DSP, 101, "QuibUnicodeSTButton_DSP"},
      {"DSP", &PM::MESSAGE_MODULNAME_DS, &PM::MESSAGE_MODULEDESC_DSP, -1, nullptr},
      {"SI", &PM::MESSAGE_MODULNAME_SI, &PM::MESSAGE_MODULEDESC_SI, 102, "QuibUnicodeSTButton_SI"},
      {"DD", &PM::MESSAGE_MODULNAME_DD, &PM::MESSAGE_MODULEDESC_DD, 104, "QuibUnicodeSTButton_DD"},
      {"SM", &PM::MESSAGE_MODULNAME_SM, &PM::MESSAGE_MODULEDESC_SM, 89, "QuibUnicodeSTButton_SM"},
      {"FA", &PM::MESSAGE_MODULNAME_FA, &PM::MESSAGE_MODULEDESC_FA, 99, "QuibUnicodeSTButton_FA"},
      {"UNINSTALL", &PM::MESSAGE_MODULNAME_UNINSTALL2, &PM::MESSAGE_MODULEDESC_UNINSTALL2, 100, "QuibUnicodeSTButton_UNINSTALL"},
      {"REGDEFRAG", &PM::MESSAGE_MODULNAME_REGDEFRAG, &PM::MESSAGE_MODULEDESC_REGDEFRAG, 196, "QuibUnicodeSTButton_REGDEFRAG"},
      {"SMART", &PM::MESSAGE_MODULNAME_SMART, &PM::MESSAGE_MODULEDESC_SMART, 197, "QuibUnicodeSTButton_SMART"},
      {"LNKS", &PM::MESSAGE_MODULNAME_LNKS, &PM::MESSAGE_MODULEDESC_LNKS, 205, "QuibUnicodeSTButton_LNKs"},
      {"DF", &PM::MESSAGE_MODULNAME_DF, &PM::MESSAGE_MODULEDESC_DF, 206, "QuibUnicodeSTButton_DF"},
      {"RP", &PM::MESSAGE_MODULNAME_RP, &PM::MESSAGE_MODULEDESC_RP, 204, "QuibUnicodeSTButton_RP"},
      {"FONTS", &PM::MESSAGE_MODULNAME_FONTS, &PM::MESSAGE_MODULEDESC_FONTS, 203, nullptr},
      {"RIGHTS", &PM::MESSAGE_MODULNAME_RIGHTS, &PM::MESSAGE_MODULEDESC_RIGHTS, 52, "QuibUnicodeSTButton_RIGHTS"},
      {"FM", &PM::MESSAGE_MODULNAME_FM, &PM::MESSAGE_MODULEDESC_FM, 219, "QuibUnicodeSTButton_FM"},
      {"BENCHMARK", &PM::MESSAGE_MODULNAME_BENCHMARK, &PM::MESSAGE_MODULEDESC_BENCHMARK, 103, "QuibUnicodeSTButton_BENCHMARK"},
      {"PRIVACY", &PM::MESSAGE_MODULNAME_PRIVACY, &PM::MESSAGE_MODULEDESC_PRIVACY, 221, "QuibUnicodeSTButton_PRIVACY"},
      {"SSD", &PM::MESSAGE_MODULNAME_SSD, &PM::MESSAGE_MODULEDESC_SSD, 222, "QuibUnicodeSTButton_SSD"},
      {"ENERGY", &PM::MESSAGE_MODULNAME_ENERGY, &PM::MESSAGE_MODULEDESC_ENERGY, 224, "QuibUnicodeSTButton_Energy"},
      {"TOOLBARS", &PM::MESSAGE_MODULNAME_TOOLBARS, &PM::MESSAGE_MODULEDESC_TOOLBARS, 223, "QuibUnicodeSTButton_Toolbars"},
      {"STATS", &PM::MESSAGE_MODULNAME_STATS, &PM::MESSAGE_MODULEDESC_STATS, 61, "QuibUnicodeSTButton_Stats"},
      {"ADS", &PM::MESSAGE_MODULNAME_ADS, &PM::MESSAGE_MODULEDESC_ADS, 249, "QuibUnicodeSTButton_ADS"},
      {"PTC", &PM::MESSAGE_MODULNAME_PTC, &PM::MESSAGE_MODULEDESC_PTC, 253, "QuibUnicodeSTButton_PTC"},
      {"ASS", &PM::MESSAGE_MODULNAME_ASS, &PM::MESSAGE_MODULEDESC_ASS, 254, "QuibUnicodeSTButton_ASS"},
      {"CA", &PM::MESSAGE_MODULNAME_CA, &PM::MESSAGE_MODULEDESC_CA, 265, "QuibUnicodeSTButton_CA"},
  };
  return table;
}

namespace {

// Compares exactly and returns the first match, so a repeated code further down would never be
// found. The pointer stays valid because the table is static and constant.
const ModuleInfo* find(const QString& code) {
  for (const ModuleInfo& row : Module_Table())
    if (code == QLatin1String(row.code))
      return &row;
  return nullptr;
}

// Guards g_openHook, which may be set on one thread while another opens a module.
std::mutex g_hookLock;
OpenHook g_openHook;

// Pads to two places, 5 to "05"; longer numbers are not cut, so callers pass a remainder of 60.
QString twoDigits(qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

} // namespace

// Works in integers only, so large sizes lose no precision. 5 / 2 gives q 2 and r 1, a tie with an
// even q, so 2; 7 / 2 gives q 3 and r 1, a tie with an odd q, so 4. d must be positive, and small
// enough that 2 * r does not overflow.
qint64 RoundHalfEven(qint64 n, qint64 d) {
  qint64 q = n / d;
  qint64 r = n % d;
  // C++ division truncates toward zero, so a negative n leaves a negative remainder. For -5 / 2
  // the pair -2 and -1 becomes -3 and 1; the tie then meets an odd q and gives -2.
  if (r < 0) {  // floor division for negatives
    r += d;
    --q;
  }
  if (2 * r > d || (2 * r == d && (q & 1) != 0))
    ++q;
  return q;
}

// Empty both for an unknown code and for a row without a caption, such as AS; the two cases can't
// be told apart.
QString Module_Caption(const QString& code) {
  const ModuleInfo* row = find(code);
  return row && row->caption ? *row->caption : QString();
}

QString Module_Description(const QString& code) {
  const ModuleInfo* row = find(code);
  return row && row->description ? *row->description : QString();
}

// -1 does not prove that the code is unknown, since the DSP row carries it too. Check before using
// it as a cell number.
int Module_StripeIndex(const QString& code) {
  const ModuleInfo* row = find(code);
  return row ? row->stripeIndex : -1;
}

// Unlike the caption and description lookups this one ignores case: "oco" finds its control here
// but has no caption there.
QString Module_OpenControl(const QString& code) {
  const ModuleInfo* row = find(code.toUpper());
  return row && row->openControl ? QString::fromLatin1(row->openControl) : QString();
}

// Replaces the earlier hook; an empty one makes Module_Open do nothing again.
void Module_SetOpenHook(OpenHook hook) {
  std::lock_guard<std::mutex> guard(g_hookLock);
  g_openHook = std::move(hook);
}

void Module_Open(const QString& code, QObject* sender) {
  const QString control = Module_OpenControl(code);
  if (control.isEmpty())
    return;
  // The hook is copied under the lock and called after its release. Called under the lock, a hook
  // that opens another module or sets a new hook would deadlock. A call already under way keeps
  // its copy when the hook is replaced.
  OpenHook hook;
  {
    std::lock_guard<std::mutex> guard(g_hookLock);
    hook = g_openHook;
  }
  if (hook)
    hook(control, sender);
}

// Only the presence of the value counts, not its data: a favorite is removed by deleting the
// value, not by setting it to 0.
bool Module_IsFavorite(const QString& code) {
  return quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE,
                                   global::ProductKey + QStringLiteral("\\Stats\\Favorites"), code);
}

QString Format_Size(qint64 n) { return ShownText::Bytes(n); }

// Each unit is cut down from the milliseconds, never rounded up: 599999 ms is still 599 seconds,
// and 600000 ms becomes 10:00 minutes.
QString Format_Duration(qint64 t) {
  const qint64 s = t / 1000;
  const qint64 m = t / 60000;
  const qint64 h = t / 3600000;
  // Anything under one second, zero and negative times included, shows as 1 second.
  if (s < 600)
    return ProjectMessages::Counted(ProjectMessages::MESSAGE_COUNT_SECONDS, qMax<qint64>(s, 1));
  // From 7200 s on the seconds are dropped: 9000000 ms gives h 2 and m 150, and 150 % 60 is 30, so
  // 2:30 hours. One second below the limit, 7199 s still reads 119:59 minutes.
  if (s > 7199)
    return QString::number(h) + QStringLiteral(":") + twoDigits(m % 60) + QStringLiteral(" ") +
           ProjectMessages::MESSAGE_HOURS;
  return QString::number(m) + QStringLiteral(":") + twoDigits(s % 60) + QStringLiteral(" ") +
         ProjectMessages::MESSAGE_MINUTES;
}

} // namespace ModuleCodes
