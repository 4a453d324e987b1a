/*
 * Plays a file through QMovie, handing each frame to the TImage base as its picture, and falls
 * back to a still picture when QMovie cannot read the data. LoadFromFile applies the wish kept by
 * setAnimate, so the two may be called in either order.
 */
#include "foundation/AnimatedImage.h"

#include "foundation/MachinePictures.h"
#include "foundation/global.h"

#include <QBuffer>
#include <QMovie>

TAnimatedImage::TAnimatedImage(QWidget* parent) : TImage(parent) {}

TAnimatedImage::~TAnimatedImage() { delete m_movie; }

bool TAnimatedImage::LoadFromFile(const QString& hostPath) {
  // A still picture keeps no movie, so loading it again reads the file anew.
  if (m_file == hostPath && m_movie)
    return true;
  delete m_movie;
  m_movie = nullptr;
  m_file = hostPath;
  m_movie = MachinePictures::Movie(hostPath, nullptr);
  if (!m_movie) {
    setPicture(QImage());
    return false;
  }
  if (!m_movie->isValid()) {
    // Relies on the movie's device being a QBuffer; the bytes are taken before the movie is
    // deleted.
    const QByteArray bytes = static_cast<QBuffer*>(m_movie->device())->data();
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
  // The option is read only here, so a change of it takes effect at the next call.
  const bool play = on && global::Option_ShowAnimations;
  // A frame count of 0 means unknown and still plays.
  if (play && m_movie->frameCount() != 1) {
    if (m_movie->state() != QMovie::Running)
      m_movie->start();
  } else if (m_movie->state() == QMovie::Running) {
    m_movie->stop();
    m_movie->jumpToFrame(0);
  }
}

bool TAnimatedImage::Animating() const { return m_movie && m_movie->state() == QMovie::Running; }
