/*
 * Moves texts between a language table and the components of a window, in both directions.
 * Translate_Form makes sure the table is loaded, then Set_Components walks the object tree and
 * writes the text of each tagged component. Export_FormTexts loads a table of its own, lets
 * Get_Components collect the texts that differ, and saves both files. Both walks use the window's
 * object name as the section and the component's object name as the key. The texts of several tabs
 * or columns travel as one string, a piece per line, parted by CR LF.
 */
#include "foundation/FormTranslation.h"

#include "foundation/HTMLabel.h"
#include "foundation/VirtualTree.h"
#include "foundation/LangChoice.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibUnicodeSTButton.h"
#include "foundation/global.h"
#include "foundation/nLang3.h"

#include <QAbstractButton>
#include <QAction>
#include <QDebug>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeView>
#include <QTreeWidget>

namespace FormTranslation {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The name of the object's own class, so a derived class with its own meta object does not match
// its base here. The qobject_casts used elsewhere do accept derived classes.
QByteArray exactClass(const QObject* obj) { return obj->metaObject()->className(); }

bool isHtmlLabelClass(const QByteArray& c) { return c == "THTMLabel"; }
bool isSmoothLabelClass(const QByteArray& c) { return c == "TAdvSmoothLabel"; }
bool isTabSetClass(const QByteArray& c) {
  return c == "TAdvOfficeTabSet" || c == "QTabBar" || c == "QTabWidget";
}
bool isTreeClass(const QByteArray& c) {
  return c == "TVirtualTree" || c == "TVirtualDrawTree" || c == "QTreeView";
}
bool isListViewClass(const QByteArray& c) {
  return c == "TListView" || c == "QTreeWidget" || c == "QTableWidget";
}

// Qt's own widgets break lines at LF; the language files carry CR LF.
QString qtLines(const QString& text) {
  QString out = text;
  out.replace(kCrLf, QStringLiteral("\n"));
  return out;
}

// Lines of a text as a string list takes them: a final line break adds no empty line.
QStringList textLines(const QString& text) {
  // "A", CR LF, "B", CR LF splits into A, B and an empty piece, which is dropped. An empty text
  // gives an empty list. Only one trailing empty piece goes; blank lines before it stay.
  QStringList lines = text.split(kCrLf);
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

// Piece i of T for item i; once the pieces run out every further item takes the last one.
QString pieceFor(const QStringList& pieces, int i) {
  if (pieces.isEmpty())
    return {};
  // With the pieces Name and Size, four columns get Name, Size, Size, Size.
  return pieces.value(i, pieces.last());
}

// --- columns and tabs ------------------------------------------------------------------------

QTabBar* tabBarOf(QObject* obj) {
  if (auto* tabs = qobject_cast<QTabWidget*>(obj))
    return tabs->tabBar();
  return qobject_cast<QTabBar*>(obj);
}

// Reads the column captions in column order. QTreeWidget derives from QTreeView, so it is tried
// before the plain view, which is read through its model. An object of another kind, or a view
// without a model, gives an empty list, and callers take that as having no columns.
QStringList columnTexts(QObject* obj) {
  QStringList texts;
  if (auto* vt = qobject_cast<TVirtualTree*>(obj)) {
    texts = vt->Model()->Header();
  } else if (auto* tree = qobject_cast<QTreeWidget*>(obj)) {
    for (int i = 0; i < tree->columnCount(); ++i)
      texts << tree->headerItem()->text(i);
  } else if (auto* table = qobject_cast<QTableWidget*>(obj)) {
    for (int i = 0; i < table->columnCount(); ++i) {
      // A table column without a header item yields null here; the empty text keeps its place so
      // that later pieces still match their columns.
      QTableWidgetItem* item = table->horizontalHeaderItem(i);
      texts << (item ? item->text() : QString());
    }
  } else if (auto* view = qobject_cast<QTreeView*>(obj)) {
    if (QAbstractItemModel* model = view->model())
      for (int i = 0; i < model->columnCount(); ++i)
        texts << model->headerData(i, Qt::Horizontal).toString();
  }
  return texts;
}

// The counterpart of columnTexts, with the same order of casts. The number of columns comes from
// the control and never from the pieces: surplus pieces are ignored, and missing ones are filled
// by pieceFor.
void setColumnTexts(QObject* obj, const QStringList& pieces) {
  if (auto* vt = qobject_cast<TVirtualTree*>(obj)) {
    QStringList header = vt->Model()->Header();
    for (int i = 0; i < header.size(); ++i)
      header[i] = pieceFor(pieces, i);
    vt->Model()->SetHeader(header);
  } else if (auto* tree = qobject_cast<QTreeWidget*>(obj)) {
    for (int i = 0; i < tree->columnCount(); ++i)
      tree->headerItem()->setText(i, pieceFor(pieces, i));
  } else if (auto* table = qobject_cast<QTableWidget*>(obj)) {
    for (int i = 0; i < table->columnCount(); ++i) {
      // The table owns the new item. Without it there would be nothing to carry the caption.
      if (!table->horizontalHeaderItem(i))
        table->setHorizontalHeaderItem(i, new QTableWidgetItem);
      table->horizontalHeaderItem(i)->setText(pieceFor(pieces, i));
    }
  } else if (auto* view = qobject_cast<QTreeView*>(obj)) {
    if (QAbstractItemModel* model = view->model())
      for (int i = 0; i < model->columnCount(); ++i)
        model->setHeaderData(i, Qt::Horizontal, pieceFor(pieces, i));
  }
}

int columnCount(QObject* obj) { return int(columnTexts(obj).size()); }

// --- the Caption and HTMLText rules ----------------------------------------------------------

bool hasProperty(const QObject* obj, const char* name) { return obj->property(name).isValid(); }

// The component's caption where it has one: a "Caption" property, the owner-drawn buttons,
// and the Qt controls whose text is a caption (edit fields have none).
bool readCaption(QObject* obj, QString& out) {
  // A "Caption" property wins over the class. The result tells whether the object has a caption at
  // all, which may be empty, so ComponentText tests the text as well.
  if (hasProperty(obj, "Caption")) {
    out = obj->property("Caption").toString();
    return true;
  }
  if (auto* b = qobject_cast<TQuibButton*>(obj)) {
    out = b->Caption();
    return true;
  }
  if (auto* b = qobject_cast<TQuibButton2*>(obj)) {
    out = b->Caption();
    return true;
  }
  if (auto* b = qobject_cast<TQuibUnicodeSTButton*>(obj)) {
    out = b->Caption;
    return true;
  }
  if (auto* b = qobject_cast<QAbstractButton*>(obj)) {
    out = b->text();
    return true;
  }
  if (auto* l = qobject_cast<QLabel*>(obj)) {
    out = l->text();
    return true;
  }
  if (auto* g = qobject_cast<QGroupBox*>(obj)) {
    out = g->title();
    return true;
  }
  if (auto* m = qobject_cast<QMenu*>(obj)) {
    out = m->title();
    return true;
  }
  if (auto* a = qobject_cast<QAction*>(obj)) {
    out = a->text();
    return true;
  }
  // Plain widgets come last and count only as windows. A popup menu is such a widget too, so QMenu
  // has to be tried before this.
  if (auto* w = qobject_cast<QWidget*>(obj); w && w->isWindow()) {
    out = w->windowTitle();
    return true;
  }
  return false;
}

// Follows the order of readCaption, so that a text is written to the place it was read from. False
// means the object has no caption to set.
bool writeCaption(QObject* obj, const QString& text) {
  // setProperty answers false for a dynamic property even though it stores the value, so its
  // result is not used.
  if (hasProperty(obj, "Caption"))
    return obj->setProperty("Caption", text) || true;
  // The self-drawn buttons take the text with its CR LF as it stands; the Qt controls further down
  // get LF.
  if (auto* b = qobject_cast<TQuibButton*>(obj)) {
    b->setCaption(text);
  } else if (auto* b2 = qobject_cast<TQuibButton2*>(obj)) {
    b2->setCaption(text);
  } else if (auto* st = qobject_cast<TQuibUnicodeSTButton*>(obj)) {
    st->Caption = text;
    st->update();  // assigning the caption alone does not repaint it
  } else if (auto* ab = qobject_cast<QAbstractButton*>(obj)) {
    ab->setText(qtLines(text));
  } else if (auto* l = qobject_cast<QLabel*>(obj)) {
    l->setText(qtLines(text));
  } else if (auto* g = qobject_cast<QGroupBox*>(obj)) {
    g->setTitle(qtLines(text));
  } else if (auto* m = qobject_cast<QMenu*>(obj)) {
    m->setTitle(qtLines(text));
  } else if (auto* a = qobject_cast<QAction*>(obj)) {
    a->setText(qtLines(text));
  } else if (auto* w = qobject_cast<QWidget*>(obj); w && w->isWindow()) {
    w->setWindowTitle(qtLines(text));
  } else {
    return false;
  }
  return true;
}

// Serves both label classes that the exact class name picks out. An object that is neither a
// THTMLabel nor a QLabel is read through its HTMLText property, or through Caption where it has
// none; setLabelText writes by the same choice.
QString labelText(QObject* obj) {
  if (auto* h = qobject_cast<THTMLabel*>(obj))
    return h->HTMLText();
  if (auto* l = qobject_cast<QLabel*>(obj))
    return l->text();
  return obj->property(hasProperty(obj, "HTMLText") ? "HTMLText" : "Caption").toString();
}

void setLabelText(QObject* obj, const QString& text) {
  if (auto* h = qobject_cast<THTMLabel*>(obj))
    h->setHTMLText(text);
  else if (auto* l = qobject_cast<QLabel*>(obj))
    l->setText(text);
  else
    obj->setProperty(hasProperty(obj, "HTMLText") ? "HTMLText" : "Caption", text);
}

// The rule for the exact class goes first, then an HTMLText property, then the caption. A tab set
// without tabs, or a tree or list without columns, has nowhere to put pieces and falls through to
// the last two.
void applyText(QObject* obj, const QString& text) {
  const QByteArray cls = exactClass(obj);
  if (isHtmlLabelClass(cls)) {
    // The label holds lines; a final line break is no line of its own.
    setLabelText(obj, textLines(text).join(kCrLf));
    return;
  }
  if (isSmoothLabelClass(cls)) {
    setLabelText(obj, text);
    return;
  }
  if (isTabSetClass(cls)) {
    if (QTabBar* bar = tabBarOf(obj); bar && bar->count() > 0) {
      const QStringList pieces = textLines(text);
      for (int i = 0; i < bar->count(); ++i)
        bar->setTabText(i, pieceFor(pieces, i));
      return;
    }
  } else if (isTreeClass(cls)) {
    auto* view = qobject_cast<QTreeView*>(obj);
    if (view) {
      // A copy of the header's font is changed, so its size and weight stay and only the family is
      // replaced. This happens even where the tree has no columns yet.
      QFont font = view->header()->font();
      font.setFamily(QStringLiteral("Tahoma"));
      view->header()->setFont(font);
    }
    if (columnCount(obj) > 0) {
      setColumnTexts(obj, textLines(text));
      return;
    }
  } else if (isListViewClass(cls)) {
    if (columnCount(obj) > 0) {
      setColumnTexts(obj, textLines(text));
      return;
    }
  }
  if (hasProperty(obj, "HTMLText"))
    obj->setProperty("HTMLText", text);
  else
    writeCaption(obj, text);
}

// The width stored in the index for a component, 0 when no rule applies. The rules run in order
// and a later one overrides an earlier: a CaptionMaxWidth replaces the width taken for AutoSize,
// and the class rules at the end replace both.
int exportWidth(QObject* obj) {
  auto* widget = qobject_cast<QWidget*>(obj);
  const int width = widget ? widget->width() : 0;
  int w = 0;
  const QVariant autoSize = obj->property("AutoSize");
  if (autoSize.isValid() && !autoSize.toBool())
    w = width;
  if (obj->property("AutoSizeType").toString() == QLatin1String("asVertical"))
    w = width;
  if (const QVariant maxWidth = obj->property("CaptionMaxWidth"); maxWidth.isValid())
    w = maxWidth.toInt();
  const QByteArray cls = exactClass(obj);
  if (cls == "TAdvSmoothLabel" || cls == "QCheckBox" || cls == "QRadioButton" ||
      cls == "QPushButton")
    w = width;
  // A button 100 wide gives 74, while one 48 wide or less keeps its full width.
  if (cls == "TAdvGlowButton")
    w = width > 48 ? width - 26 : width;
  return w;
}

} // namespace

int Tag(const QObject* object) { return object ? object->property(TagProperty).toInt() : 0; }

void SetTag(QObject* object, int tag) { object->setProperty(TagProperty, tag); }

// The two label classes are read by their own rule even when empty. For the rest the first source
// with a text wins: HTMLText, then the caption, then columns or tabs. Only the HTML label and a
// filled HTMLText set the html flag, and html may be null.
QString ComponentText(QObject* obj, bool* html) {
  bool isHtml = false;
  QString text;
  const QByteArray cls = exactClass(obj);
  QString caption;
  if (isHtmlLabelClass(cls)) {
    // Lines joined with a line break after every line, the last one included.
    const QStringList lines = textLines(labelText(obj));
    // Lines A and B become "A", CR LF, "B", CR LF. applyText takes the last break off again, so a
    // text that is exported and read back leaves the label as it was.
    for (const QString& line : lines)
      text += line + kCrLf;
    isHtml = true;
  } else if (isSmoothLabelClass(cls)) {
    text = labelText(obj);
  } else if (!obj->property("HTMLText").toString().isEmpty()) {
    text = obj->property("HTMLText").toString();
    isHtml = true;
  } else if (readCaption(obj, caption) && !caption.isEmpty()) {
    text = caption;
  } else if ((isTreeClass(cls) || isListViewClass(cls)) && columnCount(obj) > 0) {
    text = columnTexts(obj).join(kCrLf);
  } else if (isTabSetClass(cls)) {
    if (QTabBar* bar = tabBarOf(obj); bar && bar->count() > 0) {
      QStringList tabs;
      for (int i = 0; i < bar->count(); ++i)
        tabs << bar->tabText(i);
      text = tabs.join(kCrLf);
    }
  }
  // A Qt text breaks lines at LF; the file and the comparison with it use CR LF.
  text.replace(kCrLf, QStringLiteral("\n"));
  // The text holds LF alone by now. A CR LF still in it would come out as CR CR LF.
  text.replace(QLatin1Char('\n'), kCrLf);
  if (html)
    *html = isHtml;
  return text;
}

// Walks the whole tree below obj, including dialogs it owns, which the export leaves out. They are
// looked up under the same section id, so their components need names that differ from the
// window's own.
void Set_Components(const TLang& lang, const QString& sectionId, QObject* obj) {
  if (!obj)
    return;
  // Without a tag the object takes no part, and without a name there is no key to look up.
  if (Tag(obj) != 0 && !obj->objectName().isEmpty()) {
    const QString text = lang.Get_StringW(sectionId, obj->objectName());
    // writeCaption sets a title only on a widget that is a window. A docked form no longer is one,
    // so it is recognised by its name being the section id and gets its title directly.
    auto* form = qobject_cast<QWidget*>(obj);
    if (text.isEmpty()) {
    } else if (form && !form->isWindow() && obj->objectName() == sectionId) {
      // The window itself, docked in the main window: its title still names it (in its boxes
      // and to assistive tools).
      form->setWindowTitle(qtLines(text));
    } else {
      applyText(obj, text);
    }
  }
  // Owned components are translated whatever the owner's own tag is.
  const QObjectList children = obj->children();
  // The loop runs over a copy of the list, so it stays valid even if setting a text adds or
  // removes a child.
  for (QObject* child : children)
    Set_Components(lang, sectionId, child);
}

// Fills the table from the design texts and writes nothing to disk; Export_FormTexts saves
// afterwards. An untagged object is passed over, but its children are still visited.
void Get_Components(TLang& lang, const QString& sectionId, QObject* obj, const QString& version) {
  if (!obj)
    return;
  const QString name = obj->objectName();
  if (Tag(obj) != 0 && !name.isEmpty()) {
    bool html = false;
    const QString text = ComponentText(obj, &html);
    int width = exportWidth(obj);
    // A text equal to the table's leaves both the string and its index entry alone, so an entry
    // keeps the version under which its text last changed.
    if (text != lang.Get_StringW(sectionId, name)) {
      lang.Add_StringW(sectionId, name, text);
      // The old entry has to be read before Save_ToIndex writes the new one. A recorded width of 0
      // counts as none, and the computed width is used.
      QString oldVersion;
      int oldWidth = 0;
      bool oldHtml = false;
      // A width a translator recorded survives later exports.
      if (lang.Read_FromIndex(sectionId, name, oldVersion, oldWidth, oldHtml) && oldWidth > 0)
        width = oldWidth;
      lang.Save_ToIndex(sectionId, name, version, width, html);
    }
  }
  const QObjectList children = obj->children();
  for (QObject* child : children) {
    // A dialog the window opened is a window of its own, exported under its own name; a popup
    // menu is part of the window's design.
    if (auto* w = qobject_cast<QWidget*>(child); w && w->isWindow() && !qobject_cast<QMenu*>(w))
      continue;
    Get_Components(lang, sectionId, child, version);
  }
}

} // namespace FormTranslation

namespace ProjectMessages {

namespace {
// Builds a Windows path: folder T:\lang and code xx give T:\lang\xx.nlang3. One index.txt beside
// it serves all the languages of the folder.
QString translationFile(const QString& folder, const QString& code) {
  return folder + QLatin1Char('\\') + code + QStringLiteral(".nlang3");
}
QString indexFile(const QString& folder) { return folder + QStringLiteral("\\index.txt"); }
} // namespace

void Translate_Form(const QString& folder, const QString& code, QWidget* form) {
  QElapsedTimer timer;
  timer.start();
  // The table is dereferenced just below, so it must be there first. When it cannot be had, the
  // window keeps its design texts.
  if (!form || !Ensure_Translation(folder, code))
    return;
  FormTranslation::Set_Components(*CurrentTranslation(), form->objectName(), form);
  // The message strings are loaded again with each window translated, not just with the first.
  Load_MessageStrings();
  qDebug().noquote() << QStringLiteral("LOAD_TRANSLATION_TO_FORM \"") +
                            QString::fromLatin1(form->metaObject()->className()) +
                            QStringLiteral("\" took ") + QString::number(timer.elapsed()) +
                            QStringLiteral(" ms");
}

void Translate_Form(QWidget* form) {
  Translate_Form(LangChoice::TranslationFolder(), global::LanguageCode.get(), form);
}

// Works in the shared current translation and leaves it empty on every path that got as far as
// replacing it, so the next Translate_Form has to load its table again.
void Export_FormTexts(const QString& folder, const QString& code, QWidget* form,
                      const QString& version) {
  if (!form)
    return;
  const QString text = translationFile(folder, code);
  const QString index = indexFile(folder);
  SetCurrentTranslation(std::make_unique<TLang>());
  // A reference into the object the current translation owns; it is dead after
  // SetCurrentTranslation(nullptr).
  TLang& lang = *CurrentTranslation();
  if (!lang.Load_Translation(text, index)) {
    // Rewriting a file we could not read would lose the translators' work.
    qDebug().noquote() << QStringLiteral("*** Export_FormTexts: not exported, unreadable ") + text;
    SetCurrentTranslation(nullptr);
    return;
  }
  FormTranslation::Get_Components(lang, form->objectName(), form, version);
  lang.Save_Translation(text, index);
  SetCurrentTranslation(nullptr);
}

} // namespace ProjectMessages
