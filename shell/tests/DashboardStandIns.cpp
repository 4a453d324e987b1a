#include "shell/tests/DashboardStandIns.h"

#include "foundation/ModulePages.h"

#include <stdexcept>

namespace standins {

namespace {

// Holds both the answers and the counters. Counters are keyed by class name, so two windows of one
// class add to the same number.
Data g_data;
QStringList g_registered;

class Base : public QWidget {
public:
  Base(const QString& cls, QWidget* parent) : QWidget(parent), m_cls(cls) {
    // Drops the first letter of the class name, so "TForm_X" becomes "Form_X".
    setObjectName(cls.mid(1));
    ++g_data.made[cls];
  }
  // A window that outlives reset() adds its death to the new record.
  ~Base() override { ++g_data.deaths[m_cls]; }
  void Dashboard_SetStartWork(bool on) { g_data.startWork[m_cls] = on; }
  void Dashboard_Read() {
    // Counted before the possible throw, so a failed read shows up in the counter too.
    ++g_data.reads[m_cls];
    if (g_data.failing.contains(m_cls))
      throw std::runtime_error("stand-in read failed");
  }

protected:
  QString m_cls;
};

class Services : public Base, public TDashboardServicesSource {
public:
  using Base::Base;
  void Dashboard_SetStartWork(bool on) override { Base::Dashboard_SetStartWork(on); }
  void Dashboard_Read() override { Base::Dashboard_Read(); }
  QString Dashboard_Caption(const QString& n) const override {
    // Captions other than these two come back empty.
    return n == QLatin1String("Label_SM_Total") ? g_data.smTotal : n == QLatin1String("Label_SM_Running") ? g_data.smRunning : QString();
  }
  int Dashboard_CountRunningUnneeded() const override { return g_data.runningUnneeded; }
  int Dashboard_DeactivateAllUnneeded(const QString&, StepOutcome&) override { return 0; }
};

class Startup : public Base, public TDashboardStartupSource {
public:
  using Base::Base;
  void Dashboard_SetStartWork(bool on) override { Base::Dashboard_SetStartWork(on); }
  void Dashboard_Read() override { Base::Dashboard_Read(); }
  QString Dashboard_Caption(const QString& n) const override { return g_data.bootCaptions.value(n); }
  QList<TDashboardStartupEntry> Dashboard_Entries() const override { return g_data.entries; }
};

class Defrag : public Base, public TDashboardDefragSource {
public:
  using Base::Base;
  void Dashboard_SetStartWork(bool on) override { Base::Dashboard_SetStartWork(on); }
  void Dashboard_Read() override { Base::Dashboard_Read(); }
  QList<TDashboardDefragDrive> Dashboard_Drives() const override { return g_data.defragDrives; }
};

class Smart : public Base, public TDriveHealthSource, public TDashboardSource {
public:
  using Base::Base;
  void Dashboard_SetStartWork(bool on) override { Base::Dashboard_SetStartWork(on); }
  // Both interfaces lead to ReadDrives, so a read counts once and can fail whichever one the
  // caller uses.
  void Dashboard_Read() override { ReadDrives(); }
  void ReadDrives() override {
    Base::Dashboard_Read();
    // Copies the list at read time: later changes to the record show after the next read, and a
    // read that throws leaves the former list in place.
    m_drives = g_data.smartDrives;
  }
  const TSmartDriveList& Drives() const override { return m_drives; }
  // Puts a drive in at most one count, with failure before heat: a failed drive at 60 degrees adds
  // to failed alone. A healthy drive is hot from 55 degrees, not at 54, and drives without data
  // are skipped.
  void ReturnErrors(int& failed, int& hot) const override {
    failed = hot = 0;
    for (const auto& d : m_drives) {
      if (!d.HasSmartData())
        continue;
      if (d.AttributesFailed > 0)
        ++failed;
      else if (d.Temperature != -1 && d.Temperature > 54)
        ++hot;
    }
  }
  TSmartDriveList m_drives;
};

class SystemInfo : public Base, public TDashboardSystemInfoSource {
public:
  using Base::Base;
  void Dashboard_SetStartWork(bool on) override { Base::Dashboard_SetStartWork(on); }
  void Dashboard_Read() override { Base::Dashboard_Read(); }
  // Shares the counter with the full read, so a page that does both is counted twice.
  void Dashboard_ReadQuick() override { Base::Dashboard_Read(); }
  // A caption the test didn't set returns its own name with a question mark, which makes it easy
  // to spot on the page.
  QString Dashboard_Caption(const QString& n) const override { return g_data.siCaptions.value(n, n + QStringLiteral("?")); }
  QStringList Dashboard_IPAddresses() const override { return g_data.ips; }
  QString Dashboard_USBTotalMaxPower() const override { return g_data.usbPower; }
  void Dashboard_PreparePage(int) override {}
};

class Uninstall : public Base, public TDashboardUninstallSource {
public:
  using Base::Base;
  void Dashboard_SetStartWork(bool on) override { Base::Dashboard_SetStartWork(on); }
  void Dashboard_Read() override { Base::Dashboard_Read(); }
  QString Dashboard_Caption(const QString& n) const override {
    return n == QLatin1String("Label_Total") ? g_data.uninstallTotal : QString();
  }
};

class Addons : public Base, public TDashboardAddonsSource {
public:
  using Base::Base;
  void Dashboard_SetStartWork(bool on) override { Base::Dashboard_SetStartWork(on); }
  void Dashboard_Read() override { Base::Dashboard_Read(); }
  int Dashboard_AddonCount() const override { return g_data.addons; }
};

template <class T> ModulePages::Factory factory(const QString& cls) {
  // Captures the name by value because the factory outlives this call. The new window belongs to
  // the parent it is given.
  return [cls](QWidget* parent) -> QWidget* { return new T(cls, parent); };
}

} // namespace

// The reference stays valid across reset(), which assigns to the same object instead of replacing
// it.
Data& data() { return g_data; }
void reset() { g_data = Data(); }

void registerClasses(const QStringList& classes) {
  using namespace DashboardSources;
  for (const QString& c : classes) {
    ModulePages::Factory f;
    if (c == ServicesClass) f = factory<Services>(c);
    else if (c == StartupClass) f = factory<Startup>(c);
    else if (c == DefragClass) f = factory<Defrag>(c);
    else if (c == SmartClass) f = factory<Smart>(c);
    else if (c == SystemInfoClass) f = factory<SystemInfo>(c);
    else if (c == UninstallClass) f = factory<Uninstall>(c);
    else if (c == AddonsClass) f = factory<Addons>(c);
    else f = [](QWidget* parent) -> QWidget* { return new QWidget(parent); };
    ModulePages::Register(c, f);
    // Remembered so that unregisterAll removes just the classes registered here.
    g_registered << c;
  }
}

void unregisterAll() {
  for (const QString& c : g_registered)
    ModulePages::Unregister(c);
  // Emptying the list makes a second call do nothing.
  g_registered.clear();
}

TTreeData_SMART smartDrive(int index, const QString& model, int temperature, const QString& letters, int sizeGB,
                           bool failed) {
  TTreeData_SMART d;
  d.PhysicalDriveIndex = index;
  d.Model = model;
  d.Temperature = temperature;
  d.Partitions = letters;
  d.SizeGB = sizeGB;
  // Widened before multiplying so that large sizes don't overflow an int; 500 GB gives 512000 MB.
  d.SizeMB = qint64(sizeGB) * 1024;
  d.AttributeCount = 10;
  d.AttributesFailed = failed ? 1 : 0;
  return d;
}

} // namespace standins
