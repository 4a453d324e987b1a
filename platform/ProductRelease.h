#pragma once
// Which release this program is. Both programs link the same libraries; the release is chosen
// once at start, before anything reads a release-dependent text, and is fixed from then on.
#include <QString>
#include <QStringBuilder>

namespace platform {

enum class Release { QX27, QX26 };

// Chooses the release. False, and nothing changes, on a second call or when a release text has
// already been read (the reader got QX27, the default).
bool ChooseRelease(Release release);
// The chosen release (QX27 unless chosen otherwise); fixes the choice.
Release CurrentRelease();
// The program folder's name below "Program Files\Vantrelle".
QString ProductFolderName();

// A text that differs between the releases: usable wherever a const QString& is expected and in
// string concatenations. Reading it fixes the release.
class ReleaseText {
public:
  ReleaseText(QString qx27, QString qx26) : m_qx27(std::move(qx27)), m_qx26(std::move(qx26)) {}
  ReleaseText(const ReleaseText&) = delete;
  ReleaseText& operator=(const ReleaseText&) = delete;

  const QString& get() const { return CurrentRelease() == Release::QX26 ? m_qx26 : m_qx27; }
  operator const QString&() const { return get(); }
  bool operator==(const QString& other) const { return get() == other; }
  friend bool operator==(const QString& a, const ReleaseText& b) { return a == b.get(); }

private:
  QString m_qx27;
  QString m_qx26;
};

} // namespace platform

template <> struct QConcatenable<platform::ReleaseText> : private QAbstractConcatenable {
  typedef platform::ReleaseText type;
  typedef QString ConvertTo;
  enum { ExactSize = true };
  static qsizetype size(const type& a) { return a.get().size(); }
  static inline void appendTo(const type& a, QChar*& out) { QConcatenable<QString>::appendTo(a.get(), out); }
};
