#include "platform/HiveParser.h"

#include "platform/HiveChars.h"
#include "platform/HiveLooseKeys.h"
#include "platform/HiveRepeats.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace hive {

namespace {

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

} // namespace

bool parsePart(const char* begin, const char* end, Part part, const QString& fileName, HiveData* out, QString* error,
               PartInfo* info, bool blocks) {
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
  // The keys along the last key line, each with where its name ends in the line, and the line,
  // kept once keys come out of Wine's order.
  struct Step {
    std::size_t end;
    RegNode* node;
  };
  std::vector<Step> steps;
  std::u16string prevPath;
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
  repeats->setPooled(blocks);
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
      // Out of Wine's order, a key line starts with keys of the line before more often than not
      // (the same vendor's keys, the class list): those steps are taken over from it instead of
      // looked up again, each a look at a table in memory not touched for a while.
      std::size_t same = 0;
      if (!loose.empty()) {
        const std::size_t upTo = std::min(n, prevPath.size());
        std::size_t common = 0;
        while (common < upTo && s[common] == prevPath[common]) ++common;
        while (same < steps.size() && steps[same].end <= common && (steps[same].end == n || s[steps[same].end] == u'\\'))
          ++same;
        if (same) {
          node = steps[same - 1].node;
          i = steps[same - 1].end + 1;
          ordered = false;
        }
      }
      steps.resize(same);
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
          steps.push_back({j, node});
        }
        i = j + 1;
      }
      if (!loose.empty()) prevPath.assign(s, n);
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

} // namespace hive

bool HiveFile::parse(const QByteArray& text, const QString& fileName, HiveData* out, QString* error) {
  return hive::parsePart(text.constData(), text.constData() + text.size(), hive::Part::Whole, fileName, out, error, nullptr);
}

bool HiveFile::parseByteWise(const QByteArray& text, const QString& fileName, HiveData* out, QString* error) {
  return hive::parsePart(text.constData(), text.constData() + text.size(), hive::Part::Whole, fileName, out, error, nullptr, false);
}

} // namespace platform
