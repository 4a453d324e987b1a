#include "foundation/WebSearch.h"

#include "foundation/global.h"
#include "foundation/quib_REG.h"

#include <QUrl>

QString WebSearchUrl(const QString& text) {
  QString host = quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("WebSearch_Address"));
  if (host.isEmpty())
    host = QStringLiteral("https://duckduckgo.com");
  while (host.endsWith(u'/'))
    host.chop(1);
  return host + QStringLiteral("/search?q=") + QString::fromLatin1(QUrl::toPercentEncoding(text));
}
