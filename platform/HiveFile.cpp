#include "platform/HiveFile.h"

#include "platform/MachineFiles.h"
#include "platform/HostFiles.h"
#include "platform/FileStamp.h"
#include "platform/HiveTempFiles.h"
#include "platform/LargePages.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sched.h>
#include <memory>
#include <thread>
#include <string>
#include <unordered_map>
#include <string_view>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

constexpr qint64 kTicks1601To1970 = 116444736000000000LL;
constexpr qint64 kTicksPerSecond = 10000000LL;

inline char16_t foldChar(char16_t c) noexcept {
  if (c < 128) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  return char16_t(QChar::toLower(char32_t(c)));
}

// Size bytes, not set. From a large page's size on they begin on a large page and are asked for
// in large pages up to the end of the last: a text that began inside a large page would leave
// that one and its last in small pages, and each share read on its own thread would begin in a
// page the share before had touched.
QByteArray largePageBytes(qsizetype size) {
  constexpr auto kPage = qsizetype(LargePages::kSize);
  if (size < kPage) return QByteArray(size, Qt::Uninitialized);
  const qsizetype room = (size + kPage - 1) / kPage * kPage;
  QByteArray bytes;
  bytes.reserve(room + kPage);
  const auto at = reinterpret_cast<std::uintptr_t>(bytes.constData());
  const auto pad = qsizetype(((at + LargePages::kSize - 1) & ~(LargePages::kSize - 1)) - at);
  bytes.resize(pad + size);
  // Taken from the front, the bytes stay where they are: the text begins past them.
  bytes.remove(0, pad);
  LargePages::ask(bytes.data(), std::size_t(room));
  return bytes;
}

// Reads the first Size bytes of the file into To on up to HiveFile::partsFor threads, a share
// each: the system backs fresh memory a page at a time at its first touch, which on a virtual
// machine costs more than the copy into it. Returns how many bytes from the start were read (a
// file that shrank since ends where the first share came short), or -1 with errno set.
qsizetype readInParts(int fd, char* to, qsizetype size) {
  const int parts = HiveFile::partsFor(size);
  if (parts < 2) return 0;
  const qsizetype share = (size / parts + qsizetype(LargePages::kSize) - 1) & ~qsizetype(LargePages::kSize - 1);
  struct Share {
    qsizetype from = 0, size = 0, got = 0;
    int error = 0;
  };
  std::vector<Share> shares;
  for (qsizetype at = 0; at < size; at += share) shares.push_back({at, std::min(share, size - at)});
  const auto read = [fd, to](Share& s) {
    while (s.got < s.size) {
      const ssize_t n = ::pread(fd, to + s.from + s.got, std::size_t(s.size - s.got), off_t(s.from + s.got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) s.error = errno;
      if (n <= 0) return;
      s.got += n;
    }
  };
  {
    std::vector<std::jthread> threads;
    for (std::size_t k = 1; k < shares.size(); ++k) {
      try {
        threads.emplace_back(read, std::ref(shares[k]));
      } catch (const std::system_error&) {
        read(shares[k]);  // no thread to be had: read here
      }
    }
    read(shares[0]);
  }
  qsizetype got = 0;
  for (const Share& s : shares) {
    if (s.error) {
      errno = s.error;
      return -1;
    }
    got += s.got;
    if (s.got < s.size) break;
  }
  return got;
}

std::mutex g_faultMutex;
std::function<bool(HiveFile::SaveStep)> g_fault;

bool injectedFault(HiveFile::SaveStep step) {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  return g_fault && g_fault(step);
}

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
inline int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a line at a time, keeping the line number for messages.
struct LineReader {
  const char* pos;
  const char* end;
  int line = 0;
  bool next(const char** b, const char** e) {
    if (pos >= end) return false;
    const char* nl = static_cast<const char*>(std::memchr(pos, '\n', std::size_t(end - pos)));
    const char* le = nl ? nl : end;
    *b = pos;
    *e = (le > pos && le[-1] == '\r') ? le - 1 : le;
    pos = nl ? nl + 1 : end;
    ++line;
    return true;
  }
};

// Decoded text of one escaped string. Grown only, and never cleared to zeros: the decoder
// writes every unit it reports.
struct Text16 {
  std::unique_ptr<char16_t[]> mem;
  std::size_t cap = 0;
  std::size_t len = 0;
  const char16_t* data() const { return mem.get(); }
  std::size_t size() const { return len; }
  // Room for n units; what was there is not kept.
  char16_t* room(std::size_t n) {
    if (cap < n) {
      cap = std::max(n, cap * 2);
      mem.reset(new char16_t[cap]);
    }
    return mem.get();
  }
  // The room asked for leaves a unit for this.
  void terminate() { mem[len++] = u'\0'; }
};

// Decodes an escaped string up to endChar into buf. Returns the position after endChar, or
// nullptr when the end character is missing. Every input byte gives at most one unit, so the
// room is known before decoding; a spare unit is left for a terminator.
const char* parseEscaped(const char* p, const char* e, char endChar, Text16& buf, bool blocks) {
  char16_t* const d0 = buf.room(std::size_t(e - p) + 17);
  char16_t* d = d0;
  for (;;) {
    // Plain characters, sixteen at a time while the line has that many.
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi8(32), slash = _mm_set1_epi8('\\'), stop = _mm_set1_epi8(endChar);
    const __m128i zero = _mm_setzero_si128();
    while (blocks && e - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // Signed: bytes of 0x80 and up count as below 32 as well.
      const __m128i special = _mm_or_si128(_mm_cmplt_epi8(v, below),
                                           _mm_or_si128(_mm_cmpeq_epi8(v, slash), _mm_cmpeq_epi8(v, stop)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpackhi_epi8(v, zero));
      const unsigned mask = unsigned(_mm_movemask_epi8(special));
      if (mask) {
        const int n = __builtin_ctz(mask);
        d += n;
        p += n;
        break;
      }
      d += 16;
      p += 16;
    }
#else
    (void)blocks;
#endif
    while (p < e) {
      const unsigned char c = static_cast<unsigned char>(*p);
      if (c < 32 || c >= 0x80 || c == '\\' || c == static_cast<unsigned char>(endChar)) break;
      *d++ = char16_t(c);
      ++p;
    }
    if (p >= e) return nullptr;
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == static_cast<unsigned char>(endChar)) break;
    if (c == '\\') {
      ++p;
      if (p >= e) return nullptr;
      char esc = *p;
      switch (esc) {
      case 'a': *d++ = u'\a'; ++p; break;
      case 'b': *d++ = u'\b'; ++p; break;
      case 'e': *d++ = char16_t(27); ++p; break;
      case 'f': *d++ = u'\f'; ++p; break;
      case 'n': *d++ = u'\n'; ++p; break;
      case 'r': *d++ = u'\r'; ++p; break;
      case 't': *d++ = u'\t'; ++p; break;
      case 'v': *d++ = u'\v'; ++p; break;
      case 'x': {
        ++p;
        if (p >= e || hexDigit(*p) < 0) { *d++ = u'x'; break; }
        unsigned v = 0;
        for (int i = 0; i < 4 && p < e && hexDigit(*p) >= 0; ++i, ++p) v = v * 16 + unsigned(hexDigit(*p));
        *d++ = char16_t(v);
        break;
      }
      case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
        unsigned v = 0;
        for (int i = 0; i < 3 && p < e && *p >= '0' && *p <= '7'; ++i, ++p) v = v * 8 + unsigned(*p - '0');
        *d++ = char16_t(v);
        break;
      }
      default: *d++ = char16_t(static_cast<unsigned char>(esc)); ++p; break;
      }
      continue;
    }
    if (c < 0x80) { *d++ = char16_t(c); ++p; continue; }
    // Wine writes only ASCII; hand-written files may hold UTF-8.
    int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    char32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = len > 0 && e - p >= len;
    for (int i = 1; ok && i < len; ++i) {
      unsigned char cc = static_cast<unsigned char>(p[i]);
      if ((cc & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) { *d++ = char16_t(c); ++p; continue; }
    p += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      *d++ = char16_t(0xD800 + (cp >> 10));
      *d++ = char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      *d++ = char16_t(cp);
    }
  }
  buf.len = std::size_t(d - d0);
  return p + 1;
}

void updateKeyTime(RegNode* node, win::FILETIME64 t) {
  while (node && node->modified == 0) {
    node->modified = t;
    node = node->parent;
  }
}

constexpr char kHex[] = "0123456789abcdef";

constexpr auto kHexValue = [] {
  std::array<signed char, 256> t{};
  for (auto& v : t) v = -1;
  for (int c = '0'; c <= '9'; ++c) t[std::size_t(c)] = static_cast<signed char>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) t[std::size_t(c)] = static_cast<signed char>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) t[std::size_t(c)] = static_cast<signed char>(c - 'A' + 10);
  return t;
}();

#if defined(__SSE2__)
// Five "xx," groups out of sixteen bytes (the last byte is looked at, never taken) into out.
// False, with nothing taken, unless all five are two hex digits and a comma.
inline bool hexGroups5(const char* q, char* out) {
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  const __m128i l = _mm_or_si128(c, _mm_set1_epi8(0x20));  // A-F to a-f; digits stay
  const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(c, _mm_set1_epi8('9' + 1)));
  const __m128i alpha = _mm_and_si128(_mm_cmpgt_epi8(l, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(l, _mm_set1_epi8('f' + 1)));
  const unsigned hex = unsigned(_mm_movemask_epi8(_mm_or_si128(digit, alpha)));
  const unsigned comma = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8(','))));
  // Digits at 0,1, 3,4, ... 12,13; commas at 2, 5, 8, 11, 14.
  if (((hex & 0x36DBu) | (comma & 0x4924u)) != 0x7FFFu) return false;
  __m128i v = _mm_or_si128(_mm_and_si128(digit, _mm_sub_epi8(c, _mm_set1_epi8('0'))),
                           _mm_andnot_si128(digit, _mm_sub_epi8(l, _mm_set1_epi8('a' - 10))));
  // Nibbles only, so the shift below carries nothing into the next byte.
  v = _mm_and_si128(v, _mm_set1_epi8(0x0f));
  const __m128i pairs = _mm_or_si128(_mm_slli_epi16(v, 4), _mm_srli_si128(v, 1));
  const quint64 lo = quint64(_mm_cvtsi128_si64(pairs));
  const quint64 hi = quint64(_mm_cvtsi128_si64(_mm_srli_si128(pairs, 8)));
  // The bytes at 0, 3, 6, 9 and 12.
  out[0] = char(lo);
  out[1] = char(lo >> 24);
  out[2] = char(lo >> 48);
  out[3] = char(hi >> 8);
  out[4] = char(hi >> 32);
  return true;
}
#endif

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

} // namespace

namespace {

// ASCII folded by a table; the rest by Unicode's lower case.
constexpr std::array<char16_t, 128> kAsciiFold = [] {
  std::array<char16_t, 128> t{};
  for (int c = 0; c < 128; ++c) t[std::size_t(c)] = char16_t(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return t;
}();

inline int compareNames(const char16_t* pa, qsizetype na, const char16_t* pb, qsizetype nb) noexcept {
  const qsizetype n = std::min(na, nb);
  qsizetype i = 0;
  // Names are mostly looked up in the spelling they are stored in: equal stretches go four
  // units at a time, folding starts at the first unit that differs.
  for (; i + 4 <= n; i += 4) {
    quint64 wa, wb;
    std::memcpy(&wa, pa + i, sizeof wa);
    std::memcpy(&wb, pb + i, sizeof wb);
    if (wa != wb) break;
  }
  for (; i < n; ++i) {
    char16_t ca = pa[i], cb = pb[i];
    if (ca == cb) continue;
    if ((ca | cb) < 128) {
      ca = kAsciiFold[ca];
      cb = kAsciiFold[cb];
    } else {
      ca = foldChar(ca);
      cb = foldChar(cb);
    }
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return na == nb ? 0 : (na < nb ? -1 : 1);
}

// The sizes bound the compare, so the data need no terminator (utf16() would make sure of
// one, out of line, on every call).
inline int compareNames(const QString& a, QStringView b) noexcept {
  return compareNames(reinterpret_cast<const char16_t*>(a.constData()), a.size(), b.utf16(), b.size());
}

} // namespace

int regNameCompare(QStringView a, QStringView b) noexcept {
  return compareNames(a.utf16(), a.size(), b.utf16(), b.size());
}

RegNode* RegNode::findSubkey(QStringView n, std::size_t* index) const noexcept {
  std::size_t lo = 0, hi = subkeys.size();
  while (lo < hi) {
    std::size_t mid = (lo + hi) / 2;
    int r = compareNames(subkeys[mid]->name, n);
    if (r == 0) {
      if (index) *index = mid;
      return subkeys[mid].get();
    }
    if (r < 0) lo = mid + 1;
    else hi = mid;
  }
  if (index) *index = lo;
  return nullptr;
}

const RegValue* RegNode::findValue(QStringView n, std::size_t* index) const noexcept {
  std::size_t lo = 0, hi = values.size();
  while (lo < hi) {
    std::size_t mid = (lo + hi) / 2;
    int r = compareNames(values[mid].name, n);
    if (r == 0) {
      if (index) *index = mid;
      return &values[mid];
    }
    if (r < 0) lo = mid + 1;
    else hi = mid;
  }
  if (index) *index = lo;
  return nullptr;
}

RegValue* RegNode::findValue(QStringView n, std::size_t* index) noexcept {
  return const_cast<RegValue*>(static_cast<const RegNode*>(this)->findValue(n, index));
}

RegNode* RegNode::addSubkey(const QString& n, std::size_t index) {
  auto child = std::make_shared<RegNode>();
  child->name = n;
  child->parent = this;
  child->hive = hive;
  child->isVolatile = false;
  RegNode* raw = child.get();
  subkeys.insert(subkeys.begin() + qsizetype(index), std::move(child));
  return raw;
}

win::FILETIME64 HiveFile::now() noexcept {
  using namespace std::chrono;
  const qint64 us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  return win::FILETIME64(us * 10 + kTicks1601To1970);
}

namespace {

// Names and small data repeat all over a hive ("DisplayName", "InprocServer32", dword:00000000):
// a repeat shares the text read before instead of allocating its own copy.
class Repeats {
public:
  QString name(QStringView text) {
    const std::size_t bytes = std::size_t(text.size()) * 2;
    const quint64 h = hashOf(reinterpret_cast<const unsigned char*>(text.utf16()), bytes);
    Slot<QString>& slot = m_names[slotOf(h)];
    // The hash first: a name seen once and pushed out is cold, its text not worth a look.
    if (slot.hash != h || slot.value.size() != text.size() || std::memcmp(slot.value.constData(), text.utf16(), bytes) != 0) {
      slot.hash = h;
      slot.value = text.toString();
    }
    return slot.value;
  }
  QByteArray data(const char* bytes, qsizetype n) {
    if (n > 8) return QByteArray(bytes, n);
    const quint64 h = hashOf(reinterpret_cast<const unsigned char*>(bytes), std::size_t(n));
    Slot<QByteArray>& slot = m_data[slotOf(h)];
    if (slot.hash != h || slot.value.size() != n || std::memcmp(slot.value.constData(), bytes, std::size_t(n)) != 0) {
      slot.hash = h;
      slot.value = QByteArray(bytes, n);
    }
    return slot.value;
  }

  // Lets go of every text it holds.
  void clear() {
    for (auto& slot : m_names) slot = {};
    for (auto& slot : m_data) slot = {};
  }

private:
  static constexpr std::size_t kSlots = 1024;
  template <class T>
  struct Slot {
    quint64 hash = 0;
    T value;
  };
  // Eight bytes a step, a multiply and a fold each.
  static quint64 hashOf(const unsigned char* p, std::size_t n) {
    constexpr quint64 kMul = 0x9E3779B97F4A7C15ULL;
    quint64 h = quint64(n) * kMul;
    for (; n >= 8; p += 8, n -= 8) {
      quint64 w;
      std::memcpy(&w, p, 8);
      h = (h ^ w) * kMul;
      h ^= h >> 29;
    }
    if (n) {
      quint64 w = 0;
      std::memcpy(&w, p, n);
      h = (h ^ w) * kMul;
      h ^= h >> 29;
    }
    return h;
  }
  static std::size_t slotOf(quint64 h) { return std::size_t((h ^ (h >> 32)) & (kSlots - 1)); }
  std::array<Slot<QString>, kSlots> m_names;
  std::array<Slot<QByteArray>, kSlots> m_data;
};

} // namespace

namespace {

// Keys whose subkeys came out of Wine's order (appended by another tool, or a merged hive): a
// new subkey goes to the end of their list instead of into its middle, which costs a shift of
// the whole list each time, and the lists are sorted once the text is read. Until then their
// subkeys are found by name through this index.
class LooseKeys {
public:
  bool empty() const { return m_keys.empty(); }
  // Null unless Key is loose; else where the subkey found or added last below it is kept (Key
  // itself before the first): key lines of one key come together, so it is tried first.
  RegNode** lastBelow(RegNode* key) {
    const auto it = m_keys.find(key);
    return it == m_keys.end() ? nullptr : &it->second;
  }
  // From now on Key takes new subkeys at its end.
  void loosen(RegNode* key) {
    m_keys.emplace(key, key);
    for (const auto& sub : key->subkeys) put(key, sub.get());
  }
  // The subkey of a loose key by name, or null.
  RegNode* find(const RegNode* key, QStringView name) const {
    if (m_slots.empty()) return nullptr;
    const std::size_t h = hashOf(key, name);
    for (std::size_t i = h & m_mask;; i = (i + 1) & m_mask) {
      const Slot& s = m_slots[i];
      if (!s.sub) return nullptr;
      if (s.hash == h && s.key == key && regNameEquals(s.sub->name, name)) return s.sub;
    }
  }
  // A new subkey at the end of a loose key's list.
  RegNode* add(RegNode* key, const QString& name) {
    RegNode* sub = key->addSubkey(name, key->subkeys.size());
    put(key, sub);
    m_keys[key] = sub;
    return sub;
  }
  // Puts every loose list in Wine's order.
  void sort() {
    for (const auto& [key, last] : m_keys) {
      auto& subs = const_cast<RegNode*>(key)->subkeys;
      std::sort(subs.begin(), subs.end(), [](const auto& a, const auto& b) { return regNameCompare(a->name, b->name) < 0; });
    }
  }

private:
  // The subkeys by loose key and name, in one open table: a subkey is found with one look at
  // memory in most cases, where a table of linked entries takes several.
  struct Slot {
    std::size_t hash = 0;
    const RegNode* key = nullptr;
    RegNode* sub = nullptr;  // null: an empty slot
  };
  static std::size_t hashOf(const RegNode* key, QStringView name) {
    quint64 h = quint64(reinterpret_cast<std::uintptr_t>(key));
    for (const QChar c : name) h = (h ^ foldChar(c.unicode())) * 0x100000001b3ULL;
    // The table takes the low bits: the high ones are folded into them.
    h ^= h >> 32;
    h *= 0x9E3779B97F4A7C15ULL;
    return std::size_t(h ^ (h >> 29));
  }
  // Every name is put once: a key's own list holds each name once, and a new one only after
  // find did not have it.
  void put(const RegNode* key, RegNode* sub) {
    if ((m_used + 1) * 2 > m_slots.size()) grow();
    place(Slot{hashOf(key, sub->name), key, sub});
    ++m_used;
  }
  void place(const Slot& slot) {
    std::size_t i = slot.hash & m_mask;
    while (m_slots[i].sub) i = (i + 1) & m_mask;
    m_slots[i] = slot;
  }
  void grow() {
    std::vector<Slot> old(std::max<std::size_t>(64, m_slots.size() * 2));
    old.swap(m_slots);
    m_mask = m_slots.size() - 1;
    for (const Slot& s : old)
      if (s.sub) place(s);
  }
  std::unordered_map<const RegNode*, RegNode*> m_keys;
  std::vector<Slot> m_slots;
  std::size_t m_mask = 0;
  std::size_t m_used = 0;
};

// A hive text read whole, or in two parts at a key line: the head (with the file's first line)
// and the tail (from the key line on). A part keeps the root's time unset, and tells whether
// each of its keys came after the one before in Wine's order, as Wine writes them.
enum class Part { Whole, Head, Tail };

struct PartInfo {
  bool inOrder = true;
  RegNode* firstKey = nullptr;
  RegNode* lastKey = nullptr;
  // The keys that have a key line of their own in the part, in the order read.
  std::vector<const RegNode*> ownLines;
  // Set once either part has a line that does not read: both stop there, for the file is read
  // whole then, to say why.
  std::atomic<bool>* givenUp = nullptr;
};

bool parsePart(const char* begin, const char* end, Part part, const QString& fileName, HiveData* out, QString* error,
               PartInfo* info, bool blocks = true) {
  LineReader rd{begin, end};
  auto fail = [&](const char* why) {
    if (error) *error = QStringLiteral("%1:%2: %3").arg(fileName).arg(rd.line).arg(QLatin1String(why));
    return false;
  };
  const char* b;
  const char* e;
  if (part != Part::Tail && (!rd.next(&b, &e) || QByteArray::fromRawData(b, e - b) != "WINE REGISTRY Version 2"))
    return fail("not a registry file (WINE REGISTRY Version 2 expected)");

  HiveData hive;
  hive.root = std::make_shared<RegNode>();
  hive.root->hiveRoot = true;
  RegNode* key = nullptr;
  // The values of the key being read gather here and move to it in one allocation of the
  // size they need, when its section ends.
  RegNode pending;
  const auto settleValues = [&] {
    if (!key || pending.values.empty()) return;
    key->values.assign(std::make_move_iterator(pending.values.begin()), std::make_move_iterator(pending.values.end()));
    pending.values.clear();
  };
  LooseKeys loose;
  win::FILETIME64 keyTime = 0;
  bool seenKey = part == Part::Tail;
  Text16 buf;
  QByteArray bin;
  // One table per thread, used again by its next parse: it is too big for the stack, and
  // allocated anew for every parse it cost more than it saved. Emptied when the parse ends.
  // Held by pointer: a table in the thread's own block would be zeroed for every thread the
  // program starts, parsing or not.
  thread_local std::unique_ptr<Repeats> t_repeats;
  if (!t_repeats) t_repeats = std::make_unique<Repeats>();
  Repeats* const repeats = t_repeats.get();
  struct Forget {
    Repeats* r;
    ~Forget() { r->clear(); }
  } forget{repeats};

  while (rd.next(&b, &e)) {
    const char* p = b;
    while (p < e && isSpace(*p)) ++p;
    if (p == e) continue;
    switch (*p) {
    case '[': {
      if (key) updateKeyTime(key, keyTime);
      settleValues();
      seenKey = true;
      const char* after = parseEscaped(p + 1, e, ']', buf, blocks);
      if (!after) return fail("malformed key");
      while (after < e && isSpace(*after)) ++after;
      keyTime = 0;
      if (after < e && *after >= '0' && *after <= '9') {
        quint64 secs = 0;
        while (after < e && *after >= '0' && *after <= '9') secs = secs * 10 + quint64(*after++ - '0');
        keyTime = win::FILETIME64(qint64(quint32(secs)) * kTicksPerSecond + kTicks1601To1970);
      } else {
        keyTime = HiveFile::now();
      }
      RegNode* node = hive.root.get();
      const char16_t* s = buf.data();
      const std::size_t n = buf.size();
      if (n && s[0] == u'\\') return fail("malformed key (leading backslash)");
      std::size_t i = 0;
      // In Wine's order every step of a key line goes on along the last key of its level or
      // adds one after it, and the key it names is new: anything else is out of that order.
      bool ordered = true;
      bool isNew = false;
      while (i < n) {
        std::size_t j = i;
        while (j < n && s[j] != u'\\') ++j;
        if (j > i) {
          QStringView comp(s + i, qsizetype(j - i));
          RegNode* child = nullptr;
          isNew = false;
          RegNode** last = loose.empty() ? nullptr : loose.lastBelow(node);
          if (last) {
            ordered = false;
            child = *last != node && regNameEquals((*last)->name, comp) ? *last : loose.find(node, comp);
            if (!child) {
              child = loose.add(node, repeats->name(comp));
              isNew = true;
            } else {
              *last = child;
            }
          } else if (!node->subkeys.empty()) {
            // Files Wine wrote are sorted: try the end first.
            const int r = regNameCompare(node->subkeys.back()->name, comp);
            if (r == 0) {
              child = node->subkeys.back().get();
            } else if (r < 0) {
              child = node->addSubkey(repeats->name(comp), node->subkeys.size());
              isNew = true;
            } else {
              ordered = false;
            }
          }
          if (!child) {
            std::size_t idx = 0;
            child = node->findSubkey(comp, &idx);
            if (!child && blocks && idx < node->subkeys.size()) {
              loose.loosen(node);
              child = loose.add(node, repeats->name(comp));
              isNew = true;
            } else if (!child) {
              // The plain twin inserts in place.
              child = node->addSubkey(repeats->name(comp), idx);
              isNew = true;
            }
          }
          node = child;
        }
        i = j + 1;
      }
      if (info) {
        info->inOrder = info->inOrder && ordered && isNew;
        if (info->givenUp && info->givenUp->load(std::memory_order_relaxed)) return false;
        info->ownLines.push_back(node);
        if (!info->firstKey) info->firstKey = node;
        info->lastKey = node;
      }
      // The key's own line decides its time, also when a subkey came first and lent it its own.
      node->modified = 0;
      key = node;
      // A key whose section came before: its values are read on, replaced by name as before.
      if (!node->values.empty()) {
        pending.values.assign(std::make_move_iterator(node->values.begin()), std::make_move_iterator(node->values.end()));
        std::vector<RegValue>().swap(node->values);
      }
      break;
    }
    case '@':
    case '"': {
      if (!key) return fail("value without key");
      QString name;
      const char* q;
      if (*p == '@') {
        q = p + 1;
      } else {
        q = parseEscaped(p + 1, e, '"', buf, blocks);
        if (!q) return fail("malformed value name");
        name = repeats->name(QStringView(buf.data(), qsizetype(buf.size())));
      }
      while (q < e && isSpace(*q)) ++q;
      if (q >= e || *q != '=') return fail("malformed value name");
      ++q;
      while (q < e && isSpace(*q)) ++q;
      const qsizetype rest = e - q;
      auto startsWith = [&](const char* tag, qsizetype len) { return rest >= len && std::memcmp(q, tag, std::size_t(len)) == 0; };
      win::DWORD type = 0;
      QByteArray data;
      bool isString = false;
      if (startsWith("\"", 1)) { type = win::REG_SZ; q += 1; isString = true; }
      else if (startsWith("str:\"", 5)) { type = win::REG_SZ; q += 5; isString = true; }
      else if (startsWith("str(", 4) || startsWith("hex(", 4)) {
        const bool str = *q == 's';
        const char* t = q + 4;
        quint64 v = 0;
        int digits = 0;
        while (t < e && hexDigit(*t) >= 0 && digits < 9) { v = v * 16 + quint64(hexDigit(*t++)); ++digits; }
        if (!digits || v > 0xffffffffULL || e - t < 2 || t[0] != ')' || t[1] != ':') return fail("malformed value type");
        t += 2;
        type = win::DWORD(v);
        if (str) {
          if (t >= e || *t != '"') return fail("malformed value");
          ++t;
          isString = true;
        }
        q = t;
        if (!str) goto hexData;
      } else if (startsWith("hex:", 4)) { type = win::REG_BINARY; q += 4; goto hexData; }
      else if (startsWith("dword:", 6)) {
        q += 6;
        quint64 v = 0;
        int digits = 0;
        while (q < e && hexDigit(*q) >= 0) { v = v * 16 + quint64(hexDigit(*q++)); if (++digits > 8) return fail("malformed dword value"); }
        while (q < e && isSpace(*q)) ++q;
        if (!digits || q != e) return fail("malformed dword value");
        type = win::REG_DWORD;
        quint32 le = qToLittleEndian(quint32(v));
        data = repeats->data(reinterpret_cast<const char*>(&le), 4);
        goto store;
      } else {
        return fail("malformed value (unknown type)");
      }
      if (isString) {
        if (!parseEscaped(q, e, '"', buf, blocks)) return fail("malformed string value");
        buf.terminate();
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        data = repeats->data(reinterpret_cast<const char*>(buf.data()), qsizetype(buf.size() * 2));
#else
        data.resize(qsizetype(buf.size() * 2));
        char* d = data.data();
        for (std::size_t i = 0; i < buf.size(); ++i) { *d++ = char(buf.data()[i] & 0xff); *d++ = char(buf.data()[i] >> 8); }
#endif
        goto store;
      }
    hexData: {
      // Hex bytes, "xx,xx,..." with continuation lines ending in a backslash.
      qsizetype n = 0;
      for (;;) {
        if (bin.size() < n + (e - q) / 2 + 2) bin.resize(n + (e - q) / 2 + 2);
        char* dst = bin.data();
        while (q < e && isSpace(*q)) ++q;
        // What Wine writes, "xx," over and over, without the general loop's questions.
#if defined(__SSE2__)
        while (blocks && e - q >= 16 && hexGroups5(q, dst + n)) {
          n += 5;
          q += 15;
        }
#endif
        while (blocks && e - q >= 3) {
          const int hi = kHexValue[static_cast<unsigned char>(q[0])];
          const int lo = kHexValue[static_cast<unsigned char>(q[1])];
          if ((hi | lo) < 0 || q[2] != ',') break;
          dst[n++] = char(hi * 16 + lo);
          q += 3;
        }
        while (q < e && isSpace(*q)) ++q;
        while (q < e) {
          const int h1 = kHexValue[static_cast<unsigned char>(*q)];
          if (h1 < 0) break;
          int v = h1;
          ++q;
          if (q < e && kHexValue[static_cast<unsigned char>(*q)] >= 0) v = v * 16 + kHexValue[static_cast<unsigned char>(*q++)];
          if (q < e && kHexValue[static_cast<unsigned char>(*q)] >= 0) return fail("malformed hex value");
          dst[n++] = char(v);
          if (q < e && *q == ',') {
            ++q;
          } else {
            while (q < e && isSpace(*q)) ++q;
            if (q < e && *q == ',') ++q;
          }
          while (q < e && isSpace(*q)) ++q;
        }
        if (q >= e) break;
        if (*q != '\\') return fail("malformed hex value");
        ++q;
        while (q < e && isSpace(*q)) ++q;
        if (q != e) return fail("malformed hex value");
        if (!rd.next(&b, &e)) return fail("hex value continued past the end of the file");
        q = b;
      }
      data = repeats->data(bin.constData(), n);
    }
    store: {
      std::vector<RegValue>& values = pending.values;
      std::size_t idx = values.size();
      RegValue* existing = nullptr;
      if (!values.empty()) {
        int r = regNameCompare(values.back().name, name);
        if (r == 0) existing = &values.back();
        else if (r > 0) existing = pending.findValue(name, &idx);
      }
      if (existing) {
        existing->type = type;
        existing->data = std::move(data);
      } else {
        values.insert(values.begin() + qsizetype(idx), RegValue{std::move(name), type, std::move(data)});
      }
      break;
    }
    }
    case '#': {
      QByteArray opt = QByteArray::fromRawData(p, e - p);
      if (key) {
        if (opt.startsWith("#time=")) {
          quint64 t = 0;
          for (const char* c = p + 6; c < e && hexDigit(*c) >= 0; ++c) t = (t << 4) | quint64(hexDigit(*c));
          updateKeyTime(key, t);
        } else if (opt.startsWith("#class=")) {
          if (e - p < 8 || p[7] != '"' || !parseEscaped(p + 8, e, '"', buf, blocks)) return fail("malformed class");
          // Taken as it stands: fromUtf16 would drop a leading U+FEFF as a byte-order mark.
          key->className = QString(reinterpret_cast<const QChar*>(buf.data()), qsizetype(buf.size()));
          key->hasClass = true;
        } else if (opt.startsWith("#link")) {
          key->isLink = true;
        }
      } else if (!seenKey && opt.startsWith("#arch=")) {
        QByteArray arch = opt.mid(6).trimmed();
        if (arch != "win32" && arch != "win64") return fail("unknown architecture");
        if (!hive.arch.isEmpty() && hive.arch != arch) return fail("mismatched architecture");
        hive.arch = arch;
      }
      break;
    }
    case ';':
      if (!seenKey) hive.headerComments.append(QByteArray(b, e - b));
      break;
    default:
      return fail("unrecognized input");
    }
  }
  if (key) updateKeyTime(key, keyTime);
  settleValues();
  loose.sort();
  if (part == Part::Whole && hive.root->modified == 0) hive.root->modified = HiveFile::now();
  *out = std::move(hive);
  return true;
}

// The names from the root down to Node.
std::vector<QStringView> pathOf(const RegNode* node) {
  std::vector<QStringView> path;
  for (; node && node->parent; node = node->parent) path.push_back(node->name);
  std::reverse(path.begin(), path.end());
  return path;
}

// Key A comes before key B in Wine's order: by name at the first place they differ, a
// parent before its subkeys.
bool keyBefore(const RegNode* a, const RegNode* b) {
  const std::vector<QStringView> pa = pathOf(a), pb = pathOf(b);
  for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i)
    if (const int r = regNameCompare(pa[i], pb[i]); r != 0) return r < 0;
  return pa.size() < pb.size();
}

// Grafts the tail's tree onto the head's, both in Wine's order and the tail's keys all after
// the head's: the two share at most the path down to the head's last key, which the tail
// has only as parents of its own keys (their times are the head's where it had one). False,
// with the head's lists left sorted but incomplete, when a subkey list would not stay sorted.
bool graft(RegNode* head, RegNode* tail) {
  if (head->modified == 0) head->modified = tail->modified;
  auto& from = tail->subkeys;
  std::size_t first = 0;
  if (!from.empty() && !head->subkeys.empty() && regNameEquals(head->subkeys.back()->name, from.front()->name)) {
    // The tail has it only as a parent: a key line of its own would be read twice.
    const RegNode& shared = *from.front();
    if (!shared.values.empty() || shared.hasClass || shared.isLink) return false;
    if (!graft(head->subkeys.back().get(), from.front().get())) return false;
    first = 1;
  }
  for (std::size_t k = first; k < from.size(); ++k) {
    if (!head->subkeys.empty() && regNameCompare(head->subkeys.back()->name, from[k]->name) >= 0) return false;
    from[k]->parent = head;
    head->subkeys.push_back(std::move(from[k]));
  }
  from.clear();
  return true;
}
// Takes the tail's tree into the head's as one read of the whole text would have made it, for
// two parts in any order: the tail came later, so its values replace the head's of the same
// name, its key lines set the keys' times, and a key both name keeps the head's spelling. Own
// holds the tail's keys that have a key line of their own, sorted.
void mergeTail(RegNode* head, RegNode* tail, const std::vector<const RegNode*>& own) {
  for (RegValue& v : tail->values) {
    std::size_t idx = 0;
    if (RegValue* kept = head->findValue(v.name, &idx)) {
      kept->type = v.type;
      kept->data = std::move(v.data);
    } else {
      head->values.insert(head->values.begin() + qsizetype(idx), std::move(v));
    }
  }
  if (head->modified == 0 || std::binary_search(own.begin(), own.end(), tail)) head->modified = tail->modified;
  if (tail->hasClass) {
    head->className = tail->className;
    head->hasClass = true;
  }
  head->isLink = head->isLink || tail->isLink;
  // The head's own subkeys are searched; the tail's new ones go to the end, already in order,
  // and are merged into place at once.
  auto& subs = head->subkeys;
  const qsizetype mine = qsizetype(subs.size());
  for (auto& sub : tail->subkeys) {
    const auto at = std::lower_bound(subs.begin(), subs.begin() + mine, sub->name,
                                     [](const auto& k, const QString& n) { return regNameCompare(k->name, n) < 0; });
    if (at != subs.begin() + mine && regNameEquals((*at)->name, sub->name)) {
      mergeTail(at->get(), sub.get(), own);
    } else {
      sub->parent = head;
      subs.push_back(std::move(sub));
    }
  }
  if (qsizetype(subs.size()) > mine)
    std::inplace_merge(subs.begin(), subs.begin() + mine, subs.end(),
                       [](const auto& a, const auto& b) { return regNameCompare(a->name, b->name) < 0; });
  tail->subkeys.clear();
}
} // namespace

bool HiveFile::parse(const QByteArray& text, const QString& fileName, HiveData* out, QString* error) {
  return parsePart(text.constData(), text.constData() + text.size(), Part::Whole, fileName, out, error, nullptr);
}

bool HiveFile::parseByteWise(const QByteArray& text, const QString& fileName, HiveData* out, QString* error) {
  return parsePart(text.constData(), text.constData() + text.size(), Part::Whole, fileName, out, error, nullptr, false);
}

namespace {

// Where the text splits into at most Parts parts: at the first key line past each equal share,
// fewer where a share holds no key line.
std::vector<const char*> keyLineSplits(const char* begin, const char* end, int parts) {
  std::vector<const char*> at;
  const qsizetype size = end - begin;
  for (int k = 1; k < parts; ++k) {
    const char* p = std::max(begin + size / parts * k, at.empty() ? begin : at.back());
    const char* split = nullptr;
    while (p < end) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
      if (!nl || nl + 1 >= end) break;
      if (nl[1] == '[') {
        split = nl + 1;
        break;
      }
      p = nl + 1;
    }
    if (!split) break;
    at.push_back(split);
  }
  return at;
}

} // namespace

bool HiveFile::parseInTwo(const QByteArray& text, const QString& fileName, HiveData* out, QString* error,
                          const std::function<void()>& onThread) {
  return parseInParts(text, fileName, out, error, 2, onThread);
}

namespace {

// One part of a hive text read on a thread of its own, and what it tells of its keys.
struct ReadPart {
  const char* begin = nullptr;
  const char* end = nullptr;
  HiveData data;
  PartInfo info;
  bool read = false;
};

} // namespace

bool HiveFile::parseInParts(const QByteArray& text, const QString& fileName, HiveData* out, QString* error, int parts,
                            const std::function<void()>& onThread) {
  const char* const begin = text.constData();
  const char* const end = begin + text.size();
  const std::vector<const char*> splits = keyLineSplits(begin, end, parts);
  if (splits.empty()) return parse(text, fileName, out, error);
  std::vector<ReadPart> read(splits.size() + 1);
  std::atomic<bool> givenUp{false};
  for (std::size_t k = 0; k < read.size(); ++k) {
    read[k].begin = k ? splits[k - 1] : begin;
    read[k].end = k < splits.size() ? splits[k] : end;
    read[k].info.givenUp = &givenUp;
  }
  const auto readPart = [&](std::size_t k) {
    ReadPart& r = read[k];
    r.read = parsePart(r.begin, r.end, k ? Part::Tail : Part::Head, fileName, &r.data, nullptr, &r.info);
    if (!r.read) givenUp = true;
  };
  {
    std::vector<std::jthread> threads;
    threads.reserve(splits.size());
    std::vector<std::size_t> here{0};
    for (std::size_t k = 1; k < read.size(); ++k) {
      try {
        threads.emplace_back([&, k] {
          // The room first: what OnThread takes then comes from it, in large pages.
          makeRoomForTree(read[k].end - read[k].begin);
          if (onThread) onThread();
          readPart(k);
        });
      } catch (const std::system_error&) {
        here.push_back(k);  // no thread to be had: read here
      }
    }
    for (const std::size_t k : here) readPart(k);
  }
  // A file that does not read is read whole, to say where.
  for (const ReadPart& r : read)
    if (!r.read) return parse(text, fileName, out, error);
  // Each part joins the parts before it as the two halves of a text join: the head so far is
  // what a read of its text alone makes.
  HiveData& head = read[0].data;
  bool inOrder = read[0].info.inOrder;
  RegNode* lastKey = read[0].info.lastKey;
  for (std::size_t k = 1; k < read.size(); ++k) {
    PartInfo& tailInfo = read[k].info;
    RegNode* const tailRoot = read[k].data.root.get();
    if (inOrder && tailInfo.inOrder && lastKey && tailInfo.firstKey && keyBefore(lastKey, tailInfo.firstKey)) {
      // In Wine's order the tail's keys all come after the head's.
      if (!graft(head.root.get(), tailRoot)) return parse(text, fileName, out, error);
      lastKey = tailInfo.lastKey;
    } else {
      std::sort(tailInfo.ownLines.begin(), tailInfo.ownLines.end());
      mergeTail(head.root.get(), tailRoot, tailInfo.ownLines);
      inOrder = false;
    }
  }
  if (head.root->modified == 0) head.root->modified = now();
  *out = std::move(head);
  return true;
}

int HiveFile::partsFor(qsizetype textBytes) {
  if (textBytes < kPartsFrom) return 1;
  int cores = 1;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) cores = std::max(1, CPU_COUNT(&set));
  return int(std::min<qsizetype>({qsizetype(cores), qsizetype(kMaxParts), textBytes / (kPartsFrom / 2)}));
}

void HiveFile::makeRoomForTree(qsizetype textBytes) {
  // Blocks below the program's mmap threshold come from the thread's own heap and grow it in
  // one step each; given back, they stay its room (the program trims a heap only far past it).
  constexpr std::size_t kStep = std::size_t(8) << 20;
  // A tree takes one and a half times its text, keys out of order up to three quarters; past its
  // room a thread's heap grows a page at a time. Room never touched costs nothing.
  const std::size_t want = std::size_t(textBytes) * 2;
  LargePages::askForThreadHeap(want);
  std::vector<void*> blocks;
  for (std::size_t got = 0; got < want; got += kStep) {
    void* block = std::malloc(kStep);
    if (!block) break;
    blocks.push_back(block);
  }
  // The last first: a heap whose neighbour below is still full is not let go while it empties.
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
}

bool HiveFile::load(const QString& path, HiveData* out, QString* error) {
  QByteArray text;
  FileStamp stamp;
  if (readFile(path, &text, &stamp, error) != Read::Done) return false;
  return parse(text, path, out, error);
}


HiveFile::Read HiveFile::readFile(const QString& path, QByteArray* text, FileStamp* stamp, QString* error) {
  auto refuse = [&](Read how, const QString& why) {
    if (error) *error = QStringLiteral("%1: %2").arg(path, why);
    return how;
  };
  // From the hive's own folder: a link is followed only while it stays in that folder.
  int fd = MachineFiles::openInOwnFolder(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0 && errno == ENOENT) {
    // A link to nothing is no missing hive: the hive it names is not there to be made anew.
    const int entry = MachineFiles::openInOwnFolder(path, O_PATH | O_NOFOLLOW);
    if (entry >= 0) {
      ::close(entry);
      errno = ELOOP;
    } else {
      errno = ENOENT;
    }
  }
  if (fd < 0 && (errno == EXDEV || errno == ELOOP))
    return refuse(Read::LinkOut, QStringLiteral("a link that leads out of its folder; not read as a hive"));
  if (fd < 0) {
    const int err = errno;
    return refuse(err == ENOENT ? Read::Missing : Read::Refused,
                  QStringLiteral("cannot read: %1").arg(QString::fromLocal8Bit(std::strerror(err))));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0)
    return refuse(Read::Refused, QStringLiteral("cannot read: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
  if (!S_ISREG(st.st_mode)) return refuse(Read::Refused, QStringLiteral("not a regular file; not read as a hive"));
  const QString tooLarge = QStringLiteral("larger than %1 MiB; not read as a hive").arg(kMaxFileSize >> 20);
  if (st.st_size > kMaxFileSize) return refuse(Read::Refused, tooLarge);
  // Room past the size for the read that finds the end: growing a large text copies it.
  QByteArray bytes = largePageBytes(qsizetype(std::min<qint64>(st.st_size + 65536, kMaxFileSize + 1)));
  qsizetype got = readInParts(fd, bytes.data(), qsizetype(st.st_size));
  if (got < 0)
    return refuse(Read::Refused, QStringLiteral("cannot read: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
  for (;;) {
    // A file that grew since is read on to its end, within the limit.
    if (got == bytes.size()) {
      if (got > kMaxFileSize) return refuse(Read::Refused, tooLarge);
      bytes.resize(got + qsizetype(std::min<qint64>(65536, kMaxFileSize + 1 - got)));
    }
    const ssize_t n = ::pread(fd, bytes.data() + got, std::size_t(bytes.size() - got), off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      return refuse(Read::Refused, QStringLiteral("cannot read: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (n == 0) break;
    got += n;
  }
  bytes.truncate(got);
  *text = std::move(bytes);
  *stamp = stampOf(st);
  return Read::Done;
}

void HiveFile::appendValueLine(QByteArray& out, const RegValue& v) {
  const qsizetype old = out.size();
  out.resize(old + valueLineBound(v));
  char* end = putValueLine<true>(out.data() + old, v);
  out.resize(end - out.constData());
}

namespace {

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
  QByteArray out = largePageBytes(bound);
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

QByteArray HiveFile::serialize(const HiveData& hive) { return serializeHive<true>(hive); }

QByteArray HiveFile::serializeByteWise(const HiveData& hive) { return serializeHive<false>(hive); }

bool HiveFile::serializeTo(const HiveData& hive, const Sink& sink, qsizetype pieceBytes) {
  PieceWriter w(sink, pieceBytes);
  w.took(putHead(w.room(headBound(hive)), hive));
  if (hive.root) {
    std::string path;
    path.reserve(1024);
    streamSubkeys(w, *hive.root, path);
  }
  return w.handOn();
}

bool HiveFile::saveStepFails(SaveStep step) { return injectedFault(step); }

void HiveFile::setSaveFaultInjector(std::function<bool(SaveStep)> injector) {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  g_fault = std::move(injector);
}

bool HiveFile::writeAtomically(const QString& path, const QByteArray& bytes, QString* error,
                               const BeforeRename& beforeRename) {
  return writeAtomically(path, [&](const Sink& sink) { return sink(bytes.constData(), bytes.size()); }, error,
                         beforeRename);
}

bool HiveFile::writeAtomically(const QString& path, const std::function<bool(const Sink&)>& produce, QString* error,
                               const BeforeRename& beforeRename) {
  // Every step works in the hive's folder, opened once (from the prefix's folder when it lies in
  // the machine); the name in it is replaced, never followed.
  const QByteArray name = QFile::encodeName(HostFiles::fileNameOf(path));
  MachineFiles::Fd dir(MachineFiles::openForRead(HostFiles::folderOf(path)));
  const QByteArray tmp = HiveTempFiles::nameFor(name);
  auto fail = [&](const char* step, int err, int fd) {
    if (fd >= 0) ::close(fd);
    if (dir.valid()) MachineFiles::removeEntry(dir.get(), tmp);
    if (error)
      *error = QStringLiteral("%1: %2 failed: %3")
                   .arg(path, QLatin1String(step), QString::fromLocal8Bit(std::strerror(err)));
    return false;
  };
  if (!dir.valid()) return fail("create", errno, -1);
  if (injectedFault(HiveFile::SaveStep::Create)) return fail("create", EIO, -1);
  int fd = MachineFiles::openBeneath(dir.get(), tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) return fail("create", errno, -1);
  // A write that stops halfway through the first piece, as on a full disk.
  bool cut = injectedFault(HiveFile::SaveStep::Write);
  int writeError = 0;
  // The disk is set to work on what was written while the rest is still made, so the sync at
  // the end has less left to wait for.
  constexpr off_t kWriteBehind = off_t(8) << 20;
  off_t written = 0, started = 0;
  const bool produced = produce([&](const char* p, qsizetype left) {
    if (writeError) return false;
    if (cut) left /= 2;
    while (left > 0) {
      ssize_t n = ::write(fd, p, std::size_t(left));
      if (n < 0) {
        if (errno == EINTR) continue;
        writeError = errno;
        return false;
      }
      p += n;
      left -= n;
      written += n;
    }
    if (written - started >= kWriteBehind) {
      ::sync_file_range(fd, started, written - started, SYNC_FILE_RANGE_WRITE);
      started = written;
    }
    if (cut) writeError = ENOSPC;
    return !writeError;
  });
  if (cut && !writeError) writeError = ENOSPC;
  if (writeError) return fail("write", writeError, fd);
  if (!produced) {
    // The old file already holds it.
    ::close(fd);
    MachineFiles::removeEntry(dir.get(), tmp);
    return true;
  }
  // The old file's owner, group and mode, also where a link stood that stays in the folder (its
  // file's, read and never changed); 0644 for a new one.
  if (!MachineFiles::readyToReplace(fd, dir.get(), name, 0644, true, true)) return fail("create", errno, fd);
  if (injectedFault(HiveFile::SaveStep::Sync) || ::fsync(fd) != 0) return fail("sync", errno ? errno : EIO, fd);
  struct stat made {};
  if (beforeRename && ::fstat(fd, &made) != 0) return fail("stat", errno, fd);
  if (::close(fd) != 0) return fail("close", errno, -1);
  if (beforeRename && !beforeRename(stampOf(made))) return fail("rename", EAGAIN, -1);
  if (injectedFault(HiveFile::SaveStep::Rename) || !MachineFiles::renameEntry(dir.get(), tmp, name, true))
    return fail("rename", errno ? errno : EIO, -1);
  // Make the rename itself durable.
  ::fsync(dir.get());
  return true;
}

} // namespace platform
