/*
 * Tests the question put before the first activation: its result, the registry value that silences
 * it, and the dialog background it borrows. Answers are staged in MessageBoxes before the call and
 * the log tells afterwards whether a dialog was asked for. Both are shared state, as is the
 * background picture, so the fixture resets them around each test.
 */
#include "foundation/FormYesNo.h"
#include "foundation/MessageBoxes.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "previous/Ludrix_FirstActivation.h"
#include "shell/tests/KinetraTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

constexpr quib_REG::HKEY HKLM = quib_REG::HKEY(0x80000002u);
const QString kValue = QStringLiteral("Ludrix_HideFirstActivation");

class FirstActivation : public ::testing::Test {
protected:
  void SetUp() override {
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
  }
  void TearDown() override {
    MessageBoxes::clearAnswers();
    FormYesNo::AskerBackground() = QPixmap();
  }
  kintest::Environment env;
};

} // namespace

TEST_F(FirstActivation, SwitchedOffNoticeAgreesWithoutAsking) {
  quib_REG::Reg_WriteDWord(HKLM, global::OptionsKey, kValue, 1);
  EXPECT_TRUE(Ludrix_Interface::ConfirmFirstActivation());
  // The empty log is the real check: a result of true alone could also come from an answered
  // dialog.
  EXPECT_TRUE(MessageBoxes::log().isEmpty());
}

TEST_F(FirstActivation, AnswerAndRememberBoxGiveResultAndStoredValue) {
  struct Case {
    int answer;
    bool ticked;
    bool result;
    bool stored;
  };
  // 6 is yes and 7 is no, as in the Windows message box results. The tick is stored whatever the
  // answer: 7 with the tick returns false yet stores 1, and with 1 stored the next call agrees
  // without asking.
  for (const Case c : {Case{6, true, true, true}, Case{6, false, true, false}, Case{7, true, false, true},
                       Case{7, false, false, false}}) {
    SCOPED_TRACE(testing::Message() << "answer " << c.answer << " ticked " << c.ticked);
    // The first pass leaves 1 behind, which would silence the dialog in the second, so each pass
    // starts from a fresh 0.
    quib_REG::Reg_DeleteValue(HKLM, global::OptionsKey, kValue);
    // A value other than 1 still asks.
    quib_REG::Reg_WriteDWord(HKLM, global::OptionsKey, kValue, 0);
    MessageBoxes::clearLog();
    MessageBoxes::setNextAnswer(c.answer, c.ticked);
    EXPECT_EQ(Ludrix_Interface::ConfirmFirstActivation(), c.result);
    ASSERT_EQ(MessageBoxes::log().size(), 1);
    EXPECT_EQ(MessageBoxes::log().at(0).caption, QStringLiteral("Vantrelle Trevanto 26"));
    EXPECT_EQ(quib_REG::Reg_ReadInteger(HKLM, global::OptionsKey, kValue), c.stored ? 1 : 0);
  }
  // Nothing went to the current release's key.
  EXPECT_FALSE(quib_REG::Reg_ValueExists(HKLM, QStringLiteral("SOFTWARE\\Vantrelle\\Vantrelle Trevanto 27\\Options"), kValue));
}

TEST_F(FirstActivation, TheSharedDialogPictureIsRestored) {
  const QString host = platform::WinPath::toHost(quib_apptools2::AppFolder + QStringLiteral("\\skins\\Ludrix.bmp"));
  QDir().mkpath(QFileInfo(host).path());
  // Differs from the 7 by 5 red picture below in both size and colour, so a background left behind
  // by the dialog cannot pass for the original.
  QImage ludrix(11, 9, QImage::Format_RGB32);
  ludrix.fill(Qt::blue);
  ASSERT_TRUE(ludrix.save(host, "BMP"));
  // With a picture before: the same picture after.
  QPixmap before(7, 5);
  before.fill(Qt::red);
  FormYesNo::AskerBackground() = before;
  MessageBoxes::setNextAnswer(7, false);
  Ludrix_Interface::ConfirmFirstActivation();
  EXPECT_EQ(FormYesNo::AskerBackground().size(), QSize(7, 5));
  EXPECT_EQ(FormYesNo::AskerBackground().toImage().pixelColor(3, 3), QColor(Qt::red));
  // Without one: none after.
  FormYesNo::AskerBackground() = QPixmap();
  MessageBoxes::setNextAnswer(7, false);
  Ludrix_Interface::ConfirmFirstActivation();
  // An empty background has to come back empty, which a restore that skips null pictures would
  // miss.
  EXPECT_TRUE(FormYesNo::AskerBackground().isNull());
}
