/*
 * Runs the program's settings dialog: a bar of sections on the left, a tab bar for the sheets of
 * the chosen section, and the list editors on those sheets. The constructor builds window and
 * pages, translates them, then paints the navigation, wires the controls and loads the options;
 * every later showing loads them again. One shared instance lives in Form_Options and is reached
 * through Ensure and ShowModal. OK saves and closes, whereas a reset clears the store and raises a
 * signal on which ShowModal deletes the dialog and builds a new one. Pickers and small editors are
 * replaceable static hooks with defaults installed here.
 */
#include "shell/FormOptions.h"

#include <utility>

#include "cleaners/drive/nogui_DC_OwnFilters.h"

#include "foundation/MachinePictures.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/quib_toast.h"
#include "foundation/quib_folderpicker.h"

#include "foundation/FormTranslation.h"
#include "foundation/FormYesNo.h"
#include "foundation/HTMLabel.h"
#include "foundation/LangChoice.h"
#include "foundation/LangMenu.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/SkinList.h"
#include "foundation/TranslatorExport.h"
#include "foundation/VTree_Kram.h"
#include "foundation/VirtualTree.h"
#include "foundation/WindowSkinning.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/nLang3.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"
#include "shell/FormQX7.h"
#include "shell/Form_MainNaviBackups.h"
#include "foundation/ModulePages.h"
#include "shell/vnt_inet2.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;

// The shared instance, null until Ensure makes it. Dialogs made for the translators' export are
// not entered here, so code that reads this pointer has to cope with null.
TForm_Options* Form_Options = nullptr;

namespace {

constexpr int kNaviWidth = 181;
// Eleven buttons of this height, starting 12 px down, end at 12 + 11 * 40 = 452 and so fit the
// window height of 520. A further section has to fit the rest.
constexpr int kNaviStep = 40;
constexpr int kBottomHeight = 56;

// The eleven sections in bar order: image number, caption, icon, sheets.
struct SectionDef {
  // This number goes into the button's object name and is not its place in the bar: the clean-up
  // section has number 9 but stands at position 5.
  int image;
  // A pointer to the message text rather than a copy: the table is built once, yet a dialog
  // created later still reads the caption as it is at that time.
  const QString* caption;
  int icon;
  // Object names of the sheets in tab order. buildNavigation looks them up in the page control and
  // leaves out a name it does not find.
  QStringList sheets;
};

// The order here is the order of the bar and has to match SectionIndex, because the position in
// this list is what SelectSection and SectionSheets take.
const QList<SectionDef>& sectionDefs() {
  static const QList<SectionDef> defs = {
      {1, &PM::MESSAGE_OPTIONS_NAVI1, 127,
       {u"TabSheet_LANG"_s, u"TabSheet_SKIN"_s, u"TabSheet_CONTEXTMENU"_s, u"TabSheet_Overview"_s,
        u"TabSheet_Extended_QX20"_s, u"TabSheet_Backups"_s, u"TabSheet_Notifications"_s, u"TabSheet_OTHER"_s}},
      {2, &PM::MESSAGE_MODULNAME_OCO, 84, {u"TabSheet_OCO1"_s}},
      {3, &PM::MESSAGE_MODULNAME_DC, 85,
       {u"TabSheet_DC1"_s, u"TabSheet_DC5_QX26"_s, u"TabSheet_DC2"_s, u"TabSheet_DC3"_s, u"TabSheet_DC4"_s}},
      {4, &PM::MESSAGE_MODULNAME_RC, 86, {u"TabSheet_RC1"_s, u"TabSheet_RC2"_s}},
      {5, &PM::MESSAGE_MODULNAME_IC, 87,
       {u"TabSheet_IC_IE"_s, u"TabSheet_IC_Edge"_s, u"TabSheet_IC_FireFox"_s, u"TabSheet_IC_Chrome"_s,
        u"TabSheet_IC_EdgeChrome"_s, u"TabSheet_IC_Opera"_s, u"TabSheet_IC_SafeCookies"_s}},
      {9, &PM::MESSAGE_MAINMENU_NAVI1_QX18, 241, {u"TabSheet_CleanUp"_s}},
      {6, &PM::MESSAGE_MODULNAME_DEFRAG_QX15, 88, {u"TabSheet_DEFRAG1"_s, u"TabSheet_DEFRAG2"_s}},
      {7, &PM::MESSAGE_MODULNAME_FA, 99, {u"TabSheet_FA1"_s}},
      {8, &PM::MESSAGE_MODULNAME_DS, 101, {u"TabSheet_DSP1"_s}},
      {10, &PM::MESSAGE_MODULNAME_VEDIDAVUR, 105, {u"TabSheet_Vedidavur1"_s}},
      {11, &PM::MESSAGE_MODULNAME_DF, 206,
       {u"TabSheet_DF1"_s, u"TabSheet_DF2"_s, u"TabSheet_DF3"_s, u"TabSheet_DF4"_s, u"TabSheet_DF5"_s}},
  };
  return defs;
}

// Positions in sectionDefs, counted from 0. A section that is inserted or moved there must be
// inserted or moved here too, or modules would open the wrong section.
enum SectionIndex { SecGeneral = 0, SecOCO, SecDC, SecRC, SecIC, SecCleanUp, SecDefrag, SecFA, SecDSP, SecVedidavur, SecDF };

QImage stripeIcon(int index, int size) {
  QImage img;
  // Without a stripe the result stays a null image, which the navigation buttons check for before
  // drawing.
  if (MainStripe)
    MainStripe->CopyToPicture(size, img, index, false, 1.0f);
  return img;
}

// ---- message boxes: through the main window when there is one ----------------------------

int askYesNo(const QString& text, int defaultButton) {
  // The result is one of the message box ids. The reset compares it with IDYES, so any other
  // answer counts as a no.
  if (Form_QX7)
    return Form_QX7->AskYesOrNo(text, defaultButton);
  return FormYesNo::AskYesNo(QPixmap(), text, global::ProductCaption, QString(), false, nullptr, defaultButton);
}

void showBox(const QString& text, int kind) {
  // Kind 1 is a warning, 2 an error and anything else plain information. The box used without a
  // main window makes no difference between them.
  if (Form_QX7) {
    if (kind == 1)
      Form_QX7->Show_Warning(text);
    else if (kind == 2)
      Form_QX7->Show_Error(text);
    else
      Form_QX7->Show_Info(text);
    return;
  }
  FormYesNo::ShowOk(QPixmap(), text, global::ProductCaption, QString(), false, nullptr);
}

// ---- navigation pictures -----------------------------------------------------------------

QImage naviBackground(const QSize& size) {
  QImage back;
  // The skin's picture is tried first. A path that cannot be mapped and a picture that cannot be
  // read both leave the image null and lead to the drawn gradient.
  const QString host = platform::WinPath::toHost(global::SkinFolder.get() + u"\\navi_options.bmp"_s);
  if (!host.isEmpty())
    back = MachinePictures::Picture(host);
  if (back.isNull()) {
    back = QImage(size, QImage::Format_ARGB32);
    QPainter p(&back);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(0x2C, 0x3E, 0x50));
    g.setColorAt(1, QColor(0x1B, 0x26, 0x33));
    p.fillRect(back.rect(), g);
  }
  // Stretched to exactly the bar's size, so that a button can cut its own background out of it by
  // its geometry.
  return back.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
}

QImage skinPictureOptions(const QString& name) {
  QImage img;
  // A missing or unreadable file gives a null image. The caller takes that as "no overlay" and
  // draws without one.
  const QString host = platform::WinPath::toHost(global::SkinFolder.get() + u'\\' + name);
  if (!host.isEmpty())
    img = MachinePictures::Picture(host);
  return img;
}

// The three pictures of a section button: the bar's background under it, the skin's overlay
// for hover and pressed, the section's icon and caption.
void paintNaviButton(TZarnelMouseImage3State* b, const QImage& background, const QString& caption, int icon) {
  // The geometry must be set before this call: it gives both the size of the pictures and the part
  // of the bar behind the button. The third button, for example, covers (0, 92) with 181 x 40 px.
  const QRect under = b->geometry();
  const QImage activeOverlay = skinPictureOptions(u"menu_options_active.png"_s);
  const QImage hoverOverlay = skinPictureOptions(u"menu_options_hover.png"_s);
  QColor normal = WindowSkinning::Skin_ArgbColor(u"Navi_Options"_s, u"Font_Normal"_s);
  QColor down = WindowSkinning::Skin_ArgbColor(u"Navi_Options"_s, u"Font_Down"_s);
  // Both colours fully transparent is taken as a skin without colours for this bar, and built-in
  // ones are used. One visible colour is enough to keep the skin's pair.
  if (normal.alpha() == 0 && down.alpha() == 0) {
    normal = QColor(0xE8, 0xEE, 0xF4);
    down = Qt::white;
  }
  const QImage glyph = stripeIcon(icon, 24);
  QFont bold(u"Tahoma"_s);
  bold.setPixelSize(13);
  bold.setBold(true);
  // The text starts at 42, which is the 10 px margin, the 24 px icon and a gap of 8. At a button
  // width of 181 it has 181 - 46 = 135 px for a line.
  const QRect place(42, 0, under.width() - 46, under.height());
  // The chosen section's caption is bold and wider: the lines are broken for it, and every
  // state shows them so, at the one size.
  const QStringList lines = FormParts::WrapLines(bold, caption, place.width());
  // Draws from back to front: the bar's background, the overlay, the icon, then the text. A
  // pressed picture without an overlay gets a faint white veil instead, so the chosen section
  // stays recognisable.
  auto build = [&](const QImage& overlay, const QColor& text, bool pressed) {
    QImage pic(under.size(), QImage::Format_ARGB32);
    pic.fill(Qt::transparent);
    QPainter p(&pic);
    p.drawImage(QPoint(0, 0), background, under);
    if (!overlay.isNull())
      p.drawImage(pic.rect(), overlay);
    else if (pressed)
      p.fillRect(pic.rect(), QColor(255, 255, 255, 40));
    if (!glyph.isNull())
      p.drawImage(QRect(10, (pic.height() - 24) / 2, 24, 24), glyph);
    QFont f = bold;
    f.setBold(pressed);
    p.setFont(f);
    p.setPen(text);
    p.drawText(place, Qt::AlignVCenter | Qt::AlignLeft, lines.join(u'\n'));
    return pic;
  };
  b->setPicture_Highlight(build(hoverOverlay, normal, false));
  b->setPicture_Pressed(build(activeOverlay, down, true));
  b->setPicture_Normal(build(QImage(), normal, false));
  // The same look as pressed, kept as a property. SelectSection shows this picture on the chosen
  // section's button and the normal one on the others.
  b->setProperty("PictureDisabled", build(activeOverlay, down, true));
}

// ---- default pickers and editors ---------------------------------------------------------

QString pickFolderDefault(QWidget* parent, quib_folderpicker::Purpose purpose) {
  // Starts empty and stays so when the picker sets nothing; the callers treat an empty path as
  // nothing chosen.
  QString folder;
  quib_folderpicker::BrowseForFolder_NoNewFolder(purpose, QString(), QString(), parent, folder);
  return folder;
}

// Files of an exception list: looked at, never changed for being listed.
QStringList pickFilesDefault(QWidget* parent) { return quib_folderpicker::PickFiles(parent, quib_folderpicker::Purpose::Look); }

QString pickFilterFileDefault(QWidget* parent, bool save) {
  // Saving asks the picker for a path that may be changed, loading for one that is just looked at.
  QString file = quib_folderpicker::PickFile(parent, save ? quib_folderpicker::Purpose::Change : quib_folderpicker::Purpose::Look,
                                             u"DriveCleaner-filters (*.filters)"_s, save);
  if (file.isEmpty())
    return {};
  // Saving adds the ending when it is missing, whatever its case: "my" becomes "my.filters",
  // "MY.FILTERS" stays. A file picked for loading is taken as it is.
  if (save && !file.endsWith(u".filters"_s, Qt::CaseInsensitive))
    file += u".filters"_s;
  return file;
}

// The small dialogs of the options pages: named for the language file, tagged texts, and the
// skin's OK and Cancel buttons under the content.
template <typename T>
T* smallTagged(T* w, const char* name) {
  // Returns the widget it was given, so naming and tagging can be done within the call that adds
  // the control to a layout.
  w->setObjectName(QLatin1String(name));
  FormTranslation::SetTag(w, 1);
  return w;
}

QDialog* smallDialog(QWidget* parent, const char* name, const QString& title, QBoxLayout** content) {
  // Returns a dialog with an empty content layout and the two buttons. The caller fills the
  // content, gives OK its action, since just Cancel has one here, and then calls
  // finishSmallDialog.
  auto* d = new QDialog(parent);
  smallTagged(d, name);
  d->setWindowTitle(title);
  d->setMinimumWidth(400);
  auto* outer = new QVBoxLayout(d);
  *content = new QVBoxLayout;
  outer->addLayout(*content, 1);
  auto* ok = smallTagged(new TQuibButton2(d), "Button_Ok");
  ok->setCaption(u"OK"_s);
  auto* cancel = smallTagged(new TQuibButton2(d), "Button_Cancel");
  cancel->setCaption(u"Abbrechen"_s);
  cancel->OnClick = [d](QObject*) { d->reject(); };
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  outer->addLayout(row);
  return d;
}

// Translates the dialog once its content is complete and sizes the skin's buttons to it.
void finishSmallDialog(QDialog* d) {
  // Comes after the content is added, because controls made later would keep their German design
  // texts. The button widths below are measured on the translated captions for the same reason.
  PM::Translate_Form(d);
  WindowSkinning::Skin_ButtonsOnForm(d);
  for (TQuibButton2* b : d->findChildren<TQuibButton2*>())
    b->setFixedSize(b->AutoWidthFor(), 30);
  // Takes the larger of the content's hint and the minimum size in both directions, so a small
  // dialog still keeps its width of 400.
  d->resize(d->minimumSizeHint().expandedTo(d->minimumSize()));
}

// Finds the button by the object name smallDialog gave it, so the two names must stay the same.
TQuibButton2* okButton(QDialog* d) { return d->findChild<TQuibButton2*>(u"Button_Ok"_s); }

// A small stand-in of the drive cleaner's user-filter editor with its input rules.
QDialog* ownFilterDialog(QWidget* parent, const TOwnFilterEdit& e) {
  QBoxLayout* content = nullptr;
  QDialog* d = smallDialog(parent, "Form_Options_OwnFilter", e.headline, &content);
  auto* form = new QFormLayout;
  content->addLayout(form);
  auto* name = new QLineEdit(e.displayName, d);
  name->setObjectName(u"Edit_Name"_s);
  // Locked for a filter whose name comes from the translation; the edit keeps the stored name of
  // such a filter.
  name->setEnabled(e.nameEnabled);
  auto* masks = new QLineEdit(e.filter, d);
  masks->setObjectName(u"Edit_Masks"_s);
  auto* folder = new QLineEdit(d);
  folder->setObjectName(u"Edit_Folder"_s);
  // The path goes in with SetStoredPath and is read back with StoredPath, as the text shown may
  // differ from the path that is stored. Code that needs the path should use that pair and not the
  // field's text.
  quib_folderpicker::SetStoredPath(folder, e.folder);
  auto* all = smallTagged(new QCheckBox(u"Alle lokalen Laufwerke"_s, d), "CheckBox_AllHDDs");
  auto* rec = smallTagged(new QCheckBox(u"Unterordner einbeziehen"_s, d), "CheckBox_Recursive");
  auto* empty = smallTagged(new QCheckBox(u"Leere Unterordner entfernen"_s, d), "CheckBox_DeleteEmptySubFolders");
  all->setChecked(e.allHDDs);
  rec->setChecked(e.recursive);
  empty->setChecked(e.deleteEmptySubFolders);
  form->addRow(smallTagged(new QLabel(u"Name:"_s, d), "Label_Name"), name);
  form->addRow(smallTagged(new QLabel(u"Dateimasken (;):"_s, d), "Label_Masks"), masks);
  form->addRow(smallTagged(new QLabel(u"Ordner:"_s, d), "Label_Folder"), folder);
  form->addRow(all);
  form->addRow(rec);
  form->addRow(empty);
  // A filter for all local drives has no folder of its own and may not remove empty subfolders, so
  // both controls are locked and the tick is taken away. Switching back unlocks them but does not
  // bring the tick back.
  auto sync = [folder, empty, all] {
    folder->setEnabled(!all->isChecked());
    empty->setEnabled(!all->isChecked());
    if (all->isChecked())
      empty->setChecked(false);
  };
  QObject::connect(all, &QCheckBox::toggled, d, sync);
  // The box was ticked before the connection was made, so its starting state has to be applied by
  // hand.
  sync();
  // Each failed check shows its message and returns with the dialog still open, so the user can
  // correct the input; accept() is reached when all checks pass. A name and at least one mask are
  // required, and a folder too unless all drives are searched.
  okButton(d)->OnClick = [d, name, masks, folder, all](QObject*) {
    if (name->text().trimmed().isEmpty() || masks->text().trimmed().isEmpty() ||
        (!all->isChecked() && folder->text().trimmed().isEmpty())) {
      showBox(PM::MESSAGE_DC_OWNFILTER_OPTIONS_ERROR1, 2);
      return;
    }
    // A name like "Temp=1" or "[Temp]" is refused. Brackets are barred from the name alone; the
    // folder check below lets them through.
    for (QChar c : {u'?', u'*', u'[', u']', u'='})
      if (name->text().contains(c)) {
        showBox(PM::MESSAGE_DC_OWNFILTER_OPTIONS_ERROR2, 2);
        return;
      }
    for (QChar c : {u'?', u'*', u'='})
      if (folder->text().contains(c)) {
        showBox(PM::MESSAGE_DC_OWNFILTER_OPTIONS_ERROR3, 2);
        return;
      }
    d->accept();
  };
  finishSmallDialog(d);
  // The headline is a message text, set after the dialog's own texts.
  if (!e.headline.isEmpty())
    d->setWindowTitle(e.headline);
  return d;
}

bool editOwnFilterDefault(QWidget* parent, TOwnFilterEdit& e) {
  // Owned here, so the dialog is freed on every way out, also when it has a parent. The caller's
  // record is written after OK and is left untouched by a cancel.
  std::unique_ptr<QDialog> d(ownFilterDialog(parent, e));
  if (d->exec() != QDialog::Accepted)
    return false;
  // The controls are found by their object names and used without a null check. A name changed in
  // ownFilterDialog has to be changed here as well.
  auto text = [&d](const char* name) { return d->findChild<QLineEdit*>(QLatin1String(name))->text().trimmed(); };
  auto checked = [&d](const char* name) { return d->findChild<QCheckBox*>(QLatin1String(name))->isChecked(); };
  e.displayName = text("Edit_Name");
  e.filter = text("Edit_Masks");
  e.folder = quib_folderpicker::StoredPath(d->findChild<QLineEdit*>(u"Edit_Folder"_s)).trimmed();
  e.allHDDs = checked("CheckBox_AllHDDs");
  e.recursive = checked("CheckBox_Recursive");
  e.deleteEmptySubFolders = checked("CheckBox_DeleteEmptySubFolders");
  return true;
}

// Shows a depth where 0 or less means unlimited. editMaxFolderLevelDefault gives it back the same
// way, with 0 for the unlimited choice.
QDialog* maxFolderLevelDialog(QWidget* parent, const QString& folder, int depth) {
  QBoxLayout* content = nullptr;
  QDialog* d = smallDialog(parent, "Form_Options_MaxFolderLevel", u"Maximale Ordnertiefe"_s, &content);
  auto* path = new QLabel(folder, d);
  path->setObjectName(u"Label_Folder"_s);
  path->setWordWrap(true);
  content->addWidget(path);
  auto* unlimited = smallTagged(new QRadioButton(u"Unbegrenzt"_s, d), "RadioButton_Unlimited");
  auto* limited = smallTagged(new QRadioButton(u"Begrenzt auf diese Tiefe:"_s, d), "RadioButton_Limited");
  auto* spin = new QSpinBox(d);
  spin->setObjectName(u"SpinEdit_Depth"_s);
  // The spin box holds values within its range, so a greater stored depth, such as 150, appears as
  // 99 and is returned as 99 after OK if the limited choice stays.
  spin->setRange(1, 99);
  // An unlimited folder starts the field at 3, so that switching to the limited choice offers a
  // usable number.
  spin->setValue(depth > 0 ? depth : 3);
  (depth > 0 ? limited : unlimited)->setChecked(true);
  content->addWidget(unlimited);
  content->addWidget(limited);
  content->addWidget(spin);
  okButton(d)->OnClick = [d](QObject*) { d->accept(); };
  finishSmallDialog(d);
  return d;
}

bool editMaxFolderLevelDefault(QWidget* parent, const QString& folder, int& depth) {
  std::unique_ptr<QDialog> d(maxFolderLevelDialog(parent, folder, depth));
  if (d->exec() != QDialog::Accepted)
    return false;
  // The radio button decides, not the number: the spin box keeps its value while unlimited is
  // chosen and is then ignored.
  depth = d->findChild<QRadioButton*>(u"RadioButton_Unlimited"_s)->isChecked()
              ? 0
              : d->findChild<QSpinBox*>(u"SpinEdit_Depth"_s)->value();
  return true;
}

QDialog* safeCookiesDialog(QWidget* parent, const QStringList& hosts) {
  QBoxLayout* content = nullptr;
  QDialog* d = smallDialog(parent, "Form_Options_SafeCookies", u"Sichere Cookies"_s, &content);
  content->addWidget(smallTagged(new QLabel(u"Eine Adresse pro Zeile:"_s, d), "Label_Hint"));
  // One host per line. The text is split at the same line feed when it is read back.
  auto* edit = new QPlainTextEdit(hosts.join(u'\n'), d);
  edit->setObjectName(u"Memo_Hosts"_s);
  content->addWidget(edit);
  okButton(d)->OnClick = [d](QObject*) { d->accept(); };
  finishSmallDialog(d);
  return d;
}

bool editSafeCookiesDefault(QWidget* parent, QStringList& hosts) {
  std::unique_ptr<QDialog> d(safeCookiesDialog(parent, hosts));
  if (d->exec() != QDialog::Accepted)
    return false;
  // Emptied after OK, so a cancel leaves the caller's list as it was. Blank lines are dropped and
  // the rest trimmed: " a.com " and an empty line give the single entry "a.com".
  hosts.clear();
  for (const QString& l : d->findChild<QPlainTextEdit*>(u"Memo_Hosts"_s)->toPlainText().split(u'\n'))
    if (!l.trimmed().isEmpty())
      hosts << l.trimmed();
  return true;
}

QString withBackslash(QString path) {
  // "C:\Temp" becomes "C:\Temp\" and "C:\" stays. An empty path would become a lone backslash, so
  // callers test for empty before they call this.
  if (!path.endsWith(u'\\'))
    path += u'\\';
  return path;
}

} // namespace

namespace {

// The window's own pickers and editors wherever no one (a module, a test) set another.
void installDefaultEditors() {
  // Hooks that are already set are kept, so it does no harm that both the constructor and
  // RegisterPage call this.
  if (!TOptionsControls::PickFolder) TOptionsControls::PickFolder = pickFolderDefault;
  if (!TOptionsControls::PickFiles) TOptionsControls::PickFiles = pickFilesDefault;
  if (!TOptionsControls::PickFilterFile) TOptionsControls::PickFilterFile = pickFilterFileDefault;
  if (!TOptionsControls::EditOwnFilter) TOptionsControls::EditOwnFilter = editOwnFilterDefault;
  if (!TOptionsControls::EditMaxFolderLevel) TOptionsControls::EditMaxFolderLevel = editMaxFolderLevelDefault;
  if (!TOptionsControls::EditSafeCookies) TOptionsControls::EditSafeCookies = editSafeCookiesDefault;
}

// Modules reach this window through the foundation's options road.
[[maybe_unused]] const bool g_providedToModules = [] {
  // Runs during static initialisation and merely hands over two functions. No window is made until
  // a module calls one of them.
  ModuleOptions::Provide([](QWidget* parent) -> TOptionsControls* { return FormOptions::Ensure(parent); },
                         [](QWidget* parent, const QString& forModuleClass) { FormOptions::ShowModal(parent, forModuleClass); });
  return true;
}();

} // namespace

// ---- creation ------------------------------------------------------------------------------

TForm_Options::TForm_Options(QWidget* parent) : TOptionsControls(parent) {
  installDefaultEditors();
  // Points to the dialog made last, also one made for the export. The destructor clears it only if
  // it still points to the dialog being destroyed.
  LiveOptions = this;
  setObjectName(u"Form_Options"_s);
  setWindowTitle(u"Einstellungen"_s);
  FormTranslation::SetTag(this, 1);
  SIGNAL_RECREATE_FORM = 0;
  buildWindow();
  buildPages();
  // Has to stand between building the pages and everything that reads their texts: the tab
  // captions, the captions copied between the browser pages and the painted navigation.
  PM::Translate_Form(this);
  // A sheet's caption is its tab and its header: both follow the translated caption.
  for (int i = 0; i < PageControl1->count(); ++i) {
    QWidget* sheet = PageControl1->widget(i);
    const QString caption = sheet->property("Caption").toString();
    PageControl1->setTabText(i, caption);
    // The header label is found by name: for the sheet "TabSheet_DC1" it is
    // "Label_Header_TabSheet_DC1". A sheet without such a label just gets its tab caption.
    if (auto* title = sheet->findChild<QLabel*>(u"Label_Header_"_s + sheet->objectName()))
      title->setText(caption);
  }

  // The toast decision reads the notification controls of whichever dialog is the live one.
  quib_toast::Notify_SetSettingsSource([] {
    // The function captures nothing and reads Form_Options when it is called, so it outlives this
    // dialog. While there is no dialog the default settings are returned.
    quib_toast::NotifySettings n;
    if (const TForm_Options* o = Form_Options) {
      n.showAlways = o->RadioButton_Notifications_Show_Always->isChecked();
      n.showNever = o->RadioButton_Notifications_Show_Never->isChecked();
      n.showDuration = o->RadioButton_Notifications_Show_Duration->isChecked();
      n.minSecs = o->AdvSpinEdit_Notifications_MinSecs->value();
    }
    return n;
  });

  // Captions the browser pages share.
  for (QCheckBox* b : {CheckBox_IC_FireFox, CheckBox_IC_Chrome, CheckBox_IC_Opera, CheckBox_IC_Edge, CheckBox_IC_EdgeChrome})
    b->setText(CheckBox_IC_IE->text());
  // The texts are copied from one page that is already translated. A copy made before the
  // translation would carry the design language into the other browser pages.
  for (QCheckBox* b : {CheckBox_IC_FireFox_Cache, CheckBox_IC_Chrome_Cache, CheckBox_IC_Opera_Cache, CheckBox_IC_Edge_Cache,
                       CheckBox_IC_EdgeChrome_Cache})
    b->setText(CheckBox_IC_IE_Cache->text());
  CheckBox_IC_FireFox_History_QX8->setText(CheckBox_IC_IE_History_QX20->text());
  for (QCheckBox* b : {CheckBox_IC_Opera_History_QX26, CheckBox_IC_Edge_History_QX20, CheckBox_IC_EdgeChrome_History_QX26})
    b->setText(CheckBox_IC_Chrome_History_QX26->text());
  for (QCheckBox* b : {CheckBox_IC_FireFox_FormData, CheckBox_IC_Chrome_FormData, CheckBox_IC_Opera_FormData,
                       CheckBox_IC_Edge_FormData, CheckBox_IC_EdgeChrome_FormData})
    b->setText(CheckBox_IC_IE_FormData->text());
  for (QCheckBox* b : {CheckBox_IC_FireFox_Other, CheckBox_IC_Chrome_Other_QX20, CheckBox_IC_Opera_Other_QX20,
                       CheckBox_IC_Edge_Other_QX20, CheckBox_IC_EdgeChrome_Other_QX20})
    b->setText(CheckBox_IC_IE_Other->text());
  for (QCheckBox* b : {CheckBox_IC_Chrome_Warning, CheckBox_IC_Opera_Warning, CheckBox_IC_Edge_Warning,
                       CheckBox_IC_EdgeChrome_Warning})
    b->setText(CheckBox_IC_Firefox_Warning->text());
  for (QCheckBox* b : {CheckBox_IC_Chrome_MultiUser, CheckBox_IC_Opera_MultiUser, CheckBox_IC_Edge_MultiUser,
                       CheckBox_IC_EdgeChrome_MultiUser})
    b->setText(CheckBox_IC_FireFox_MultiUser->text());
  Label_DF_Dateiformate_DESC2->setText(Label_DF_Dateiformate_DESC->text());
  CheckBox_IC_FireFox_Profiles->setVisible(false);

  WindowSkinning::Skin_ButtonsOnPanel(Panel_Unten);

  // Browser descriptions.
  auto describe = [](const QString& browser, bool closed, bool noSafeCookies) {
    // The sentences are joined first and the browser's name is put in last, so a "%1" in an added
    // sentence is filled too. With closed set and noSafeCookies not, the result is the general
    // text plus the one about closing the browser.
    QString text = PM::MESSAGE_IC_OPTIONS_BROWSERDESC_GENERAL;
    if (noSafeCookies || closed)
      text += u' ' + PM::MESSAGE_IC_OPTIONS_BROWSERDESC_ADD_MUSTBECLOSED;
    if (noSafeCookies)
      text += u' ' + PM::MESSAGE_IC_OPTIONS_BROWSERDESC_ADD_NOSAFECOOKIES;
    return text.replace(u"%1"_s, browser, Qt::CaseInsensitive);
  };
  HTMLabel_IC_IE->setHTMLText(describe(PM::MESSAGE_IC_FILTER_BROWSER1, false, false));
  HTMLabel_IC_Edge->setHTMLText(describe(PM::MESSAGE_IC_FILTER_BROWSER6, true, true));
  HTMLabel_IC_Chrome->setHTMLText(describe(PM::MESSAGE_IC_FILTER_BROWSER4, true, false));
  HTMLabel_IC_EdgeChrome->setHTMLText(describe(PM::MESSAGE_IC_FILTER_BROWSER7, true, false));
  HTMLabel_IC_Opera->setHTMLText(describe(PM::MESSAGE_IC_FILTER_BROWSER3, true, false));
  if (HTMLabel_IC_FireFox->HTMLText().isEmpty())
    HTMLabel_IC_FireFox->setHTMLText(describe(PM::MESSAGE_IC_FILTER_BROWSER2, true, false));

  // The drive cleaner's lists and the user filters.
  DummyDC.OwnFilters_AddDefaults(VirtualDrawTree_DC_OwnFilters->Model());
  rebuildOwnFilterTree();

  // Needs the translated captions, which become part of the button pictures, and the finished
  // sheets, which it looks up by name. SelectSection in turn needs the lists filled here.
  buildNavigation();
  wireControls();
  buildLanguageList();

  SelectSection(SecGeneral);
  // Comes after the wiring, so that a master box changed by the loading passes its state on to the
  // boxes that depend on it.
  LOAD_OPTIONS(false);
}

TForm_Options::~TForm_Options() {
  // Each pointer is cleared only if it means this dialog. Destroying a dialog made for the export
  // therefore leaves the shared instance in place, and a parent that deletes the shared one leaves
  // no dangling pointer.
  if (Form_Options == this)
    Form_Options = nullptr;
  if (LiveOptions == this)
    LiveOptions = nullptr;
}

void TForm_Options::buildWindow() {
  setFixedSize(860, 520);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  QFont f(u"Tahoma"_s);
  f.setPointSize(9);
  setFont(f);

  Panel_Navi = new QWidget(this);
  Panel_Navi->setObjectName(u"Panel_Navi"_s);
  Panel_Navi->setGeometry(0, 0, kNaviWidth, height());
  Image_Navi_Back = new TImage(Panel_Navi);
  Image_Navi_Back->setObjectName(u"Image_Navi_Back"_s);
  Image_Navi_Back->setGeometry(Panel_Navi->rect());
  Image_Navi_Back->setStretch(true);

  AdvOfficeTabSet1 = new QTabBar(this);
  AdvOfficeTabSet1->setObjectName(u"AdvOfficeTabSet1"_s);
  AdvOfficeTabSet1->setDrawBase(false);
  AdvOfficeTabSet1->setExpanding(false);
  AdvOfficeTabSet1->setGeometry(kNaviWidth + 8, 8, width() - kNaviWidth - 16, 28);
  AdvOfficeTabSet1->setStyleSheet(
      u"QTabBar::tab { padding: 4px 5px; margin-right: 1px; font-size: 8pt; border: 1px solid #C9D3DE; border-bottom: none;"
      " border-top-left-radius: 4px; border-top-right-radius: 4px; background: #EEF2F6; color: #2B3440; }"
      " QTabBar::tab:selected { background: white; color: #1E78D2; font-weight: bold; }"
      " QTabBar:focus { outline: none; } QTabBar::tab:selected:focus { border: 2px solid #1E78D2; border-bottom: none; }"_s);
  // A tab is not at the same place as its page, because the bar holds one section's sheets and the
  // page control holds them all. The tab's data is the page index. An index of -1 means the bar is
  // empty.
  connect(AdvOfficeTabSet1, &QTabBar::currentChanged, this, [this](int t) {
    if (t >= 0)
      PageControl1->setCurrentIndex(AdvOfficeTabSet1->tabData(t).toInt());
  });

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(u"PageControl1"_s);
  // The page control only stacks the sheets; the user switches them with AdvOfficeTabSet1.
  PageControl1->tabBar()->hide();
  PageControl1->setDocumentMode(true);
  // Starts at y = 37 and is 520 - 37 - 56 = 427 px high, so it ends at 464, where the button panel
  // begins.
  PageControl1->setGeometry(kNaviWidth + 8, 8 + 28 + 1, width() - kNaviWidth - 16, height() - 8 - 29 - kBottomHeight);
  Shape_Tabs = new QWidget(this);
  Shape_Tabs->setObjectName(u"Shape_Tabs"_s);
  Shape_Tabs->setAutoFillBackground(true);
  Shape_Tabs->setPalette(QPalette(QColor(0xC9, 0xD3, 0xDE)));
  // The tab bar covers y = 8 to 35, so this one-pixel line lies at 36, in the gap the page control
  // leaves by starting at 37.
  Shape_Tabs->setGeometry(PageControl1->x(), AdvOfficeTabSet1->geometry().bottom() + 1, PageControl1->width(), 1);

  Panel_Unten = new QWidget(this);
  Panel_Unten->setObjectName(u"Panel_Unten"_s);
  Panel_Unten->setGeometry(kNaviWidth, height() - kBottomHeight, width() - kNaviWidth, kBottomHeight);
  QuibButton_Ok = new TQuibButton(Panel_Unten);
  QuibButton_Ok->setObjectName(u"QuibButton_Ok"_s);
  QuibButton_Ok->setCaption(u"Ok"_s);
  FormTranslation::SetTag(QuibButton_Ok, 1);
  QuibButton_Reset = new TQuibButton(Panel_Unten);
  QuibButton_Reset->setObjectName(u"QuibButton_Reset"_s);
  QuibButton_Reset->setCaption(u"Zurücksetzen"_s);
  FormTranslation::SetTag(QuibButton_Reset, 1);
  QuibButton_Ok->setGeometry(Panel_Unten->width() - 130, 14, 110, 30);
  QuibButton_Reset->setGeometry(16, 14, 130, 30);
  QuibButton_Ok->setActionButton(true);
  QuibAccessibility::SetDefaultButton(QuibButton_Ok);
  QuibButton_Ok->OnClick = [this](QObject*) { QuibButton_OkClick(); };
  QuibButton_Reset->OnClick = [this](QObject*) { QuibButton_ResetClick(); };

  VirtualDrawTree_Backups = new TVirtualTree(this);
  VirtualDrawTree_Backups->setObjectName(u"VirtualDrawTree_Backups"_s);
  VirtualDrawTree_Backups->hide();
}

void TForm_Options::buildNavigation() {
  // Painted once for the whole bar; the buttons cut their own backgrounds out of the same picture,
  // so no seams show between them.
  const QImage back = naviBackground(Panel_Navi->size());
  Image_Navi_Back->setPicture(back);
  Image_Navi_Back->lower();
  const QList<SectionDef>& defs = sectionDefs();
  QList<TZarnelMouseImage3State*> byNumber(12, nullptr);
  for (int i = 0; i < defs.size(); ++i) {
    auto* b = new TZarnelMouseImage3State(Panel_Navi);
    b->setObjectName(u"ZarnelMouseImage3State"_s + QString::number(defs.at(i).image));
    // Set before paintNaviButton, which takes the picture size and the background part from it.
    b->setGeometry(0, 12 + i * kNaviStep, kNaviWidth, kNaviStep);
    b->Move_If_MousePressed = false;
    b->setCursor(Qt::PointingHandCursor);
    paintNaviButton(b, back, *defs.at(i).caption, defs.at(i).icon);
    // The caption is part of the picture; tools read it from here.
    b->setAccessibleName(*defs.at(i).caption);
    // Keeps the place in the bar, not the image number, since SelectSection expects a position.
    b->OnClick = [this, i](QObject*) { SelectSection(i); };
    NaviImages << b;
    // Appended for each button even if none of its sheets is found, so NaviImages and m_sections
    // can be used with the same index.
    m_sections << QList<QWidget*>();
    for (const QString& name : defs.at(i).sheets)
      if (QWidget* w = PageControl1->findChild<QWidget*>(name))
        m_sections.last() << w;
  }
}

void TForm_Options::buildLanguageList() {
  QTreeWidget* list = ListView_Options_Language;
  list->setColumnCount(2);  // column captions: a design text, see the language page
  list->header()->resizeSection(0, 260);
  list->setRootIsDecorated(false);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Emptied first, so a repeated call does not list the languages twice.
  list->clear();
  const QString folder = LangChoice::TranslationFolder();
  // The scan is shared: if the list of language files is filled already, it is used as it is.
  if (nLang3::LangList_Files.isEmpty())
    nLang3::Scan_LanguageFiles(folder);
  // The language menu is built just to read its entries and is never shown. Texts, icons and marks
  // are copied into rows before the menu goes away at the end of the function.
  QMenu menu;
  QList<QImage> flags;
  Lang_BuildMenu(&menu, &flags);
  for (QAction* a : menu.actions()) {
    if (a->isSeparator())
      continue;
    // The menu counts its entries from 1 and the language lists from 0, so an action with the data
    // 3 stands for index 2.
    const int i = a->data().toInt() - 1;
    auto* row = new QTreeWidgetItem(list);
    // Menu texts use "&" to mark a shortcut key, which a list row would show as a character.
    row->setText(0, a->text().remove(u'&'));
    row->setIcon(0, a->icon());
    row->setData(1, Qt::UserRole, i);  // the row's index into the language lists
    // The language in use stands out without being selected: a selected row is stored as the
    // user's choice when the options are saved.
    if (a->isChecked()) {
      QFont bold = list->font();
      bold.setBold(true);
      row->setFont(0, bold);
      row->setFont(1, bold);
      row->setData(0, Qt::AccessibleDescriptionRole, u"current"_s);
    }
  }
}

// ---- sections ------------------------------------------------------------------------------

bool TForm_Options::EdgeLegacyPresent() {
  // On Windows 11 the answer is no without a look at the disk; otherwise the browser's package
  // folder in the user's profile decides.
  if (quib_apptools2::IsWin11)
    return false;
  return win::DirectoryExists(u"C:\\Users\\"_s + quib_apptools2::Get_UserName() +
                              u"\\AppData\\Local\\Packages\\Microsoft.MicrosoftEdge_8wekyb3d8bbwe"_s);
}

QList<QWidget*> TForm_Options::SectionSheets(int index) const {
  if (index < 0 || index >= m_sections.size())
    return {};
  // A copy, so that dropping the old Edge sheet affects this answer and not the stored section. An
  // index outside the bar gives an empty list.
  QList<QWidget*> sheets = m_sections.at(index);
  if (index == SecIC && !EdgeLegacyPresent())
    sheets.removeAll(TabSheet_IC_Edge);
  return sheets;
}

void TForm_Options::SelectSection(int index) {
  // Ignores an index outside the bar and leaves the current section as it is.
  if (index < 0 || index >= NaviImages.size())
    return;
  for (int i = 0; i < NaviImages.size(); ++i) {
    TZarnelMouseImage3State* b = NaviImages.at(i);
    QuibAccessibility::SetChosen(b, i == index);
    // The chosen button rests on the picture kept in its property, the others return to their
    // normal one. Every button is set on each change, so no earlier choice stays marked.
    b->setPicture(i == index ? b->property("PictureDisabled").value<QImage>() : b->Picture_Normal());
  }
  m_section = index;
  // Keeps the tab bar's change handler quiet while the tabs are replaced, as it would otherwise
  // run on a half-filled bar. The block ends with this function.
  const QSignalBlocker block(AdvOfficeTabSet1);
  WindowSkinning::Tabs_FromSheets(AdvOfficeTabSet1, PageControl1, SectionSheets(index));
  AdvOfficeTabSet1->setCurrentIndex(0);
}

void TForm_Options::chooseSectionForCurrentPage() {
  // Takes the request and clears it in one step, so it counts for one showing. The next showing
  // without a request goes by the module open in the main window.
  const QString requested = std::exchange(RequestedModuleClass, QString());
  // With neither a request nor an open module the section chosen last stays. Past this test
  // Form_QX7 is not null whenever the request is empty, and the lines below rely on that.
  if (requested.isEmpty() && (!Form_QX7 || !Form_QX7->CurrentModuleForm))
    return;
  const QString cls = (requested.isEmpty() ? Form_QX7->CurrentModuleClass : requested).toUpper();
  // Stays -1 for a class without a section of its own. One class leads to two sections: TFORM_OCO
  // opens the clean-up section if it was not requested by name and the open form is marked as the
  // cleaning dashboard, else SecOCO.
  int section = -1;
  if (cls == u"TFORM_DEFRAG"_s)
    section = SecDefrag;
  else if (cls == u"TFORM_FA"_s)
    section = SecFA;
  else if (cls == u"TFORM_UNDELETE"_s)
    section = SecVedidavur;
  else if (cls == u"TFORM_IC"_s)
    section = SecIC;
  else if (cls == u"TFORM_DSP"_s)
    section = SecDSP;
  else if (cls == u"TFORM_DC"_s)
    section = SecDC;
  else if (cls == u"TFORM_RC"_s)
    section = SecRC;
  else if (cls == u"TFORM_OCO"_s)
    section = requested.isEmpty() && Form_QX7->CurrentModuleForm->property("FLAG_IS_CLEANING_DASHBOARD").toBool()
                  ? SecCleanUp
                  : SecOCO;
  else if (cls == u"TFORM_DF"_s)
    section = SecDF;
  if (section >= 0) {
    SelectSection(section);
    return;
  }
  // Two pages lead to a tab of the general section, counted from 0 in its sheet list: 3 is
  // TabSheet_Overview and 4 is TabSheet_Extended_QX20. These numbers must follow if sheets are
  // added or moved there.
  int tab = -1;
  if (cls == u"TFORM_START_QX16"_s)
    tab = 3;
  else if (cls == u"TFORM_MAINNAVI_OPTIONAL"_s)
    tab = 4;
  if (tab < 0)
    return;
  SelectSection(SecGeneral);
  QApplication::processEvents();
  // SelectSection has just put the bar on its first tab. Its signals are free again here, so this
  // change also switches the page.
  AdvOfficeTabSet1->setCurrentIndex(tab);
}

// The translators' names need every language file read whole; the dialog is made at program
// start, so they are read when it is first shown.
void TForm_Options::fillTranslatorNames() {
  if (m_translatorsFilled)
    return;
  // Set before the reading starts, so the files are gone through once for each dialog, whatever
  // the result.
  m_translatorsFilled = true;
  const QString folder = LangChoice::TranslationFolder();
  for (int r = 0; r < ListView_Options_Language->topLevelItemCount(); ++r) {
    QTreeWidgetItem* row = ListView_Options_Language->topLevelItem(r);
    // The row keeps its index into the language lists. It is checked against the list's present
    // size, since the list is shared and this runs later than the filling.
    const int i = row->data(1, Qt::UserRole).toInt();
    if (i < 0 || i >= nLang3::LangList_Files.size())
      continue;
    TLang lang;
    lang.Load_Translation(folder + u'\\' + nLang3::LangList_Files.at(i) + u".nlang3"_s, folder + u"\\index.txt"_s);
    row->setText(1, lang.Get_StringW(u"MESSAGES"_s, u"MESSAGE_TRANSLATOR_NAME"_s));
  }
}

void TForm_Options::showEvent(QShowEvent* event) {
  fillTranslatorNames();
  // The one instance outlives its closing, so the options are loaded afresh at each showing. The
  // section is chosen after that, and the base class gets the event last.
  LOAD_OPTIONS(false);
  chooseSectionForCurrentPage();
  QDialog::showEvent(event);
}

QList<QAbstractButton*> TForm_Options::RadioGroup(const QString& firstButtonName) const {
  auto* first = findChild<QRadioButton*>(firstButtonName);
  // Gives all buttons of the group from the name of one member. An unknown name or a button
  // without a group gives an empty list.
  if (!first || !first->group())
    return {};
  return first->group()->buttons();
}

// ---- controls ------------------------------------------------------------------------------

void TForm_Options::applyMasterBox(QCheckBox* master) {
  const bool on = master->isChecked();
  // This box governs a fixed list of boxes. The other masters govern every check box with the same
  // direct parent, so a new box on a browser page follows its master without a change here, but
  // one inside a nested panel does not.
  if (master == CheckBox_ShowContextMenu) {
    for (QCheckBox* b : {CheckBox_Context_DEFRAG, CheckBox_Context_DL, CheckBox_Context_FW, CheckBox_Context_ED,
                         CheckBox_Context_FSJ, CheckBox_Context_Recycle_FW, CheckBox_Context_Recycle_Undelete})
      b->setEnabled(on);
    return;
  }
  for (QCheckBox* b : master->parentWidget()->findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly))
    if (b != master)
      b->setEnabled(on);
}

void TForm_Options::wireControls() {
  m_browserMasters = {CheckBox_IC_IE, CheckBox_IC_FireFox, CheckBox_IC_Chrome, CheckBox_IC_Opera, CheckBox_IC_Edge,
                      CheckBox_IC_EdgeChrome};
  for (QCheckBox* m : m_browserMasters + QList<QCheckBox*>{CheckBox_ShowContextMenu}) {
    connect(m, &QCheckBox::toggled, this, [this, m] { applyMasterBox(m); });
    // The signal comes only on a change, so the state at the start is applied once by hand.
    applyMasterBox(m);
  }

  // List views and their columns.
  for (QListWidget* l : {ListView_DC_Ausnahmen, ListView_DF_Ausnahmen, CheckListBox_DF_SearchIn, ListBox_Cookies})
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListView_DC_Ausnahmen->setSortingEnabled(true);
  CheckListBox_DF_SearchIn->setSortingEnabled(true);
  ListBox_Cookies->setSortingEnabled(true);
  ListView_DC_EmptyFolders->setColumnCount(2);
  ListView_DC_EmptyFolders->header()->resizeSection(0, 488);
  ListView_DC_EmptyFolders->setRootIsDecorated(false);
  ListView_DC_EmptyFolders->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListView_RC_Exceptions->setColumnCount(4);
  ListView_RC_Exceptions->header()->resizeSection(0, 80);
  ListView_RC_Exceptions->header()->resizeSection(1, 80);
  ListView_RC_Exceptions->header()->resizeSection(2, 300);
  ListView_RC_Exceptions->setRootIsDecorated(false);
  ListView_RC_Exceptions->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The two drive-cleaner trees draw their node records: caption and icon, and for a user
  // filter its masks in the second column.
  VirtualDrawTree_DC_Types->Model()->SetHeader({u"Kategorie"_s});
  VirtualDrawTree_DC_OwnFilters->Model()->SetHeader({u"Filter"_s, u"Dateimasken"_s});
  for (TVirtualTree* t : {VirtualDrawTree_DC_Types, VirtualDrawTree_DC_OwnFilters}) {
    t->setHeaderHidden(true);
    t->setRootIsDecorated(false);
    // Answers the tree's question for one cell from the node's record, so changed records need
    // just a repaint. A node without a record and a role not handled here give an empty value.
    t->Model()->OnGetData = [](const TVirtualNode* node, int column, int role) -> QVariant {
      const TTreeData_DC_Type* d = node->Data<TTreeData_DC_Type>();
      if (!d)
        return {};
      // The ID 999 marks a user filter, which shows two texts worked out from its record: the
      // first in column 0, the second beside it. Such rows have no icon.
      if (d->ID == 999) {
        QString line1, line2;
        nogui_DC_OwnFilters::OwnFilters_DisplayLines(*d, line1, line2, quib_folderpicker::ShownStored);
        if (role == Qt::DisplayRole)
          return column == 0 ? line1 : line2;
        return {};
      }
      if (role == Qt::DisplayRole && column == 0)
        return d->Display;
      // A negative index means no picture. The icon is fetched when the cell is asked for, so a
      // stripe that is absent simply leaves it out.
      if (role == Qt::DecorationRole && column == 0 && d->StripeIndex >= 0 && MainStripe)
        return QIcon(QPixmap::fromImage(MainStripe->GetOnePngImage(16, d->StripeIndex, false, 1.0f)));
      return {};
    };
  }
  VirtualDrawTree_DC_OwnFilters->header()->resizeSection(0, 220);
  ListBox_Skins->setSelectionMode(QAbstractItemView::SingleSelection);

  // Shortens the connections for methods without parameters. The four format buttons below pass an
  // include flag and therefore use lambdas.
  auto on = [this](QPushButton* b, void (TForm_Options::*f)()) { connect(b, &QPushButton::clicked, this, f); };
  on(Button_DC_Ausnahmen_AddFiles, &TForm_Options::DC_Ausnahmen_AddFiles);
  on(Button_DC_Ausnahmen_AddFolder, &TForm_Options::DC_Ausnahmen_AddFolder);
  on(Button_DC_Ausnahmen_Remove, &TForm_Options::DC_Ausnahmen_Remove);
  on(Button_DC_EmptyFolders_Add, &TForm_Options::DC_EmptyFolders_Add);
  on(Button_DC_EmptyFolders_Remove, &TForm_Options::DC_EmptyFolders_Remove);
  on(Button_DC_EmptyFolders_MaxLevel, &TForm_Options::DC_EmptyFolders_MaxLevel);
  on(Button_DC_OwnFilter_Add, &TForm_Options::DC_OwnFilter_Add);
  on(Button_DC_OwnFilter_Edit, &TForm_Options::DC_OwnFilter_Edit);
  on(Button_DC_OwnFilter_Remove, &TForm_Options::DC_OwnFilter_Remove);
  on(Button_DC_OwnFilter_Export, &TForm_Options::DC_OwnFilter_Export);
  on(Button_DC_OwnFilter_Import, &TForm_Options::DC_OwnFilter_Import);
  on(Button_DF_SearchIn_Add, &TForm_Options::DF_SearchIn_Add);
  on(Button_DF_SearchIn_Remove, &TForm_Options::DF_SearchIn_Remove);
  on(Button_DF_Ausnahmen_AddFiles, &TForm_Options::DF_Ausnahmen_AddFiles);
  on(Button_DF_Ausnahmen_AddFolder, &TForm_Options::DF_Ausnahmen_AddFolder);
  on(Button_DF_Ausnahmen_Remove, &TForm_Options::DF_Ausnahmen_Remove);
  on(Button_RC_Exceptions_Remove, &TForm_Options::RC_Exceptions_Remove);
  on(Button_SafeCookies_QX20, &TForm_Options::SafeCookies_Edit);
  connect(Button_DF_FormateInclude_Add, &QPushButton::clicked, this, [this] { DF_Formate_Add(true); });
  connect(Button_DF_FormateExclude_Add, &QPushButton::clicked, this, [this] { DF_Formate_Add(false); });
  connect(Button_DF_FormateInclude_Remove, &QPushButton::clicked, this, [this] { DF_Formate_Remove(true); });
  connect(Button_DF_FormateExclude_Remove, &QPushButton::clicked, this, [this] { DF_Formate_Remove(false); });
  // Enter in the field works like the Add button but does nothing while the field is empty.
  connect(Edit_DF_DateiformateInclude, &QLineEdit::returnPressed, this, [this] {
    if (!Edit_DF_DateiformateInclude->text().isEmpty())
      DF_Formate_Add(true);
  });
  connect(Edit_DF_DateiformateExclude, &QLineEdit::returnPressed, this, [this] {
    if (!Edit_DF_DateiformateExclude->text().isEmpty())
      DF_Formate_Add(false);
  });
  connect(Button_ConfigChannels, &QPushButton::clicked, this,
          [this] { vnt_inet2::vnet_StartInfoChannelsConfig(this); });
  // Connected to the selection model the view has now. Setting another model on the tree would
  // replace it, and this connection would have to be made again.
  connect(VirtualDrawTree_DC_OwnFilters->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { updateOwnFilterButtons(); });
  HTMLabel_Options_GUI_TranslationLinkTarget->setCursor(Qt::PointingHandCursor);
  HTMLabel_Options_GUI_TranslationLinkTarget->OnLinkClick = [] { Link_OpenTarget(u"translation"_s); };
  // Brings the buttons to their starting state, as no selection change has been reported yet.
  updateOwnFilterButtons();
}

// ---- drive-cleaner exceptions --------------------------------------------------------------

void TForm_Options::rebuildAusnahmenListView() {
  // Rows are made anew from the two lists in DummyDC, which hold the truth when something is
  // added. Image 1 marks a file and 0 a folder; syncAusnahmenFromListView sorts the rows back by
  // that number.
  ListView_DC_Ausnahmen->clear();
  auto add = [this](const QString& text, int image) {
    auto* item = new QListWidgetItem(ListView_DC_Ausnahmen);
    quib_folderpicker::SetStoredPath(item, text);
    item->setData(VTree_Kram::ImageIndexRole, image);
    item->setIcon(QIcon(QPixmap::fromImage(stripeIcon(image == 1 ? 49 : 48, 16))));
  };
  for (const QString& f : DummyDC.Ausnahmen_Files)
    add(f, 1);
  for (const QString& f : DummyDC.Ausnahmen_Ordner)
    add(f, 0);
  ListView_DC_Ausnahmen->sortItems();
}

void TForm_Options::syncAusnahmenFromListView() {
  // The opposite direction of rebuildAusnahmenListView: both lists are emptied and refilled from
  // the rows that remain. The image number picks the list, and a row with another number goes into
  // neither.
  DummyDC.Ausnahmen_Files.clear();
  DummyDC.Ausnahmen_Ordner.clear();
  for (int i = 0; i < ListView_DC_Ausnahmen->count(); ++i) {
    const QListWidgetItem* item = ListView_DC_Ausnahmen->item(i);
    const int image = item->data(VTree_Kram::ImageIndexRole).toInt();
    if (image == 1)
      TDriveCleaner::Add_To_Ausnahmen(quib_folderpicker::StoredPath(item), &DummyDC.Ausnahmen_Files);
    else if (image == 0)
      TDriveCleaner::Add_To_Ausnahmen(quib_folderpicker::StoredPath(item), &DummyDC.Ausnahmen_Ordner);
  }
}

void TForm_Options::DC_Ausnahmen_AddFiles() {
  const QStringList files = PickFiles(this);
  if (files.isEmpty())
    return;
  // The files enter the cleaner's list and not the view; the view is rebuilt from it once at the
  // end.
  for (const QString& f : files)
    TDriveCleaner::Add_To_Ausnahmen(f, &DummyDC.Ausnahmen_Files);
  rebuildAusnahmenListView();
}

void TForm_Options::DC_Ausnahmen_AddFolder() {
  const QString path = PickFolder(this, platform::MachineBounds::Purpose::Look).trimmed();
  if (path.isEmpty())
    return;
  // The folder is stored with a closing backslash. The view is rebuilt only if the cleaner reports
  // that it took the folder.
  if (TDriveCleaner::Add_To_Ausnahmen(withBackslash(path), &DummyDC.Ausnahmen_Ordner))
    rebuildAusnahmenListView();
}

void TForm_Options::DC_Ausnahmen_Remove() {
  // Deleting a list item also takes it out of its list. Here the view is changed first and the
  // cleaner's lists follow it, the reverse of adding.
  qDeleteAll(ListView_DC_Ausnahmen->selectedItems());
  syncAusnahmenFromListView();
}

// ---- empty-folder roots --------------------------------------------------------------------

void TForm_Options::DC_EmptyFolders_Add() {
  // Asks for a folder that may be changed, as empty folders below it are to be removed. The
  // exception lists ask for one that is only looked at.
  QString p = PickFolder(this, platform::MachineBounds::Purpose::Change).trimmed();
  // Compares the stored path and not the shown text, without regard to case.
  auto exists = [this](const QString& caption) {
    for (int i = 0; i < ListView_DC_EmptyFolders->topLevelItemCount(); ++i)
      if (quib_folderpicker::StoredPath(ListView_DC_EmptyFolders->topLevelItem(i), 0).compare(caption, Qt::CaseInsensitive) == 0)
        return true;
    return false;
  };
  // The path is compared as picked and again with its closing backslash, so a row stored either
  // way is recognised. A folder already listed is skipped without a message.
  if (p.isEmpty() || exists(p))
    return;
  p = withBackslash(p);
  if (exists(p))
    return;
  const QString windows = quib_apptools2::WindowsFolder;
  // After the backslash is added, a length of 3 means a drive's root. With Windows in "C:\Windows"
  // the folder "C:\" is refused with a warning, while "D:\" passes.
  if (p.size() == 3 && !windows.isEmpty() && p.at(0).toUpper() == windows.at(0).toUpper()) {
    showBox(PM::MESSAGEHTML_DC_EMPTYFOLDERS_SYSTEMDRIVE, 1);
    return;
  }
  // The backslash after the Windows folder makes this a test of whole folder names. With
  // "C:\Windows", both "C:\Windows\" and "C:\Windows\Temp\" are refused, but "C:\WindowsData\" is
  // not. The other two folders are known by their endings, on any drive.
  const QString up = p.toUpper();
  if ((!windows.isEmpty() && up.startsWith(windows.toUpper() + u'\\')) || up.endsWith(u"\\USERS\\DEFAULT\\"_s) ||
      up.endsWith(u"\\WINDOWS DEFENDER\\"_s)) {
    showBox(PM::MESSAGEHTML_DC_EMPTYFOLDERS_CRITICAL_FOLDER, 1);
    return;
  }
  auto* item = new QTreeWidgetItem(ListView_DC_EmptyFolders);
  quib_folderpicker::SetStoredPath(item, 0, p);
  // A new root starts ticked and without a depth limit.
  item->setText(1, PM::MESSAGE_DC_EMPTYFOLDERS_UNLIMITED);
  item->setIcon(0, QIcon(QPixmap::fromImage(stripeIcon(48, 16))));
  item->setCheckState(0, Qt::Checked);
}

void TForm_Options::DC_EmptyFolders_Remove() { qDeleteAll(ListView_DC_EmptyFolders->selectedItems()); }

void TForm_Options::DC_EmptyFolders_MaxLevel() {
  QTreeWidgetItem* item = ListView_DC_EmptyFolders->currentItem();
  // The current row can be one that is no longer selected, for which nothing is done.
  if (!item || !item->isSelected())
    return;
  bool ok = false;
  // The second column is the store of the depth: "5" is read as 5, while the word for unlimited is
  // not a number and gives 0. The result is written back by the same rule.
  int depth = item->text(1).toInt(&ok);
  if (!ok || depth <= 0)
    depth = 0;
  if (!EditMaxFolderLevel(this, item->text(0), depth))
    return;
  item->setText(1, depth > 0 ? QString::number(depth) : PM::MESSAGE_DC_EMPTYFOLDERS_UNLIMITED);
}

// ---- user filters --------------------------------------------------------------------------

void TForm_Options::rebuildOwnFilterTree() {
  // Has the model refresh its rows after the filters were changed, and then the buttons, since the
  // selection may be different now.
  VirtualDrawTree_DC_OwnFilters->Model()->InvalidateAll();
  updateOwnFilterButtons();
}

void TForm_Options::updateOwnFilterButtons() {
  const bool selected = !VirtualDrawTree_DC_OwnFilters->SelectedNodes().isEmpty();
  Button_DC_OwnFilter_Add->setEnabled(true);
  Button_DC_OwnFilter_Edit->setEnabled(selected);
  Button_DC_OwnFilter_Remove->setEnabled(selected);
}

void TForm_Options::DC_OwnFilter_Add() {
  TOwnFilterEdit e;
  e.headline = PM::MESSAGE_DC_OWNFILTER_OPTIONS_TOP_ADD;
  e.stripeIndex = 17;
  TVirtualTreeModel* m = VirtualDrawTree_DC_OwnFilters->Model();
  if (EditOwnFilter(this, e)) {
    // Checked after the dialog has been accepted: a name already in the tree gets an error message
    // and nothing is added.
    if (nogui_DC_OwnFilters::OwnFilters_FindNode(e.displayName, m)) {
      showBox(PM::MESSAGE_DC_OWNFILTER_OPTIONS_DUPLICATE, 2);
    } else {
      // The dialog separates masks with ";" and the filter record with "|", so "*.tmp;*.bak" is
      // passed as "*.tmp|*.bak". The first flag says that the name is the user's own and is not
      // translated.
      TVirtualNode* n = DummyDC.OwnFilters_AddFilter(m, e.displayName, e.folder, QString(e.filter).replace(u';', u'|'),
                                                     false, e.recursive, e.deleteEmptySubFolders, e.allHDDs);
      // A new filter is switched on at once.
      m->SetCheckStateDirect(n, TCheckState::csCheckedNormal);
      rebuildOwnFilterTree();
    }
  }
  VirtualDrawTree_DC_OwnFilters->setFocus();
}

void TForm_Options::DC_OwnFilter_Edit() {
  const QList<TVirtualNode*> selected = VirtualDrawTree_DC_OwnFilters->SelectedNodes();
  // With several filters selected, the first one is edited.
  TVirtualNode* node = selected.isEmpty() ? nullptr : selected.first();
  const TTreeData_DC_Type* f = node ? node->Data<TTreeData_DC_Type>() : nullptr;
  if (!f)
    return;
  TOwnFilterEdit e;
  e.headline = PM::MESSAGE_DC_OWNFILTER_OPTIONS_TOP_EDIT;
  e.stripeIndex = 24;
  // A translated filter keeps its untranslated name in Display. The dialog shows the caption made
  // from it with the name field locked.
  e.displayName = f->UseTranslation ? nogui_DC_OwnFilters::OwnFilters_GetCaption(f->Display) : f->Display;
  e.nameEnabled = !f->UseTranslation;
  // value(0) gives an empty default instead of failing when the list has no entry; the two flags
  // below are read the same way.
  e.folder = f->All_HDDs ? QString() : f->Dirs.value(0);
  e.filter = nogui_DC_OwnFilters::OwnFilters_JoinFilters(*f, u';');
  e.allHDDs = f->All_HDDs;
  e.recursive = f->Rekursiv.value(0);
  e.deleteEmptySubFolders = f->RemoveEmptySubDirs.value(0);
  if (!EditOwnFilter(this, e))
    return;
  // Stores the untranslated name again for a translated filter. The shown caption would otherwise
  // replace it and tie the filter to the present language.
  const QString name = f->UseTranslation ? f->Display : e.displayName;
  DummyDC.OwnFilters_EditFilter(VirtualDrawTree_DC_OwnFilters->Model(), node, name, e.folder,
                                QString(e.filter).replace(u';', u'|'), f->UseTranslation, e.recursive,
                                e.deleteEmptySubFolders, e.allHDDs);
  rebuildOwnFilterTree();
}

void TForm_Options::DC_OwnFilter_Remove() {
  // The loop goes over the list of nodes fetched at its start, so deleting nodes does not disturb
  // it.
  for (TVirtualNode* node : VirtualDrawTree_DC_OwnFilters->SelectedNodes())
    VirtualDrawTree_DC_OwnFilters->Model()->DeleteNode(node);
  rebuildOwnFilterTree();
}

void TForm_Options::DC_OwnFilter_Export() {
  const QString file = PickFilterFile(this, true);
  if (file.isEmpty())
    return;
  if (nogui_DC_OwnFilters::OwnFilters_SaveToFile(file, VirtualDrawTree_DC_OwnFilters->Model()))
    showBox(PM::MESSAGEHTML_DC_OWNFILTER_EXPORT_OK, 0);
  else
    showBox(PM::MESSAGEHTML_DC_OWNFILTER_EXPORT_ERROR, 2);
}

void TForm_Options::DC_OwnFilter_Import() {
  const QString file = PickFilterFile(this, false);
  if (file.isEmpty())
    return;
  int changed = 0, added = 0;
  // Reports two numbers, changed before added. The message takes them the other way round, with
  // added first and changed as its second number.
  if (!nogui_DC_OwnFilters::OwnFilters_LoadFromFile(file, VirtualDrawTree_DC_OwnFilters->Model(), &DummyDC, changed,
                                                    added)) {
    showBox(PM::MESSAGEHTML_DC_OWNFILTER_IMPORT_ERROR, 2);
    return;
  }
  rebuildOwnFilterTree();
  showBox(PM::Counted(PM::Counted(PM::MESSAGEHTML_DC_OWNFILTER_IMPORT_OK, added), changed, 2), 0);
}

// ---- duplicate-finder lists ----------------------------------------------------------------

void TForm_Options::DF_SearchIn_Add() {
  const QString p = PickFolder(this, platform::MachineBounds::Purpose::Change).trimmed();
  // Tested before the backslash is added, because an empty path would turn into a lone backslash
  // and look like a folder.
  if (p.isEmpty())
    return;
  auto* item = new QListWidgetItem(CheckListBox_DF_SearchIn);
  quib_folderpicker::SetStoredPath(item, withBackslash(p));
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Checked);
}

void TForm_Options::DF_SearchIn_Remove() { qDeleteAll(CheckListBox_DF_SearchIn->selectedItems()); }

void TForm_Options::DF_Formate_Add(bool include) {
  // The flag picks the field and the list together, so both halves of the page share the same
  // rules.
  QLineEdit* edit = include ? Edit_DF_DateiformateInclude : Edit_DF_DateiformateExclude;
  QListWidget* list = include ? CheckListBox_DF_FileFormateInclude : CheckListBox_DF_FileFormateExclude;
  const QString text = edit->text().trimmed();
  if (text.isEmpty())
    return;
  // These masks match every file and would make the list pointless, so a notice is shown instead.
  // The field keeps its text.
  if (text == u"*"_s || text == u"?"_s || text == u"?*.*"_s || text == u"*.*"_s) {
    MessageBoxes::systemBox(MessageBoxes::Icon::Information, global::ProductCaption,
                            include ? u"This would search for all file-format. Please use the option \"Alle files\"."_s
                                    : u"This would exclude all file-format..."_s);
    return;
  }
  // Compared without regard to case: "*.JPG" is not added beside "*.jpg", and no message appears.
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text().compare(text, Qt::CaseInsensitive) == 0)
      return;
  auto* item = new QListWidgetItem(text, list);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Checked);
  list->setCurrentItem(item);
}

void TForm_Options::DF_Formate_Remove(bool include) {
  qDeleteAll((include ? CheckListBox_DF_FileFormateInclude : CheckListBox_DF_FileFormateExclude)->selectedItems());
}

void TForm_Options::DF_Ausnahmen_AddFiles() {
  for (const QString& path : PickFiles(this)) {
    // Files are kept by name alone, without a folder: "C:\Pics\a.jpg" is stored as "a.jpg". A path
    // without a backslash is taken whole, since lastIndexOf then gives -1 and the cut starts at 0.
    const QString name = path.mid(path.lastIndexOf(u'\\') + 1).trimmed();
    if (name.isEmpty())
      continue;
    bool exists = false;
    for (int i = 0; i < ListView_DF_Ausnahmen->count(); ++i) {
      const QListWidgetItem* it = ListView_DF_Ausnahmen->item(i);
      // Compares with file rows only, marked by image 1, so a folder row cannot hide a file name.
      // This also drops the second of two picked files that share a name.
      exists = exists || (it->data(VTree_Kram::ImageIndexRole).toInt() == 1 &&
                          quib_folderpicker::StoredPath(it).compare(name, Qt::CaseInsensitive) == 0);
    }
    if (exists)
      continue;
    auto* item = new QListWidgetItem(ListView_DF_Ausnahmen);
    quib_folderpicker::SetStoredPath(item, name);
    item->setData(VTree_Kram::ImageIndexRole, 1);
    item->setIcon(QIcon(QPixmap::fromImage(stripeIcon(49, 16))));
  }
}

void TForm_Options::DF_Ausnahmen_AddFolder() {
  const QString p = PickFolder(this, platform::MachineBounds::Purpose::Look).trimmed();
  if (p.isEmpty())
    return;
  // Folders, unlike files, keep their full path, closed by a backslash. They are compared with the
  // folder rows, which have image 0.
  const QString folder = withBackslash(p);
  for (int i = 0; i < ListView_DF_Ausnahmen->count(); ++i) {
    const QListWidgetItem* it = ListView_DF_Ausnahmen->item(i);
    if (it->data(VTree_Kram::ImageIndexRole).toInt() == 0 &&
        quib_folderpicker::StoredPath(it).compare(folder, Qt::CaseInsensitive) == 0)
      return;
  }
  auto* item = new QListWidgetItem(ListView_DF_Ausnahmen);
  quib_folderpicker::SetStoredPath(item, folder);
  item->setData(VTree_Kram::ImageIndexRole, 0);
  item->setIcon(QIcon(QPixmap::fromImage(stripeIcon(48, 16))));
}

void TForm_Options::DF_Ausnahmen_Remove() { qDeleteAll(ListView_DF_Ausnahmen->selectedItems()); }

void TForm_Options::RC_Exceptions_Remove() { qDeleteAll(ListView_RC_Exceptions->selectedItems()); }

void TForm_Options::SafeCookies_Edit() {
  // The editor works on a copy of the list, so a cancel leaves the shown hosts alone.
  QStringList hosts;
  for (int i = 0; i < ListBox_Cookies->count(); ++i)
    hosts << ListBox_Cookies->item(i)->text();
  if (!EditSafeCookies(this, hosts))
    return;
  ListBox_Cookies->clear();
  ListBox_Cookies->addItems(hosts);
  // Saves at once without waiting for the OK button.
  SAVE_OPTIONS();
}

// ---- OK and reset --------------------------------------------------------------------------

void TForm_Options::QuibButton_OkClick() {
  SAVE_OPTIONS();
  // Separates the two saves by a fixed pause. It blocks the window's thread, so nothing is
  // repainted or clicked until the second save is done and the dialog closes.
  QThread::msleep(OkSecondSaveDelayMs);
  SAVE_OPTIONS();
  accept();
}

void TForm_Options::QuibButton_ResetClick() {
  // No is the preset answer, and everything except a clear yes leaves the store as it is.
  if (askYesNo(PM::MESSAGEHTML_OPTIONS_ASKER_SURETORESET, MessageBoxes::IDNO) != MessageBoxes::IDYES)
    return;
  ResetStore();
  // Must be set before reject() ends the modal loop: ShowModal reads it right after exec() returns
  // and then replaces this dialog with a new one that loads the reset store.
  SIGNAL_RECREATE_FORM = 1;
  reject();
}

// ---- the one instance ----------------------------------------------------------------------

namespace {

// What the page factory hands the main window: a stand-in whose showing shows the one
// instance, and whose end leaves that instance alone.
class TOptionsDialogHandle : public QDialog {
public:
  explicit TOptionsDialogHandle(QWidget* parent) : QDialog(parent) { setObjectName(u"Form_Options_Handle"_s); }
  // Shows the shared dialog under the handle's parent and returns Accepted however that dialog was
  // closed, so a caller cannot learn from the result whether the user cancelled.
  int exec() override {
    vnt_inet2::vnet_AnalyticsManagerAddFeature(u"QX12.OTHER.OPTIONS"_s, 1);
    FormOptions::ShowModal(parentWidget());
    return QDialog::Accepted;
  }
};

TForm_MainNavi_Backups::Options liveBackupOptions() {
  TForm_MainNavi_Backups::Options o;
  // Used without a null check, so this may be called only while the shared dialog exists; the hook
  // in RegisterPage tests that first.
  TForm_Options* f = Form_Options;
  o.useRecycleBin = f->CheckBox_Backups_UseRecycleBin->isChecked();
  o.deleteAfterSuccessfulRestore = f->CheckBox_Backups_DeleteAfterSuccessfullRestore->isChecked();
  o.askBeforeAutoDelete = f->CheckBox_Backups_Ask_Before_AutoDelete->isChecked();
  // Turns the radio buttons into days, with 0 for never. 30 is the fallback and also the answer if
  // no button of the group is set.
  o.autoDeleteDays = f->RadioButton_Backups_AutoDelete_7->isChecked()    ? 7
                     : f->RadioButton_Backups_AutoDelete_14->isChecked() ? 14
                     : f->RadioButton_Backups_AutoDelete_Never->isChecked() ? 0
                                                                           : 30;
  return o;
}

} // namespace

void TForm_Options::RegisterPage() {
  installDefaultEditors();
  ModulePages::Register(ModulePages::OptionsDialog, [](QWidget* parent) -> QWidget* {
    // Makes the shared dialog together with the handle, so its controls can be read before it is
    // first shown.
    FormOptions::Ensure(parent);
    return new TOptionsDialogHandle(parent);
  });
  // The page factory hands out a handle; the translators' export needs the dialog itself.
  TranslatorExport::RegisterWindow(u"TForm_Options"_s, [] { return new TForm_Options(nullptr); });
  // The small dialogs are not part of the options window and exist only while they are used, so
  // each gets its own entry with sample input.
  TranslatorExport::RegisterWindow(u"TForm_Options_OwnFilter"_s, [] {
    TOwnFilterEdit e;
    e.headline = PM::MESSAGE_DC_OWNFILTER_OPTIONS_TOP_ADD;
    return ownFilterDialog(nullptr, e);
  });
  TranslatorExport::RegisterWindow(u"TForm_Options_MaxFolderLevel"_s,
                                   [] { return maxFolderLevelDialog(nullptr, u"C:\\Temp"_s, 0); });
  TranslatorExport::RegisterWindow(u"TForm_Options_SafeCookies"_s, [] { return safeCookiesDialog(nullptr, {}); });
  // The backups page reads and writes the live controls while the dialog exists.
  static const auto storedRead = TForm_MainNavi_Backups::ReadOptions;
  // Keeps the hooks that were set before, for use without a dialog. Being static, the pair is
  // taken once: a second call would otherwise take the replacements below as the originals, and
  // they would call themselves without end.
  static const auto storedWrite = TForm_MainNavi_Backups::StoreOptions;
  TForm_MainNavi_Backups::ReadOptions = [] { return Form_Options ? liveBackupOptions() : storedRead(); };
  // While the dialog lives, the values go into its controls first and are then saved from there.
  // Writing just the store would leave old values in the controls, and the next save of the dialog
  // would bring them back.
  TForm_MainNavi_Backups::StoreOptions = [](const TForm_MainNavi_Backups::Options& o) {
    if (!Form_Options) {
      storedWrite(o);
      return;
    }
    TForm_Options* f = Form_Options;
    f->CheckBox_Backups_Ask_Before_AutoDelete->setChecked(o.askBeforeAutoDelete);
    (o.autoDeleteDays == 7    ? f->RadioButton_Backups_AutoDelete_7
     : o.autoDeleteDays == 14 ? f->RadioButton_Backups_AutoDelete_14
     : o.autoDeleteDays == 0  ? f->RadioButton_Backups_AutoDelete_Never
                              : f->RadioButton_Backups_AutoDelete_30)
        ->setChecked(true);
    // One button's name is enough to save the whole group. A number of days without a button, such
    // as 10, has selected the 30-day button by now, which matches how the days are read.
    VTree_Kram::SaveRadioGroupToReg(win::HKEY_LOCAL_MACHINE, global::OptionsKey,
                                    f->RadioGroup(u"RadioButton_Backups_AutoDelete_30"_s));
    VTree_Kram::SaveCheckedToReg(win::HKEY_LOCAL_MACHINE, global::OptionsKey, f->CheckBox_Backups_Ask_Before_AutoDelete);
  };
}

namespace FormOptions {

// The parent counts only when the dialog is made. Later calls return the existing one, which keeps
// its first parent.
TForm_Options* Ensure(QWidget* parent) {
  if (!Form_Options)
    Form_Options = new TForm_Options(parent);
  return Form_Options;
}

void ShowModal(QWidget* parent, const QString& forModuleClass) {
  TForm_Options* f = Ensure(parent);
  // Set before exec(), because the dialog uses it up when it is shown. After a reset the new
  // dialog gets no request and goes by the module open in the main window.
  f->RequestedModuleClass = forModuleClass;
  // Runs once normally and again after each reset, so the user sees the fresh dialog without
  // opening it anew.
  for (;;) {
    f->exec();
    if (f->SIGNAL_RECREATE_FORM != 1)
      break;
    // Read before the dialog is deleted, so that the new one gets the same parent. The caller's
    // parent is used if there was none.
    QWidget* owner = f->parentWidget();
    delete f;
    Form_Options = nullptr;
    f = Ensure(owner ? owner : parent);
  }
}

void Free() {
  // Does nothing when no dialog exists. The next Ensure makes a new one.
  delete Form_Options;
  Form_Options = nullptr;
}

} // namespace FormOptions
