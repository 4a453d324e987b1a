/*
 * Builds the controls of the tweaking sheets from the row table and a short list of extras, stacks
 * them on scrolling panels and carries values between them and the settings. Build comes first: it
 * creates a panel for a sheet when the first control needs it, and records each control twice, in
 * a per-panel list that gives the layout order and in a map by name. AddToSheet puts further
 * controls on those panels and needs Arrange after it to give them a place. Push copies the
 * settings into the controls and Pull copies them back; the control name is the key on both sides.
 */
#include "tweaks/tw/TweakControls.h"

#include "foundation/FormTranslation.h"
#include "foundation/ProjectMessages.h"
#include "platform/ShellIcons.h"
#include "platform/ShellInfo.h"
#include "tweaks/framework/TweakWindowKit.h"
#include "tweaks/tw/TweakCaptions.h"
#include "tweaks/tw/nogui_TweakRows.h"
#include "tweaks/tw/nogui_TweakTable.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QScrollArea>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

namespace {

// The sheet of a control: by its name where the category spans several sheets.
QString sheetFor(const QString& c, const QString& category) {
  // Matches a part anywhere in the name, ignoring case. The chains below take the first match, so
  // reordering the tests can move controls to another sheet.
  const auto has = [&](const char* part) { return c.contains(QLatin1String(part), Qt::CaseInsensitive); };
  // Edit_Domain goes to TabSheet_Anmeldung1 and Edit_LegalNoticeCaption to TabSheet_Anmeldung3; a
  // name that matches nothing lands on TabSheet_Anmeldung2. The other chains end in such a default
  // sheet too.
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
  // "Desktop_" needs its underscore, so ListView_Desktop has a test of its own.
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
  // This category is spread over sheets that other categories fill as well. A name holding both
  // "ActiveX" and "IE_" goes to TabSheet_IE4, because ActiveX is tested first.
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
  // "No" and "Tab" match inside longer words in either case, so they stand behind the more
  // specific parts, which they could otherwise take controls from.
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
  // An unknown category gives an empty sheet name. Unless the map passed to Build has an empty
  // key, no panel is found and the control is dropped.
  return QString();
}

// Gives a null icon for empty or undecodable data; the drive list tests for that to choose its
// substitute picture.
QIcon iconFrom(const QByteArray& data) {
  QImage image;
  if (data.isEmpty() || !image.loadFromData(data))
    return {};
  return QIcon(QPixmap::fromImage(image));
}

// A check item that keeps its place in the row's mask (the list may be sorted).
QListWidgetItem* addItem(QListWidget* list, const QString& text, const QIcon& icon, int bit) {
  // Passing the list as parent appends the item at once and gives the list ownership.
  auto* item = new QListWidgetItem(icon, text, list);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  // Qt draws a check box once the item has a check state; the checkable flag alone shows none.
  item->setCheckState(Qt::Unchecked);
  // Push and Pull read this bit number back instead of the list position.
  item->setData(Qt::UserRole, bit);
  return item;
}

// Drives, Desktop and Types each become a check list and differ in how it is filled. The first two
// are stored as a bit mask, Types as a string of '0' and '1'.
enum class Kind { Check, Radio, Spin, Edit, Memo, Slider, Drives, Desktop, Types };

// The category picks the sheet through sheetFor, just as for a table row.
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

// A control kept off by a file class the machine lacks says why, on hover and to a screen
// reader; the note goes again once the class is there.
void showMissingClass(QWidget* w, const QString& cls) {
  // Marks a control whose tooltip was set here. Without the mark, a control with no missing class
  // would lose a tooltip it got elsewhere.
  static const char kNoted[] = "trvMissingClassNote";
  if (cls.isEmpty()) {
    if (w->property(kNoted).toBool()) {
      w->setToolTip(QString());
      w->setAccessibleDescription(QString());
      w->setProperty(kNoted, false);
    }
    return;
  }
  const QString why = QString(ProjectMessages::MESSAGE_TW_CLASS_MISSING).replace(QStringLiteral("%1"), cls);
  w->setToolTip(why);
  w->setAccessibleDescription(why);
  w->setProperty(kNoted, true);
}

} // namespace

namespace {

// Keeps a sheet's scroll box the size of the sheet below its header.
class SheetSizer : public QObject {
public:
  // The box is the parent, so the filter goes when the box is deleted.
  SheetSizer(QWidget* sheet, QScrollArea* box) : QObject(box), m_box(box) { sheet->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      auto* sheet = static_cast<QWidget*>(watched);
      // A sheet 600 high gets a box 536 high at y 64; one lower than the header gets height 0, not
      // a negative one.
      m_box->setGeometry(0, kHeaderHeight, sheet->width(), qMax(0, sheet->height() - kHeaderHeight));
      // The header text takes the width there is.
      for (QWidget* child : sheet->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->objectName().startsWith(QLatin1String("HTMLabel_Header_")))
          child->resize(qMax(0, sheet->width() - child->x() - 8), child->height());
    }
    // The event is only observed; returning false lets the sheet handle its own resize.
    return false;
  }
  static constexpr int kHeaderHeight = 64;

private:
  QScrollArea* m_box;
};

} // namespace

// Table rows come first and the extras after them, so controls stand on a panel in that order. The
// sheets must already exist under the names sheetFor returns, as a control without a sheet is not
// kept.
void TTweakControls::Build(const QHash<QString, QWidget*>& sheets) {
  QHash<QString, QWidget*>& panels = m_panelBySheet;  // the scrolled panel of each sheet
  // Returns the panel of a sheet and creates it on first use, so a sheet that gets no controls has
  // no scroll box. Null means the sheet is not in the map.
  const auto panelOf = [&](const QString& sheetName) -> QWidget* {
    if (QWidget* p = panels.value(sheetName))
      return p;
    QWidget* sheet = sheets.value(sheetName);
    if (!sheet)
      return nullptr;
    auto* box = new QScrollArea(sheet);
    box->setObjectName(QStringLiteral("ScrollBox_") + sheetName);
    // The box is no stop of its own: Tab goes from control to control and scrolls each into view.
    box->setFocusPolicy(Qt::NoFocus);
    box->setFrameShape(QFrame::NoFrame);
    // The panel keeps the size Arrange gives it, and scroll bars appear when that exceeds the box.
    // A resizable widget would be stretched to the box instead.
    box->setWidgetResizable(false);
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("Panel_") + sheetName);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel->setPalette(pal);
    // The scroll area takes ownership of the panel, which was created without a parent.
    box->setWidget(panel);
    // The viewport gets the panel's white too, so the area beside and below a small panel does not
    // stand out.
    box->viewport()->setAutoFillBackground(true);
    box->viewport()->setPalette(pal);
    // The sizer acts on later resizes, so the first geometry is set by hand.
    box->setGeometry(0, SheetSizer::kHeaderHeight, sheet->width(), qMax(0, sheet->height() - SheetSizer::kHeaderHeight));
    new SheetSizer(sheet, box);
    panels.insert(sheetName, panel);
    m_panels << panel;
    return panel;
  };
  // Hands the control to its sheet's panel and records it. On false nothing was touched and the
  // caller still owns the control.
  const auto place = [&](QWidget* w, const QString& name, const QString& category, int, int height = 22) {
    QWidget* panel = panelOf(sheetFor(name, category));
    if (!panel)
      return false;
    w->setParent(panel);
    w->setObjectName(name);
    // Arrange reads this height back for lists, memos and the fields with a label.
    w->resize(w->width(), height);
    if (qobject_cast<QAbstractButton*>(w))
      FormTranslation::SetTag(w, 1);
    // Check boxes and radio buttons carry their own caption and keep a null label; other controls
    // get a label on their left.
    Entry e{nullptr, w};
    if (!qobject_cast<QAbstractButton*>(w)) {
      auto* label = new QLabel(TweakCaption(name), panel);
      // Push finds the label by this name when it shows or hides the control.
      label->setObjectName(QStringLiteral("Label_") + name);
      // The label names its control for screen readers; it stands left of a tall list's top.
      label->setBuddy(w);
      FormTranslation::SetTag(label, 1);
      e.label = label;
    } else {
      static_cast<QAbstractButton*>(w)->setText(TweakCaption(name));
    }
    // The order of these entries is the order from top to bottom.
    m_entries[panel] << e;
    m_controls.insert(name, w);
    return true;
  };
  // Creates a control once: a name that several rows mention keeps the kind and range of its first
  // use. The range matters for spin boxes and sliders alone.
  const auto make = [&](const QString& name, Kind kind, const QString& category, int lo = 0, int hi = 0) {
    if (m_controls.contains(name))
      return;
    QWidget* w = nullptr;
    int height = 22;
    switch (kind) {
      case Kind::Check: w = new QCheckBox; break;
      case Kind::Radio: w = new QRadioButton; break;
      case Kind::Spin: {
        auto* spin = new QSpinBox;
        // A row without a usable range, such as 0 and 0, gets 0 to 999999; 1 and 999 are taken as
        // they are.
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
      case Kind::Memo: {
        auto* memo = new QPlainTextEdit;
        // Tab goes on to the next control, as on every other control of the sheet.
        memo->setTabChangesFocus(true);
        w = memo;
        height = 60;
        break;
      }
      case Kind::Drives:
      case Kind::Desktop:
      case Kind::Types: {
        auto* list = new QListWidget;
        list->setIconSize(QSize(16, 16));
        if (kind == Kind::Drives) {
          // The item number is the drive's bit: A is bit 0, C is bit 2 with the mask value 4, Z is
          // bit 25.
          for (int i = 0; i < 26; ++i) {
            const QString root = QString(QLatin1Char(char('A' + i))) + QStringLiteral(":\\");
            QIcon icon = iconFrom(platform::ShellInfo::icon(root, true, true));
            if (icon.isNull())
              icon = QIcon(QPixmap::fromImage(TweakWindowKit::StripeIcon(16, 47, -1)));
            addItem(list, root, icon, i);
          }
        } else if (kind == Kind::Desktop) {
          const QList<TweakRows::DesktopItem>& items = TweakRows::DesktopItems();
          for (int i = 0; i < items.size(); ++i) {
            const TweakRows::DesktopItem& d = items[i];
            const QString parseName = QStringLiteral("::") + QLatin1String(d.clsid);
            QString caption = platform::ShellInfo::displayName(parseName);
            QIcon icon;
            // With a name from the shell, the icon comes from the shell as well. Without one, both
            // caption and icon come from the item's own entry.
            if (!caption.isEmpty()) {
              icon = iconFrom(platform::ShellInfo::icon(parseName, false, false));
            } else {
              // The entry's caption is first tried as a message name; if no message is found, it
              // is shown as it stands.
              const QString* fallback = ProjectMessages::FindMessage(QLatin1String(d.caption));
              caption = fallback ? *fallback : QLatin1String(d.caption);
              QString file;
              int index = 0;
              platform::ShellInfo::splitIconLocation(QLatin1String(d.icon), &file, &index);
              icon = iconFrom(platform::ShellIcons::iconData(file, index, 16));
            }
            QListWidgetItem* item = addItem(list, caption, icon, i);
            // The parse name and the kind travel with the item, so they stay right after sorting.
            // Push and Pull do not use them.
            item->setData(Qt::UserRole + 1, parseName);
            item->setData(Qt::UserRole + 2, QString::number(d.kind));
          }
          // Sorting by caption changes rows but not bits: an item created with i = 3 still stands
          // for the mask value 8 when it is shown first.
          list->sortItems();
        } else {
          const QStringList types = TweakRows::Level1Types();
          // Here the number is the position of the type's '0' or '1' in the stored text, so the
          // order of Level1Types must match that text.
          for (int i = 0; i < types.size(); ++i)
            addItem(list, types[i], QIcon(), i);
        }
        w = list;
        height = 120;
        break;
      }
    }
    // Masks the display alone; Pull still reads the typed text from the field.
    if (kind == Kind::Edit && name == u"Edit_Kennwort")
      static_cast<QLineEdit*>(w)->setEchoMode(QLineEdit::Password);
    // A control without a sheet is deleted and stays out of m_controls, so later lookups by its
    // name find nothing.
    if (!place(w, name, category, 420, height))
      delete w;
  };
  for (const TTweakRow& r : TTweakSettings::Rows()) {
    const QString category = QLatin1String(r.category);
    const QStringList names = TTweakSettings::Controls(r);
    // The lists are made from kExtras below, since a row's control type has no list kind. Skipping
    // a row here skips its companion control too.
    if (names.first().startsWith(u"ListView_") || names.first() == u"OfficeDetection" ||
        names.first() == u"CheckListBox_OutlookXP_Level1Remove")
      continue;
    switch (r.ctl) {
      case TweakTable::Ctl::Check: make(names.first(), Kind::Check, category); break;
      case TweakTable::Ctl::Spin: make(names.first(), Kind::Spin, category, r.lo, r.hi); break;
      case TweakTable::Ctl::Edit: make(names.first(), Kind::Edit, category); break;
      case TweakTable::Ctl::Radio: {
        // A button's position in this list is the setting's value: Push checks the button at that
        // index and Pull stores the index. The order of the row's names must therefore stay fixed.
        QList<QRadioButton*> group;
        for (const QString& n : names) {
          make(n, Kind::Radio, category);
          if (auto* b = qobject_cast<QRadioButton*>(m_controls.value(n)))
            group << b;
        }
        // The whole group is filed under its first name, which is also its key in the settings.
        m_radios.insert(names.first(), group);
        // Each group is exclusive on its own; the sheet's other groups are not touched.
        if (!group.isEmpty()) {
          // Radio buttons with the same parent exclude one another in Qt by default, so two groups
          // on one panel would clear each other without this. The panel owns the group object.
          auto* buttons = new QButtonGroup(group.first()->parentWidget());
          buttons->setObjectName(QStringLiteral("ButtonGroup_") + names.first());
          for (QRadioButton* b : group)
            buttons->addButton(b);
        }
        break;
      }
    }
    // A row may name a second control, whose kind follows from the name's prefix. With any other
    // prefix, lo below hi makes a spin box and anything else, such as 0 and 0, a text field.
    if (r.spin) {
      const QString companion = QLatin1String(r.spin);
      const bool check = companion.startsWith(u"CheckBox");
      const bool slider = companion.startsWith(u"TrackBar");
      make(companion, check ? Kind::Check : slider ? Kind::Slider : r.lo < r.hi ? Kind::Spin : Kind::Edit, category,
           r.lo, r.hi);
    }
  }
  // The range 1 to 999 has an effect on the one spin box in the list; the other kinds ignore it.
  for (const Extra& e : kExtras)
    make(QLatin1String(e.name), e.kind, QLatin1String(e.category), 1, 999);
  // Runs last because the label column needs the widest label of the finished panel.
  Arrange();
}

// Works after Build and for sheets that got a panel there; otherwise it returns and the control
// stays with the caller. The object name must be set beforehand, as it is the key, the label's
// name and the source of the caption.
void TTweakControls::AddToSheet(const QString& sheetName, QWidget* w, bool labelled) {
  QWidget* panel = m_panelBySheet.value(sheetName);
  if (!panel)
    return;
  w->setParent(panel);
  if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w))
    FormTranslation::SetTag(w, 1);
  Entry e{nullptr, w};
  if (labelled) {
    auto* label = new QLabel(TweakCaption(w->objectName()), panel);
    label->setObjectName(QStringLiteral("Label_") + w->objectName());
    label->setBuddy(w);
    FormTranslation::SetTag(label, 1);
    e.label = label;
  }
  m_entries[panel] << e;
  // A control with the same name is replaced in this map, though its entry on the panel remains.
  m_controls.insert(w->objectName(), w);
}

// Makes two passes over each panel: one finds the widest label, the next sets positions. It can be
// called again whenever visibility or captions have changed.
void TTweakControls::Arrange() {
  for (QWidget* panel : std::as_const(m_panels)) {
    int y = 8;
    int right = 0;
    int labelWidth = 0;
    // Labels of hidden controls count too, so hiding a row does not narrow the column.
    for (const Entry& e : m_entries.value(panel))
      if (e.label)
        labelWidth = qMax(labelWidth, e.label->sizeHint().width());
    for (const Entry& e : m_entries.value(panel)) {
      QWidget* w = e.control;
      // A child that has not been shown yet also reports itself hidden. The second test picks out
      // those hidden on purpose; without it, the layout during Build would skip the new controls.
      if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
        continue;  // hidden on this Windows: the next control moves up
      if (e.label) {
        e.label->setGeometry(8, y + 2, labelWidth, 20);
        const int width = qobject_cast<QListWidget*>(w) ? 320 : qobject_cast<QPlainTextEdit*>(w) ? 360
                          : qobject_cast<QAbstractButton*>(w) ? qMax(120, w->sizeHint().width()) : 240;
        // With a label column 150 wide, the label starts at x 8 and the control at 166.
        w->setGeometry(16 + labelWidth, y, width, w->height());
      } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
        w->setGeometry(8, y, qMax(420, w->sizeHint().width()), 22);
      } else {
        w->setGeometry(8, y, qMax(w->width(), w->sizeHint().width()), w->height());
      }
      right = qMax(right, w->geometry().right());
      // Controls 22 high stand at y 8, 36 and 64.
      y += w->height() + 6;
    }
    // This size decides whether the box scrolls. An empty panel ends up 12 by 12.
    panel->resize(right + 12, y + 4);
  }
}

// Changes visibility but moves nothing; the gap of a hidden control closes at the next Arrange.
void TTweakControls::Push(const TTweakSettings& s) {
  for (auto it = s.C.cbegin(); it != s.C.cend(); ++it) {
    const TTweakControl& c = it.value();
    // Groups are handled first because their key is also the name of their first button, which the
    // code below would treat as a single control.
    if (m_radios.contains(it.key())) {
      const QList<QRadioButton*>& group = m_radios[it.key()];
      for (int i = 0; i < group.size(); ++i) {
        // An exclusive group ignores unchecking its current button; checking the new one clears
        // it. A value outside the group therefore leaves the earlier choice in place.
        group[i]->setChecked(i == c.value);
        group[i]->setEnabled(c.enabled);
        showMissingClass(group[i], c.missingClass);
      }
      continue;
    }
    QWidget* w = m_controls.value(it.key());
    if (!w)
      continue;
    w->setEnabled(c.enabled);
    showMissingClass(w, c.missingClass);
    // True when the actual state differs from the wanted one: hidden but to be shown, or shown but
    // to be hidden.
    if (w->isHidden() == c.visible) {
      w->setVisible(c.visible);
      if (auto* label = w->parentWidget()->findChild<QLabel*>(QStringLiteral("Label_") + it.key(), Qt::FindDirectChildrenOnly))
        label->setVisible(c.visible);
    }
    // Spin boxes and sliders clamp to their range: a setting of 0 in a range of 1 to 999 shows 1,
    // and Pull then stores 1.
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
      // An item hidden below keeps its check state, and Pull still counts it, so its bit survives
      // a round trip.
      const bool desktop = it.key() == u"ListView_Desktop";
      for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        const int bit = item->data(Qt::UserRole).toInt();
        // A mask of 5 checks bits 0 and 2, drives A and C. The unsigned cast keeps the shift free
        // of the sign bit; a text shorter than the list leaves the remaining items unchecked.
        const bool on = byText ? (bit < c.text.size() && c.text.at(bit) == u'1') : ((quint32(c.value) >> bit) & 1u);
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        // Objects of the older Windows only are not offered on the newer ones.
        if (desktop)
          item->setHidden(s.major >= 6 && TweakRows::DesktopItems().value(bit).xpOnly);
      }
    }
  }
}

// Writes back values, check states and texts alone; enabled, visible and missingClass stay as they
// were.
void TTweakControls::Pull(TTweakSettings& s) const {
  // With no button checked, the group's value in the settings is left alone.
  for (auto it = m_radios.cbegin(); it != m_radios.cend(); ++it)
    for (int i = 0; i < it.value().size(); ++i)
      if (it.value()[i]->isChecked())
        s[it.key()].value = i;
  for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it) {
    // Radio buttons were read above. Controls without a setting, such as a button added through
    // AddToSheet, are passed over before s is indexed.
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
      // Starts as one '0' per item. With four types, of which bits 0 and 2 are checked, it becomes
      // "1010".
      QString text(list->count(), QLatin1Char('0'));
      quint32 mask = 0;
      for (int i = 0; i < list->count(); ++i) {
        const bool on = list->item(i)->checkState() == Qt::Checked;
        const int bit = list->item(i)->data(Qt::UserRole).toInt();
        if (on && bit < text.size())
          text[bit] = QLatin1Char('1');
        if (on)
          mask |= 1u << bit;
      }
      // Each list stores the form that Push reads: the text for the types, the mask for drives and
      // desktop items, where A and C checked give 1 + 4 = 5.
      if (byText)
        c.text = text;
      else
        c.value = int(mask);
    }
  }
}
