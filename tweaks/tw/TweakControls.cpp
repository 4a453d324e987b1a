#include "tweaks/tw/TweakControls.h"

#include "tweaks/tw/nogui_TweakRows.h"
#include "tweaks/tw/nogui_TweakTable.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

namespace {

// The sheet of a control: by its name where the category spans several sheets.
QString sheetFor(const QString& c, const QString& category) {
  const auto has = [&](const char* part) { return c.contains(QLatin1String(part), Qt::CaseInsensitive); };
  if (category == u"ANMELDUNG")
    return has("AutoLogON") || has("Konto") || has("Kennwort") || has("Domain") || has("IgnoreShift")
               ? QStringLiteral("TabSheet_Anmeldung1")
               : has("LegalNotice") ? QStringLiteral("TabSheet_Anmeldung3") : QStringLiteral("TabSheet_Anmeldung2");
  if (category == u"SYSTEMSTEUERUNG")
    return has("Network") ? QStringLiteral("TabSheet_Network1") : QStringLiteral("TabSheet_Devices1");
  if (category == u"DRIVES")
    return has("AutorunDrives") ? QStringLiteral("TabSheet_Drives1")
           : has("NoDrives")    ? QStringLiteral("TabSheet_Drives2")
           : has("Cache") || has("IOPageLock") ? QStringLiteral("TabSheet_Drives4")
                                               : QStringLiteral("TabSheet_Drives3");
  if (category == u"SYSTEM")
    return has("Allocate")                                  ? QStringLiteral("TabSheet_Network1")
           : has("Recent") || has("PageFile") || has("Nuke") ? QStringLiteral("TabSheet_System2")
           : has("DirectoryEdit")                            ? QStringLiteral("TabSheet_System3")
           : has("BootDefrag") || has("LabeledEdit")         ? QStringLiteral("TabSheet_System5")
                                                             : QStringLiteral("TabSheet_System1");
  if (category == u"EXPLORER")
    return has("Desktop_") || has("ListView_Desktop") || has("PaintDesktop") ? QStringLiteral("TabSheet_Explorer2")
           : has("Balloon") || has("LowDisk") || has("AutoTray") || has("Clock") || has("TrayItems")
               ? QStringLiteral("TabSheet_Explorer4")
           : has("Drag") || has("Font") || has("Schatten") || has("MinAnimate") || has("LNKs_") || has("PIFs")
               ? QStringLiteral("TabSheet_Explorer1")
               : QStringLiteral("TabSheet_Explorer6");
  if (category == u"VISTA")
    return has("Aero") ? QStringLiteral("TabSheet_Aero")
           : has("WindowsMail") ? QStringLiteral("TabSheet_WindowsMail")
           : has("RecycleBin") ? QStringLiteral("TabSheet_Explorer2")
                               : QStringLiteral("TabSheet_UAC");
  if (category == u"INPUT")
    return has("Wheel") ? QStringLiteral("TabSheet_Maus2")
           : has("Cursor") || has("Caret") ? QStringLiteral("TabSheet_Maus3")
                                           : QStringLiteral("TabSheet_Maus1");
  if (category == u"NEWQX7")
    return has("VerboseStatus") ? QStringLiteral("TabSheet_Anmeldung2")
           : has("AutoLogOnCount") ? QStringLiteral("TabSheet_Anmeldung1")
           : has("ActiveX") ? QStringLiteral("TabSheet_IE4")
           : has("IE_") ? QStringLiteral("TabSheet_IE2")
           : has("Cookies") || has("DirectoryEdit_Cache") ? QStringLiteral("TabSheet_System3")
           : has("Mft") ? QStringLiteral("TabShee_MFT1")
           : has("AeroSnap") || has("AeroShake") || has("AeroPeek") ? QStringLiteral("TabSheet_Aero")
           : has("TaskbarGlomming") || has("TaskbarGroupSize") ? QStringLiteral("TabSheet_Taskleiste1")
           : has("Superfetch") ? QStringLiteral("TabSheet_Superfetch1")
           : has("Ruhezustand") ? QStringLiteral("TabSheet_Ruhezustand1")
                                : QStringLiteral("TabSheet_Superbar1");
  if (category == u"WIN8")
    return has("bcdedit") ? QStringLiteral("TabSheet_Win8_1")
           : has("Launcher") || has("Parallax") ? QStringLiteral("TabSheet_Win8_2")
           : has("Pinto") ? QStringLiteral("TabSheet_Win8_4")
                          : QStringLiteral("TabSheet_Win8_3");
  if (category == u"WIN11")
    return has("Snap") || has("Ribbon") || has("AltTab") || has("ContextMenu") ? QStringLiteral("TabSheet_Win11_Other")
                                                                              : QStringLiteral("TabSheet_Win11_Taskbar");
  if (category == u"IE")
    return has("HTTP") ? QStringLiteral("TabSheet_IE7")
           : has("UserAgent") ? QStringLiteral("TabSheet_IE5")
           : has("WindowTitle") || has("FavIntelli") || has("ShowGo") ? QStringLiteral("TabSheet_IE2")
           : has("Download") || has("Editor") ? QStringLiteral("TabSheet_IE4")
           : has("No") || has("Tab") ? QStringLiteral("TabSheet_IE3")
                                     : QStringLiteral("TabSheet_IE1");
  if (category == u"MSOFFICE")
    return has("Outlook") ? QStringLiteral("TabSheet_Outlook1") : QStringLiteral("TabSheet_MSOffice1");
  if (category == u"MEDIAPLAYER")
    return QStringLiteral("TabSheet_MediaPlayer1");
  if (category == u"FIREFOX")
    return QStringLiteral("TabSheet_Firefox_QX20");
  if (category == u"OEM")
    return QStringLiteral("TabSheet_OEM1");
  return QString();
}

enum class Kind { Check, Radio, Spin, Edit, Memo, Slider, Drives, Desktop, Types };

struct Extra {
  const char* name;
  Kind kind;
  const char* category;
};

// Controls of the rows with algorithms of their own.
const Extra kExtras[] = {
    {"Edit_Konto", Kind::Edit, "ANMELDUNG"},
    {"Edit_Kennwort", Kind::Edit, "ANMELDUNG"},
    {"Edit_Domain", Kind::Edit, "ANMELDUNG"},
    {"Edit_LegalNoticeCaption", Kind::Edit, "ANMELDUNG"},
    {"Memo_LegalNoticeText", Kind::Memo, "ANMELDUNG"},
    {"ListView_AutorunDrives", Kind::Drives, "DRIVES"},
    {"ListView_NoDrives", Kind::Drives, "DRIVES"},
    {"ListView_Desktop", Kind::Desktop, "EXPLORER"},
    {"CheckListBox_OutlookXP_Level1Remove", Kind::Types, "MSOFFICE"},
    {"Edit_Outlook_URL", Kind::Edit, "MSOFFICE"},
    {"CheckBox_Firefox_network_prefetch_next", Kind::Check, "FIREFOX"},
    {"CheckBox_firefox_layout_spellcheckDefault_QX8", Kind::Check, "FIREFOX"},
    {"CheckBox_FireFox_browser_search_openintab", Kind::Check, "FIREFOX"},
    {"CheckBox_FireFox_browser_tabs_opentabfor_middleclick", Kind::Check, "FIREFOX"},
    {"SpinEdit_Firefox_HTTP", Kind::Spin, "FIREFOX"},
    {"CheckBox_FireFox_Marquee", Kind::Check, "FIREFOX"},
    {"Edit_Oem2", Kind::Edit, "OEM"},
    {"Memo_OEM", Kind::Memo, "OEM"},
};

// The caption until the window gets its texts: the name without its control prefix.
QString provisionalCaption(const QString& name) {
  return name.section(QLatin1Char('_'), 1).replace(QLatin1Char('_'), QLatin1Char(' '));
}

} // namespace

void TTweakControls::Build(const QHash<QString, QWidget*>& sheets) {
  QHash<QWidget*, int> next;  // y of the next control per sheet
  const auto place = [&](QWidget* w, const QString& name, const QString& category, int width = 420, int height = 22) {
    QWidget* sheet = sheets.value(sheetFor(name, category));
    if (!sheet)
      return false;
    const int y = next.value(sheet, 70);
    w->setParent(sheet);
    w->setObjectName(name);
    w->setGeometry(16 + (y > 520 ? 440 : 0), y > 520 ? y - 450 : y, width, height);
    next[sheet] = y + height + 4;
    m_controls.insert(name, w);
    return true;
  };
  const auto make = [&](const QString& name, Kind kind, const QString& category, int lo = 0, int hi = 0) {
    if (m_controls.contains(name))
      return;
    QWidget* w = nullptr;
    int height = 22;
    switch (kind) {
      case Kind::Check: w = new QCheckBox(provisionalCaption(name)); break;
      case Kind::Radio: w = new QRadioButton(provisionalCaption(name)); break;
      case Kind::Spin: {
        auto* spin = new QSpinBox;
        spin->setRange(lo, hi > lo ? hi : 999999);
        w = spin;
        break;
      }
      case Kind::Slider: {
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setRange(lo, hi);
        w = slider;
        break;
      }
      case Kind::Edit: w = new QLineEdit; break;
      case Kind::Memo: w = new QPlainTextEdit; height = 60; break;
      case Kind::Drives:
      case Kind::Desktop:
      case Kind::Types: {
        auto* list = new QListWidget;
        QStringList items;
        if (kind == Kind::Drives)
          for (char c = 'A'; c <= 'Z'; ++c)
            items << QString(QLatin1Char(c)) + QStringLiteral(":\\");
        else if (kind == Kind::Desktop)
          for (const TweakRows::DesktopItem& d : TweakRows::DesktopItems())
            items << QStringLiteral("::") + QLatin1String(d.clsid);
        else
          items = TweakRows::Level1Types();
        for (const QString& text : items) {
          auto* item = new QListWidgetItem(text, list);
          item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
          item->setCheckState(Qt::Unchecked);
        }
        w = list;
        height = 120;
        break;
      }
    }
    if (kind == Kind::Edit && name == u"Edit_Kennwort")
      static_cast<QLineEdit*>(w)->setEchoMode(QLineEdit::Password);
    if (!place(w, name, category, 420, height))
      delete w;
  };
  for (const TTweakRow& r : TTweakSettings::Rows()) {
    const QString category = QLatin1String(r.category);
    const QStringList names = TTweakSettings::Controls(r);
    if (names.first().startsWith(u"ListView_") || names.first() == u"OfficeDetection" ||
        names.first() == u"CheckListBox_OutlookXP_Level1Remove")
      continue;
    switch (r.ctl) {
      case TweakTable::Ctl::Check: make(names.first(), Kind::Check, category); break;
      case TweakTable::Ctl::Spin: make(names.first(), Kind::Spin, category, r.lo, r.hi); break;
      case TweakTable::Ctl::Edit: make(names.first(), Kind::Edit, category); break;
      case TweakTable::Ctl::Radio: {
        QList<QRadioButton*> group;
        for (const QString& n : names) {
          make(n, Kind::Radio, category);
          if (auto* b = qobject_cast<QRadioButton*>(m_controls.value(n)))
            group << b;
        }
        m_radios.insert(names.first(), group);
        break;
      }
    }
    if (r.spin) {
      const QString companion = QLatin1String(r.spin);
      const bool check = companion.startsWith(u"CheckBox");
      const bool slider = companion.startsWith(u"TrackBar");
      make(companion, check ? Kind::Check : slider ? Kind::Slider : r.lo < r.hi ? Kind::Spin : Kind::Edit, category,
           r.lo, r.hi);
    }
  }
  for (const Extra& e : kExtras)
    make(QLatin1String(e.name), e.kind, QLatin1String(e.category), 1, 999);
}

void TTweakControls::Push(const TTweakSettings& s) {
  for (auto it = s.C.cbegin(); it != s.C.cend(); ++it) {
    const TTweakControl& c = it.value();
    if (m_radios.contains(it.key())) {
      const QList<QRadioButton*>& group = m_radios[it.key()];
      for (int i = 0; i < group.size(); ++i) {
        group[i]->setChecked(i == c.value);
        group[i]->setEnabled(c.enabled);
      }
      continue;
    }
    QWidget* w = m_controls.value(it.key());
    if (!w)
      continue;
    w->setEnabled(c.enabled);
    if (auto* b = qobject_cast<QCheckBox*>(w))
      b->setChecked(c.checked);
    else if (auto* spin = qobject_cast<QSpinBox*>(w))
      spin->setValue(c.value);
    else if (auto* slider = qobject_cast<QSlider*>(w))
      slider->setValue(c.value);
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
      edit->setText(c.text);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
      memo->setPlainText(c.text);
    else if (auto* list = qobject_cast<QListWidget*>(w)) {
      const bool byText = it.key() == u"CheckListBox_OutlookXP_Level1Remove";
      for (int i = 0; i < list->count(); ++i) {
        const bool on = byText ? (i < c.text.size() && c.text.at(i) == u'1') : ((quint32(c.value) >> i) & 1u);
        list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
      }
    }
  }
}

void TTweakControls::Pull(TTweakSettings& s) const {
  for (auto it = m_radios.cbegin(); it != m_radios.cend(); ++it)
    for (int i = 0; i < it.value().size(); ++i)
      if (it.value()[i]->isChecked())
        s[it.key()].value = i;
  for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it) {
    if (qobject_cast<QRadioButton*>(it.value()) || !s.C.contains(it.key()))
      continue;
    TTweakControl& c = s[it.key()];
    QWidget* w = it.value();
    if (auto* b = qobject_cast<QCheckBox*>(w))
      c.checked = b->isChecked();
    else if (auto* spin = qobject_cast<QSpinBox*>(w))
      c.value = spin->value();
    else if (auto* slider = qobject_cast<QSlider*>(w))
      c.value = slider->value();
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
      c.text = edit->text();
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
      c.text = memo->toPlainText();
    else if (auto* list = qobject_cast<QListWidget*>(w)) {
      const bool byText = it.key() == u"CheckListBox_OutlookXP_Level1Remove";
      QString text;
      quint32 mask = 0;
      for (int i = 0; i < list->count(); ++i) {
        const bool on = list->item(i)->checkState() == Qt::Checked;
        text += on ? QLatin1Char('1') : QLatin1Char('0');
        if (on)
          mask |= 1u << i;
      }
      if (byText)
        c.text = text;
      else
        c.value = int(mask);
    }
  }
}
