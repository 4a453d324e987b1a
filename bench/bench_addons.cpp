// The add-on search over five Chromium profiles with 40 extensions each, two Firefox profiles
// with 150 add-ons each and 100 Internet Explorer entries, against one `jq` process reading
// the same JSON files; and a removal's edit of a 2 MB Preferences file against `jq 'del(...)'`.
#include "bench/BenchFigures.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "management/addons/nogui_Toolbars.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <memory>
#include <sys/resource.h>

namespace {

// CPU time (user and system) of the finished child processes so far, in ms: the jq runs'
// own CPU time, which the benchmark's CPU column (this process only) leaves out.
double childCpuMs() {
  // Only children that have ended and been waited for are counted here, so a reading is complete
  // only after waitForFinished() has seen the process end.
  struct rusage u {};
  ::getrusage(RUSAGE_CHILDREN, &u);
  // Seconds and microseconds are summed apart and both brought to ms: 3 s and 750,000 us give 3000
  // + 750 = 3750.
  return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

const QString kSid = QStringLiteral("S-1-5-21-1111111111-2222222222-3333333333-1001");

// Both numbers are padded in decimal: clsid(2, 7) is {00000002-0000-0000-0000-000000000007}. Kind
// keeps toolbars (1), helpers (2) and controls (3) apart where they share the same n.
QString clsid(int kind, int n) {
  return QStringLiteral("{%1-0000-0000-0000-%2}").arg(kind, 8, 10, QLatin1Char('0')).arg(n, 12, 10, QLatin1Char('0'));
}

// 40 toolbars, 30 helper objects and 30 ActiveX controls, each with its class and server.
testkit::TestMachineOptions ieEntries() {
  testkit::TestMachineOptions o;
  QString sys, user;
  // Two strings given to one arg() fill %1 (in both key lines) and %2, and the number given next
  // fills %3. Four backslashes here are two in the hive's text, which stand for one.
  const QString classes = QStringLiteral("[Software\\\\Classes\\\\CLSID\\\\%1] 1700000000\n@=\"%2\"\n"
                                         "[Software\\\\Classes\\\\CLSID\\\\%1\\\\InprocServer32] 1700000000\n"
                                         "@=\"C:\\\\Addons\\\\addon%3.dll\"\n");
  sys += QStringLiteral("[Software\\\\Microsoft\\\\Internet Explorer\\\\Toolbar] 1700000000\n");
  // A value belongs to the key line last seen above it, so all 40 values are written under Toolbar
  // before the first class section opens. One loop for both would put the later values under
  // InprocServer32 keys.
  for (int n = 0; n < 40; ++n)
    sys += u'"' + clsid(1, n) + QStringLiteral("\"=\"\"\n");
  for (int n = 0; n < 40; ++n)
    sys += classes.arg(clsid(1, n), QStringLiteral("Toolbar %1").arg(n)).arg(n);
  for (int n = 0; n < 30; ++n) {
    sys += QStringLiteral("[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\explorer\\\\Browser Helper Objects\\\\%1] 1700000000\n")
               .arg(clsid(2, n));
    // The offsets keep the DLL names apart: toolbars use 0 to 39, helpers 100 to 129, controls 200
    // to 229.
    sys += classes.arg(clsid(2, n), QStringLiteral("Helper %1").arg(n)).arg(100 + n);
  }
  for (int n = 0; n < 30; ++n) {
    // A control is listed in the user's hive, while its class goes to the system hive like the
    // others.
    user += QStringLiteral("[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Ext\\\\Stats\\\\%1\\\\iexplore] 1700000000\n")
                .arg(clsid(3, n));
    sys += classes.arg(clsid(3, n), QStringLiteral("Control %1").arg(n)).arg(200 + n);
  }
  o.systemReg = sys;
  o.userReg = user;
  return o;
}

// Three letters and 29 times p make 32 characters. Profile 1 with n 18 gives b, then 18 / 16 = 1
// as b and 18 % 16 = 2 as c: "bbc" and the p's. Profile and n / 16 must stay below 26 to remain
// letters.
QString extensionId(int profile, int n) {
  QString id;
  for (int v : {profile, n / 16, n % 16})
    id += QChar(u'a' + v);
  return id + QString(29, u'p');
}

// The global user SID is set for as long as a Fixture lives, so two must not overlap: the first to
// end would clear it for the other.
struct Fixture {
  std::unique_ptr<testkit::TestMachine> machine;
  QStringList jsonFiles;  // host paths of every JSON file the search reads

  Fixture() {
    machine = std::make_unique<testkit::TestMachine>(ieEntries());
    global::InteractiveUserSID = kSid;
    quib_apptools2::Detect();
    const QString local = Get_LocalAppDataFolder();
    const QString roaming = Get_AppDataFolder();
    // The paths are joined without a separator, so both folders are expected to end in a
    // backslash.
    const QStringList chromium = {
        local + QStringLiteral("Google\\Chrome\\User Data\\Default\\Extensions\\"),
        local + QStringLiteral("Google\\Chrome\\User Data\\Profile 1\\Extensions\\"),
        local + QStringLiteral("Microsoft\\Edge\\User Data\\Default\\Extensions\\"),
        local + QStringLiteral("Microsoft\\Edge\\User Data\\Profile 1\\Extensions\\"),
        roaming + QStringLiteral("Opera Software\\Opera Stable\\Extensions\\"),
    };
    for (int p = 0; p < chromium.size(); ++p) {
      for (int n = 0; n < 40; ++n) {
        const QString folder = chromium[p] + extensionId(p, n) + QStringLiteral("\\1.0.") + QString::number(n) + QStringLiteral("_0\\");
        // Half name themselves through their locale files, as most shipped extensions do.
        const bool localized = n % 2 == 0;
        // The __MSG_ names must match the keys of the messages.json written below. In the other
        // half a single arg(n) fills both %1.
        const QByteArray manifest =
            localized ? QByteArray(R"({"manifest_version":3,"name":"__MSG_appName__","description":"__MSG_appDesc__",)"
                                   R"("default_locale":"en","version":"1.0","author":"Maker"})")
                      : QStringLiteral(R"({"manifest_version":3,"name":"Extension %1","description":"Does %1",)"
                                       R"("version":"1.0","author":"Maker"})")
                            .arg(n)
                            .toUtf8();
        write(folder + QStringLiteral("manifest.json"), manifest);
        if (localized)
          write(folder + QStringLiteral("_locales\\en\\messages.json"),
                QStringLiteral(R"({"appName":{"message":"Localized %1"},"appDesc":{"message":"Text %1"}})").arg(n).toUtf8());
      }
    }
    for (int p = 0; p < 2; ++p) {
      const QString profile = roaming + QStringLiteral("Mozilla\\Firefox\\Profiles\\p%1.default\\").arg(p);
      // JSON needs each backslash of a path doubled; the unescaped profile is still needed for
      // writing the files.
      const QString esc = QString(profile).replace(u'\\', QStringLiteral("\\\\"));
      QStringList addons;
      for (int n = 0; n < 150; ++n) {
        const QString file = QStringLiteral("extensions\\addon%1@bench.xpi").arg(n);
        // Written past write() on purpose: an .xpi is no JSON and must stay out of the list given
        // to jq.
        machine->writeFile(profile + file, "PK");
        addons << QStringLiteral(R"({"id":"addon%1@bench","type":"extension","active":true,"version":"1.%1",)"
                                 R"("path":"%2%3","defaultLocale":{"name":"Add-on %1","creator":"Maker","description":"Adds %1"}})")
                      .arg(n)
                      .arg(esc, QString(file).replace(u'\\', QStringLiteral("\\\\")));
      }
      write(profile + QStringLiteral("extensions.json"),
            (QStringLiteral(R"({"schemaVersion":35,"addons":[)") + addons.join(u',') + QStringLiteral("]}")).toUtf8());
    }
  }
  // The body runs before the members are destroyed, so the SID is cleared while the machine still
  // exists.
  ~Fixture() { global::InteractiveUserSID.clear(); }

  // Every JSON file goes through here, which keeps jq's list equal to what was written: 200
  // manifests, 100 locale files and 2 extensions.json, 302 in all.
  void write(const QString& windowsPath, const QByteArray& data) {
    machine->writeFile(windowsPath, data);
    jsonFiles << machine->hostPath(windowsPath);
  }
};

void BM_Addons_SearchAll(benchmark::State& state) {
  Fixture f;
  std::size_t items = 0;
  // A new object each round makes every search start from an empty one; its construction and
  // destruction are timed too.
  for (auto _ : state) {
    TToolBars m;
    m.Search_all();
    items = m.Items.size();
  }
  bench::work(state, "items", double(items));
  // Five profiles of 40, two of 150 and 100 registry entries make 600. More is accepted, fewer
  // means that a source was missed.
  if (items < 200 + 300 + 100)
    state.SkipWithError("not every add-on listed");
}
BENCHMARK(BM_Addons_SearchAll)->Unit(benchmark::kMillisecond);

void BM_Addons_JqReadsTheSameFiles(benchmark::State& state) {
  Fixture f;
  // Returning before work() leaves the run skipped, not refused: a machine without jq does not
  // make the program's exit code 1.
  if (QStandardPaths::findExecutable(QStringLiteral("jq")).isEmpty())
    return state.SkipWithError("jq not installed");
  // The children's time adds up over the whole process, earlier benchmarks included, so only the
  // difference belongs to this one.
  const double cpuBefore = childCpuMs();
  qsizetype documents = 0;
  for (auto _ : state) {
    QProcess jq;
    jq.start(QStringLiteral("jq"), QStringList{QStringLiteral("-c"), QStringLiteral(".")} + f.jsonFiles);
    jq.waitForFinished(60000);
    documents = jq.readAllStandardOutput().count('\n');
  }
  // One line for each file jq read.
  bench::work(state, "files", double(documents));
  state.counters["jq_cpu_ms"] = (childCpuMs() - cpuBefore) / double(state.iterations());
}
BENCHMARK(BM_Addons_JqReadsTheSameFiles)->Unit(benchmark::kMillisecond);

// Its fourth letter is not p, so it can equal no extensionId().
const QString kRemoved = QStringLiteral("removemepppppppppppppppppppppppp");

// A Preferences file of about 2 MB: the three arrays, the extension's settings and much else.
QByteArray preferences() {
  QByteArray ids;
  // The pair n % 26, n % 40 repeats only after 520 steps, so these 200 ids all differ.
  for (int n = 0; n < 200; ++n)
    ids += '"' + extensionId(n % 26, n % 40).toLatin1() + "\",";
  ids += '"' + kRemoved.toLatin1() + '"';
  QByteArray settings;
  // The x after the id keeps these keys different from every id in the arrays.
  for (int n = 0; n < 200; ++n)
    settings += '"' + extensionId(n % 26, n % 40).toLatin1() + QByteArrayLiteral("x\":{\"state\":1,\"path\":\"C:\\\\x\"},");
  settings += '"' + kRemoved.toLatin1() + QByteArrayLiteral("\":{\"state\":1,\"install_time\":\"13300000000000000001\"}");
  QByteArray history;
  for (int n = 0; history.size() < 2'000'000; ++n)
    history += QByteArrayLiteral("{\"url\":\"https://example.invalid/page/") + QByteArray::number(n) +
               QByteArrayLiteral("\",\"visits\":") + QByteArray::number(n * 7) + QByteArrayLiteral(",\"title\":\"Page \\u00e4 ") +
               QByteArray::number(n) + QByteArrayLiteral("\",\"time\":13300000000000000123},");
  // Drops the comma after the last entry, which would make the array invalid JSON.
  history.chop(1);
  // The removed id stands in four places, three arrays and the settings object, the same four that
  // the jq filter below deletes from.
  return QByteArrayLiteral("{\"extensions\":{\"toolbar\":[") + ids + QByteArrayLiteral("],\"install_signature\":{\"ids\":[") + ids +
         QByteArrayLiteral("]},\"opsettings\":{") + settings + QByteArrayLiteral("}},\"one_click_install_disabled_extensions\":[") +
         ids + QByteArrayLiteral("],\"history\":[") + history + QByteArrayLiteral("]}");
}

void BM_Addons_EditPreferences2MB(benchmark::State& state) {
  testkit::TestMachine machine;
  const QString file = QStringLiteral("C:\\Prefs\\Preferences");
  const QByteArray original = preferences();
  TToolBars m;
  // The edit changes the file, so each round gets the original back, off the clock; otherwise
  // later rounds would find nothing to remove.
  for (auto _ : state) {
    bench::pause(state);
    machine.writeFile(file, original);
    bench::resume(state);
    if (!m.Edit_ChromiumPreferences(file, kRemoved))
      state.SkipWithError("edit failed");
  }
  bench::work(state, "bytes", double(original.size()));
}
BENCHMARK(BM_Addons_EditPreferences2MB)->Unit(benchmark::kMillisecond);

void BM_Addons_JqDeleteOn2MB(benchmark::State& state) {
  testkit::TestMachine machine;
  const QString file = QStringLiteral("C:\\Prefs\\Preferences");
  // Once is enough: jq writes its result to another file and leaves this one as it was.
  machine.writeFile(file, preferences());
  const QString host = machine.hostPath(file);
  const QString id = kRemoved;
  // Each del() hands the whole document on to the next, and one arg() fills all four %1.
  const QString filter = QStringLiteral("del(.extensions.toolbar[] | select(. == \"%1\")) | "
                                        "del(.extensions.install_signature.ids[] | select(. == \"%1\")) | "
                                        "del(.one_click_install_disabled_extensions[] | select(. == \"%1\")) | "
                                        "del(.extensions.opsettings[\"%1\"])")
                             .arg(id);
  if (QStandardPaths::findExecutable(QStringLiteral("jq")).isEmpty())
    return state.SkipWithError("jq not installed");
  const double cpuBefore = childCpuMs();
  for (auto _ : state) {
    QProcess jq;
    jq.setStandardOutputFile(host + QStringLiteral(".new"));
    jq.start(QStringLiteral("jq"), {QStringLiteral("-c"), filter, host});
    jq.waitForFinished(60000);
    if (jq.exitCode() != 0)
      state.SkipWithError("jq failed");
  }
  // Counts what the last run wrote, so an empty result is refused; the edit above reports its
  // input's size instead.
  bench::work(state, "bytes", double(QFileInfo(host + QStringLiteral(".new")).size()));
  state.counters["jq_cpu_ms"] = (childCpuMs() - cpuBefore) / double(state.iterations());
}
BENCHMARK(BM_Addons_JqDeleteOn2MB)->Unit(benchmark::kMillisecond);

} // namespace
