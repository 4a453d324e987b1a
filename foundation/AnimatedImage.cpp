#include "foundation/AnimatedImage.h"

#include "foundation/global.h"
#include "platform/MachineFiles.h"

#include <QBuffer>
#include <QMovie>

TAnimatedImage::TAnimatedImage(QWidget* parent) : TImage(parent) {}

TAnimatedImage::~TAnimatedImage() { delete m_movie; }

bool TAnimatedImage::LoadFromFile(const QString& hostPath) {
  if (m_file == hostPath && m_movie)
    return true;
  delete m_movie;
  m_movie = nullptr;
  m_file = hostPath;
  // Read once through the confined access; the movie decodes from the bytes it was given.
  QByteArray bytes;
  if (!platform::MachineFiles::readHostFile(hostPath, platform::MachineFiles::Cap::Picture, &bytes)) {
    setPicture(QImage());
    return false;
  }
  auto* source = new QBuffer;
  source->setData(bytes);
  m_movie = new QMovie;
  source->setParent(m_movie);
  m_movie->setDevice(source);
  if (!m_movie->isValid()) {
    delete m_movie;
    m_movie = nullptr;
    setPicture(QImage::fromData(bytes));
    return !Picture().isNull();
  }
  m_movie->setCacheMode(QMovie::CacheAll);
  connect(m_movie, &QMovie::frameChanged, this, [this] { frame(); });
  m_movie->jumpToFrame(0);
  frame();
  setAnimate(m_animate);
  return true;
}

void TAnimatedImage::frame() {
  if (m_movie)
    setPicture(m_movie->currentImage());
}

void TAnimatedImage::setAnimate(bool on) {
  m_animate = on;
  if (!m_movie)
    return;
  const bool play = on && global::Option_ShowAnimations;
  if (play && m_movie->frameCount() != 1) {
    if (m_movie->state() != QMovie::Running)
      m_movie->start();
  } else if (m_movie->state() == QMovie::Running) {
    m_movie->stop();
    m_movie->jumpToFrame(0);
  }
}

bool TAnimatedImage::Animating() const { return m_movie && m_movie->state() == QMovie::Running; }
