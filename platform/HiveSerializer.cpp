// The hive text as Wine writes it, whole or in pieces.
#include "platform/HiveFile.h"

#include "platform/HiveChars.h"
#include "platform/LargePages.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace hive {

namespace {

constexpr char kHex[] = "0123456789abcdef";


// The writer formats into a buffer sized beforehand for the worst case, so it never grows
// while formatting: every put function returns the position after what it wrote.

// At most this many bytes per UTF-16 unit: "\x" and four digits.
constexpr qsizetype kMaxEscapedUnit = 6;

constexpr auto kHexPairs = [] {
  std::array<char, 512> t{};
  for (int i = 0; i < 256; ++i) {
    t[std::size_t(2 * i)] = kHex[i >> 4];
    t[std::size_t(2 * i + 1)] = kHex[i & 15];
  }
  return t;
}();

// "xx," of every byte, stored four bytes at a time (the fourth is overwritten next).
constexpr auto kHexComma = [] {
  std::array<std::array<char, 4>, 256> t{};
  for (int i = 0; i < 256; ++i) t[std::size_t(i)] = {kHex[i >> 4], kHex[i & 15], ',', ' '};
  return t;
}();

inline char* putBytes(char* p, const char* s, std::size_t n) {
  std::memcpy(p, s, n);
  return p + n;
}
template <std::size_t N>
inline char* putLit(char* p, const char (&s)[N]) {
  return putBytes(p, s, N - 1);
}

inline char* putHex32(char* p, quint32 v, bool pad8) {
  char buf[8];
  int n = 0;
  do { buf[n++] = kHex[v & 15]; v >>= 4; } while (v || (pad8 && n < 8));
  while (n) *p++ = buf[--n];
  return p;
}

inline char* putDecimal(char* p, quint32 v) {
  char buf[10];
  int n = 0;
  do { buf[n++] = char('0' + v % 10); v /= 10; } while (v);
  while (n) *p++ = buf[--n];
  return p;
}

#if defined(__SSE2__)
// Whether the eight units at Str are all printable ASCII that needs no escape.
inline bool plainUnits8(const char16_t* str, char e0, char e1) {
  const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(str));
  // Units past 0x7fff compare as negative, so they fail the first test.
  const __m128i printable = _mm_and_si128(_mm_cmpgt_epi16(u, _mm_set1_epi16(31)), _mm_cmplt_epi16(u, _mm_set1_epi16(128)));
  const __m128i special = _mm_or_si128(_mm_cmpeq_epi16(u, _mm_set1_epi16('\\')),
                                       _mm_or_si128(_mm_cmpeq_epi16(u, _mm_set1_epi16(e0)), _mm_cmpeq_epi16(u, _mm_set1_epi16(e1))));
  return _mm_movemask_epi8(_mm_andnot_si128(special, printable)) == 0xffff;
}
#endif

// A name or text with Wine's escapes. String data ends in a NUL that the reader adds back
// (impliedNul); a name has none, so a NUL at its end is written like any other. Fast takes runs
// of plain units eight at a time; the plain twin (Fast false) goes a unit at a time.
template <bool Fast>
char* putEscaped(char* p, const char16_t* str, qsizetype len, char e0, char e1, bool impliedNul) {
  static const char escapes[33] = ".......abtnvfr.............e....";
  for (; len; ++str, --len) {
#if defined(__SSE2__)
    if constexpr (Fast) {
      while (len >= 8 && plainUnits8(str, e0, e1)) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(str));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(u, u));
        p += 8;
        str += 8;
        len -= 8;
      }
      if (!len) break;
    }
#endif
    const char16_t c = *str;
    if (c >= 32 && c <= 127) {
      if (c == u'\\' || c == char16_t(e0) || c == char16_t(e1)) *p++ = '\\';
      *p++ = char(c);
      continue;
    }
    if (c > 127) {
      *p++ = '\\';
      *p++ = 'x';
      // Four digits when a hex digit follows, so the reader does not take it in.
      const bool pad = len > 1 && str[1] < 128 && hexDigit(char(str[1])) >= 0;
      char tmp[4];
      int n = 0;
      unsigned v = c;
      do { tmp[n++] = kHex[v & 15]; v >>= 4; } while (v || (pad && n < 4));
      while (n) *p++ = tmp[--n];
      continue;
    }
    if (!c && len == 1 && impliedNul) continue;  // the terminating NUL is implied
    *p++ = '\\';
    if (escapes[c] != '.') {
      *p++ = escapes[c];
    } else {
      const bool pad = len > 1 && str[1] >= u'0' && str[1] <= u'7';
      if (pad) *p++ = char('0' + ((c >> 6) & 7));
      if (pad || c >= 8) *p++ = char('0' + ((c >> 3) & 7));
      *p++ = char('0' + (c & 7));
    }
  }
  return p;
}

// Names and class names: every unit is theirs, a NUL at the end too.
template <bool Fast>
inline char* putEscaped(char* p, const QString& s, char e0, char e1) {
  return putEscaped<Fast>(p, reinterpret_cast<const char16_t*>(s.utf16()), s.size(), e0, e1, false);
}

// Hex data after its tag, Count columns into the line: "xx," per byte, the line wrapped once
// it is past 76 columns, the next one indented by two; no comma after the last byte.
inline char* putHexList(char* p, const unsigned char* d, qsizetype len, qsizetype count) {
  // Each byte with its comma adds three columns.
  qsizetype onLine = count >= 76 ? 1 : (76 - count) / 3 + 1;
  while (len > 0) {
    const qsizetype n = std::min(onLine, len);
    for (qsizetype i = 0; i < n; ++i, p += 3) std::memcpy(p, kHexComma[d[i]].data(), 4);
    d += n;
    len -= n;
    if (!len) return p - 1;
    p = putLit(p, "\\\n  ");
    onLine = 25;
  }
  return p;
}

qsizetype valueLineBound(const RegValue& v) {
  // Name and quotes, a type tag such as hex(ffffffff):, three bytes per data byte (a UTF-16
  // unit escaped as \xffff, or "xx,"), a line break every 25 bytes of hex and the newline.
  const qsizetype n = v.data.size();
  return 24 + v.name.size() * kMaxEscapedUnit + n * 3 + (n / 25 + 2) * 4;
}

qsizetype ownLinesBound(const RegNode& key, qsizetype pathBound) {
  // Key line with seconds, #time line, #link line.
  qsizetype n = pathBound + 64;
  if (key.hasClass) n += 12 + key.className.size() * kMaxEscapedUnit;
  for (const RegValue& v : key.values) n += valueLineBound(v);
  return n;
}

qsizetype treeBound(const RegNode& key, qsizetype pathBound) {
  if (key.isVolatile) return 0;
  qsizetype n = ownLinesBound(key, pathBound);
  for (const auto& s : key.subkeys) n += treeBound(*s, pathBound + 2 + s->name.size() * kMaxEscapedUnit);
  return n;
}

template <bool Fast>
char* putValueLine(char* p, const RegValue& v) {
  qsizetype count;
  if (!v.name.isEmpty()) {
    char* const start = p;
    *p++ = '"';
    p = putEscaped<Fast>(p, v.name, '"', '"');
    p = putLit(p, "\"=");
    count = p - start;
  } else {
    p = putLit(p, "@=");
    count = 2;
  }
  const qsizetype len = v.data.size();
  const char* data = v.data.constData();
  switch (v.type) {
  case win::REG_SZ:
  case win::REG_EXPAND_SZ:
  case win::REG_MULTI_SZ:
    // Only a properly terminated string is written as text.
    if (len < 2 || len % 2) break;
    if (data[len - 1] != 0 || data[len - 2] != 0) break;
    if (v.type != win::REG_SZ) {
      p = putLit(p, "str(");
      p = putHex32(p, v.type, false);
      p = putLit(p, "):");
    }
    *p++ = '"';
    p = putEscaped<Fast>(p, reinterpret_cast<const char16_t*>(data), len / 2, '"', '"', true);
    return putLit(p, "\"\n");
  case win::REG_DWORD:
    if (len != 4) break;
    p = putLit(p, "dword:");
    p = putHex32(p, qFromLittleEndian<quint32>(data), true);
    *p++ = '\n';
    return p;
  default:
    break;
  }
  {
    char* const start = p;
    if (v.type == win::REG_BINARY) {
      p = putLit(p, "hex:");
    } else {
      p = putLit(p, "hex(");
      p = putHex32(p, v.type, false);
      p = putLit(p, "):");
    }
    count += p - start;
  }
  const auto* d = reinterpret_cast<const unsigned char*>(data);
  if constexpr (Fast) {
    p = putHexList(p, d, len, count);
    *p++ = '\n';
    return p;
  }
  for (qsizetype i = 0; i < len; ++i) {
    p[0] = kHexPairs[std::size_t(d[i]) * 2];
    p[1] = kHexPairs[std::size_t(d[i]) * 2 + 1];
    p += 2;
    count += 2;
    if (i < len - 1) {
      *p++ = ',';
      if (++count > 76) {
        p = putLit(p, "\\\n  ");
        count = 2;
      }
    }
  }
  *p++ = '\n';
  return p;
}

// A key's own lines: its key line, #time, #class, #link and values.
template <bool Fast>
char* putOwnLines(char* p, const RegNode& key, const std::string& path) {
  // A key without values but with subkeys is implied by them, unless it carries options.
  if (!key.values.empty() || key.subkeys.empty() || key.hasClass || key.isLink) {
    p = putLit(p, "\n[");
    p = putBytes(p, path.data(), path.size());
    p = putLit(p, "] ");
    const qint64 secs = (qint64(key.modified) - kTicks1601To1970) / kTicksPerSecond;
    p = putDecimal(p, quint32(secs));
    p = putLit(p, "\n#time=");
    p = putHex32(p, quint32(key.modified >> 32), false);
    p = putHex32(p, quint32(key.modified), true);
    *p++ = '\n';
    if (key.hasClass) {
      p = putLit(p, "#class=\"");
      p = putEscaped<Fast>(p, key.className, '"', '"');
      p = putLit(p, "\"\n");
    }
    if (key.isLink) p = putLit(p, "#link\n");
    for (const RegValue& v : key.values) p = putValueLine<Fast>(p, v);
  }
  return p;
}

// A subkey's path: its parent's path (Path, of Mark bytes) and its escaped name.
template <bool Fast>
void putSubkeyPath(std::string& path, std::size_t mark, const RegNode& sub) {
  path.resize(mark + 2 + std::size_t(sub.name.size() * kMaxEscapedUnit));
  char* q = path.data() + mark;
  if (mark) q = putLit(q, "\\\\");
  q = putEscaped<Fast>(q, sub.name, '[', ']');
  path.resize(std::size_t(q - path.data()));
}

// Asks for the memory of the keys written from the I-th subkey on before it is needed: a hive
// read out of Wine's order has its keys and values all over the memory, and the walk would wait
// for each of them in turn. In steps, each on what the step before brought: the key four
// ahead, the lists of the one three ahead, the names, data and subkeys of the one two ahead.
inline void prefetchFrom(const std::vector<std::shared_ptr<RegNode>>& subs, std::size_t i) {
  const auto touch = [](const void* p) { __builtin_prefetch(p); };
  const std::size_t n = subs.size();
  const auto key = [&](std::size_t k) {
    if (k >= n) return;
    // A key's fields span up to three lines of the cache.
    const char* node = reinterpret_cast<const char*>(subs[k].get());
    touch(node);
    touch(node + 64);
    touch(node + 128);
  };
  const auto lists = [&](std::size_t k) {
    if (k >= n) return;
    const RegNode& r = *subs[k];
    touch(r.name.constData());
    touch(r.values.data());
    touch(r.subkeys.data());
  };
  const auto contents = [&](std::size_t k) {
    if (k >= n) return;
    const RegNode& r = *subs[k];
    for (const RegValue& v : r.values) {
      touch(v.name.constData());
      touch(v.data.constData());
    }
    const std::size_t first = std::min<std::size_t>(r.subkeys.size(), 8);
    for (std::size_t j = 0; j < first; ++j) touch(r.subkeys[j].get());
  };
  if (i == 0) {
    // The first keys of a list: what their own steps would have asked for.
    key(1);
    key(2);
    key(3);
    lists(0);
    lists(1);
    lists(2);
    contents(0);
    contents(1);
  }
  key(i + 4);
  lists(i + 3);
  contents(i + 2);
}

template <bool Fast>
char* saveSubkeys(char* p, const RegNode& key, std::string& path) {
  if (key.isVolatile) return p;
  p = putOwnLines<Fast>(p, key, path);
  for (std::size_t i = 0; i < key.subkeys.size(); ++i) {
    const RegNode& sub = *key.subkeys[i];
    if constexpr (Fast) prefetchFrom(key.subkeys, i);
    const std::size_t mark = path.size();
    putSubkeyPath<Fast>(path, mark, sub);
    p = saveSubkeys<Fast>(p, sub, path);
    path.resize(mark);
  }
  return p;
}

// Text put in one buffer and handed on in pieces: whatever is put goes in whole, the pieces
// before it handed on first when the room left is too small.
class PieceWriter {
public:
  PieceWriter(const HiveFile::Sink& sink, qsizetype piece) : m_sink(sink), m_piece(std::max<qsizetype>(piece, 1)) {}
  // Room for up to N bytes, to be followed by took().
  char* room(qsizetype n) {
    if (m_used + n > qsizetype(m_buf.size())) {
      handOn();
      if (n > qsizetype(m_buf.size())) m_buf.resize(std::size_t(std::max(n, m_piece)));
    }
    return m_buf.data() + m_used;
  }
  void took(const char* end) {
    m_used = end - m_buf.data();
    if (m_used >= m_piece) handOn();
  }
  bool handOn() {
    if (m_ok && m_used) m_ok = m_sink(m_buf.data(), m_used);
    m_used = 0;
    return m_ok;
  }
  bool ok() const { return m_ok; }

private:
  const HiveFile::Sink& m_sink;
  const qsizetype m_piece;
  std::vector<char> m_buf;
  qsizetype m_used = 0;
  bool m_ok = true;
};

void streamSubkeys(PieceWriter& w, const RegNode& key, std::string& path) {
  if (key.isVolatile) return;
  w.took(putOwnLines<true>(w.room(ownLinesBound(key, qsizetype(path.size()))), key, path));
  for (std::size_t i = 0; i < key.subkeys.size(); ++i) {
    if (!w.ok()) return;
    const RegNode& sub = *key.subkeys[i];
    prefetchFrom(key.subkeys, i);
    const std::size_t mark = path.size();
    putSubkeyPath<true>(path, mark, sub);
    streamSubkeys(w, sub, path);
    path.resize(mark);
  }
}

const char kHead[] = "WINE REGISTRY Version 2\n";

qsizetype headBound(const HiveData& hive) {
  qsizetype bound = qsizetype(sizeof kHead) + hive.arch.size() + 16;
  for (const QByteArray& c : hive.headerComments) bound += c.size() + 1;
  return bound;
}

// The lines before the first key: the format's line, the comments, #arch.
char* putHead(char* p, const HiveData& hive) {
  p = putLit(p, kHead);
  for (const QByteArray& c : hive.headerComments) {
    p = putBytes(p, c.constData(), std::size_t(c.size()));
    *p++ = '\n';
  }
  if (!hive.arch.isEmpty()) {
    p = putLit(p, "\n#arch=");
    p = putBytes(p, hive.arch.constData(), std::size_t(hive.arch.size()));
    *p++ = '\n';
  }
  return p;
}

template <bool Fast>
QByteArray serializeHive(const HiveData& hive) {
  qsizetype bound = headBound(hive);
  if (hive.root) bound += treeBound(*hive.root, 0);
  QByteArray out = LargePages::bytes(bound);
  char* p = putHead(out.data(), hive);
  if (hive.root) {
    std::string path;
    path.reserve(1024);
    p = saveSubkeys<Fast>(p, *hive.root, path);
  }
  out.resize(p - out.constData());
  // Give back the unused worst-case room (a large block shrinks in place).
  out.squeeze();
  return out;
}

} // namespace

} // namespace hive

void HiveFile::appendValueLine(QByteArray& out, const RegValue& v) {
  // The hive reader's own pieces.
  using namespace hive;
  const qsizetype old = out.size();
  out.resize(old + valueLineBound(v));
  char* end = putValueLine<true>(out.data() + old, v);
  out.resize(end - out.constData());
}

QByteArray HiveFile::serialize(const HiveData& hive) { return hive::serializeHive<true>(hive); }

QByteArray HiveFile::serializeByteWise(const HiveData& hive) { return hive::serializeHive<false>(hive); }

bool HiveFile::serializeTo(const HiveData& hive, const Sink& sink, qsizetype pieceBytes) {
  // The hive reader's own pieces.
  using namespace hive;
  PieceWriter w(sink, pieceBytes);
  w.took(putHead(w.room(headBound(hive)), hive));
  if (hive.root) {
    std::string path;
    path.reserve(1024);
    streamSubkeys(w, *hive.root, path);
  }
  return w.handOn();
}

} // namespace platform
