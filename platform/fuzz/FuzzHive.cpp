// Hive text: the whole read, the byte-wise read and the read in two halves give the same tree
// (every list sorted), the same export, and an export that reads back as itself; a store with
// its lookup caches answers every open and read as the store without them.
#include "platform/HiveFile.h"
#include "platform/RegistryStore.h"
#include "platform/fuzz/FuzzDriver.h"
#include "platform/tests/PrefixHives.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>

using namespace platform;

namespace {

// Walks up the parent links and stops at the node without a parent, so the root's own name is left
// out: key B below A gives \A\B, and the root gives an empty path.
QByteArray describe(const RegNode* n) {
  QByteArray path;
  for (; n && n->parent; n = n->parent) path.prepend("\\" + n->name.toUtf8());
  return path;
}

// Compares two nodes and then their subkeys pairwise by position. The list sizes are checked
// first, which keeps every index into b in range below.
void sameTree(const RegNode& a, const RegNode& b) {
  if (a.name != b.name || a.modified != b.modified || a.hasClass != b.hasClass || a.className != b.className ||
      a.isLink != b.isLink || a.values.size() != b.values.size() || a.subkeys.size() != b.subkeys.size())
    fuzz::fail("the reads differ at a key", describe(&a) + " / " + describe(&b));
  for (std::size_t i = 0; i < a.values.size(); ++i) {
    const RegValue &x = a.values[i], &y = b.values[i];
    if (x.name != y.name || x.type != y.type || x.data != y.data)
      fuzz::fail("the reads differ at a value", describe(&a) + " " + x.name.toUtf8());
    // Demanding strictly rising names rejects duplicates as well as disorder. Checking a is
    // enough, because b's value names were just found equal.
    if (i && regNameCompare(a.values[i - 1].name, x.name) >= 0) fuzz::fail("values out of order", describe(&a));
  }
  for (std::size_t i = 0; i < a.subkeys.size(); ++i) {
    // Both sides are checked here, since the subkeys' names are not compared until the recursion
    // below.
    if (i && (regNameCompare(a.subkeys[i - 1]->name, a.subkeys[i]->name) >= 0 ||
              regNameCompare(b.subkeys[i - 1]->name, b.subkeys[i]->name) >= 0))
      fuzz::fail("subkeys out of order", describe(&a));
    // Checked before descending, because describe() follows these links when a deeper comparison
    // fails.
    if (a.subkeys[i]->parent != &a || b.subkeys[i]->parent != &b) fuzz::fail("a subkey's parent is wrong", describe(&a));
    sameTree(*a.subkeys[i], *b.subkeys[i]);
  }
}

// Keys without a time of their own get the time of the read; the reads run one after the other.
void settleReadTimes(RegNode& n, win::FILETIME64 readStart) {
  // Any time at or after the start is flattened to it: with a start of 100, keys stamped 103 and
  // 107 both become 100 while 90 stays. Without this, reads of the same text would differ only by
  // when they ran.
  if (n.modified >= readStart) n.modified = readStart;
  for (const auto& s : n.subkeys) settleReadTimes(*s, readStart);
}

void sameHive(const HiveData& a, const HiveData& b, const char* which) {
  if (a.arch != b.arch || a.headerComments != b.headerComments) fuzz::fail(which, "header");
  // The exports are compared before the trees so that a failure shows the first differing line.
  // value(i) gives an empty array past the end of the shorter list, so no bounds check is needed.
  const QList<QByteArray> la = HiveFile::serialize(a).split('\n'), lb = HiveFile::serialize(b).split('\n');
  for (qsizetype i = 0; i < std::max(la.size(), lb.size()); ++i)
    if (la.value(i) != lb.value(i)) fuzz::fail(which, "export differs:\n" + la.value(i) + "\n" + lb.value(i));
  sameTree(*a.root, *b.root);
}

// Key paths below the root (at most a few hundred), with names to read in each.
void collect(const RegNode& n, const QString& path, QList<QPair<QString, QStringList>>& out) {
  // Tested on entry to each key, so the list stops at 300 entries, taken depth first with a parent
  // ahead of its subkeys.
  if (out.size() >= 300) return;
  // Besides the real names, each in its own and in upper case, every key is asked for its default
  // value (the empty name) and for a name it is not expected to have.
  QStringList names{QString(), QStringLiteral("missing value")};
  for (const RegValue& v : n.values) names << v.name << v.name.toUpper();
  out.append({path, names});
  for (const auto& s : n.subkeys) collect(*s, path.isEmpty() ? s->name : path + u'\\' + s->name, out);
}

void sameAnswers(const QByteArray& text, const HiveData& hive) {
  static QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("system.reg"));
  {
    // Closed at the end of the block, so the whole text is on file before either store loads it.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size()) fuzz::fail("cannot write");
  }
  RegistryStore cached, plain;
  // The caches are turned off before loading, so that plain never answers from them. Everything
  // else about the two stores is the same.
  plain.setLookupCaches(false);
  QString error;
  if (!cached.loadHive(RegistryStore::SystemHive, path, true, &error) ||
      !plain.loadHive(RegistryStore::SystemHive, path, true, &error))
    fuzz::fail("a hive that reads does not load", error.toUtf8());
  QList<QPair<QString, QStringList>> keys;
  collect(*hive.root, QString(), keys);
  // A path whose parent is missing too, so that failed opens are compared at more than one depth.
  keys.append({QStringLiteral("no such key\\below"), {QString()}});
  // The second round repeats every question once the first has had the chance to fill the caches,
  // so a wrong remembered answer shows up as a difference.
  for (int round = 0; round < 2; ++round) {
    for (const auto& [key, names] : keys) {
      // Each key is opened as spelled, in lower case, and with a subkey name added that normally
      // does not exist. Failed opens count as answers: their codes must agree as well.
      for (const QString& spelling : QStringList{key, key.toLower(), key + QStringLiteral("\\missing")}) {
        RegistryStore::KeyRef a, b;
        const auto ra = cached.openRootKey(win::HKEY_LOCAL_MACHINE, spelling, win::KEY_READ | win::KEY_WOW64_64KEY, &a);
        const auto rb = plain.openRootKey(win::HKEY_LOCAL_MACHINE, spelling, win::KEY_READ | win::KEY_WOW64_64KEY, &b);
        if (ra != rb) fuzz::fail("opens differ", spelling.toUtf8());
        if (ra != win::ERROR_SUCCESS) continue;
        for (const QString& name : names) {
          // Asked twice in a row, so a value just looked up is read again at once. Type and data
          // start out zero and empty, so what a failed query leaves in them is compared too.
          for (int again = 0; again < 2; ++again) {
            win::DWORD ta = 0, tb = 0;
            QByteArray da, db;
            const auto va = cached.queryValue(a, name, &ta, &da);
            const auto vb = plain.queryValue(b, name, &tb, &db);
            if (va != vb || ta != tb || da != db) fuzz::fail("reads differ", spelling.toUtf8() + " " + name.toUtf8());
          }
        }
      }
    }
  }
}

} // namespace

namespace fuzz {

// The second seed packs the syntax forms together: time, class and link lines, escapes, a hex
// value continued on a second line, and typed strings. Its \\0 is a backslash and a digit in the
// hive text, not a NUL, so the literal is not cut short there.
QList<QByteArray> seeds() {
  return {
      QByteArray(prefixhives::kSystemReg),
      QByteArray("WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n"
                 "\n[A] 1600000000\n#time=1d62dbeb2d34487\n@=\"default\"\n\"s\"=\"a \\\"q\\\" \\\\ \\x263a\\0\"\n"
                 "\n[A\\\\B] 1600000001\n#class=\"cls\"\n\"h\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\n"
                 "  16,17,18\n\"e\"=str(2):\"%SystemRoot%\"\n\"m\"=hex(7):61,00,00,00,00,00\n"
                 "\n[A\\\\C] 1600000002\n#link\n\"SymbolicLinkValue\"=hex(6):5c,00,52,00\n"
                 "\n[D\\\\E\\\\F] 1600000003\n\"d\"=dword:0000ffff\n"),
      // Keys out of Wine's order, as appended by another tool, one in another spelling.
      QByteArray("WINE REGISTRY Version 2\n\n[C\\\\{B2}] 1600000000\n@=\"b\"\n\n[C\\\\{D4}\\\\In] 1600000001\n@=\"d\"\n"
                 "\n[C\\\\{A1}] 1600000002\n\"v\"=dword:1\n\n[c\\\\{b2}\\\\In] 1600000003\n\n[C\\\\{C3}] 1600000004\n"
                 "\n[C] 1600000005\n\"x\"=\"y\"\n\n[C\\\\{A0}] 1600000006\n"),
  };
}

} // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
  // Taken before the first read, so any time a read fills in from the clock is no earlier.
  // settleReadTimes depends on that order.
  const win::FILETIME64 readStart = HiveFile::now();
  HiveData whole, bytes, halves;
  QString wholeError, bytesError, halvesError;
  // Every read gets the same file name, so that error texts can be compared word for word.
  const bool wholeRead = HiveFile::parse(text, QStringLiteral("h.reg"), &whole, &wholeError);
  const bool bytesRead = HiveFile::parseByteWise(text, QStringLiteral("h.reg"), &bytes, &bytesError);
  const bool halvesRead = HiveFile::parseInTwo(text, QStringLiteral("h.reg"), &halves, &halvesError);
  if (wholeRead != bytesRead || wholeError != bytesError) fuzz::fail("byte-wise read differs", bytesError.toUtf8());
  if (wholeRead != halvesRead || wholeError != halvesError) fuzz::fail("read in two differs", halvesError.toUtf8());
  // In more parts, the count from the input so that every count is tried.
  const int parts = 3 + int(size % 4);
  HiveData inParts;
  QString partsError;
  // The part count of 3 + size % 4 ranges from 3 to 6: an input of 10 bytes is read in 5 parts. It
  // depends on the input alone, so a saved crash runs again with the same split.
  const bool partsRead = HiveFile::parseInParts(text, QStringLiteral("h.reg"), &inParts, &partsError, parts);
  if (wholeRead != partsRead || wholeError != partsError) fuzz::fail("read in parts differs", partsError.toUtf8());
  // Refusing an input is a valid outcome once all the reads have refused it with the same error.
  // The trees are used only past this point.
  if (!wholeRead) return 0;
  // Must come before the comparisons, which include each key's time, and before the export that is
  // saved below.
  for (HiveData* h : {&whole, &bytes, &halves, &inParts}) settleReadTimes(*h->root, readStart);
  sameHive(whole, bytes, "byte-wise read");
  sameHive(whole, halves, "read in two");
  sameHive(whole, inParts, "read in parts");
  const QByteArray saved = HiveFile::serialize(whole);
  HiveData again;
  QString error;
  if (!HiveFile::parse(saved, QStringLiteral("h.reg"), &again, &error)) fuzz::fail("the export does not read", error.toUtf8());
  if (const QByteArray back = HiveFile::serialize(again); back != saved) {
    const QList<QByteArray> la = saved.split('\n'), lb = back.split('\n');
    for (qsizetype i = 0; i < std::max(la.size(), lb.size()); ++i)
      if (la.value(i) != lb.value(i))
        fuzz::fail("the export does not read back as itself", la.value(i - 1) + "\n" + la.value(i) + "\n" + lb.value(i));
  }
  // The stores load the export rather than the raw input, while the keys and names to ask for come
  // from the tree it was made from.
  sameAnswers(saved, whole);
  return 0;
}
