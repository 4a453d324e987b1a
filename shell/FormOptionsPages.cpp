// The pages of the options dialog, control by control, with their design states (the defaults
// of the store).
#include "shell/FormOptions.h"

#include "foundation/FormTranslation.h"
#include "foundation/HTMLabel.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/stripeskins.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Builds one tab page: a header with the page's picture and caption, then the controls from
// top to bottom.
class TOptionsPage {
public:
  // PageControl1 must exist before a page is begun, because the sheet is created as its child. The
  // sheet is not a tab yet; that happens in finish(). The builder itself owns nothing: it has no
  // destructor, and the widgets it makes live on under the sheet after it goes out of scope.
  TOptionsPage(TForm_Options* form, const QString& name, const QString& caption, int icon, int addon)
      : m_form(form) {
    sheet = new QWidget(form->PageControl1);
    sheet->setObjectName(name);
    // Undeclared in QWidget, so this makes a dynamic property. It leaves the caption readable from
    // the sheet alone, apart from the tab text that finish() sets and the header label below.
    sheet->setProperty("Caption", caption);
    FormTranslation::SetTag(sheet, 1);
    m_caption = caption;
    // Later calls append to this one vertical layout, so the order of the calls in buildPages() is
    // the order of the controls from top to bottom. Moving a call moves the control.
    m_layout = new QVBoxLayout(sheet);
    m_layout->setContentsMargins(16, 12, 16, 12);
    m_layout->setSpacing(5);
    auto* head = new QHBoxLayout();
    auto* picture = new QLabel(sheet);
    picture->setObjectName(QStringLiteral("Image_Header_") + name);
    // The size is fixed before it is known whether there is a picture. Without one the label still
    // takes 48 by 48 pixels, so the captions start at the same place on every page.
    picture->setFixedSize(48, 48);
    QImage img;
    if (MainStripe) {
      // An addon of 0 or more is an index in the stripe and is laid over the icon; a negative one
      // means the icon alone. TabSheet_DC1 passes 48 and 15 and gets a combined picture, while
      // TabSheet_LANG passes 40 and -1 and gets a plain copy of picture 40.
      if (addon >= 0)
        MainStripe->CombineToPicture(48, img, icon, addon, false, 1.0f, 0, 0);
      else
        MainStripe->CopyToPicture(48, img, icon, false, 1.0f);
    }
    // The image stays null when MainStripe is not there or has put nothing into it. The page is
    // then built without a picture and not given up.
    if (!img.isNull())
      picture->setPixmap(QPixmap::fromImage(img));
    head->addWidget(picture);
    auto* title = new QLabel(caption, sheet);
    title->setObjectName(QStringLiteral("Label_Header_") + name);
    // Kept for widget(), which names the page's big list or tree after this label.
    m_title = title;
    QFont f = title->font();
    f.setPointSize(14);
    title->setFont(f);
    title->setStyleSheet(QStringLiteral("color: #1F4E79;"));
    // The stretch gives the caption the rest of the row and so holds the picture at the left edge.
    head->addWidget(title, 1);
    m_layout->addLayout(head);
    m_layout->addSpacing(4);
  }

  // Makes a box whose tick starts as the given default and returns it for the caller to store; the
  // sheet owns it. With indent the box goes into a row of its own behind 22 pixels, which shows
  // that it belongs to the box above. The indent is layout only: no dependency between the two
  // boxes is set up here.
  QCheckBox* checkBox(const QString& name, bool on, const QString& caption, bool indent = false) {
    auto* b = new QCheckBox(caption, sheet);
    b->setObjectName(name);
    b->setChecked(on);
    FormTranslation::SetTag(b, 1);
    if (indent) {
      auto* row = new QHBoxLayout();
      row->addSpacing(22);
      row->addWidget(b, 1);
      m_layout->addLayout(row);
    } else {
      m_layout->addWidget(b);
    }
    return b;
  }

  // Puts the field on a row of its own under the control added just before, for example under the
  // tick box that switches the limit on. The 22 pixels match the indent of checkBox(), and the
  // stretch at the end keeps the field from growing to the page's width. For a field that belongs
  // to a radio option use spinAfter().
  QSpinBox* spin(const QString& name, int value, int lo, int hi) {
    auto* s = makeSpin(sheet, name, value, lo, hi);
    auto* row = new QHBoxLayout();
    row->addSpacing(22);
    row->addWidget(s);
    row->addStretch(1);
    m_layout->addLayout(row);
    return s;
  }

  // The field an option of a group leads into ("only files older than [ ] days") stands on the
  // option's row inside the group, where a person and a screen reader read the two together.
  QSpinBox* spinAfter(QRadioButton* option, const QString& name, int value, int lo, int hi) {
    // Relies on the option coming from radioGroup(): its parent is then the group box, and the
    // layout of that box is a QVBoxLayout, which the cast below accepts. An option placed directly
    // on a sheet, or in a box without a box layout, does not fit this method.
    QWidget* group = option->parentWidget();
    auto* lay = qobject_cast<QBoxLayout*>(group->layout());
    // The field becomes a child of the group box and not of the sheet, so that it belongs to the
    // same group as its option.
    auto* s = makeSpin(group, name, value, lo, hi);
    // The position has to be read before the option is taken out. Afterwards indexOf() would give
    // -1, and inserting at -1 appends, so an option from the middle of a group would drop to its
    // end.
    const int at = lay->indexOf(option);
    // This takes the option out of the layout only. It remains a child of the box and a member of
    // its button group, so the exclusive choice and the pointers already handed out stay valid.
    lay->removeWidget(option);
    auto* row = new QHBoxLayout();
    row->addWidget(option);
    row->addWidget(s);
    row->addStretch(1);
    // The row goes in where the option stood. For the prefetch group the option has index 1: it is
    // taken out at 1, and the row with option and field returns at 1, so the group keeps its
    // order.
    lay->insertLayout(at, row);
    return s;
  }

  // Shared by spin() and spinAfter(), which differ in the parent and in where the field is placed.
  // It adds the field to no layout; the caller has to do that.
  static QSpinBox* makeSpin(QWidget* parent, const QString& name, int value, int lo, int hi) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    // The range must come before the value. A new QSpinBox allows 0 to 99 and clamps what it is
    // given: with the two lines swapped, the 120 minutes of AdvSpinEdit_DC_MinAge would become 99
    // and stay 99 after the range was widened to 5 to 99999.
    s->setRange(lo, hi);
    s->setValue(value);
    s->setMinimumWidth(90);
    return s;
  }

  // Makes a caption and a text field on one row and returns the field. The label is not returned;
  // it can be found by its object name, "Label_" followed by the field's name, as in
  // Label_Edit_DSP_Audio.
  QLineEdit* edit(const QString& name, const QString& text, const QString& caption) {
    auto* l = new QLabel(caption, sheet);
    l->setObjectName(QStringLiteral("Label_") + name);
    // The common minimum width lines the fields up below each other as long as the captions fit
    // into 110 pixels; a longer caption pushes its own field to the right.
    l->setMinimumWidth(110);
    FormTranslation::SetTag(l, 1);
    auto* e = new QLineEdit(text, sheet);
    e->setObjectName(name);
    // A QLineEdit filled with text has its cursor at the end and scrolls there. Moving it to 0
    // makes a long extension list, such as that of Edit_FA_Filter1, show its beginning.
    e->setCursorPosition(0);
    // The buddy ties the caption to the field: a screen reader takes the field's name from it, and
    // a shortcut letter in the caption would move the focus to the field.
    l->setBuddy(e);
    auto* row = new QHBoxLayout();
    row->addWidget(l);
    row->addWidget(e, 1);
    m_layout->addLayout(row);
    return e;
  }

  // Builds a titled box of options of which one is chosen. The two lists run in parallel, so they
  // need the same length, at least one entry, and an index "on" that lies inside them. The buttons
  // come back in the order of the names, and callers pick them by position, so a change of order
  // has to be made in the names, the captions, the index and the assignments after the call.
  QList<QRadioButton*> radioGroup(const QString& title, const QStringList& names, const QStringList& captions,
                                  int on) {
    auto* box = new QGroupBox(title, sheet);
    // The box takes its object name from the first option, for example
    // GroupBox_RadioButton_Start1. Putting another option first renames the box as well.
    box->setObjectName(QStringLiteral("GroupBox_") + names.first());
    FormTranslation::SetTag(box, 1);
    auto* lay = new QVBoxLayout(box);
    // The button group is no widget and appears in no layout. As a child of the box it is deleted
    // together with it.
    auto* group = new QButtonGroup(box);
    group->setExclusive(true);
    QList<QRadioButton*> out;
    for (int i = 0; i < names.size(); ++i) {
      auto* r = new QRadioButton(captions.at(i), box);
      r->setObjectName(names.at(i));
      FormTranslation::SetTag(r, 1);
      group->addButton(r);
      lay->addWidget(r);
      out << r;
    }
    // Done after the loop, when every button is in the exclusive group, so exactly one ends up
    // chosen. The index counts from 0: the prefetch group passes 1 and starts with its second
    // option, the minimum age in days.
    out.at(on)->setChecked(true);
    m_layout->addWidget(box);
    return out;
  }

  QLabel* label(const QString& name, const QString& text) {
    auto* l = new QLabel(text, sheet);
    l->setObjectName(name);
    // Lets a long description break into several lines; otherwise its full length would set the
    // least width of the page.
    l->setWordWrap(true);
    FormTranslation::SetTag(l, 1);
    m_layout->addWidget(l);
    return l;
  }

  THTMLabel* html(const QString& name, const QString& text) {
    auto* h = new THTMLabel(sheet);
    h->setObjectName(name);
    h->setHTMLText(text);
    // Reserves at least 40 pixels for the text, whatever its length, so the controls below start
    // no higher than that.
    h->setMinimumHeight(40);
    FormTranslation::SetTag(h, 1);
    m_layout->addWidget(h);
    return h;
  }

  QPushButton* button(const QString& name, const QString& caption) {
    // A single button is a row of one and so gets the same object name, tag and left alignment as
    // the others. The list has exactly one entry here, which makes first() valid.
    return buttonRow({name}, {caption}).first();
  }

  // Puts buttons side by side and returns them in the order of the names. As in radioGroup(),
  // names and captions are parallel lists, and callers read the result by position.
  QList<QPushButton*> buttonRow(const QStringList& names, const QStringList& captions) {
    auto* row = new QHBoxLayout();
    QList<QPushButton*> out;
    for (int i = 0; i < names.size(); ++i) {
      auto* b = new QPushButton(captions.at(i), sheet);
      b->setObjectName(names.at(i));
      // In a QDialog a push button is auto-default unless told otherwise, and Enter pressed
      // elsewhere in the window could then click one of these. With false they act only when they
      // are used themselves.
      b->setAutoDefault(false);
      FormTranslation::SetTag(b, 1);
      row->addWidget(b);
      out << b;
    }
    // The stretch takes up the free width, so the buttons keep their natural size at the left.
    row->addStretch(1);
    m_layout->addLayout(row);
    return out;
  }

  // The page's big list or tree: a screen reader reads it by the page's caption, not by the
  // description or the option that happens to stand above it.
  template <class T>
  T* widget(const QString& name) {
    // T can be any widget class that is constructed from a parent alone; the pages use
    // QTreeWidget, QListWidget and TVirtualTree. No tag is set here, so a tree with column
    // captions gets its tag from the caller.
    auto* w = new T(sheet);
    w->setObjectName(name);
    QuibAccessibility::SetLabelledBy(w, m_title);
    m_layout->addWidget(w, 1);
    // Tells finish() that something on this page already takes the spare height. Without it
    // finish() would add a stretch of equal weight, and the list would have to share the free
    // space with an empty area.
    m_stretched = true;
    return w;
  }

  // Builds one half of the page TabSheet_DF2: a caption, a field for a pattern with its add and
  // remove buttons, and below them the list. The four controls go back through the pointers, which
  // must not be null, since buildPages() stores each in its own member. The list runs from top to
  // bottom and wraps into columns of 170 pixels.
  void formatList(const QString& caption, QLineEdit** edit, QPushButton** add, QPushButton** remove,
                  QListWidget** list) {
    // The caption's first letter decides the object names: "Einschließen:" gives Include, and
    // whatever does not start with E, such as "Ausschließen:", gives Exclude. Rewording the first
    // caption to start with another letter would give both halves the same names.
    const QString which = caption.startsWith(u'E') ? QStringLiteral("Include") : QStringLiteral("Exclude");
    auto* l = new QLabel(caption, sheet);
    l->setObjectName(QStringLiteral("Label_DF_Formate") + which);
    FormTranslation::SetTag(l, 1);
    m_layout->addWidget(l);
    auto* row = new QHBoxLayout();
    *edit = new QLineEdit(sheet);
    (*edit)->setObjectName(QStringLiteral("Edit_DF_Dateiformate") + which);
    (*edit)->setPlaceholderText(QStringLiteral("*.ext"));
    *add = new QPushButton(QStringLiteral("Hinzufügen"), sheet);
    (*add)->setObjectName(QStringLiteral("Button_DF_Formate") + which + QStringLiteral("_Add"));
    (*add)->setAutoDefault(false);
    *remove = new QPushButton(QStringLiteral("Entfernen"), sheet);
    (*remove)->setObjectName(QStringLiteral("Button_DF_Formate") + which + QStringLiteral("_Remove"));
    (*remove)->setAutoDefault(false);
    FormTranslation::SetTag(*add, 1);
    FormTranslation::SetTag(*remove, 1);
    row->addWidget(*edit, 1);
    row->addWidget(*add);
    row->addWidget(*remove);
    m_layout->addLayout(row);
    *list = new QListWidget(sheet);
    (*list)->setObjectName(QStringLiteral("CheckListBox_DF_FileFormate") + which);
    // The caption above names the field and the list under it.
    QuibAccessibility::SetLabelledBy(*edit, l);
    // A label has one buddy but stands for two controls here. The list takes the buddy, and the
    // field above gets its name through SetLabelledBy().
    l->setBuddy(*list);
    (*list)->setViewMode(QListView::ListMode);
    (*list)->setFlow(QListView::TopToBottom);
    (*list)->setWrapping(true);
    (*list)->setGridSize(QSize(170, 20));
    (*list)->setSortingEnabled(true);
    (*list)->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Both halves of the page add their list with the same stretch, so the include list and the
    // exclude list share the free height evenly.
    m_layout->addWidget(*list, 1);
    m_stretched = true;
  }

  // Has to be the last call for a page, made once. Until then the sheet is a child of PageControl1
  // without a tab, and controls added later would stand below the closing stretch.
  void finish() {
    // On a page of small controls only, the stretch at the bottom collects the free height and
    // keeps the controls together at the top. Without it they would be spread over the whole page.
    if (!m_stretched)
      m_layout->addStretch(1);
    // Tabs are appended, so the order in which the pages are finished is the order of the tabs in
    // PageControl1.
    m_form->PageControl1->addTab(sheet, m_caption);
  }

  // Public because buildPages() stores it in the matching TabSheet member right after the page is
  // begun. PageControl1 owns the sheet, not this builder.
  QWidget* sheet;

private:
  TForm_Options* m_form;
  QLabel* m_title = nullptr;
  QVBoxLayout* m_layout;
  QString m_caption;
  // Set by widget() and formatList(), read by finish().
  bool m_stretched = false;
};

} // namespace

// Each block builds one page with a builder of its own, and the braces let the name p be used
// again. The controls go into members inherited from TOptionsControls, and each object name
// repeats the name of its member, so the two have to be changed together. No signals are connected
// here. PageControl1 must exist before the call.
void TForm_Options::buildPages() {
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_LANG"), u"Sprache"_s, 40, -1);
    TabSheet_LANG = p.sheet;
    Label_LANG_DESC = p.label(QStringLiteral("Label_LANG_DESC"), u"Wählen Sie die Sprache der Benutzeroberfläche. Die Änderung wird beim nächsten Programmstart wirksam."_s);
    ListView_Options_Language = p.widget<QTreeWidget>(QStringLiteral("ListView_Options_Language"));
    // The tree begins with one column; two labels give it the second. The rows are not filled
    // here.
    ListView_Options_Language->setHeaderLabels({u"Sprache"_s, u"Übersetzer"_s});
    // Trees whose column captions are shown get the tag here, as widget() does not set it. The
    // lists without column captions on the other pages go without.
    FormTranslation::SetTag(ListView_Options_Language, 1);
    // The link target is the bare word "translation" and not an address, so the code that handles
    // the click has to recognise this word. Because the tree above takes the spare height, this
    // line stands at the bottom of the page.
    HTMLabel_Options_GUI_TranslationLinkTarget = p.html(QStringLiteral("HTMLabel_Options_GUI_TranslationLinkTarget"), u"Ihre Sprache fehlt? <a href=\"translation\">Helfen Sie bei der Übersetzung.</a>"_s);
    p.finish();
  }
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_SKIN"), u"Skin"_s, 24, -1);
    TabSheet_SKIN = p.sheet;
    Label_SKIN_DESC = p.label(QStringLiteral("Label_SKIN_DESC"), u"Wählen Sie das Aussehen des Programms. Die Änderung wird beim nächsten Programmstart wirksam."_s);
    ListBox_Skins = p.widget<QListWidget>(QStringLiteral("ListBox_Skins"));
    p.finish();
  }
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_CONTEXTMENU"), u"Kontextmenü"_s, 66, -1);
    TabSheet_CONTEXTMENU = p.sheet;
    // The seven boxes that follow are indented under this one and start ticked like it. A new
    // entry of the context menu belongs below it, with true as the last argument.
    CheckBox_ShowContextMenu = p.checkBox(QStringLiteral("CheckBox_ShowContextMenu"), true, u"Kontextmenü-Einträge anzeigen"_s);
    CheckBox_Context_DEFRAG = p.checkBox(QStringLiteral("CheckBox_Context_DEFRAG"), true, u"Laufwerk defragmentieren"_s, true);
    CheckBox_Context_DL = p.checkBox(QStringLiteral("CheckBox_Context_DL"), true, u"Speicherplatz analysieren"_s, true);
    CheckBox_Context_FW = p.checkBox(QStringLiteral("CheckBox_Context_FW"), true, u"Dateien sicher vernichten"_s, true);
    CheckBox_Context_ED = p.checkBox(QStringLiteral("CheckBox_Context_ED"), true, u"Dateien verschlüsseln und entschlüsseln"_s, true);
    CheckBox_Context_FSJ = p.checkBox(QStringLiteral("CheckBox_Context_FSJ"), true, u"Dateien teilen und zusammenfügen"_s, true);
    CheckBox_Context_Recycle_FW = p.checkBox(QStringLiteral("CheckBox_Context_Recycle_FW"), true, u"Papierkorb: Inhalt sicher vernichten"_s, true);
    CheckBox_Context_Recycle_Undelete = p.checkBox(QStringLiteral("CheckBox_Context_Recycle_Undelete"), true, u"Papierkorb: gelöschte Dateien suchen (Vedidavur)"_s, true);
    p.finish();
  }
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_Overview"), u"Systemanalyse"_s, 15, -1);
    TabSheet_Overview = p.sheet;
    Label_Overview_DESC = p.label(QStringLiteral("Label_Overview_DESC"), u"Diese Bereiche untersucht die Systemanalyse der Startseite:"_s);
    CheckBox_Overview_IC_QX16 = p.checkBox(QStringLiteral("CheckBox_Overview_IC_QX16"), true, u"Internetspuren"_s);
    CheckBox_Overview_DC_QX16 = p.checkBox(QStringLiteral("CheckBox_Overview_DC_QX16"), true, u"Unnötige Dateien"_s);
    CheckBox_Overview_RC_QX16 = p.checkBox(QStringLiteral("CheckBox_Overview_RC_QX16"), true, u"Registrierdatenbank"_s);
    CheckBox_Overview_LNK_QX16 = p.checkBox(QStringLiteral("CheckBox_Overview_LNK_QX16"), true, u"Defekte Verknüpfungen"_s);
    CheckBox_Overview_SM_QX16 = p.checkBox(QStringLiteral("CheckBox_Overview_SM_QX16"), true, u"Unnötige Dienste"_s);
    CheckBox_Overview_OptimizeTweaks_QX16 = p.checkBox(QStringLiteral("CheckBox_Overview_OptimizeTweaks_QX16"), true, u"Systemeinstellungen optimieren"_s);
    CheckBox_Overview_PTC = p.checkBox(QStringLiteral("CheckBox_Overview_PTC"), true, u"Datenschutz-Spuren"_s);
    CheckBox_Overview_RecycleBin = p.checkBox(QStringLiteral("CheckBox_Overview_RecycleBin"), true, u"Papierkorb"_s);
    // The one box of this page that starts unticked: by its caption, the analysis does not begin
    // on its own when the start page opens unless the user asks for it.
    CheckBox_Overview_AutoAnalyse = p.checkBox(QStringLiteral("CheckBox_Overview_AutoAnalyse"), false, u"Analyse beim Öffnen der Startseite automatisch starten"_s);
    {
      // The inner braces keep g local, so that each group can use the same short name and the
      // positions of one group cannot be read from another by mistake.
      const QList<QRadioButton*> g = p.radioGroup(u"Programmstart"_s, {QStringLiteral("RadioButton_Start1"), QStringLiteral("RadioButton_Start2")}, {u"Beim Programmstart die Startseite zeigen"_s, u"Beim Programmstart alle Module zeigen"_s}, 0);
      RadioButton_Start1 = g[0];
      RadioButton_Start2 = g[1];
    }
    p.finish();
  }
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_Extended_QX20"), u"Erweitert"_s, 244, -1);
    TabSheet_Extended_QX20 = p.sheet;
    CheckBox_ExtendedQX20_RecycleBin = p.checkBox(QStringLiteral("CheckBox_ExtendedQX20_RecycleBin"), false, u"Papierkorb in die erweiterte Analyse einbeziehen"_s);
    CheckBox_ExtendedQX20_BackupShellBags = p.checkBox(QStringLiteral("CheckBox_ExtendedQX20_BackupShellBags"), true, u"Ordneransichten (ShellBags) vor dem Löschen sichern"_s);
    {
      // The group starts at index 1, so by default only prefetch files above the minimum age are
      // meant, not all of them.
      const QList<QRadioButton*> g = p.radioGroup(u"Prefetch-Dateien"_s, {QStringLiteral("RadioButton_ExtendedQX20_Prefetch_All"), QStringLiteral("RadioButton_ExtendedQX20_Prefetch_MinDays")}, {u"Alle Prefetch-Dateien"_s, u"Nur Prefetch-Dateien, die älter sind als (Tage):"_s}, 1);
      RadioButton_ExtendedQX20_Prefetch_All = g[0];
      RadioButton_ExtendedQX20_Prefetch_MinDays = g[1];
    }
    // Has to follow the assignments above, because it needs the finished option. The field then
    // stands on the row of that option, with 14 days as its start and 3 to 999 allowed.
    AdvSpinEdit_ExtendedQX20_Prefetch_MinDays = p.spinAfter(RadioButton_ExtendedQX20_Prefetch_MinDays, QStringLiteral("AdvSpinEdit_ExtendedQX20_Prefetch_MinDays"), 14, 3, 999);
    CheckBox_Extended_WinUpdateMinAge = p.checkBox(QStringLiteral("CheckBox_Extended_WinUpdateMinAge"), true, u"Reste von Windows-Updates nur, wenn sie älter sind als (Tage):"_s);
    // The limit belongs to a tick box and not to a radio option, so spin() puts it on the next
    // row. It starts at 4 days and accepts 1 to 999; the unit is named only in the caption of the
    // box above.
    AdvSpinEdit_Extended_WinUpdateMinAge = p.spin(QStringLiteral("AdvSpinEdit_Extended_WinUpdateMinAge"), 4, 1, 999);
    p.finish();
  }
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_Backups"), u"Backups"_s, 29, -1);
    TabSheet_Backups = p.sheet;
    {
      // The order is 30, 14, 7 and never, with index 0 as the start, so old backups are set to go
      // after 30 days. The header ties the stored value of a group to the order of its buttons, so
      // a new period must not simply be slipped in between.
      const QList<QRadioButton*> g = p.radioGroup(u"Alte Backups"_s, {QStringLiteral("RadioButton_Backups_AutoDelete_30"), QStringLiteral("RadioButton_Backups_AutoDelete_14"), QStringLiteral("RadioButton_Backups_AutoDelete_7"), QStringLiteral("RadioButton_Backups_AutoDelete_Never")}, {u"Backups nach 30 Tagen löschen"_s, u"Backups nach 14 Tagen löschen"_s, u"Backups nach 7 Tagen löschen"_s, u"Backups nicht automatisch löschen"_s}, 0);
      RadioButton_Backups_AutoDelete_30 = g[0];
      RadioButton_Backups_AutoDelete_14 = g[1];
      RadioButton_Backups_AutoDelete_7 = g[2];
      RadioButton_Backups_AutoDelete_Never = g[3];
    }
    // Ticked by default, so the preset deletion after 30 days comes together with the question
    // before it.
    CheckBox_Backups_Ask_Before_AutoDelete = p.checkBox(QStringLiteral("CheckBox_Backups_Ask_Before_AutoDelete"), true, u"Vor dem automatischen Löschen nachfragen"_s);
    CheckBox_Backups_UseRecycleBin = p.checkBox(QStringLiteral("CheckBox_Backups_UseRecycleBin"), false, u"Gelöschte Backups in den Papierkorb verschieben"_s);
    CheckBox_Backups_DeleteAfterSuccessfullRestore = p.checkBox(QStringLiteral("CheckBox_Backups_DeleteAfterSuccessfullRestore"), false, u"Backup nach erfolgreicher Wiederherstellung löschen"_s);
    p.finish();
  }
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_Notifications"), u"Benachrichtigungen"_s, 177, -1);
    TabSheet_Notifications = p.sheet;
    {
      // Index 2 chooses the option with the time limit. Together with the field below, the preset
      // is to notify only about actions that take longer than 15 seconds.
      const QList<QRadioButton*> g = p.radioGroup(u"Windows-Benachrichtigungen"_s, {QStringLiteral("RadioButton_Notifications_Show_Always"), QStringLiteral("RadioButton_Notifications_Show_Never"), QStringLiteral("RadioButton_Notifications_Show_Duration")}, {u"Nach jeder Aktion benachrichtigen"_s, u"Nie benachrichtigen"_s, u"Nur benachrichtigen, wenn eine Aktion länger dauert als (Sekunden):"_s}, 2);
      RadioButton_Notifications_Show_Always = g[0];
      RadioButton_Notifications_Show_Never = g[1];
      RadioButton_Notifications_Show_Duration = g[2];
    }
    // The option is the last of its group, at index 2, and the row with the field goes back to
    // that place. The lower bound of 3 seconds keeps the limit from being set to zero; notifying
    // after every action is an option of its own.
    AdvSpinEdit_Notifications_MinSecs = p.spinAfter(RadioButton_Notifications_Show_Duration, QStringLiteral("AdvSpinEdit_Notifications_MinSecs"), 15, 3, 9999999);
    p.finish();
  }
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_OTHER"), u"Sonstiges"_s, 22, -1);
    TabSheet_OTHER = p.sheet;
    CheckBox_AutoDownload_SM = p.checkBox(QStringLiteral("CheckBox_AutoDownload_SM"), true, u"Dienste-Bewertungen automatisch herunterladen"_s);
    CheckBox_AutoDownload_ToolBars = p.checkBox(QStringLiteral("CheckBox_AutoDownload_ToolBars"), true, u"Bewertungen der Browser-Erweiterungen automatisch herunterladen"_s);
    Ratings_ServiceAddress = p.edit(QStringLiteral("Ratings_ServiceAddress"), QString(), u"Bewertungsdienst:"_s);
    Benchmark_ServiceAddress = p.edit(QStringLiteral("Benchmark_ServiceAddress"), QString(), u"Dienste-Bewertungen:"_s);
    CheckBox_Animation_QuickAccess = p.checkBox(QStringLiteral("CheckBox_Animation_QuickAccess"), false, u"Schnellzugriff animiert einblenden"_s);
    CheckBox_Other_Tooltips = p.checkBox(QStringLiteral("CheckBox_Other_Tooltips"), true, u"Hilfe-Tooltips anzeigen"_s);
    CheckBox_Other_Anims_QX26 = p.checkBox(QStringLiteral("CheckBox_Other_Anims_QX26"), true, u"Animationen anzeigen"_s);
    Button_ConfigChannels = p.button(QStringLiteral("Button_ConfigChannels"), u"Infokanäle konfigurieren..."_s);
    p.finish();
  }
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_OCO1"), u"One-Click Optimizer"_s, 84, -1);
    TabSheet_OCO1 = p.sheet;
    Label_OCO_DESC = p.label(QStringLiteral("Label_OCO_DESC"), u"Diese Module führt der One-Click Optimizer nacheinander aus:"_s);
    CheckBox_OCO_IC = p.checkBox(QStringLiteral("CheckBox_OCO_IC"), true, u"Internetspuren"_s);
    CheckBox_OCO_DC = p.checkBox(QStringLiteral("CheckBox_OCO_DC"), true, u"Unnötige Dateien"_s);
    CheckBox_OCO_RC = p.checkBox(QStringLiteral("CheckBox_OCO_RC"), true, u"Registrierdatenbank"_s);
    CheckBox_OCO_PTC = p.checkBox(QStringLiteral("CheckBox_OCO_PTC"), true, u"Datenschutz-Spuren"_s);
    {
      // Index 1 is the option that only searches. A 0 here would make deleting without a further
      // step the preset, so the index and the order of the two names must be changed with care.
      const QList<QRadioButton*> g = p.radioGroup(u"Vorgehen"_s, {QStringLiteral("RadioButton_OCO_Methode1_QX19"), QStringLiteral("RadioButton_OCO_Methode2_QX19")}, {u"Suchen und danach automatisch löschen"_s, u"Nur suchen (Standard)"_s}, 1);
      RadioButton_OCO_Methode1_QX19 = g[0];
      RadioButton_OCO_Methode2_QX19 = g[1];
    }
    p.finish();
  }
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_DC1"), u"Ordnerinhalte"_s, 48, 15);
    TabSheet_DC1 = p.sheet;
    Label_DC1_DESC = p.label(QStringLiteral("Label_DC1_DESC"), u"Diese Kategorien durchsucht die Laufwerksbereinigung:"_s);
    // TVirtualTree needs its full class here because widget() constructs it; that comes in through
    // shell/FormOptions.h. The tree is created without nodes.
    VirtualDrawTree_DC_Types = p.widget<TVirtualTree>(QStringLiteral("VirtualDrawTree_DC_Types"));
    p.finish();
  }
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_DC5_QX26"), u"Eigene Dateifilter"_s, 57, -1);
    TabSheet_DC5_QX26 = p.sheet;
    // The filters as a whole start switched off, while the fast search below starts on. The second
    // box is therefore a preset for the time when the user turns the filters on.
    CheckBox_DC_OwnFilters_Use = p.checkBox(QStringLiteral("CheckBox_DC_OwnFilters_Use"), false, u"Eigene Dateifilter verwenden"_s);
    CheckBox_DC_OwnFilters_UseVedidavurDLL = p.checkBox(QStringLiteral("CheckBox_DC_OwnFilters_UseVedidavurDLL"), true, u"Schnelle Suche über die Dateitabelle (Vedidavur)"_s);
    VirtualDrawTree_DC_OwnFilters = p.widget<TVirtualTree>(QStringLiteral("VirtualDrawTree_DC_OwnFilters"));
    {
      // The five positions are taken apart one by one below. A button put into the middle shifts
      // all later positions, and the handlers would then sit behind the wrong captions.
      const QList<QPushButton*> b = p.buttonRow({QStringLiteral("Button_DC_OwnFilter_Add"), QStringLiteral("Button_DC_OwnFilter_Edit"), QStringLiteral("Button_DC_OwnFilter_Remove"), QStringLiteral("Button_DC_OwnFilter_Export"), QStringLiteral("Button_DC_OwnFilter_Import")}, {u"Hinzufügen"_s, u"Editieren"_s, u"Entfernen"_s, u"Exportieren"_s, u"Importieren"_s});
      Button_DC_OwnFilter_Add = b[0];
      Button_DC_OwnFilter_Edit = b[1];
      Button_DC_OwnFilter_Remove = b[2];
      Button_DC_OwnFilter_Export = b[3];
      Button_DC_OwnFilter_Import = b[4];
    }
    p.finish();
  }
  {
    // Three pages have the caption "Ausnahmen": this one, TabSheet_RC2 and TabSheet_DF4. They
    // share the addon picture 16 and differ in their object names, so a page should be looked up
    // by name and not by its caption.
    TOptionsPage p(this, QStringLiteral("TabSheet_DC2"), u"Ausnahmen"_s, 49, 16);
    TabSheet_DC2 = p.sheet;
    Label_DC2_DESC = p.label(QStringLiteral("Label_DC2_DESC"), u"Diese Dateien und Ordner werden nie gelöscht:"_s);
    ListView_DC_Ausnahmen = p.widget<QListWidget>(QStringLiteral("ListView_DC_Ausnahmen"));
    {
      const QList<QPushButton*> b = p.buttonRow({QStringLiteral("Button_DC_Ausnahmen_AddFiles"), QStringLiteral("Button_DC_Ausnahmen_AddFolder"), QStringLiteral("Button_DC_Ausnahmen_Remove")}, {u"Dateien hinzufügen"_s, u"Ordner hinzufügen"_s, u"Entfernen"_s});
      Button_DC_Ausnahmen_AddFiles = b[0];
      Button_DC_Ausnahmen_AddFolder = b[1];
      Button_DC_Ausnahmen_Remove = b[2];
    }
    p.finish();
  }
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_DC3"), u"Optionen"_s, 22, -1);
    TabSheet_DC3 = p.sheet;
    CheckBox_Optionen_DC_IgnoreWriteProtected = p.checkBox(QStringLiteral("CheckBox_Optionen_DC_IgnoreWriteProtected"), true, u"Schreibgeschützte Dateien ignorieren"_s);
    CheckBox_Optionen_DC_MultiUser = p.checkBox(QStringLiteral("CheckBox_Optionen_DC_MultiUser"), true, u"Alle Benutzerkonten durchsuchen"_s);
    {
      // Starts with index 1, the option its caption recommends. The four run from always checking,
      // through two partial checks, to never checking.
      const QList<QRadioButton*> g = p.radioGroup(u"Dateien in Verwendung"_s, {QStringLiteral("RadioButton_DC_CheckInUse_Always_QX20"), QStringLiteral("RadioButton_DC_CheckInUse_Clever_QX20"), QStringLiteral("RadioButton_DC_CheckInUse_TempOnly_QX20"), QStringLiteral("RadioButton_DC_CheckInUse_Never_QX20")}, {u"Immer prüfen, ob Dateien verwendet werden"_s, u"Intelligent prüfen (empfohlen)"_s, u"Nur temporäre Dateien prüfen"_s, u"Nie prüfen"_s}, 1);
      RadioButton_DC_CheckInUse_Always_QX20 = g[0];
      RadioButton_DC_CheckInUse_Clever_QX20 = g[1];
      RadioButton_DC_CheckInUse_TempOnly_QX20 = g[2];
      RadioButton_DC_CheckInUse_Never_QX20 = g[3];
    }
    CheckBox_Optionen_DC_RecycleFiles = p.checkBox(QStringLiteral("CheckBox_Optionen_DC_RecycleFiles"), false, u"Dateien in den Papierkorb verschieben"_s);
    CheckBox_Optionen_DC_MinAge = p.checkBox(QStringLiteral("CheckBox_Optionen_DC_MinAge"), false, u"Nur Dateien, die älter sind als (Minuten):"_s);
    // The unit is minutes, so the start value is two hours and the smallest is five minutes. Other
    // age fields of this window count in days, and only the captions tell the difference. The box
    // above starts unticked.
    AdvSpinEdit_DC_MinAge = p.spin(QStringLiteral("AdvSpinEdit_DC_MinAge"), 120, 5, 99999);
    p.finish();
  }
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_DC4"), u"Leere Ordner"_s, 27, -1);
    TabSheet_DC4 = p.sheet;
    // Three separate switches for the same list of folders below, one for each place that
    // searches. Only the one for the drive cleaner starts ticked.
    CheckBox_DC4_DC = p.checkBox(QStringLiteral("CheckBox_DC4_DC"), true, u"Leere Ordner in der Laufwerksbereinigung suchen"_s);
    CheckBox_DC4_OCO = p.checkBox(QStringLiteral("CheckBox_DC4_OCO"), false, u"Leere Ordner im One-Click Optimizer suchen"_s);
    CheckBox_DC4_Startseite = p.checkBox(QStringLiteral("CheckBox_DC4_Startseite"), false, u"Leere Ordner in der Systemanalyse suchen"_s);
    ListView_DC_EmptyFolders = p.widget<QTreeWidget>(QStringLiteral("ListView_DC_EmptyFolders"));
    // Column 0 is the folder and column 1 its depth. Code that reads or writes rows by column
    // number depends on this order.
    ListView_DC_EmptyFolders->setHeaderLabels({u"Ordner"_s, u"Ordnertiefe"_s});
    FormTranslation::SetTag(ListView_DC_EmptyFolders, 1);
    {
      const QList<QPushButton*> b = p.buttonRow({QStringLiteral("Button_DC_EmptyFolders_Add"), QStringLiteral("Button_DC_EmptyFolders_Remove"), QStringLiteral("Button_DC_EmptyFolders_MaxLevel")}, {u"Ordner hinzufügen"_s, u"Entfernen"_s, u"Maximale Ordnertiefe anpassen"_s});
      Button_DC_EmptyFolders_Add = b[0];
      Button_DC_EmptyFolders_Remove = b[1];
      Button_DC_EmptyFolders_MaxLevel = b[2];
    }
    p.finish();
  }
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_RC1"), u"Einträge suchen"_s, 86, -1);
    TabSheet_RC1 = p.sheet;
    CheckBox_RC_FileFormate_QX8 = p.checkBox(QStringLiteral("CheckBox_RC_FileFormate_QX8"), true, u"Dateitypen"_s);
    CheckBox_RC_COMOLEActiveX_QX8 = p.checkBox(QStringLiteral("CheckBox_RC_COMOLEActiveX_QX8"), true, u"COM / OLE / ActiveX"_s);
    CheckBox_RC_Shared_QX8 = p.checkBox(QStringLiteral("CheckBox_RC_Shared_QX8"), true, u"Gemeinsame Dateien"_s);
    CheckBox_RC_Fonts_QX8 = p.checkBox(QStringLiteral("CheckBox_RC_Fonts_QX8"), true, u"Schriftarten"_s);
    CheckBox_RC_Media_QX8 = p.checkBox(QStringLiteral("CheckBox_RC_Media_QX8"), true, u"Multimedia"_s);
    CheckBox_RC_Help_QX8 = p.checkBox(QStringLiteral("CheckBox_RC_Help_QX8"), true, u"Hilfedateien"_s);
    CheckBox_RC_AppPaths_QX8 = p.checkBox(QStringLiteral("CheckBox_RC_AppPaths_QX8"), true, u"Programmpfade"_s);
    CheckBox_RC_WindowsHistory_QX8 = p.checkBox(QStringLiteral("CheckBox_RC_WindowsHistory_QX8"), true, u"Windows-Verlauf"_s);
    CheckBox_RC_Installer_QX8 = p.checkBox(QStringLiteral("CheckBox_RC_Installer_QX8"), true, u"Windows Installer"_s);
    CheckBox_RC_WindowsFirewall_QX10 = p.checkBox(QStringLiteral("CheckBox_RC_WindowsFirewall_QX10"), true, u"Windows-Firewall"_s);
    // Works the other way round from its neighbours: they name kinds of entries to look for, while
    // a tick here leaves entries out. Switching every box on does not give the widest search.
    CheckBox_RC_IgnoreNoHDDs = p.checkBox(QStringLiteral("CheckBox_RC_IgnoreNoHDDs"), true, u"Einträge auf Wechsellaufwerken ignorieren"_s);
    CheckBox_RC_Other_QX10 = p.checkBox(QStringLiteral("CheckBox_RC_Other_QX10"), true, u"Sonstige Einträge"_s);
    p.finish();
  }
  {
    // The icon is 86 as on TabSheet_RC1, with addon 16 laid over it, so the two pages are
    // recognisable as belonging together.
    TOptionsPage p(this, QStringLiteral("TabSheet_RC2"), u"Ausnahmen"_s, 86, 16);
    TabSheet_RC2 = p.sheet;
    ListView_RC_Exceptions = p.widget<QTreeWidget>(QStringLiteral("ListView_RC_Exceptions"));
    // Four columns in the order type, root, location and value. Code that turns rows into
    // exceptions and back by column number has to keep to this order.
    ListView_RC_Exceptions->setHeaderLabels({u"Typ"_s, u"Wurzel"_s, u"Ort"_s, u"Wert"_s});
    FormTranslation::SetTag(ListView_RC_Exceptions, 1);
    {
      const QList<QPushButton*> b = p.buttonRow({QStringLiteral("Button_RC_Exceptions_Remove")}, {u"Entfernen"_s});
      Button_RC_Exceptions_Remove = b[0];
    }
    p.finish();
  }
  {
    // This page has fewer boxes than the other browser pages: there is none for the last session,
    // for several user accounts or for the warning about an open browser. Code that treats the
    // browsers alike has to allow for that.
    TOptionsPage p(this, QStringLiteral("TabSheet_IC_IE"), u"Internet Explorer"_s, 111, -1);
    TabSheet_IC_IE = p.sheet;
    HTMLabel_IC_IE = p.html(QStringLiteral("HTMLabel_IC_IE"), u""_s);
    CheckBox_IC_IE = p.checkBox(QStringLiteral("CheckBox_IC_IE"), true, u"Diesen Browser bereinigen"_s);  // shared by every browser page
    CheckBox_IC_IE_Cache = p.checkBox(QStringLiteral("CheckBox_IC_IE_Cache"), true, u"Zwischenspeicher (Cache)"_s);
    CheckBox_IC_IE_Cookies = p.checkBox(QStringLiteral("CheckBox_IC_IE_Cookies"), true, u"Cookies"_s);
    CheckBox_IC_IE_History_QX20 = p.checkBox(QStringLiteral("CheckBox_IC_IE_History_QX20"), true, u"Verlauf"_s);
    CheckBox_IC_IE_FormData = p.checkBox(QStringLiteral("CheckBox_IC_IE_FormData"), true, u"Formulardaten"_s);
    CheckBox_IC_IE_Other = p.checkBox(QStringLiteral("CheckBox_IC_IE_Other"), true, u"Sonstiges"_s);
    // Saved passwords start unticked on all six browser pages and are the only boxes there that
    // do. A new browser page should follow this, since deleted passwords cannot be had back from
    // the browser.
    CheckBox_IC_IE_Passwords = p.checkBox(QStringLiteral("CheckBox_IC_IE_Passwords"), false, u"Gespeicherte Passwörter"_s);
    CheckBox_IC_IE_TypedURLs = p.checkBox(QStringLiteral("CheckBox_IC_IE_TypedURLs"), true, u"Eingegebene Adressen"_s);
    p.finish();
  }
  {
    // Built without a condition, although the header says that the section lists this page only
    // under one. Its members are therefore set even when the page is left out of the tabs, and
    // modules can read them without a null check.
    TOptionsPage p(this, QStringLiteral("TabSheet_IC_Edge"), u"Edge"_s, 220, -1);
    TabSheet_IC_Edge = p.sheet;
    HTMLabel_IC_Edge = p.html(QStringLiteral("HTMLabel_IC_Edge"), u""_s);
    CheckBox_IC_Edge = p.checkBox(QStringLiteral("CheckBox_IC_Edge"), true, u""_s);
    CheckBox_IC_Edge_Cache = p.checkBox(QStringLiteral("CheckBox_IC_Edge_Cache"), true, u""_s);
    CheckBox_IC_Edge_Cookies = p.checkBox(QStringLiteral("CheckBox_IC_Edge_Cookies"), true, u"Cookies"_s);
    CheckBox_IC_Edge_History_QX20 = p.checkBox(QStringLiteral("CheckBox_IC_Edge_History_QX20"), true, u""_s);
    CheckBox_IC_Edge_DownloadHistory = p.checkBox(QStringLiteral("CheckBox_IC_Edge_DownloadHistory"), true, u"Download-Verlauf"_s);
    CheckBox_IC_Edge_FormData = p.checkBox(QStringLiteral("CheckBox_IC_Edge_FormData"), true, u""_s);
    CheckBox_IC_Edge_Session = p.checkBox(QStringLiteral("CheckBox_IC_Edge_Session"), true, u"Letzte Sitzung"_s);
    CheckBox_IC_Edge_Other_QX20 = p.checkBox(QStringLiteral("CheckBox_IC_Edge_Other_QX20"), true, u""_s);
    CheckBox_IC_Edge_MultiUser = p.checkBox(QStringLiteral("CheckBox_IC_Edge_MultiUser"), true, u""_s);
    CheckBox_IC_Edge_Passwords = p.checkBox(QStringLiteral("CheckBox_IC_Edge_Passwords"), false, u"Gespeicherte Passwörter"_s);
    CheckBox_IC_Edge_Warning = p.checkBox(QStringLiteral("CheckBox_IC_Edge_Warning"), true, u"Warnen, wenn der Browser beim Löschen geöffnet ist"_s);
    p.finish();
  }
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_IC_FireFox"), u"Mozilla Firefox"_s, 112, -1);
    TabSheet_IC_FireFox = p.sheet;
    HTMLabel_IC_FireFox = p.html(QStringLiteral("HTMLabel_IC_FireFox"), u""_s);
    CheckBox_IC_FireFox = p.checkBox(QStringLiteral("CheckBox_IC_FireFox"), true, u""_s);
    CheckBox_IC_FireFox_Cache = p.checkBox(QStringLiteral("CheckBox_IC_FireFox_Cache"), true, u""_s);
    CheckBox_IC_FireFox_Cookies = p.checkBox(QStringLiteral("CheckBox_IC_FireFox_Cookies"), true, u"Cookies"_s);
    // The history box ends in _QX8 here, in _QX20 for IE and Edge and in _QX26 for Chrome,
    // EdgeChrome and Opera. A name put together from browser and item alone will not find it.
    CheckBox_IC_FireFox_History_QX8 = p.checkBox(QStringLiteral("CheckBox_IC_FireFox_History_QX8"), true, u""_s);
    CheckBox_IC_FireFox_DownloadHistory = p.checkBox(QStringLiteral("CheckBox_IC_FireFox_DownloadHistory"), true, u"Download-Verlauf"_s);
    CheckBox_IC_FireFox_FormData = p.checkBox(QStringLiteral("CheckBox_IC_FireFox_FormData"), true, u""_s);
    CheckBox_IC_FireFox_Session_QX20 = p.checkBox(QStringLiteral("CheckBox_IC_FireFox_Session_QX20"), true, u"Letzte Sitzung"_s);
    CheckBox_IC_FireFox_Other = p.checkBox(QStringLiteral("CheckBox_IC_FireFox_Other"), true, u""_s);
    CheckBox_IC_FireFox_MultiUser = p.checkBox(QStringLiteral("CheckBox_IC_FireFox_MultiUser"), true, u"Alle Benutzerkonten bereinigen"_s);
    CheckBox_IC_FireFox_Passwords = p.checkBox(QStringLiteral("CheckBox_IC_FireFox_Passwords"), false, u"Gespeicherte Passwörter"_s);
    CheckBox_IC_FireFox_Profiles = p.checkBox(QStringLiteral("CheckBox_IC_FireFox_Profiles"), true, u"Alle Profile"_s);
    // Written "Firefox" here, but "FireFox" in the other names of this page. Lookup by object name
    // is case-sensitive, so the spelling has to be kept exactly as it is.
    CheckBox_IC_Firefox_Warning = p.checkBox(QStringLiteral("CheckBox_IC_Firefox_Warning"), true, u"Warnen, wenn der Browser beim Löschen geöffnet ist"_s);
    p.finish();
  }
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_IC_Chrome"), u"Google Chrome"_s, 115, -1);
    TabSheet_IC_Chrome = p.sheet;
    HTMLabel_IC_Chrome = p.html(QStringLiteral("HTMLabel_IC_Chrome"), u""_s);
    CheckBox_IC_Chrome = p.checkBox(QStringLiteral("CheckBox_IC_Chrome"), true, u""_s);
    CheckBox_IC_Chrome_Cache = p.checkBox(QStringLiteral("CheckBox_IC_Chrome_Cache"), true, u""_s);
    CheckBox_IC_Chrome_Cookies = p.checkBox(QStringLiteral("CheckBox_IC_Chrome_Cookies"), true, u"Cookies"_s);
    // One box covers both the history and the download history, as its caption says. Edge and
    // FireFox have a separate DownloadHistory box; Chrome, EdgeChrome and Opera have none.
    CheckBox_IC_Chrome_History_QX26 = p.checkBox(QStringLiteral("CheckBox_IC_Chrome_History_QX26"), true, u"Verlauf und Download-Verlauf"_s);
    CheckBox_IC_Chrome_FormData = p.checkBox(QStringLiteral("CheckBox_IC_Chrome_FormData"), true, u""_s);
    CheckBox_IC_Chrome_Session = p.checkBox(QStringLiteral("CheckBox_IC_Chrome_Session"), true, u"Letzte Sitzung"_s);
    CheckBox_IC_Chrome_Other_QX20 = p.checkBox(QStringLiteral("CheckBox_IC_Chrome_Other_QX20"), true, u""_s);
    CheckBox_IC_Chrome_MultiUser = p.checkBox(QStringLiteral("CheckBox_IC_Chrome_MultiUser"), true, u""_s);
    CheckBox_IC_Chrome_Profiles = p.checkBox(QStringLiteral("CheckBox_IC_Chrome_Profiles"), true, u"Alle Profile"_s);
    CheckBox_IC_Chrome_Passwords = p.checkBox(QStringLiteral("CheckBox_IC_Chrome_Passwords"), false, u"Gespeicherte Passwörter"_s);
    CheckBox_IC_Chrome_Warning = p.checkBox(QStringLiteral("CheckBox_IC_Chrome_Warning"), true, u"Warnen, wenn der Browser beim Löschen geöffnet ist"_s);
    p.finish();
  }
  {
    // A page of its own next to TabSheet_IC_Edge, with its own set of boxes. The names differ only
    // by the "Chrome" after "Edge", so a search for names that begin with CheckBox_IC_Edge finds
    // the boxes of both pages.
    TOptionsPage p(this, QStringLiteral("TabSheet_IC_EdgeChrome"), u"Edge Chromium"_s, 250, -1);
    TabSheet_IC_EdgeChrome = p.sheet;
    HTMLabel_IC_EdgeChrome = p.html(QStringLiteral("HTMLabel_IC_EdgeChrome"), u""_s);
    CheckBox_IC_EdgeChrome = p.checkBox(QStringLiteral("CheckBox_IC_EdgeChrome"), true, u""_s);
    CheckBox_IC_EdgeChrome_Cache = p.checkBox(QStringLiteral("CheckBox_IC_EdgeChrome_Cache"), true, u""_s);
    CheckBox_IC_EdgeChrome_Cookies = p.checkBox(QStringLiteral("CheckBox_IC_EdgeChrome_Cookies"), true, u"Cookies"_s);
    CheckBox_IC_EdgeChrome_History_QX26 = p.checkBox(QStringLiteral("CheckBox_IC_EdgeChrome_History_QX26"), true, u""_s);
    CheckBox_IC_EdgeChrome_FormData = p.checkBox(QStringLiteral("CheckBox_IC_EdgeChrome_FormData"), true, u""_s);
    CheckBox_IC_EdgeChrome_Session = p.checkBox(QStringLiteral("CheckBox_IC_EdgeChrome_Session"), true, u"Letzte Sitzung"_s);
    CheckBox_IC_EdgeChrome_Other_QX20 = p.checkBox(QStringLiteral("CheckBox_IC_EdgeChrome_Other_QX20"), true, u""_s);
    CheckBox_IC_EdgeChrome_MultiUser = p.checkBox(QStringLiteral("CheckBox_IC_EdgeChrome_MultiUser"), true, u""_s);
    CheckBox_IC_EdgeChrome_Profiles = p.checkBox(QStringLiteral("CheckBox_IC_EdgeChrome_Profiles"), true, u"Alle Profile"_s);
    CheckBox_IC_EdgeChrome_Passwords = p.checkBox(QStringLiteral("CheckBox_IC_EdgeChrome_Passwords"), false, u"Gespeicherte Passwörter"_s);
    CheckBox_IC_EdgeChrome_Warning = p.checkBox(QStringLiteral("CheckBox_IC_EdgeChrome_Warning"), true, u"Warnen, wenn der Browser beim Löschen geöffnet ist"_s);
    p.finish();
  }
  {
    // Opera has no box for all profiles, while FireFox, Chrome and EdgeChrome have one.
    TOptionsPage p(this, QStringLiteral("TabSheet_IC_Opera"), u"Opera"_s, 113, -1);
    TabSheet_IC_Opera = p.sheet;
    HTMLabel_IC_Opera = p.html(QStringLiteral("HTMLabel_IC_Opera"), u""_s);
    CheckBox_IC_Opera = p.checkBox(QStringLiteral("CheckBox_IC_Opera"), true, u""_s);
    CheckBox_IC_Opera_Cache = p.checkBox(QStringLiteral("CheckBox_IC_Opera_Cache"), true, u""_s);
    CheckBox_IC_Opera_Cookies = p.checkBox(QStringLiteral("CheckBox_IC_Opera_Cookies"), true, u"Cookies"_s);
    CheckBox_IC_Opera_History_QX26 = p.checkBox(QStringLiteral("CheckBox_IC_Opera_History_QX26"), true, u""_s);
    CheckBox_IC_Opera_FormData = p.checkBox(QStringLiteral("CheckBox_IC_Opera_FormData"), true, u""_s);
    CheckBox_IC_Opera_Session = p.checkBox(QStringLiteral("CheckBox_IC_Opera_Session"), true, u"Letzte Sitzung"_s);
    CheckBox_IC_Opera_Other_QX20 = p.checkBox(QStringLiteral("CheckBox_IC_Opera_Other_QX20"), true, u""_s);
    CheckBox_IC_Opera_MultiUser = p.checkBox(QStringLiteral("CheckBox_IC_Opera_MultiUser"), true, u""_s);
    CheckBox_IC_Opera_Passwords = p.checkBox(QStringLiteral("CheckBox_IC_Opera_Passwords"), false, u"Gespeicherte Passwörter"_s);
    CheckBox_IC_Opera_Warning = p.checkBox(QStringLiteral("CheckBox_IC_Opera_Warning"), true, u"Warnen, wenn der Browser beim Löschen geöffnet ist"_s);
    p.finish();
  }
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_IC_SafeCookies"), u"Sichere Cookies"_s, 124, -1);
    TabSheet_IC_SafeCookies = p.sheet;
    // Ticked by default, so cookies of the listed sites are kept. The box below extends this to
    // the other data of these sites and starts unticked.
    CheckBox_KeepCookies_QX20 = p.checkBox(QStringLiteral("CheckBox_KeepCookies_QX20"), true, u"Cookies dieser Seiten nicht löschen"_s);
    CheckBox_KeepCookies_WebsiteData_V2 = p.checkBox(QStringLiteral("CheckBox_KeepCookies_WebsiteData_V2"), false, u"Auch übrige Website-Daten dieser Seiten behalten"_s);
    ListBox_Cookies = p.widget<QListWidget>(QStringLiteral("ListBox_Cookies"));
    {
      // A row of one button; the list form is the same as on the pages with several, so a second
      // button needs only another name, caption and assignment.
      const QList<QPushButton*> b = p.buttonRow({QStringLiteral("Button_SafeCookies_QX20")}, {u"Sichere Cookies bearbeiten..."_s});
      Button_SafeCookies_QX20 = b[0];
    }
    p.finish();
  }
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_CleanUp"), u"Aufräumen"_s, 241, -1);
    TabSheet_CleanUp = p.sheet;
    Label_CleanUp_DESC = p.label(QStringLiteral("Label_CleanUp_DESC"), u"Diese Module durchsucht das Aufräumen:"_s);
    // The same four modules and captions as on the page TabSheet_OCO1, but with boxes of their
    // own. A choice made here does not change the one made there, and a module added to one page
    // has to be added to the other by hand.
    CheckBox_CleanUp_IC = p.checkBox(QStringLiteral("CheckBox_CleanUp_IC"), true, u"Internetspuren"_s);
    CheckBox_CleanUp_DC = p.checkBox(QStringLiteral("CheckBox_CleanUp_DC"), true, u"Unnötige Dateien"_s);
    CheckBox_CleanUp_RC = p.checkBox(QStringLiteral("CheckBox_CleanUp_RC"), true, u"Registrierdatenbank"_s);
    CheckBox_CleanUp_PTC = p.checkBox(QStringLiteral("CheckBox_CleanUp_PTC"), true, u"Datenschutz-Spuren"_s);
    p.finish();
  }
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_DEFRAG1"), u"Defragmentieren"_s, 88, -1);
    TabSheet_DEFRAG1 = p.sheet;
    CheckBox_DEFRAG_LowPri = p.checkBox(QStringLiteral("CheckBox_DEFRAG_LowPri"), false, u"Mit niedriger Priorität defragmentieren"_s);
    CheckBox_DEFRAG_AnalyseAllAfterStart = p.checkBox(QStringLiteral("CheckBox_DEFRAG_AnalyseAllAfterStart"), false, u"Alle Laufwerke nach dem Öffnen analysieren"_s);
    // The label is the caption of the field that follows. label() and spin() do not know of each
    // other, so only the order of the two calls keeps them together.
    Label_DEFRAG_Empfehlung = p.label(QStringLiteral("Label_DEFRAG_Empfehlung"), u"Defragmentierung empfehlen ab einer Fragmentierung von (%):"_s);
    // A percentage, hence the bounds 1 and 100. With the preset, defragmenting is to be
    // recommended from 15 percent fragmentation on.
    AdvSpinEdit_DEFRAG_DefragEmpfehlung = p.spin(QStringLiteral("AdvSpinEdit_DEFRAG_DefragEmpfehlung"), 15, 1, 100);
    p.finish();
  }
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_DEFRAG2"), u"Clustermap"_s, 30, -1);
    TabSheet_DEFRAG2 = p.sheet;
    CheckBox_DEFRAG_Clustermap_draw = p.checkBox(QStringLiteral("CheckBox_DEFRAG_Clustermap_draw"), true, u"Clustermap zeichnen"_s);
    CheckBox_DEFRAG_Clustermap_verlauf = p.checkBox(QStringLiteral("CheckBox_DEFRAG_Clustermap_verlauf"), true, u"Farbverlauf verwenden"_s);
    {
      // Index 0 puts the legend at the bottom. Having no legend is the third option of the group
      // and not a separate tick box.
      const QList<QRadioButton*> g = p.radioGroup(u"Legende"_s, {QStringLiteral("RadioButton_DEFRAG_Legend_Unten"), QStringLiteral("RadioButton_DEFRAG_Legend_Rechts"), QStringLiteral("RadioButton_DEFRAG_Legend_Aus")}, {u"Legende unten"_s, u"Legende rechts"_s, u"Keine Legende"_s}, 0);
      RadioButton_DEFRAG_Legend_Unten = g[0];
      RadioButton_DEFRAG_Legend_Rechts = g[1];
      RadioButton_DEFRAG_Legend_Aus = g[2];
    }
    Label_DEFRAG_Intervall = p.label(QStringLiteral("Label_DEFRAG_Intervall"), u"Clustermap aktualisieren alle (Sekunden):"_s);
    // Seconds between two updates: 20 at the start, at least 5 and at most 300, which is five
    // minutes.
    AdvSpinEdit_Defrag_Clustermap_Intervall = p.spin(QStringLiteral("AdvSpinEdit_Defrag_Clustermap_Intervall"), 20, 5, 300);
    p.finish();
  }
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_FA1"), u"Dateiformate"_s, 99, -1);
    TabSheet_FA1 = p.sheet;
    Label_FA_DESC = p.label(QStringLiteral("Label_FA_DESC"), u"Dateiendungen der Filter (durch Komma getrennt; ein leerer Filter zeigt alle Dateien):"_s);
    // The filters of this page are written in lower case with commas between the extensions and no
    // dots. The groups on TabSheet_DSP1 and TabSheet_DF5 use another form, upper case with " ; "
    // in between, so a list cannot be copied from one page to the other unchanged.
    Edit_FA_Filter1 = p.edit(QStringLiteral("Edit_FA_Filter1"), u"bmp,cam,crw,cr2,cur,dcx,dds,ecw,emf,eps,ps,gif,hdp,wdp,iff,lbm,jls,jp2,jpc,j2k,jpf,jpg,jpeg,jpe,jpm,kdc,mng,jng,nlm,nol,ngg,gsm,pbm,pcd,pcx,pgm,png,ppm,psd,psp,tga,raw,tif,tiff,wmf"_s, u"Bilder"_s);
    Edit_FA_Filter2 = p.edit(QStringLiteral("Edit_FA_Filter2"), u"swf,flv,avi,mpg,mpe,mpeg,mpeg1,mpeg2,mpeg4,mov,wmv,3g2,3gp,3gp2,3gpp,mkv,mka,mp4,mqv,qt,qtl,divx,vob"_s, u"Videos"_s);
    Edit_FA_Filter3 = p.edit(QStringLiteral("Edit_FA_Filter3"), u"aif,mid,midi,rmi,med,mp3,ogg,ra,wav,wma,cda,flac,mod,stm,s3m,s3z,xm,xmz,669,amf,voc,m3u,m3u8,pls,b4s,wpl,asx,aac,ac3"_s, u"Musik"_s);
    // Some commas are followed by a blank here. Splitting at the comma alone gives entries such as
    // " pot" with the blank in front, so the parts have to be trimmed before they are compared
    // with a file's extension.
    Edit_FA_Filter4 = p.edit(QStringLiteral("Edit_FA_Filter4"), u"pdf,pdx,xdp,fdf,xfdf, pot,potm,potx,pps,ppsm,ppsx,ppt,pptm,pptx, doc,docx,docm,dot,dotm,dotx,wri,rtf,ott,stw,sdw,sxw,hwp,odt,wpd, 123,csv,dbf,ods,slk,wk1,wks,xlw,ots,ott,stc,stw,sdc,sds,xlt,xltm,xltx,xls,xlsb,xlsm,xlsx"_s, u"Dokumente"_s);
    Edit_FA_Filter5 = p.edit(QStringLiteral("Edit_FA_Filter5"), u""_s, u"Alle Dateien"_s);
    p.finish();
  }
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_DSP1"), u"Dateiformate"_s, 101, -1);
    TabSheet_DSP1 = p.sheet;
    Label_DF_Dateiformate_DESC = p.label(QStringLiteral("Label_DF_Dateiformate_DESC"), u"Dateiendungen der Gruppen (durch \" ; \" getrennt):"_s);
    // The separator has a blank on each side of the semicolon. The six presets from here to
    // Edit_DSP_Apps are the same texts as on TabSheet_DF5, but they are separate settings:
    // changing one preset leaves its twin as it was.
    Edit_DSP_Audio = p.edit(QStringLiteral("Edit_DSP_Audio"), u"MP3 ; OGG ; WAV ; MID ; WMA"_s, u"Musik"_s);
    Edit_DSP_Video = p.edit(QStringLiteral("Edit_DSP_Video"), u"AVI ; MPG ; MPEG ; RM ; WMV ; MOV ; VOB ; MP4 ; MKV"_s, u"Videos"_s);
    Edit_DSP_Bild = p.edit(QStringLiteral("Edit_DSP_Bild"), u"BMP ; JPG ; JPEG ; PNG ; GIF ; PSD ; TGA ; TIF"_s, u"Bilder"_s);
    Edit_DSP_Archive = p.edit(QStringLiteral("Edit_DSP_Archive"), u"ZIP ; RAR ; CAB ; 7Z ; ACE ; GZIP ; TAR"_s, u"Archive"_s);
    Edit_DSP_Docs = p.edit(QStringLiteral("Edit_DSP_Docs"), u"DOC ; XLS ; XLM ; PPT ; RTF ; HTM ; HTML"_s, u"Dokumente"_s);
    Edit_DSP_Apps = p.edit(QStringLiteral("Edit_DSP_Apps"), u"EXE ; COM ; BAT ; DLL ; OCX"_s, u"Programme"_s);
    // Starts unticked. The two fields below give the name and the extensions of the user's own
    // group, next to the six fixed groups above.
    CheckBox_DSP_ShowOwnGroup = p.checkBox(QStringLiteral("CheckBox_DSP_ShowOwnGroup"), false, u"Eigene Gruppe anzeigen"_s);
    Edit_DSP_Name_OwnGroup = p.edit(QStringLiteral("Edit_DSP_Name_OwnGroup"), u""_s, u"Name der Gruppe"_s);
    Edit_DSP_Formate_OwnGroup = p.edit(QStringLiteral("Edit_DSP_Formate_OwnGroup"), u""_s, u"Dateiendungen"_s);
    p.finish();
  }
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_Vedidavur1"), u"Vedidavur"_s, 105, -1);
    TabSheet_Vedidavur1 = p.sheet;
    // The captions on this page are negative: a tick hides something. Of the four boxes only the
    // one for empty files starts ticked, so files of 0 bytes are left out at first while lost
    // files are shown.
    CheckBox_Vedidavur_DontShowLost = p.checkBox(QStringLiteral("CheckBox_Vedidavur_DontShowLost"), false, u"Verlorene Dateien nicht anzeigen"_s);
    CheckBox_Vedidavur_DontShowZeroBytes = p.checkBox(QStringLiteral("CheckBox_Vedidavur_DontShowZeroBytes"), true, u"Leere Dateien (0 Byte) nicht anzeigen"_s);
    CheckBox_Vedidavur_DontShowIcon = p.checkBox(QStringLiteral("CheckBox_Vedidavur_DontShowIcon"), false, u"Keine Dateisymbole anzeigen"_s);
    CheckBox_Vedidavur_IgnoreFolderStructures = p.checkBox(QStringLiteral("CheckBox_Vedidavur_IgnoreFolderStructures"), false, u"Ordnerstrukturen ignorieren"_s);
    p.finish();
  }
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_DF1"), u"Suchen in"_s, 206, 48);
    TabSheet_DF1 = p.sheet;
    {
      // Starts with all local hard disks. The list of drives and folders that belongs to the
      // second option stands below the box and not in it, because radioGroup() places only buttons
      // inside.
      const QList<QRadioButton*> g = p.radioGroup(u"Suchbereich"_s, {QStringLiteral("RadioButton_DF_SearchIn1"), QStringLiteral("RadioButton_DF_SearchIn2")}, {u"Alle lokalen Festplatten durchsuchen"_s, u"Nur in folgenden Laufwerken/Ordnern suchen:"_s}, 0);
      RadioButton_DF_SearchIn1 = g[0];
      RadioButton_DF_SearchIn2 = g[1];
    }
    CheckListBox_DF_SearchIn = p.widget<QListWidget>(QStringLiteral("CheckListBox_DF_SearchIn"));
    {
      const QList<QPushButton*> b = p.buttonRow({QStringLiteral("Button_DF_SearchIn_Add"), QStringLiteral("Button_DF_SearchIn_Remove")}, {u"Hinzufügen"_s, u"Entfernen"_s});
      Button_DF_SearchIn_Add = b[0];
      Button_DF_SearchIn_Remove = b[1];
    }
    // Added after the list, so the two boxes stand at the bottom of the page, under the list that
    // takes the spare height.
    CheckBox_DF_UseVedidavurDLL = p.checkBox(QStringLiteral("CheckBox_DF_UseVedidavurDLL"), true, u"Schnelle Suche über die Dateitabelle (Vedidavur)"_s);
    CheckBox_DF_IgnoreSystemDirs = p.checkBox(QStringLiteral("CheckBox_DF_IgnoreSystemDirs"), true, u"Systemordner ignorieren"_s);
    p.finish();
  }
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_DF2"), u"Suchen nach"_s, 206, 49);
    TabSheet_DF2 = p.sheet;
    {
      // Starts with all files, which by the captions uses neither of the two lists below. The
      // second option goes with the include list and the third with the exclude list.
      const QList<QRadioButton*> g = p.radioGroup(u"Dateiformate"_s, {QStringLiteral("RadioButton_DF_FileTypes1"), QStringLiteral("RadioButton_DF_FileTypes2"), QStringLiteral("RadioButton_DF_FileTypes3")}, {u"Alle Dateien"_s, u"Nur diese Dateiformate:"_s, u"Alle außer diesen Dateiformaten:"_s}, 0);
      RadioButton_DF_FileTypes1 = g[0];
      RadioButton_DF_FileTypes2 = g[1];
      RadioButton_DF_FileTypes3 = g[2];
    }
    // The addresses of the members are passed because the method creates the controls and writes
    // the pointers back. The first letter of the caption also selects the object names, so it is
    // more than a text for display.
    p.formatList(u"Einschließen:"_s, &Edit_DF_DateiformateInclude, &Button_DF_FormateInclude_Add, &Button_DF_FormateInclude_Remove, &CheckListBox_DF_FileFormateInclude);
    p.formatList(u"Ausschließen:"_s, &Edit_DF_DateiformateExclude, &Button_DF_FormateExclude_Add, &Button_DF_FormateExclude_Remove, &CheckListBox_DF_FileFormateExclude);
    p.finish();
  }
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_DF3"), u"Vergleichen"_s, 206, 15);
    TabSheet_DF3 = p.sheet;
    {
      const QList<QRadioButton*> g = p.radioGroup(u"Kriterien"_s, {QStringLiteral("RadioButton_DF_Kriterien_NameANDSIze"), QStringLiteral("RadioButton_DF_Kriterien_NameANDSizeANDContent"), QStringLiteral("RadioButton_DF_Kriterien_NameOnly")}, {u"Name und Größe"_s, u"Name, Größe und Inhalt"_s, u"Nur Name"_s}, 0);
      RadioButton_DF_Kriterien_NameANDSIze = g[0];
      RadioButton_DF_Kriterien_NameANDSizeANDContent = g[1];
      RadioButton_DF_Kriterien_NameOnly = g[2];
    }
    CheckBox_DF_IgnoreSysFiles = p.checkBox(QStringLiteral("CheckBox_DF_IgnoreSysFiles"), true, u"Systemdateien ignorieren"_s);
    CheckBox_DF_IgnoreWriteProtected = p.checkBox(QStringLiteral("CheckBox_DF_IgnoreWriteProtected"), true, u"Schreibgeschützte Dateien ignorieren"_s);
    CheckBox_DF_IgnoreZeroByteFiles = p.checkBox(QStringLiteral("CheckBox_DF_IgnoreZeroByteFiles"), false, u"Leere Dateien (0 Byte) ignorieren"_s);
    CheckBox_DF_UseMinSize = p.checkBox(QStringLiteral("CheckBox_DF_UseMinSize"), false, u"Nur Dateien ab dieser Größe (KB):"_s);
    // Counted in KB, so the preset 1024 stands for 1 MB. The box above starts unticked, which
    // makes this a proposal for the user who turns the limit on.
    AdvSpinEdit_DF_MinSize = p.spin(QStringLiteral("AdvSpinEdit_DF_MinSize"), 1024, 5, 9999999);
    p.finish();
  }
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_DF4"), u"Ausnahmen"_s, 206, 16);
    TabSheet_DF4 = p.sheet;
    // A list of its own for the search for duplicates; entries of ListView_DC_Ausnahmen do not
    // appear here by themselves.
    ListView_DF_Ausnahmen = p.widget<QListWidget>(QStringLiteral("ListView_DF_Ausnahmen"));
    {
      const QList<QPushButton*> b = p.buttonRow({QStringLiteral("Button_DF_Ausnahmen_AddFiles"), QStringLiteral("Button_DF_Ausnahmen_AddFolder"), QStringLiteral("Button_DF_Ausnahmen_Remove")}, {u"Dateien hinzufügen"_s, u"Ordner hinzufügen"_s, u"Entfernen"_s});
      Button_DF_Ausnahmen_AddFiles = b[0];
      Button_DF_Ausnahmen_AddFolder = b[1];
      Button_DF_Ausnahmen_Remove = b[2];
    }
    p.finish();
  }
  {
    TOptionsPage p(this, QStringLiteral("TabSheet_DF5"), u"Dateiformate"_s, 206, 101);
    TabSheet_DF5 = p.sheet;
    Label_DF_Dateiformate_DESC2 = p.label(QStringLiteral("Label_DF_Dateiformate_DESC2"), u""_s);
    // These six presets repeat those of TabSheet_DSP1 word for word, in the order music, videos,
    // pictures, archives, documents and programs. An extension that should be preset in both
    // places has to be entered in both.
    Edit_DF_Audio = p.edit(QStringLiteral("Edit_DF_Audio"), u"MP3 ; OGG ; WAV ; MID ; WMA"_s, u"Musik"_s);
    Edit_DF_Video = p.edit(QStringLiteral("Edit_DF_Video"), u"AVI ; MPG ; MPEG ; RM ; WMV ; MOV ; VOB ; MP4 ; MKV"_s, u"Videos"_s);
    Edit_DF_Bild = p.edit(QStringLiteral("Edit_DF_Bild"), u"BMP ; JPG ; JPEG ; PNG ; GIF ; PSD ; TGA ; TIF"_s, u"Bilder"_s);
    Edit_DF_Archive = p.edit(QStringLiteral("Edit_DF_Archive"), u"ZIP ; RAR ; CAB ; 7Z ; ACE ; GZIP ; TAR"_s, u"Archive"_s);
    Edit_DF_Docs = p.edit(QStringLiteral("Edit_DF_Docs"), u"DOC ; XLS ; XLM ; PPT ; RTF ; HTM ; HTML"_s, u"Dokumente"_s);
    Edit_DF_Apps = p.edit(QStringLiteral("Edit_DF_Apps"), u"EXE ; COM ; BAT ; DLL ; OCX"_s, u"Programme"_s);
    p.finish();
  }
}
