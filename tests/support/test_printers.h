#pragma once
// Readable QString values in GoogleTest messages (also inside containers such as QStringList).

#include <QString>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline std::ostream &operator<<(std::ostream &os, const QString &s) { return os << s.toStdString(); }
