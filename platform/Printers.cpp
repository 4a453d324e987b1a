/*
 * Builds a printer list from two sources: the registry's printer keys first, then the host's CUPS
 * queues whose names are not in the list yet, so a registry entry wins over a queue of the same
 * name. Registry values are decoded from raw bytes by small helpers and a DEVMODE parser; CUPS
 * options are translated into the same record with Windows codes. The CUPS functions are bound at
 * run time through one shared table, filled once, and the queue code must get that table before
 * any option is read. Without CUPS support compiled in, only the registry counts.
 */
#include "platform/Printers.h"

#include "platform/HostFiles.h"
#include "platform/Machine.h"
#include "platform/WinReg.h"

#include <QtEndian>

#ifdef TRV_HAVE_CUPS
#include <cups/cups.h>
#include <dlfcn.h>
#include <mutex>
#include <type_traits>
#include <sys/socket.h>
#endif

namespace {

const QString kPrinters = QStringLiteral("System\\CurrentControlSet\\Control\\Print\\Printers");

// Registry strings are UTF-16 and may or may not carry a terminator, so the text is cut at the
// first NUL if there is one. Halving the size drops an odd trailing byte.
QString textOf(const QByteArray& data) {
  QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
  const qsizetype nul = s.indexOf(QChar(0));
  if (nul >= 0) s.truncate(nul);
  return s;
}

// Reads without a bounds check: the caller must already know that at + 2 lies within the data.
quint16 u16(const QByteArray& d, int at) { return qFromLittleEndian<quint16>(d.constData() + at); }

// A name that fills its whole field has no terminator, so the character count bounds the read and
// a NUL only shortens the result.
QString wideField(const QByteArray& d, int at, int chars) {
  QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(d.constData() + at), chars);
  const qsizetype nul = s.indexOf(QChar(0));
  return nul >= 0 ? s.left(nul) : s;
}

// The ANSI counterpart, one byte per character; mid() clips the field at the end of the data.
QString narrowField(const QByteArray& d, int at, int chars) {
  const QByteArray b = d.mid(at, chars);
  const qsizetype nul = b.indexOf('\0');
  return QString::fromLatin1(nul >= 0 ? b.left(nul) : b);
}


#ifdef TRV_HAVE_CUPS
using platform::Printers::PrinterInfo2;

// The print library is loaded when queues are first asked for: linked, it and the libraries it
// pulls in cost every start of the program several milliseconds before main.
struct CupsLibrary {
  // decltype does not evaluate its operand, so each pointer takes its exact signature from the
  // CUPS header without making the program link against the library.
  decltype(&::cupsSetServer) setServer = nullptr;
  decltype(&::cupsServer) server = nullptr;
  decltype(&::ippPort) port = nullptr;
  decltype(&::httpConnect2) connect = nullptr;
  decltype(&::httpSetTimeout) setTimeout = nullptr;
  decltype(&::httpClose) close = nullptr;
  decltype(&::cupsGetDests2) getDests = nullptr;
  decltype(&::cupsFreeDests) freeDests = nullptr;
  decltype(&::cupsGetOption) getOption = nullptr;
  decltype(&::cupsGetJobs2) getJobs = nullptr;
  decltype(&::cupsFreeJobs) freeJobs = nullptr;
};

// Null when the library or one of its functions is missing: then there are no host queues.
const CupsLibrary* cups() {
  static CupsLibrary lib;
  static bool loaded = false;
  static std::once_flag once;
  // Runs once per process and the outcome is kept: a failed load is not tried again. Concurrent
  // first callers wait here until the table is filled.
  std::call_once(once, [] {
    void* handle = platform::HostFiles::loadLibrary("libcups.so.2");
    if (!handle) return;
    bool all = true;
    // One missing symbol clears the flag for good, so a partly filled table is never handed out.
    const auto bind = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(handle, name));
      all = all && fn;
    };
    bind(lib.setServer, "cupsSetServer");
    bind(lib.server, "cupsServer");
    bind(lib.port, "ippPort");
    bind(lib.connect, "httpConnect2");
    bind(lib.setTimeout, "httpSetTimeout");
    bind(lib.close, "httpClose");
    bind(lib.getDests, "cupsGetDests2");
    bind(lib.freeDests, "cupsFreeDests");
    bind(lib.getOption, "cupsGetOption");
    bind(lib.getJobs, "cupsGetJobs2");
    bind(lib.freeJobs, "cupsFreeJobs");
    loaded = all;
  });
  return loaded ? &lib : nullptr;
}

// Dereferences the table unchecked, so call it only after cups() has returned non-null. The result
// is null when the option is absent, which the callers turn into an empty string.
const char* optionOf(const char* name, int count, cups_option_t* options) {
  return cups()->getOption(name, count, options);
}

// Windows status bits from a queue's state and its reasons ("media-jam-error" and the like).
win::DWORD cupsStatus(const char* state, const char* reasons) {
  win::DWORD status = 0;
  if (state && QByteArray(state) == "5") status |= 0x1;  // stopped: paused
  // Reasons add up: "media-jam-error,toner-low-warning" loses its suffixes and gives 0x8 | 0x20000
  // = 0x20008. Words not known here, such as "none", add nothing.
  for (QByteArray r : QByteArray(reasons ? reasons : "").split(',')) {
    r = r.trimmed();
    for (const char* suffix : {"-error", "-warning", "-report"})
      if (r.endsWith(suffix)) r.chop(qsizetype(strlen(suffix)));
    if (r == "paused") status |= 0x1;
    else if (r == "media-empty" || r == "media-needed") status |= 0x10;
    else if (r == "media-jam") status |= 0x8;
    else if (r == "toner-low" || r == "marker-supply-low") status |= 0x20000;
    else if (r == "toner-empty" || r == "marker-supply-empty") status |= 0x40000;
    else if (r == "door-open" || r == "cover-open") status |= 0x400000;
    else if (r == "offline" || r == "shutdown") status |= 0x80;
  }
  return status;
}

platform::Printers::DevMode cupsDevMode(const QString& name, int count, cups_option_t* options) {
  platform::Printers::DevMode m;
  m.valid = true;
  // A DEVMODE device name has room for 32 characters including the terminator, hence 31.
  m.deviceName = name.left(31);
  const QByteArray media = QByteArray(optionOf("media", count, options)).toLower();
  struct Form { const char* key; const char* name; qint16 code; };
  static const Form forms[] = {{"a4", "A4", 9}, {"letter", "Letter", 1}, {"legal", "Legal", 5}, {"a3", "A3", 8}, {"a5", "A5", 11}};
  // Media names are matched by substring and the first hit in table order wins: "iso_a4_210x297mm"
  // contains "a4" and becomes form A4, code 9. With no match the form name stays empty and the
  // size 0.
  for (const Form& f : forms)
    if (media.contains(f.key)) {
      m.formName = QString::fromLatin1(f.name);
      m.paperSize = f.code;
      break;
    }
  // IPP orientation 4 is landscape, which is 2 in a DEVMODE; everything else, including a missing
  // option, counts as portrait, 1.
  m.orientation = QByteArray(optionOf("orientation-requested", count, options)) == "4" ? 2 : 1;
  const QByteArray colour = optionOf("print-color-mode", count, options);
  // 0 means the queue gave no colour mode, 1 monochrome, 2 any other mode.
  m.color = colour.isEmpty() ? 0 : colour == "monochrome" ? 1 : 2;
  const QByteArray resolution = optionOf("printer-resolution", count, options);
  // "600x1200dpi" splits into 600 and 1200; "600dpi" has a single part, which then serves as both
  // first and last, so both resolutions are 600. A missing option yields 0 for both.
  const QList<QByteArray> dpi = resolution.left(resolution.indexOf("dpi")).split('x');
  m.printQuality = qint16(dpi.value(0).toInt());
  m.yResolution = qint16(dpi.value(dpi.size() - 1).toInt());
  return m;
}

// The host's queues not listed yet; a scheduler that does not answer is given up after a few
// seconds.
void addCupsQueues(QList<PrinterInfo2>* printers, QString* cupsDefault) {
  const CupsLibrary* lib = cups();
  if (!lib) return;
  // The library keeps the server it found first; take CUPS_SERVER and the client settings anew.
  lib->setServer(nullptr);
  http_t* http = lib->connect(lib->server(), lib->port(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
  if (!http) return;
  // With no callback to ask for more time, a request that stalls for ten seconds fails instead of
  // waiting on. The connection attempt above has its own limit of 5000 ms.
  lib->setTimeout(http, 10.0, nullptr, nullptr);
  cups_dest_t* dests = nullptr;
  const int n = lib->getDests(http, &dests);
  for (int i = 0; i < n; ++i) {
    const cups_dest_t& d = dests[i];
    // An instance is a second set of saved options for the same queue, so listing it would repeat
    // the printer.
    if (d.instance) continue;
    const QString name = QString::fromUtf8(d.name);
    // Noted before the duplicate check, so the default is reported even when its queue is already
    // in the list.
    if (d.is_default) *cupsDefault = name;
    bool listed = false;
    // Names are compared without regard to case, against registry printers and queues appended
    // earlier in this loop alike.
    for (const PrinterInfo2& p : std::as_const(*printers)) listed = listed || p.printerName.compare(name, Qt::CaseInsensitive) == 0;
    if (listed) continue;
    PrinterInfo2 p;
    p.printerName = name;
    p.portName = QStringLiteral("CUPS:") + name;
    p.printProcessor = QStringLiteral("WinPrint");
    p.datatype = QStringLiteral("RAW");
    p.priority = 1;
    p.comment = QString::fromUtf8(optionOf("printer-info", d.num_options, d.options));
    p.location = QString::fromUtf8(optionOf("printer-location", d.num_options, d.options));
    if (QByteArray(optionOf("printer-is-shared", d.num_options, d.options)) == "true")
      p.attributes |= platform::Printers::PRINTER_ATTRIBUTE_SHARED;
    p.status = cupsStatus(optionOf("printer-state", d.num_options, d.options),
                          optionOf("printer-state-reasons", d.num_options, d.options));
    cups_job_t* jobs = nullptr;
    // Counts the active jobs of all users, not just the caller's; a negative count signals an
    // error and is shown as 0 jobs.
    const int count = lib->getJobs(http, &jobs, d.name, 0, CUPS_WHICHJOBS_ACTIVE);
    p.jobs = count > 0 ? win::DWORD(count) : 0;
    lib->freeJobs(count, jobs);
    p.devMode = cupsDevMode(name, d.num_options, d.options);
    printers->append(p);
  }
  lib->freeDests(n, dests);
  lib->close(http);
}
#endif

} // namespace

namespace platform::Printers {

DevMode parseDevMode(const QByteArray& d) {
  DevMode m;
  // DEVMODEW: 32 wide characters of name, the public part is at least 156 bytes (dmSize);
  // DEVMODEA: 32 bytes of name, at least 124.
  const bool wide = d.size() >= 156 && u16(d, 68) >= 156 && u16(d, 68) + u16(d, 70) <= d.size();
  // The size field follows the name and two version words: offset 68 after 64 bytes of name, 36
  // after 32. The public size plus the driver's extra bytes must fit in the data, and the narrow
  // form is tried only when the wide one does not fit.
  const bool narrow = !wide && d.size() >= 124 && u16(d, 36) >= 124 && u16(d, 36) + u16(d, 38) <= d.size();
  if (!wide && !narrow) return m;
  // Offsets below are those of the wide layout. The narrow name is 32 bytes shorter, so
  // orientation, at 76 in the wide form, is read at 44.
  const int shift = wide ? 0 : -32;
  auto s16 = [&](int at) { return qint16(u16(d, at + shift)); };
  m.valid = true;
  m.deviceName = wide ? wideField(d, 0, 32) : narrowField(d, 0, 32);
  m.orientation = s16(76);
  m.paperSize = s16(78);
  m.paperLength = s16(80);
  m.paperWidth = s16(82);
  m.printQuality = s16(90);
  m.color = s16(92);
  m.yResolution = s16(96);
  m.formName = wide ? wideField(d, 102, 32) : narrowField(d, 70, 32);
  return m;
}

win::DWORD EnumPrintersW(QList<PrinterInfo2>* printers) {
  printers->clear();
  if (!Machine::current()) return win::ERROR_ACCESS_DENIED;
  win::HKEY root = 0;
  // A missing printers key is not an error: the list then holds host queues only and the call
  // still succeeds.
  if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, kPrinters, 0, win::KEY_READ | win::KEY_WOW64_64KEY, &root) != win::ERROR_SUCCESS) {
#ifdef TRV_HAVE_CUPS
    QString unused;
    addCupsQueues(printers, &unused);
#endif
    return 0;
  }
  QString name;
  for (win::DWORD i = 0; win::RegEnumKeyExW(root, i, &name, nullptr) == win::ERROR_SUCCESS; ++i) {
    win::HKEY key = 0;
    // A printer whose key cannot be opened is left out, and the enumeration goes on with the next
    // index.
    if (win::RegOpenKeyExW(root, name, 0, win::KEY_READ, &key) != win::ERROR_SUCCESS) continue;
    PrinterInfo2 p;
    p.printerName = name;
    QString valueName;
    win::DWORD type = 0;
    QByteArray data;
    for (win::DWORD v = 0; win::RegEnumValueW(key, v, &valueName, &type, &data) == win::ERROR_SUCCESS; ++v) {
      // Registry value names are case-insensitive, so they are lowered once and compared with
      // lower-case literals.
      const QString n = valueName.toLower();
      const bool text = type == win::REG_SZ || type == win::REG_EXPAND_SZ;
      // Stays 0 for a value of another type or one shorter than four bytes, so a malformed number
      // reads as 0 rather than past its data.
      const win::DWORD number = type == win::REG_DWORD && data.size() >= 4 ? qFromLittleEndian<quint32>(data.constData()) : 0;
      if (text && n == u"port") p.portName = textOf(data);
      else if (text && n == u"print processor") p.printProcessor = textOf(data);
      else if (text && n == u"printer driver") p.driverName = textOf(data);
      else if (text && n == u"share name") p.shareName = textOf(data);
      else if (text && n == u"description") p.comment = textOf(data);
      else if (text && n == u"location") p.location = textOf(data);
      else if (text && n == u"datatype") p.datatype = textOf(data);
      else if (n == u"priority") p.priority = number;
      else if (n == u"default priority") p.defaultPriority = number;
      else if (n == u"attributes") p.attributes = number;
      else if (n == u"status") p.status = number;
      else if (n == u"starttime") p.startTime = number;
      else if (n == u"untiltime") p.untilTime = number;
      else if (n == u"default devmode" && type == win::REG_BINARY) p.devMode = parseDevMode(data);
    }
    win::RegCloseKey(key);
    printers->append(p);
  }
  win::RegCloseKey(root);
#ifdef TRV_HAVE_CUPS
  QString unused;
  addCupsQueues(printers, &unused);
#endif
  return 0;
}

QString defaultPrinter() {
  win::HKEY key = 0;
  QString device;
  if (win::RegOpenKeyExW(win::HKEY_CURRENT_USER, QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows"), 0,
                         win::KEY_READ, &key) == win::ERROR_SUCCESS) {
    win::DWORD type = 0;
    QByteArray data;
    if (win::RegQueryValue(key, QStringLiteral("Device"), &type, &data) == win::ERROR_SUCCESS) device = textOf(data);
    win::RegCloseKey(key);
  }
  // The value has the form "name,driver,port", so "Office,winspool,Ne00:" gives "Office". A user
  // setting takes precedence over the CUPS default.
  if (!device.isEmpty()) return device.section(u',', 0, 0);
#ifdef TRV_HAVE_CUPS
  // The list is only a scratch argument here; the queues gathered in it are dropped and just the
  // default's name is kept. It stays empty if the scheduler cannot be reached.
  QList<PrinterInfo2> none;
  QString cupsDefault;
  addCupsQueues(&none, &cupsDefault);
  return cupsDefault;
#else
  return {};
#endif
}

// Tells only that the library could be bound; the scheduler is not contacted, so a later listing
// may still find no queues.
bool hostQueuesReadable() {
#ifdef TRV_HAVE_CUPS
  return cups() != nullptr;
#else
  return false;
#endif
}

} // namespace platform::Printers
