#include "platform/fuzz/FuzzDriver.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace fuzz {

namespace {

QByteArray g_input;

// Bytes that steer the formats' parsers: brackets, quotes, escapes, separators, line ends.
constexpr char kSteering[] = "[]\\\"=,:@#;-\r\n\t x0123456789abcdefABCDEF(){}";
const char* const kTokens[] = {"hex:", "hex(7):", "hex(2):", "dword:", "str(2):\"", "\\x", "\\\\", "#time=",
                               "#class=\"", "#link", "#arch=win64", "\\\n  ", "=-", "[-", "@=", "\xEF\xBB\xBF",
                               "\xFF\xFE", "\xC3\xA9", "\xE2\x9C\x93", "\\ufeff", "\x00"};

QByteArray mutate(const QByteArray& in, const QList<QByteArray>& pool, std::mt19937_64& rng) {
  QByteArray s = in;
  auto pick = [&](std::size_t n) { return n ? std::size_t(rng() % n) : 0; };
  const int steps = 1 + int(rng() % 6);
  for (int k = 0; k < steps; ++k) {
    const qsizetype size = s.size();
    switch (rng() % 10) {
    case 0:  // flip a bit
      if (size) s[qsizetype(pick(std::size_t(size)))] ^= char(1 << (rng() % 8));
      break;
    case 1:  // a steering byte in place of another
      if (size) s[qsizetype(pick(std::size_t(size)))] = kSteering[pick(sizeof kSteering - 1)];
      break;
    case 2:  // a steering byte put in
      s.insert(qsizetype(pick(std::size_t(size) + 1)), kSteering[pick(sizeof kSteering - 1)]);
      break;
    case 3: {  // a token put in
      const char* t = kTokens[pick(std::size(kTokens))];
      s.insert(qsizetype(pick(std::size_t(size) + 1)), QByteArray(t, qsizetype(std::max<std::size_t>(1, std::strlen(t)))));
      break;
    }
    case 4:  // a stretch taken out
      if (size) {
        const qsizetype at = qsizetype(pick(std::size_t(size)));
        s.remove(at, qsizetype(1 + pick(std::size_t(std::min<qsizetype>(64, size - at)))));
      }
      break;
    case 5: {  // a line repeated elsewhere
      const QList<QByteArray> lines = s.split('\n');
      if (lines.size() > 1) {
        const QByteArray line = lines.at(qsizetype(pick(std::size_t(lines.size()))));
        const qsizetype at = s.indexOf('\n', qsizetype(pick(std::size_t(size))));
        s.insert(at < 0 ? size : at + 1, line + '\n');
      }
      break;
    }
    case 6: {  // two lines swapped
      QList<QByteArray> lines = s.split('\n');
      if (lines.size() > 2) {
        lines.swapItemsAt(qsizetype(pick(std::size_t(lines.size()))), qsizetype(pick(std::size_t(lines.size()))));
        s = lines.join('\n');
      }
      break;
    }
    case 7: {  // a piece of another input spliced in
      const QByteArray& other = pool.at(qsizetype(pick(std::size_t(pool.size()))));
      if (!other.isEmpty()) {
        const qsizetype from = qsizetype(pick(std::size_t(other.size())));
        s.insert(qsizetype(pick(std::size_t(size) + 1)), other.mid(from, qsizetype(1 + pick(256))));
      }
      break;
    }
    case 8:  // cut short
      if (size) s.truncate(qsizetype(pick(std::size_t(size) + 1)));
      break;
    default:  // a stretch repeated
      if (size) {
        const qsizetype at = qsizetype(pick(std::size_t(size)));
        const QByteArray piece = s.mid(at, qsizetype(1 + pick(32)));
        s.insert(at, piece.repeated(qsizetype(1 + pick(40))));
      }
      break;
    }
  }
  return s.left(1 << 20);
}

} // namespace

void fail(const char* what, const QByteArray& detail) {
  std::fprintf(stderr, "fuzz property failed: %s\n%s\n", what, detail.left(2000).constData());
#ifndef TRV_LIBFUZZER  // libFuzzer keeps the input itself
  const QByteArray name = qEnvironmentVariableIsSet("TRV_FUZZ_CRASH_FILE") ? qgetenv("TRV_FUZZ_CRASH_FILE")
                                                                           : QByteArray("fuzz-crash.bin");
  QFile f(QString::fromLocal8Bit(name));
  if (f.open(QIODevice::WriteOnly)) f.write(g_input);
  std::fprintf(stderr, "input written to %s\n", name.constData());
#endif
  std::abort();
}

} // namespace fuzz

#ifndef TRV_LIBFUZZER
// Usage: <target> [--runs N] [--seed S] [files...]: the files run first, as they are (a saved
// crash, a corpus); then N mutated inputs from the seeds and the inputs kept along the way.
// <target> --write-seeds FOLDER writes the seeds as files, a corpus for libFuzzer.
int main(int argc, char** argv) {
  long long runs = 2000;
  unsigned long long seed = 1;
  QList<QByteArray> files;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::atoll(argv[++i]);
    else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 10);
    else if (!std::strcmp(argv[i], "--write-seeds") && i + 1 < argc) {
      const QList<QByteArray> seeds = fuzz::seeds();
      for (qsizetype k = 0; k < seeds.size(); ++k) {
        QFile f(QString::fromLocal8Bit(argv[i + 1]) + QStringLiteral("/seed%1").arg(k));
        if (!f.open(QIODevice::WriteOnly) || f.write(seeds.at(k)) != seeds.at(k).size()) return 2;
      }
      return 0;
    } else {
      QFile f(QString::fromLocal8Bit(argv[i]));
      if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[i]);
        return 2;
      }
      files << f.readAll();
    }
  }
  auto run = [](const QByteArray& input) {
    fuzz::g_input = input;
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.constData()), std::size_t(input.size()));
  };
  for (const QByteArray& f : std::as_const(files)) run(f);
  QList<QByteArray> pool = fuzz::seeds();
  for (const QByteArray& s : std::as_const(pool)) run(s);
  std::mt19937_64 rng(seed);
  for (long long i = 0; i < runs; ++i) {
    const QByteArray& base = pool.at(qsizetype(rng() % std::size_t(pool.size())));
    const QByteArray input = fuzz::mutate(base, pool, rng);
    run(input);
    // Some inputs stay as bases, so changes pile up over the run.
    if (rng() % 8 == 0) {
      if (pool.size() < 256) pool << input;
      else pool[qsizetype(rng() % 256)] = input;
    }
  }
  std::printf("%lld inputs, seed %llu: every property held\n", runs + qsizetype(files.size()), seed);
  return 0;
}
#endif
