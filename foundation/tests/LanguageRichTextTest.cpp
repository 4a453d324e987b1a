// Texts of a language file shown by a window's labels: a picture or style sheet such a text names
// is never read from the host's files.
#include "foundation/FormTranslation.h"
#include "foundation/HTMLabel.h"
#include "foundation/ProjectMessages.h"
#include "tests/testkit/OpenWatch.h"
#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/TestText.h"

#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// A window with the two kinds of label a language file gives rich text to.
struct RichWindow : QWidget {
  RichWindow() {
    setObjectName(QStringLiteral("Form_Rich"));
    resize(400, 300);
    label = new QLabel(QStringLiteral("Text"), this);
    label->setObjectName(QStringLiteral("Label_Text"));
    label->setGeometry(0, 0, 400, 150);
    FormTranslation::SetTag(label, 1);
    html = new THTMLabel(this);
    html->setObjectName(QStringLiteral("HTMLabel_Text"));
    html->setGeometry(0, 150, 400, 150);
    FormTranslation::SetTag(html, 1);
  }
  // Laid out and drawn once, as a shown window is.
  void draw() {
    show();
    (void)label->sizeHint();
    (void)html->TextHeight();
    (void)grab();
  }
  QLabel* label;
  THTMLabel* html;
};

class LanguageRichText : public ::testing::Test {
protected:
  void SetUp() override {
    ProjectMessages::Reset();
    QFile sheet(canary.path(QStringLiteral("sheet.css")));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    sheet.write("p { color: red; }\n");
    sheet.close();
    canary.rememberNow();
    machine.writeFile(folder + QStringLiteral("\\index.txt"), "Form_Rich.Label_Text=TEXT,0,27.00.03\r\n");
  }
  void TearDown() override { ProjectMessages::Reset(); }

  // True when the canary's folder saw an open or a read while the window showed Markup: set on
  // its labels directly (Direct), else through a German language file.
  bool opensTheCanary(const QString& markup, bool direct) {
    ProjectMessages::Reset();
    // As a stranger's prefix may hold it: UTF-16LE with its mark, CR LF line ends.
    machine.writeFile(folder + QStringLiteral("\\de-de.nlang3"),
                      testkit::utf16WithBom(QStringLiteral("Form_Rich.Label_Text=") + markup +
                                            QStringLiteral("\r\nForm_Rich.HTMLabel_Text=") + markup +
                                            QStringLiteral("\r\n")));
    testkit::OpenWatch watch(canary.path());
    EXPECT_TRUE(watch.watching());
    RichWindow w;
    if (direct) {
      w.label->setText(markup);
      w.html->setHTMLText(markup);
    } else {
      ProjectMessages::Translate_Form(folder, QStringLiteral("de-de"), &w);
      EXPECT_NE(w.label->text(), QStringLiteral("Text"));  // the file's text, not the design's
      EXPECT_TRUE(w.html->HTMLText().contains(QStringLiteral("Wort")));
    }
    w.draw();
    return watch.opened();
  }

  testkit::TestMachine machine;
  testkit::OutsideCanary canary;
  const QString folder = QStringLiteral("C:\\Program Files\\Vantrelle\\Vantrelle Trevanto 27\\translation");
};

// Every way a rich text names a file: set on a label directly each of them opens the canary (so
// the watch sees it), from a language file none does.
TEST_F(LanguageRichText, AHostFileTheTextNamesIsNeverOpened) {
  const QString picture = canary.path(QStringLiteral("picture.png"));
  const QString sheet = canary.path(QStringLiteral("sheet.css"));
  const QString cases[] = {
      QStringLiteral("<b>Wort</b> <img src=\"%1\">").arg(picture),
      QStringLiteral("Wort <img src=\"file://%1\" width=\"8\" height=\"8\">").arg(picture),
      QStringLiteral("<p style=\"background-image: url(%1)\">Wort</p>").arg(picture),
      QStringLiteral("<style>@import url(%1);</style><p>Wort</p>").arg(sheet),
  };
  for (const QString& markup : cases) {
    SCOPED_TRACE(markup.toStdString());
    EXPECT_TRUE(opensTheCanary(markup, true)) << "the case reaches no file even when set directly";
    EXPECT_FALSE(opensTheCanary(markup, false));
  }
  EXPECT_EQ(canary.changed(), QStringList());
}

} // namespace
