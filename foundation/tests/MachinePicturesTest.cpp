#include "foundation/MachinePictures.h"
#include "tests/testkit/TestMachine.h"

#include <QFile>
#include <QMovie>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSkinPicture = QStringLiteral("C:\\Program Files\\Vantrelle\\skins\\default\\auto\\automatic_icon_KN.png");

// A writer that opens and closes the pipe, so a reader stuck on it gets its end and the test ends.
void releasePipe(const QString& host) {
  const int fd = ::open(QFile::encodeName(host).constData(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0)
    ::close(fd);
}

} // namespace

// A pipe in a picture's place (a machine from elsewhere may hold one) gives no picture at once for
// every kind of file the program shows, instead of a window that waits for a writer.
TEST(MachinePictures, APipeInAPicturesPlaceGivesNothingPromptly) {
  const struct {
    const char* name;
    std::function<bool(const QString&)> empty;  // loads the host path; true when nothing came
  } loaders[] = {
      {"picture", [](const QString& host) { return MachinePictures::Picture(host).isNull(); }},
      {"pixmap", [](const QString& host) { return MachinePictures::Pixmap(host).isNull(); }},
      {"animation", [](const QString& host) { return std::unique_ptr<QMovie>(MachinePictures::Movie(host, nullptr)) == nullptr; }},
      {"font", [](const QString& host) { return MachinePictures::AddFont(host) < 0; }},
  };
  testkit::TestMachine machine;
  machine.writeFile(kSkinPicture, QByteArray());
  const QString host = machine.hostPath(kSkinPicture);
  ASSERT_TRUE(QFile::remove(host));
  ASSERT_EQ(::mkfifo(QFile::encodeName(host).constData(), 0600), 0);
  for (const auto& loader : loaders) {
    SCOPED_TRACE(loader.name);
    std::future<bool> result = std::async(std::launch::async, loader.empty, host);
    // A ceiling far above any honest read: only a loader that waits on the pipe reaches it.
    const bool ended = result.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!ended)
      releasePipe(host);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(result.get());
  }
}

// The same file as a picture is shown, so the pipe above was refused for what it is.
TEST(MachinePictures, APictureFileOfTheMachineIsShown) {
  testkit::TestMachine machine;
  machine.writeFile(kSkinPicture, QByteArray());
  const QString host = machine.hostPath(kSkinPicture);
  QImage red(4, 4, QImage::Format_ARGB32);
  red.fill(qRgb(255, 0, 0));
  ASSERT_TRUE(red.save(host, "PNG"));
  EXPECT_EQ(MachinePictures::Picture(host).pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(MachinePictures::Pixmap(host).size(), QSize(4, 4));
  EXPECT_TRUE(MachinePictures::Picture(host + QStringLiteral(".missing")).isNull());
}
