#pragma once
// How GoogleTest prints a QString in a failure message: quoted, as UTF-8.
#include <QString>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
