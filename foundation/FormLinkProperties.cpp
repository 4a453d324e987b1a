/*
 * Shows the properties of one path in a read-only form. The constructor does all the reading at
 * once: the name and folder, the shortcut's contents if it loads as one, then size, times,
 * attributes and version strings. Each value becomes a labelled row through addRow, whose object
 * name is what FieldText later looks up. Show checks that the path exists before building the
 * window, and Install hands Show to the shell layer as its properties viewer.
 */
#include "foundation/FormLinkProperties.h"

#include "foundation/FormTranslation.h"
#include "foundation/ProjectMessages.h"
#include "foundation/ShownText.h"
#include "platform/ShellExecute.h"
#include "platform/ShellLink.h"
#include "platform/VersionInfo.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"

#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A zero time means none is known and gives an empty text rather than a date at the start of the
// FILETIME count.
QString timeText(win::FILETIME64 t) {
  if (!t)
    return {};
  return QLocale().toString(QDateTime::fromMSecsSinceEpoch(platform::FileOps::unixMsFromFileTime(t)).toLocalTime(),
                            QLocale::ShortFormat);
}

// One letter per set bit in fixed order, so read-only plus archive gives "R A". Other attribute
// bits are not shown.
QString attributeText(win::DWORD a) {
  QStringList list;
  if (a & win::FILE_ATTRIBUTE_READONLY)
    list << QStringLiteral("R");
  if (a & win::FILE_ATTRIBUTE_HIDDEN)
    list << QStringLiteral("H");
  if (a & win::FILE_ATTRIBUTE_SYSTEM)
    list << QStringLiteral("S");
  if (a & win::FILE_ATTRIBUTE_ARCHIVE)
    list << QStringLiteral("A");
  return list.join(u' ');
}

} // namespace

TForm_LinkProperties::TForm_LinkProperties(const QString& windowsPath, QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("Form_LinkProperties"));
  // Without a backslash lastIndexOf gives -1, so mid starts at 0 and the whole text is the name.
  const QString name = windowsPath.mid(windowsPath.lastIndexOf(u'\\') + 1);
  // A copy, because replace() changes the string in place and the message text must keep its %1
  // for the next window.
  QString caption = ProjectMessages::MESSAGE_LNKPROPS_CAPTION;
  setWindowTitle(caption.replace(QStringLiteral("%1"), name));
  auto* page = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  page->addLayout(form);

  addRow(form, "Edit_Name", QStringLiteral("Name:"), name);
  addRow(form, "Edit_Folder", QStringLiteral("Ordner:"), windowsPath.left(windowsPath.lastIndexOf(u'\\')));
  platform::ShellLink link;
  // Anything that does not load as a shortcut skips these rows and continues with the size.
  if (link.load(windowsPath)) {
    QString target = link.path(platform::ShellLink::SLGP_RAWPATH);
    // A shortcut can point to a shell item that has no file path; its target is then known just by
    // the ID list, whose display name stands in.
    if (target.isEmpty() && link.hasIdList())
      target = link.idListDisplayName();
    addRow(form, "Edit_Target", QStringLiteral("Ziel:"), target);
    addRow(form, "Edit_Arguments", QStringLiteral("Parameter:"), link.arguments());
    addRow(form, "Edit_StartIn", QStringLiteral("Ausführen in:"), link.workingDirectory());
    addRow(form, "Edit_Comment", QStringLiteral("Kommentar:"), link.description());
    addRow(form, "Edit_Icon", QStringLiteral("Symbol:"),
           link.iconLocation().isEmpty() ? QString() : link.iconLocation() + u',' + QString::number(link.iconIndex()));
  }
  win::QWORD size = 0;
  platform::FileOps::fileSize(windowsPath, &size);
  addRow(form, "Edit_Size", QStringLiteral("Größe:"), ShownText::Bytes(qint64(size)));
  // Zeroed first because the result of fileTimes is not checked: a time still at zero ends up as
  // an empty field.
  win::FILETIME64 created = 0, accessed = 0, written = 0;
  platform::FileOps::fileTimes(windowsPath, &created, &accessed, &written);
  addRow(form, "Edit_Created", QStringLiteral("Erstellt:"), timeText(created));
  addRow(form, "Edit_Modified", QStringLiteral("Geändert:"), timeText(written));
  addRow(form, "Edit_Accessed", QStringLiteral("Letzter Zugriff:"), timeText(accessed));
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the test below a failed query would read
  // as "R H S A".
  const win::DWORD attributes = win::GetFileAttributesW(windowsPath);
  addRow(form, "Edit_Attributes", QStringLiteral("Attribute:"),
         attributes == win::INVALID_FILE_ATTRIBUTES ? QString() : attributeText(attributes));

  // A program's or library's version strings, as the shell's version page lists them.
  QByteArray block, translation;
  // The strings sit under a table named by language and code page, so the translation entry is
  // needed first. Its first pair takes four bytes, which the size test guarantees before word()
  // indexes them.
  if (platform::VersionInfo::read(windowsPath, &block) &&
      platform::VersionInfo::queryValue(block, QStringLiteral("\\VarFileInfo\\Translation"), &translation) &&
      translation.size() >= 4) {
    // Reads a little-endian 16-bit value; the quint8 casts stop bytes above 0x7F from being
    // sign-extended. Bytes 09 04 B0 04 give 0x0409 and 0x04B0, so the table becomes
    // \StringFileInfo\040904b0\.
    const auto word = [&](int at) { return uint(quint8(translation.at(at))) | (uint(quint8(translation.at(at + 1))) << 8); };
    const QString table = QStringLiteral("\\StringFileInfo\\%1%2\\")
                              .arg(word(0), 4, 16, QLatin1Char('0'))
                              .arg(word(2), 4, 16, QLatin1Char('0'));
    const struct {
      const char* name;
      const char* caption;
      const char* key;
    } rows[] = {{"Edit_FileDescription", "Beschreibung:", "FileDescription"},
                {"Edit_CompanyName", "Firma:", "CompanyName"},
                {"Edit_FileVersion", "Dateiversion:", "FileVersion"},
                {"Edit_ProductName", "Produktname:", "ProductName"}};
    for (const auto& r : rows) {
      // A file may lack some of these strings; an empty one gets no row, so FieldText finds no
      // field for it.
      const QString value = platform::VersionInfo::queryString(block, table + QLatin1String(r.key)).trimmed();
      if (!value.isEmpty())
        addRow(form, r.name, QString::fromUtf8(r.caption), value);
    }
  }

  auto* buttons = new QDialogButtonBox(this);
  auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("Button_Ok"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  page->addWidget(buttons);
  // The width is fixed at 480 while the height follows the number of rows, so it is taken after
  // the last one is added.
  resize(480, sizeHint().height());
  // Runs last, when the labels tagged in addRow exist as children of the form.
  ProjectMessages::Translate_Form(this);
}

// The name must start with the five characters "Edit_": they are cut off to name the label, so
// "Edit_Target" gets "Label_Target". The field is read-only yet lets its text be selected and
// copied.
void TForm_LinkProperties::addRow(QFormLayout* form, const char* name, const QString& caption, const QString& value) {
  auto* label = new QLabel(caption, this);
  label->setObjectName(QStringLiteral("Label_") + QLatin1String(name).mid(5));
  FormTranslation::SetTag(label, 1);
  auto* edit = new QLineEdit(value, this);
  edit->setObjectName(QLatin1String(name));
  edit->setReadOnly(true);
  edit->setMinimumWidth(320);
  form->addRow(label, edit);
}

// An unknown name and an empty field both give an empty string, so the result does not tell
// whether the row exists.
QString TForm_LinkProperties::FieldText(const QString& objectName) const {
  const auto* edit = findChild<QLineEdit*>(objectName);
  return edit ? edit->text() : QString();
}

// The window is not modal, so show() returns at once and no pointer is kept; WA_DeleteOnClose
// makes the window free itself.
bool TForm_LinkProperties::Show(const QString& windowsPath, QWidget* owner) {
  if (!win::FileExists(windowsPath) && !win::DirectoryExists(windowsPath))
    return false;
  auto* form = new TForm_LinkProperties(windowsPath, owner);
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->show();
  return true;
}

// The active window is looked up when the viewer is called, not here, so the owner is whichever
// window is in front at that moment.
void TForm_LinkProperties::Install() {
  platform::Shell::setPropertiesViewer([](const QString& path) {
    return Show(path, QApplication::activeWindow());
  });
}
