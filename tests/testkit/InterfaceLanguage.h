#pragma once
// The interface's language for one scope (a test, a case of a table); the one before comes back
// at its end, also when an assertion leaves the scope early.
#include "foundation/global.h"

#include <QString>

namespace testkit {

class InterfaceLanguage {
public:
  explicit InterfaceLanguage(const QString& code) : m_before(global::LanguageCode.get()) { global::LanguageCode.set(code); }
  ~InterfaceLanguage() { global::LanguageCode.set(m_before); }
  InterfaceLanguage(const InterfaceLanguage&) = delete;
  InterfaceLanguage& operator=(const InterfaceLanguage&) = delete;

private:
  QString m_before;
};

} // namespace testkit
