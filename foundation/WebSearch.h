#pragma once
// The address "Search online" opens for a name: the site in the setting WebSearch_Address
// under the options key (one that answers "/search?q="), else a default search site.
#include <QString>

QString WebSearchUrl(const QString& text);
