// The reader of LevelDB keys on stores laid out by hand as LevelDB writes them: logs cut into
// blocks, torn at the end, tables stored plain and as Snappy, and the hosts web storage names.
#include "cleaners/internet/nogui_IC2_LevelDB.h"
#include "cleaners/tests/InternetCleanerTestKit.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace ictest;
namespace L = nogui_IC2_LevelDB;

namespace {

QList<QByteArray> logKeys(const QByteArray& log, bool* ok) {
  QList<QByteArray> keys;
  *ok = L::ReadLogKeys(log, &keys);
  return keys;
}

// Batches whole, across blocks, with deletions; a crash's torn tail loses only its own batch.
TEST(LevelDbKeys, LogsGiveEveryKeyOfTheirBatches) {
  const QByteArray large(70000, 'v');  // spans three blocks: first, middle and last pieces
  const QByteArray log = LevelDbLog({LevelDbBatch(1, {{"a", QByteArray("1")}, {"gone", std::nullopt}}),
                                     LevelDbBatch(3, {{"big", large}}), LevelDbBatch(4, {{"z", QByteArray("2")}})});
  ASSERT_GT(log.size(), 2 * 32768);
  bool ok = false;
  EXPECT_EQ(logKeys(log, &ok), (QList<QByteArray>{"a", "gone", "big", "z"}));
  EXPECT_TRUE(ok);
  // Cut inside the last batch, or inside a piece of the large one: what came before stands.
  const qsizetype lastStart = log.size() - (7 + LevelDbBatch(4, {{"z", QByteArray("2")}}).size());
  EXPECT_EQ(logKeys(log.left(lastStart + 9), &ok), (QList<QByteArray>{"a", "gone", "big"}));
  EXPECT_TRUE(ok);
  EXPECT_EQ(logKeys(log.left(40000), &ok), (QList<QByteArray>{"a", "gone"}));
  EXPECT_TRUE(ok);
  // A store of nothing, and zeroes a writer left ahead of itself.
  EXPECT_TRUE(logKeys(QByteArray(), &ok).isEmpty());
  EXPECT_TRUE(ok);
  EXPECT_EQ(logKeys(LevelDbLog({LevelDbBatch(1, {{"k", QByteArray("v")}})}) + QByteArray(100, '\0'), &ok),
            QList<QByteArray>{"k"});
  EXPECT_TRUE(ok);

  struct Bad {
    const char* what;
    QByteArray log;
  } bad[] = {
      {"unknown piece type", [] {
         QByteArray l = LevelDbLog({LevelDbBatch(1, {{"k", QByteArray("v")}})});
         l[6] = 9;
         return l;
       }()},
      {"a middle piece without a first", [] {
         QByteArray l = LevelDbLog({LevelDbBatch(1, {{"k", QByteArray("v")}})});
         l[6] = 3;
         return l;
       }()},
      {"a batch counting more records than it holds", [] {
         QByteArray b = LevelDbBatch(1, {{"k", QByteArray("v")}});
         b[8] = 2;
         return LevelDbLog({b});
       }()},
      {"a record tag that is neither value nor deletion", [] {
         QByteArray b = LevelDbBatch(1, {{"k", QByteArray("v")}});
         b[12] = 7;
         return LevelDbLog({b});
       }()},
  };
  for (const Bad& b : bad) {
    logKeys(b.log, &ok);
    EXPECT_FALSE(ok) << b.what;
  }
}

TEST(LevelDbKeys, TablesPlainAndSnappyGiveTheirUserKeys) {
  QList<std::pair<QByteArray, QByteArray>> entries;
  QList<QByteArray> expected;
  for (int i = 0; i < 40; ++i) {  // shared prefixes and restarts
    const QByteArray key = "_https://site" + QByteArray::number(i).rightJustified(2, '0') + ".example";
    entries << std::pair{key, QByteArray(100, 'x')};
    expected << key;
  }
  for (char compression : {0, 1}) {
    QList<QByteArray> keys;
    EXPECT_TRUE(L::ReadTableKeys(LevelDbTable(entries, compression), &keys)) << int(compression);
    EXPECT_EQ(keys, expected) << int(compression);
  }
  const QByteArray table = LevelDbTable(entries, 1);
  struct Bad {
    const char* what;
    QByteArray table;
  } bad[] = {
      {"too short", table.left(40)},
      {"no table magic", table.chopped(1) + 'x'},
      {"a compression this reader does not know", LevelDbTable(entries, 2)},
      {"a block cut off by the file's end", table.mid(table.size() - 48).prepend(table.left(20))},
  };
  for (const Bad& b : bad) {
    QList<QByteArray> keys;
    EXPECT_FALSE(L::ReadTableKeys(b.table, &keys)) << b.what;
  }
}

TEST(LevelDbKeys, SnappyLiteralsCopiesAndRuns) {
  struct Case {
    const char* what;
    QByteArray stream;
    QByteArray expected;  // empty: refused
  } cases[] = {
      // "abcd", then a copy of 4 at offset 4 (one-byte offset form).
      {"one-byte offset", QByteArray::fromHex("08" "0c" "61626364" "0104"), "abcdabcd"},
      // "ab", then a run: 6 bytes copied from offset 2 overlap what they write.
      {"overlapping run", QByteArray::fromHex("08" "04" "6162" "0902"), "abababab"},
      // A copy with a two-byte offset (length 3) and one with a four-byte offset (length 2).
      {"two- and four-byte offsets", QByteArray::fromHex("08" "08" "78797a" "0a0300" "0703000000"), "xyzxyzxy"},
      // A literal of 60 bytes takes the one-byte length form.
      {"long literal", QByteArray::fromHex("3c" "f03b") + QByteArray(60, 'q'), QByteArray(60, 'q')},
      {"copy before any output", QByteArray::fromHex("04" "0104"), {}},
      {"offset beyond the output", QByteArray::fromHex("06" "04" "6162" "0105"), {}},
      {"more than announced", QByteArray::fromHex("02" "08" "616263"), {}},
      {"less than announced", QByteArray::fromHex("05" "08" "616263"), {}},
      {"literal cut short", QByteArray::fromHex("05" "10" "6162"), {}},
  };
  for (const Case& c : cases) {
    QByteArray out;
    const bool ok = L::SnappyUncompress(c.stream, &out);
    EXPECT_EQ(ok, !c.expected.isEmpty()) << c.what;
    if (ok) {
      EXPECT_EQ(out, c.expected) << c.what;
    }
  }
}

TEST(LevelDbKeys, WebStorageKeysNameTheirHosts) {
  struct Case {
    QByteArray key;
    QStringList hosts;
  } cases[] = {
      {QByteArray("_https://Shop.Example\0\x01k", 24), {u"shop.example"_s}},
      {"_http://zebra.test:8080", {u"zebra.test"_s}},
      {"META:https://a.example", {u"a.example"_s}},
      {"METAACCESS:http://b.example:81", {u"b.example"_s}},
      // A third party's storage names its top-level site too.
      {"_https://widget.example/^0https://news.example", {u"news.example"_s, u"widget.example"_s}},
      {"_http://[::1]:8000", {u"[::1]"_s}},
      {"VERSION", {}},
      {"_file://", {}},
      {"https://not.a.key.example", {}},
  };
  for (const Case& c : cases) {
    QStringList hosts = L::WebStorageHosts(c.key).values();
    hosts.sort();
    EXPECT_EQ(hosts, c.hosts) << c.key.toStdString();
  }
}

} // namespace
