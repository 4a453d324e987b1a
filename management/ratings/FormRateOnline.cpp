/*
 * Builds the star rating dialog and runs it through Ask_StarRating, which fills in the object's
 * name and vote count and gives back the result. The constructor lays out and translates the
 * controls, then resets the choice and draws the stars. A click on a star goes to ImageClick,
 * which stores Rating, redraws the stars and enables the Rate button. The Rate and Abort buttons
 * set OK and close the dialog; Ask_StarRating passes Rating on when OK is true, otherwise 99.
 */
#include "management/ratings/FormRateOnline.h"
#include "foundation/FormParts.h"

#include "foundation/FormTranslation.h"
#include "foundation/HTMLabel.h"
#include "foundation/LangChoice.h"
#include "foundation/MachinePictures.h"
#include "foundation/MessageBoxes.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/ProjectMessages.h"
#include "foundation/WindowSkinning.h"
#include "foundation/quib_apptools2.h"
#include "platform/WinPath.h"

#include <QFrame>
#include <QCoreApplication>
#include <QLabel>
#include <QRegularExpression>

namespace {

using namespace FormParts;

QImage skinPicture(const QString& file) {
  return MachinePictures::Picture(platform::WinPath::toHost(quib_apptools2::AppFolder + QStringLiteral("\\skins\\") + file));
}

} // namespace

TForm_RateOnline::TForm_RateOnline(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_RateOnline"));
  FormTranslation::SetTag(this, 1);
  setWindowTitle(QStringLiteral("Objekt bewerten"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setFixedSize(460, 300);
  setAutoFillBackground(true);

  HTMLabel_Rate_Header_ZQ7 = named<THTMLabel>(this, "HTMLabel_Rate_Header_ZQ7", 1);
  HTMLabel_Rate_Header_ZQ7->setHTMLText(QStringLiteral("<b>Wie gut ist dieses Objekt?</b><br>Ihre Bewertung hilft anderen Benutzern."));
  HTMLabel_Rate_Header_ZQ7->setGeometry(20, 12, 420, 44);
  Label_ObjectName = named<QLabel>(this, "Label_ObjectName");
  Label_ObjectName->setGeometry(20, 62, 420, 24);
  QFont bold = Label_ObjectName->font();
  bold.setBold(true);
  Label_ObjectName->setFont(bold);
  Label_Rate_UserCount = named<QLabel>(this, "Label_Rate_UserCount", 1);
  // A plural pattern, kept as the label's text until Ask_StarRating has ProjectMessages::Counted
  // put the vote count in.
  Label_Rate_UserCount->setText(QStringLiteral("{%1|%1 Benutzer hat|%1 Benutzer haben} dieses Objekt bisher bewertet"));
  Label_Rate_UserCount->setGeometry(20, 88, 420, 22);
  for (int i = 0; i < 5; ++i) {
    Image[i] = named<TImage>(this, QByteArray("Image" + QByteArray::number(i + 1)).constData());
    // Stars are 56 wide on a pitch of 64, which leaves gaps of 8: the left edges are 70, 134, 198,
    // 262 and 326, and the last star ends at 382.
    Image[i]->setGeometry(70 + i * 64, 120, 56, 56);
    Image[i]->setStretch(true);
    Image[i]->setCursor(Qt::PointingHandCursor);
    Image[i]->OnClick = [this, i](QObject*) { ImageClick(i); };
    // The stars show no text: each is read by the rating it gives.
    Image[i]->setAccessibleName(QStringLiteral("%1 / 5").arg(i + 1));
  }
  Label_Rating_Desc1 = named<QLabel>(this, "Label_Rating_Desc1", 1);
  Label_Rating_Desc1->setText(QStringLiteral("schlecht"));
  Label_Rating_Desc1->setGeometry(70, 180, 120, 20);
  Label_Rating_Desc2 = named<QLabel>(this, "Label_Rating_Desc2", 1);
  Label_Rating_Desc2->setText(QStringLiteral("sehr gut"));
  Label_Rating_Desc2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label_Rating_Desc2->setGeometry(270, 180, 120, 20);

  Panel_Unten = named<QFrame>(this, "Panel_Unten");
  Panel_Unten->setGeometry(0, 230, 460, 70);
  Panel_Unten->setAutoFillBackground(true);
  QPalette pal = Panel_Unten->palette();
  pal.setColor(QPalette::Window, QColor(42, 46, 56));
  Panel_Unten->setPalette(pal);
  QuibButton_Privacy = named<TQuibButton2>(Panel_Unten, "QuibButton_Privacy", 1);
  QuibButton_Privacy->setCaption(QStringLiteral("Datenschutz"));
  QuibButton_Privacy->setGeometry(16, 16, 110, 38);
  QuibButton_Abort = named<TQuibButton2>(Panel_Unten, "QuibButton_Abort", 1);
  QuibButton_Abort->setCaption(QStringLiteral("Abbrechen"));
  QuibButton_Abort->setGeometry(210, 16, 110, 38);
  QuibButton_Rate = named<TQuibButton2>(Panel_Unten, "QuibButton_Rate", 1);
  QuibButton_Rate->setCaption(QStringLiteral("Bewerten"));
  QuibButton_Rate->setActionButton(true);
  QuibButton_Rate->setGeometry(334, 16, 110, 38);
  QuibButton_Rate->OnClick = [this](QObject*) { QuibButton_RateClick(); };
  QuibButton_Abort->OnClick = [this](QObject*) { QuibButton_AbortClick(); };
  QuibButton_Privacy->OnClick = [this](QObject*) { QuibButton_PrivacyClick(); };

  // With -SAVE as the first argument, in upper or lower case, the form keeps the texts set above.
  // Otherwise they are translated here, after the controls have got them.
  if (QCoreApplication::arguments().value(1).toUpper() != QLatin1String("-SAVE"))
    ProjectMessages::Translate_Form(this);
  // Escape closes a QDialog through reject() without QuibButton_AbortClick, so OK has to start as
  // false for that to count as a cancel.
  OK = false;
  Rating = 99;
  DrawStars();
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Unten);
  for (TQuibButton2* b : {QuibButton_Abort, QuibButton_Privacy}) {
    // White text on the dark bottom panel.
    b->FontColor_NormalEnabled = Qt::white;
    b->FaceColor_Normal = QColor(42, 46, 56);
    b->FaceColor_Normal_Hover = QColor(62, 68, 82);
    b->BorderColor = QColor(120, 126, 140);
    b->update();
  }
  // Stays disabled until ImageClick has stored a rating, so that a click on it cannot confirm the
  // initial 99.
  QuibButton_Rate->setEnabled(false);
}

void TForm_RateOnline::ImageClick(int index) {
  Rating = index + 1;
  DrawStars();
  QuibButton_Rate->setEnabled(true);
}

void TForm_RateOnline::DrawStars() {
  // Both pictures are loaded at the first call and kept for later dialogs; a changed skin file is
  // not picked up while the program runs.
  static const QImage full = skinPicture(QStringLiteral("feedbackstar_full.png"));
  static const QImage empty = skinPicture(QStringLiteral("feedbackstar_empty.png"));
  for (int k = 0; k < 5; ++k) {
    // A rating of 3 fills the stars with k = 0, 1 and 2. The value 99 must be ruled out by itself,
    // since 99 >= k + 1 would fill all five.
    const bool on = Rating != 0 && Rating != 99 && Rating >= k + 1;
    Image[k]->setPicture(on ? full : empty);
  }
}

void TForm_RateOnline::QuibButton_RateClick() {
  OK = true;
  accept();
}

// Rating keeps a star already clicked; OK = false is what makes Ask_StarRating return 99.
void TForm_RateOnline::QuibButton_AbortClick() {
  OK = false;
  reject();
}

void TForm_RateOnline::QuibButton_PrivacyClick() { Link_OpenTarget(QStringLiteral("privacypolicy")); }

qint32 Ask_StarRating(const QString& objectName, qint32 voteCount) {
  TForm_RateOnline dlg;
  dlg.Label_ObjectName->setText(objectName);
  dlg.Label_Rate_UserCount->setText(ProjectMessages::Counted(dlg.Label_Rate_UserCount->text(), voteCount));
  // A queued test answer is the stars given (0 or 99: cancel).
  MessageBoxes::run(
      dlg, {QStringLiteral("StarRating"), dlg.windowTitle(), objectName}, 99,
      [&dlg](int answer, bool) {
        if (answer >= 1 && answer <= 5) {
          // Goes through ImageClick so that Rating, the stars and the button change as with a real
          // click: answer 4 becomes index 3 and gives Rating 4.
          dlg.ImageClick(answer - 1);
          dlg.OK = true;
        } else {
          dlg.OK = false;
        }
      },
      [&dlg] { return dlg.OK ? int(dlg.Rating) : 99; });
  return dlg.OK ? dlg.Rating : 99;
}
