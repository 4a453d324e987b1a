#include "shell/ProgramStart.h"

#include "foundation/TraceOutput.h"
#include "foundation/LangChoice.h"
#include "foundation/LayoutReport.h"
#include "foundation/contextmenusupport.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/FormLinkProperties.h"
#include "foundation/FormToast.h"
#include "foundation/FormYesNo.h"
#include "foundation/Form_ToolTips.h"
#include "foundation/MachineBoundsAsk.h"
#include "foundation/MaintenanceModes.h"
#include "foundation/FormTranslation.h"
#include "foundation/ProjectMessages.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/MessageBoxes.h"
#include "foundation/PicturePrefetch.h"
#include "foundation/TranslatorExport.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stats.h"
#include "foundation/FormParts.h"
#include "foundation/stripeskins.h"
#include "platform/LargePages.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/OsInfo.h"
#include "platform/RegistryStore.h"
#include "platform/ShellExecute.h"
#include "platform/ShellFileOp.h"
#include "platform/SingleInstance.h"
#include "platform/StateFolder.h"
#include "platform/WinPath.h"
#include "shell/FormQX7.h"
#include "foundation/ModulePages.h"
#include "shell/QuickAccessPanel.h"
#include "shell/TApplication.h"
#include "shell/nogui_Startup.h"
#include "shell/nogui_TaskPlaner.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QDesktopServices>
#include <QPixmap>
#include <QUrl>
#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <unistd.h>

namespace ProgramStart {

std::function<void()> SetupKN2Handler;
std::function<void()> RegisterWindows;
std::function<void()> StartFirstPageProbe;
std::function<void()> InetLibShutdown;

namespace {

// An entry below the prefix (links followed only while they stay inside) of the given kind.
bool inPrefixIs(const QString& prefix, const QString& relative, mode_t kind) {
  namespace MF = platform::MachineFiles;
  struct stat st {};
  const int root = MF::prefixRoot(prefix);
  return root >= 0 && MF::statEntry(root, QFile::encodeName(relative), &st, true) && (st.st_mode & S_IFMT) == kind;
}

const platform::ReleaseText kMutexName{QStringLiteral("Vantrelle_Trevanto27"), QStringLiteral("Vantrelle_Trevanto26")};

// The interface's language for what a start says before its window: only the language is
// read, nothing is written.
void loadLanguageOnly() {
  Lang_ChooseUILanguage();
  ProjectMessages::Load_Translation_Only(LangChoice::TranslationFolder(), global::LanguageCode.get());
  ProjectMessages::Apply_EnglishFallbacks();
}

void refuse(const QString& text) {
  MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, text);
}

// The one-click run of a scheduled task in a window of its own; the program ends with it. A
// later start's requests reach that window once it stays after the work.
void runTaskOneClick(TForm_QX7& mainWindow, platform::SingleInstance& instance) {
  std::unique_ptr<QWidget> oco(ModulePages::Create(ModulePages::OneClickWindow, nullptr));
  if (!oco) {
    UnattendedRun::Failed(QStringLiteral("The one-click window could not be made: nothing was searched."));
    return;
  }
  mainWindow.hide();
  oco->setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowStaysOnTopHint |
                      Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  oco->setMinimumSize(1122, 737);
  auto* ic = oco->findChild<QWidget*>(QStringLiteral("QuibButton_Details_IC"));
  if (ic) {
    ic->move(ic->x(), ic->y() - 16);
    for (const char* name : {"QuibButton_Details_DC", "QuibButton_Details_RC"})
      if (auto* b = oco->findChild<QWidget*>(QLatin1String(name)))
        b->move(b->x(), ic->y());
  }
  oco->move(oco->screen() ? oco->screen()->availableGeometry().center() - oco->rect().center() : QPoint());
  QPointer<QWidget> window = oco.get();
  UnattendedRun::SetWindowStaysHook([&instance, window] {
    instance.setHandler([window](const QByteArray& request) {
      if (!window)
        return;
      if (request == platform::SingleInstance::RequestClose) {
        window->close();
      } else {
        window->showNormal();
        window->raise();
        window->activateWindow();
      }
    });
  });
  const auto unhook = qScopeGuard([&instance] {
    UnattendedRun::SetWindowStaysHook({});
    instance.setHandler({});
  });
  if (auto* dialog = qobject_cast<QDialog*>(oco.get())) {
    dialog->exec();
    return;
  }
  QEventLoop loop;
  oco.release();
  window->setAttribute(Qt::WA_DeleteOnClose, true);
  window->setWindowModality(Qt::ApplicationModal);
  QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
  window->show();
  loop.exec();
}


// Runs a task from the event loop once the window has painted and its first page is complete
// (global::FirstPagePainting), at the latest a few seconds after the first paint.
class FirstPaintWatch : public QObject {
public:
  FirstPaintWatch(QWidget& window, std::function<void()> task) : QObject(&window), m_window(window), m_task(std::move(task)) {
    qApp->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!m_task)
      return false;
    if (!m_painted && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == &m_window) {
      m_painted = true;
      QTimer::singleShot(kLatestMs, this, [this] { run(); });
      QTimer::singleShot(0, this, [this] { runWhenComplete(); });
    } else if (m_painted && watched == qApp && event->type() == QEvent::DynamicPropertyChange) {
      QTimer::singleShot(0, this, [this] { runWhenComplete(); });
    }
    return false;
  }

private:
  static constexpr int kLatestMs = 3000;
  void runWhenComplete() {
    if (!qApp->property(global::FirstPagePainting).toBool())
      run();
  }
  void run() {
    if (!m_task)
      return;
    qApp->removeEventFilter(this);
    std::exchange(m_task, nullptr)();
    deleteLater();
  }
  QWidget& m_window;
  std::function<void()> m_task;
  bool m_painted = false;
};

void AfterFirstPaint(QWidget& window, std::function<void()> task) { new FirstPaintWatch(window, std::move(task)); }

// Qt's raster painter hands large fills, scaled pictures and conversions to the global thread
// pool and waits for them: its threads are started beside the start instead of one by one
// inside the first pictures and the first paint.
void StartPaintHelpers() {
  QThreadPool* pool = QThreadPool::globalInstance();
  struct Gate {
    std::mutex mutex;
    std::condition_variable arrived;
    int count = 0;
  };
  const auto gate = std::make_shared<Gate>();
  const int threads = pool->maxThreadCount();
  for (int i = 0; i < threads; ++i)
    pool->start([gate, threads] {
      // Held until all have started, so that each has a thread of its own; briefly at most.
      std::unique_lock<std::mutex> lock(gate->mutex);
      ++gate->count;
      gate->arrived.notify_all();
      gate->arrived.wait_for(lock, std::chrono::milliseconds(20), [&] { return gate->count >= threads; });
    });
}

// Unit finalisation: the internet library is shut down once, unless a maintenance mode said
// it must not be; the machine's hives are saved. An unattended run that got through ends with
// what its work told (a step that failed, nothing to do).
int finish(int code) {
  if (code == ExitOk && MessageBoxes::unattended())
    code = UnattendedRun::ExitCode();
  if (!global::InetLibShutDown) {
    global::InetLibShutDown = true;
    if (InetLibShutdown)
      InetLibShutdown();
    qDebug().noquote() << "InetLib: shut down";
  }
  if (platform::Machine* machine = platform::Machine::current()) {
    // A save that fails is never silent: the user may retry, and the run ends non-zero. A run
    // nobody waits at asks nothing: it says so and ends failed, its last line telling that.
    QString error;
    while (!machine->registry().flushAtExit(&error)) {
      if (MessageBoxes::unattended()) {
        UnattendedRun::Failed(SaveFailedText(error));
        UnattendedRun::TellOutcome();
        return ExitSaveFailed;
      }
      if (!AskSaveAgain(error)) {
        std::fprintf(stderr, "%s\n", qPrintable(SaveFailedText(error)));
        return code == ExitOk ? ExitSaveFailed : code;
      }
    }
  }
  // The run's outcome is its last line, with what its end changed.
  UnattendedRun::TellOutcome();
  return code;
}

} // namespace

// The log's and the run's last line, in English as every log line.
QString SaveFailedText(const QString& reason) {
  return QStringLiteral("The changes to the machine's registry could not be saved: %1").arg(reason);
}

QPixmap SaveQuestionIcon() {
  // The skin's question picture, as every other question of the program shows.
  return QPixmap::fromImage(FormParts::stripe(64, 2));
}

bool AskSaveAgain(const QString& reason) {
  const QString text = QString(ProjectMessages::MESSAGE_REG_SAVE_FAILED).arg(reason) + QStringLiteral("\n\n") +
                       ProjectMessages::MESSAGE_REG_SAVE_AGAIN;
  return FormYesNo::AskYesNo(SaveQuestionIcon(), text,
                             global::ProductCaption, QString(), false, nullptr, FormYesNo::ResultNo) == FormYesNo::ResultYes;
}

QString SaveHeldText(const QString& reason) {
  // A run nobody waits at ends by itself, perhaps while Wine still runs.
  if (MessageBoxes::unattended())
    return reason + QStringLiteral("\n\nThe changes are kept while this run lasts and saved if Wine has ended by its end; "
                                   "if Wine still runs then, they are lost and the run ends with exit code 2.");
  return reason + QStringLiteral("\n\n") + ProjectMessages::MESSAGE_REG_SAVE_HELD;
}

void WatchSaves(platform::Machine& machine) {
  // Told on the saver thread; the boxes go up on the GUI thread, once per episode.
  machine.registry().setSaveObserver([](platform::RegistryStore::SaveState state, const QString& reason) {
    if (state == platform::RegistryStore::SaveState::Saved) return;
    QMetaObject::invokeMethod(qApp, [state, reason] {
      platform::Machine* m = platform::Machine::current();
      if (state == platform::RegistryStore::SaveState::Held) {
        MessageBoxes::systemBox(MessageBoxes::Icon::Warning, global::ProductCaption, SaveHeldText(reason));
        return;
      }
      QString error = reason;
      // Nobody answers a question in a run nobody waits at: told, and the run ends failed
      // unless a later save gets through.
      if (MessageBoxes::unattended()) {
        qWarning().noquote() << QStringLiteral("*** ") + SaveFailedText(error).replace(u'\n', u' ');
        return;
      }
      while (m && AskSaveAgain(error)) {
        if (m->flush(&error)) return;
      }
    }, Qt::QueuedConnection);
  });
}

QByteArray RequestOf(const nogui_Startup::StartArgs& args) {
  // A run nobody waits at brings no window forward: it asks who holds the machine.
  return IsUnattended(args) ? QByteArray(platform::SingleInstance::RequestTask)
                            : QByteArray(platform::SingleInstance::RequestRestore);
}

QByteArray HolderAnswer(const nogui_Startup::StartArgs& args) {
  if (args.isTask())
    return "BUSY";
  return IsUnattended(args) ? "SETUP" : "INUSE";
}

int AnotherInstance(const nogui_Startup::StartArgs& args, const QByteArray& answer) {
  // A person's second start ends quietly: the first came forward.
  if (!IsUnattended(args))
    return ExitOk;
  const QString other = answer == "INUSE"      ? QStringLiteral("open in a person's window")
                        : answer == "BUSY"     ? QStringLiteral("a scheduled run of it, or the result window it left open")
                        : answer == "SETUP"    ? QStringLiteral("one of its installer's switches")
                        : answer == "NOWINDOW" ? QStringLiteral("it has no window yet")
                        : answer == "OK"       ? QStringLiteral("a window of an older release")
                                               : QStringLiteral("it does not answer");
  const QString nothing = args.isTask() ? QStringLiteral("this scheduled run did nothing, nothing was cleaned or changed")
                                        : QStringLiteral("this run did nothing");
  // A window left open would have every later scheduled run end the same way.
  const QString remedy = answer != "INUSE" && answer != "BUSY" ? QStringLiteral("Let it end (or close it) and start this again.")
                         : args.isTask() ? QStringLiteral("Close that window before the run's time and start the run again.")
                                         : QStringLiteral("Close that window and start this again.");
  qWarning().noquote() << QStringLiteral("*** Another instance of %1 is running on this machine (%2): %3. %4")
                              .arg(global::ProductCaption, other, nothing, remedy);
  return ExitRefused;
}

bool IsUnattended(const nogui_Startup::StartArgs& args) {
  return args.isTask() || (args.isMaintenance() && args.mode != nogui_Startup::Mode::Save);
}

QString ProgramFolderOf(const QString& prefix) {
  QString inDrive = platform::Machine::appFolderWindowsPath().mid(3);
  inDrive.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return prefix + QStringLiteral("/drive_c/") + inDrive;
}

QString ProgramFolderMissingText(const QString& prefix) {
  return QStringLiteral("The program folder %1 is missing from the machine %2. The scheduled run changed "
                        "nothing; start the program once without -TASK to install it into the machine.")
      .arg(platform::Machine::appFolderWindowsPath(), prefix);
}

void WaitPumpMessages() {
  for (int i = 0; i < 10; ++i) {
    QThread::msleep(20);
    QCoreApplication::processEvents();
  }
}

int Run(int argc, char** argv) {
  // Internal trace stays off the terminal unless TRV_TRACE asks for it.
  TraceOutput::Install();
  {
    // Decided before the application is made: Qt aborts on a platform without its display.
    QStringList given;
    for (int i = 1; i < argc; ++i)
      given << QString::fromLocal8Bit(argv[i]);
    const bool nobodyWaits = IsUnattended(nogui_Startup::StartArgs::parse(given));
    if (nogui_Startup::DisplayMissing(qEnvironmentVariable("QT_QPA_PLATFORM"), qEnvironmentVariable("DISPLAY"),
                                      qEnvironmentVariable("WAYLAND_DISPLAY"))) {
      if (!nobodyWaits) {
        std::fprintf(stderr, "*** %s\n", qPrintable(nogui_Startup::TextNoDisplay()));
        return ExitRefused;
      }
      qputenv("QT_QPA_PLATFORM", "offscreen");
    }
  }
  bool isDefaultMachine = false;
  const QString prefix = platform::Machine::resolvePrefix(&isDefaultMachine);
  // Nothing is made from an empty HOME: it would be a machine at the root of the file system.
  if (prefix.isEmpty()) {
    std::fprintf(stderr, "*** %s\n", qPrintable(nogui_Startup::TextNoMachineNamed()));
    return ExitRefused;
  }
  // A prefix reached through a link of a stranger's is whatever machine that stranger chooses:
  // nothing of it is read, and the start is refused below once a box can say so. The check opens
  // the machine's folder on the walk it checks; the run works on that folder from then on.
  const QString linkRefusal = platform::Machine::linkRefusalText(prefix);
  // A start takes tens of megabytes: the heap grows in large steps.
  platform::LargePages::setUpHeap();
  // The hive files are the largest read of a start: parsed beside the rest of it until the
  // machine opens.
  const QString machineFolder = platform::Machine::absolutePrefix(prefix);
  const platform::HivePreload hives(linkRefusal.isEmpty() ? platform::Machine::hiveFilesOf(machineFolder) : QStringList());
  TApplication app(argc, argv);
  app.HintHidePause = 10000;
  // Screen readers see the self-drawn controls as what they are.
  QuibAccessibility::Install();
  LayoutReport::InstallFromEnvironment();
  QApplication::setApplicationName(global::ProductCaption);
  const nogui_Startup::StartArgs args = nogui_Startup::StartArgs::parse(app.arguments().mid(1));
  // The font database fills itself with the system's whole font set on first use: filled beside
  // the start instead of inside the first control that measures its text, after the painter's
  // helper threads are started.
  std::jthread fonts;
  // So are the pictures the last start read before its first paint (their readers need the
  // application).
  std::optional<PicturePrefetch::Run> pictures;
  if (args.createsMainWindow() && linkRefusal.isEmpty()) {
    fonts = std::jthread([] {
      StartPaintHelpers();
      QFontMetrics(QFont(QStringLiteral("Segoe UI"))).horizontalAdvance(QStringLiteral("x"));
    });
    pictures.emplace(machineFolder);
  }
  // Nobody answers a box in a scheduled or installer's run: every box of the run, machine
  // opening included, becomes a line of its log, and an error ends it non-zero.
  const bool unattended = IsUnattended(args);
  MessageBoxes::setUnattended(unattended);

  if (!linkRefusal.isEmpty()) {
    refuse(linkRefusal);
    return finish(ExitRefused);
  }

  // One instance per machine, before anything else: a second start asks the first to come
  // forward and ends.
  // The default machine is made on the first start, before the lock takes a place in it (a
  // machine that exists already is left as it is).
  if (isDefaultMachine) {
    QString ignored;
    platform::Machine::createFromTemplate(prefix, &ignored);
  }
  // A folder that is no machine is refused before anything is created in it.
  if (!isDefaultMachine && !inPrefixIs(prefix, QStringLiteral("system.reg"), S_IFREG)) {
    QString error;
    platform::Machine::open(prefix, {}, &error);
    refuse(error);
    return finish(ExitNoMachine);
  }
  if (!platform::Machine::folderWritable(prefix)) {
    refuse(platform::Machine::folderReadOnlyText(prefix));
    return finish(ExitRefused);
  }
  if (platform::Machine::wineServerRunning(prefix)) {
    refuse(platform::Machine::wineRunningText(prefix));
    return finish(ExitRefused);
  }
  // Other starts put the shipped files into the machine (the installer's switches among
  // them); a scheduled run on a machine the program is gone from changes nothing there.
  if (args.isTask() && !inPrefixIs(prefix, ProgramFolderOf(prefix).mid(prefix.size() + 1), S_IFDIR)) {
    refuse(ProgramFolderMissingText(prefix));
    return finish(ExitRefused);
  }
  // The instance lock lives in the layer folder: one that leads elsewhere is not used.
  const int stateFolder = platform::StateFolder::openFolder(prefix, QString(), true);
  if (stateFolder < 0) {
    refuse(platform::Machine::stateFolderRefusedText(prefix));
    return finish(ExitRefused);
  }
  ::close(stateFolder);
  platform::SingleInstance instance(platform::Machine::runFolderOf(prefix), kMutexName);
  if (!instance.acquire()) {
    if (!instance.heldByAnother()) {
      refuse(platform::Machine::folderReadOnlyText(prefix));
      return finish(ExitRefused);
    }
    return AnotherInstance(args, platform::SingleInstance::send(platform::Machine::runFolderOf(prefix), kMutexName,
                                                                RequestOf(args)));
  }
  // No instance takes a run over that nobody waits at: that run says what holds the machine
  // and ends non-zero instead of ending quietly with nothing done.
  instance.setDeclined({QByteArray(platform::SingleInstance::RequestTask)}, HolderAnswer(args));

  platform::MachineOpenOptions options;
  options.createFromTemplate = isDefaultMachine;
  // Looked for above, before the instance lock.
  options.wineServerRunning = false;
  QString error;
  std::shared_ptr<platform::Machine> machine = platform::Machine::open(prefix, options, &error);
  if (!machine) {
    refuse(error);
    return finish(ExitNoMachine);
  }
  platform::Machine::setCurrent(machine);
  // It lives until the process ends, which gives back its registry's tree far quicker.
  machine->registry().leaveTreeToProcessEnd();
  machine->installShippedFiles();
  // Desktop services of the layer that need the GUI: the opener of documents and addresses
  // with its question, the question before a file goes to the Recycle Bin, and the toast window.
  platform::Shell::setOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); });
  FormYesNo::InstallOpenQuestion();
  // The boxes naming a drive that leads out of the prefix and a program of the host.
  MachineBoundsAsk::InstallQuestions();
  TForm_LinkProperties::Install();
  platform::Shell::setConfirmer([](const platform::Shell::FileOperation& op) {
    // The system's own question, in the system's words.
    const QString text = op.from.size() == 1
                             ? QStringLiteral("Are you sure you want to move this file to the Recycle Bin?\n\n%1").arg(op.from.first())
                             : QStringLiteral("Are you sure you want to move these %1 items to the Recycle Bin?").arg(op.from.size());
    return FormYesNo::AskYesNo(QPixmap(), text, global::ProductCaption, QString(), false, nullptr, 6) ==
           MessageBoxes::IDYES;
  });
  FormToast::InstallPresenter();
  // Wine holding the machine, a read-only folder or another copy: the real reason and the
  // remedy, instead of a rights check that would fail for the wrong reason.
  if (machine->isReadOnly()) {
    refuse(machine->readOnlyReason());
    platform::Machine::setCurrent(nullptr);
    return finish(ExitRefused);
  }
  WatchSaves(*machine);
  quib_apptools2::Detect();
  global::Read_ShowAnimations();
  // The skin's icon stripe is the largest picture of a start: it is decoded beside the rest
  // of the start and taken by the main window.
  if (args.createsMainWindow()) {
    nogui_skinSelector::Skin_ResolveFolder();
    TStripeSkinner::PreloadStripeFile(platform::WinPath::toHost(global::SkinFolder.get() + QStringLiteral("\\stripe.png")));
  }

  const platform::OsInfo::Version version = platform::OsInfo::version();
  QString refusal = nogui_Startup::CheckRequirements(version.major, quib_apptools2::Is_Admin(),
                                                     &nogui_Startup::CheckRights_WriteAndDelete,
                                                     &nogui_Startup::SystemHiveRefusal);
  if (!refusal.isEmpty()) {
    // A read-only hive is said in the message table's words: in the interface's language.
    if (!nogui_Startup::SystemHiveRefusal().isEmpty()) {
      loadLanguageOnly();
      refusal = nogui_Startup::SystemHiveRefusal();
    }
    refuse(refusal);
    return finish(ExitRefused);
  }

  global::InteractiveUserSID.clear();
  if (version.major >= 6)
    global::InteractiveUserSID.set(quib_apptools2::Get_InteractiveUserSID());
  if (StartFirstPageProbe && args.createsMainWindow() && args.showsMainPageAtStart())
    StartFirstPageProbe();

  using nogui_Startup::Mode;
  if (args.mode == Mode::RemovePlannedTasks) {
    global::InetLibShutDown = true;
    // The task planner's own delete, which says whether the task is gone.
    QString why;
    if (!nogui_TaskPlaner::TASKPLANER_DELETE_TASK(&why))
      UnattendedRun::Failed(QStringLiteral("The scheduled task \"%1\" could not be removed, it stays: %2")
                                .arg(nogui_TaskPlaner::TaskName, why));
    return finish(ExitOk);
  }
  if (args.mode == Mode::SetupKN2) {
    global::InetLibShutDown = true;
    // What it says is said in the interface language; only the language is read, nothing of
    // the Explorer extension is written.
    loadLanguageOnly();
    if (SetupKN2Handler)
      SetupKN2Handler();
    return finish(ExitOk);
  }

  if (RegisterWindows)
    RegisterWindows();

  std::unique_ptr<TForm_QX7> mainWindow;
  if (args.createsMainWindow()) {
    mainWindow = std::make_unique<TForm_QX7>(args);
    QCoreApplication::processEvents();
  }
  MaintenanceModes::Startup_LoadLanguage();
  const QString damagedLanguage = ProjectMessages::DamagedLanguageFile();
  if (!damagedLanguage.isEmpty())
    qWarning().noquote() << "*** Language file damaged:" << damagedLanguage;
  if (args.mode == Mode::AddOcoTask || args.mode == Mode::RemoveContext || args.mode == Mode::SetupContext) {
    MaintenanceModes::Run(args.P1);
    // Told from what the machine's registry holds afterwards.
    if (args.mode == Mode::SetupContext && !ShellExt_IsRegistered())
      UnattendedRun::Failed(QStringLiteral("The Explorer context menu could not be registered in the machine's registry."));
    if (args.mode == Mode::RemoveContext && ShellExt_IsRegistered())
      UnattendedRun::Failed(QStringLiteral("The Explorer context menu could not be removed from the machine's registry."));
    return finish(ExitOk);
  }
  if (args.mode == Mode::Save) {
    TranslatorExport::RegisterWindow(QStringLiteral("TForm_QX7"), [args] {
      // The quick-access panel and header menus are part of the main window's texts.
      auto* window = new TForm_QX7(args);
      TQuickAccess::Attach(window)->EnsureBuilt();
      // Translated from the export's table like every exported window.
      ProjectMessages::Translate_Form(window);
      return window;
    });
    // Every other window of the export list that the build has is exported too, unless it
    // registered an export factory of its own.
    const QStringList ownFactories = TranslatorExport::RegisteredWindows();
    for (const QString& name : TranslatorExport::WindowOrder())
      if (!ownFactories.contains(name) && ModulePages::IsRegistered(name))
        TranslatorExport::RegisterWindow(name, [name] { return ModulePages::Create(name, nullptr); });
    // The exported windows stay alive, unshown, until the end.
    auto windows = TranslatorExport::Run_Save();
    return finish(ExitOk);
  }

  // Told once, in the words the readable part of the file gives.
  if (!damagedLanguage.isEmpty())
    MessageBoxes::systemBox(MessageBoxes::Icon::Warning, global::ProductCaption,
                            QString(ProjectMessages::MESSAGE_LANGUAGEFILE_DAMAGED).replace(QStringLiteral("%1"), damagedLanguage));

  TForm_QX7& w = *mainWindow;
  auto active = [] { return !global::AppClosing; };

  if (active()) {
    nogui_skinSelector::Skin_ResolveFolder();
    w.Perform_EveryThingAfterOnCreate();
    // The panel and header menus are hidden on the first page: built after its first paint, or
    // by the first click that needs them.
    TQuickAccess* quickAccess = TQuickAccess::Attach(&w);
    AfterFirstPaint(w, [&pictures] {
      if (pictures)
        pictures->Finish();
    });
    AfterFirstPaint(w, [quickAccess] {
      if (!global::AppClosing && TQuickAccess::Instance() == quickAccess)
        quickAccess->EnsureBuilt();
    });
  }
  // The options dialog is kept from start to exit but built only once the window has painted
  // its first page; until then its readers take the stored options.
  std::unique_ptr<QWidget> optionsDialog;
  if (active() && ModulePages::IsRegistered(ModulePages::OptionsDialog))
    AfterFirstPaint(w, [&optionsDialog, &w] {
      if (!optionsDialog && !global::AppClosing)
        optionsDialog.reset(ModulePages::Create(ModulePages::OptionsDialog, &w));
    });

  TToolTips& tips = TToolTips::Instance();
  tips.SetMainWindow(&w);
  tips.AddToList(w.ZarnelMouseImage3State_options, ProjectMessages::MESSAGE_OPTIONS,
                 ProjectMessages::MESSAGEHTML_TOOLTIPS_OPTIONS);
  tips.AddToList(w.ZarnelMouseImage3State_IM, ProjectMessages::MESSAGE_TOOLTIPS_HEADER_IM,
                 ProjectMessages::MESSAGEHTML_TOOLTIPS_IM);
  tips.AddToList(w.ZarnelMouseImage3State_Feedback, ProjectMessages::MESSAGE_TOOLTIPS_HEADER_FEEDBACK,
                 ProjectMessages::MESSAGEHTML_TOOLTIPS_FEEDBACK);

  const bool vista = version.major == 6 && version.minor == 0;
  auto showMainPage = [&w, vista] {
    if (vista)
      w.ShowMainmenu();
    else
      w.ShowMainmenu_Real();
  };
  if (active() && args.showsMainPageAtStart())
    showMainPage();

  stats::Stats_Add(QStringLiteral("QX_Starts"), 1);

  if (active()) {
    w.raise();
    QCoreApplication::processEvents();
  }

  if (active() && args.mode == Mode::TaskOco) {
    showMainPage();
    WaitPumpMessages();
    w.Label_BreadNavi_Big3Click();
    WaitPumpMessages();
    runTaskOneClick(w, instance);
    w.close();
    return finish(ExitOk);
  }
  if (active() && args.mode == Mode::TaskStartPage) {
    showMainPage();
    w.ChangeModule_Real(ModulePages::StartPage, true);
  }
  if (active() && args.mode == Mode::Oco) {
    stats::Stats_Add(QStringLiteral("Contextmenu_Used"), 1);
    showMainPage();
    w.Label_BreadNavi_Big3Click();
    WaitPumpMessages();
    w.ChangeModule(ModulePages::OneClickWindow, true);
  }
  if (active() && args.mode == Mode::Context) {
    stats::Stats_Add(QStringLiteral("Contextmenu_Used"), 1);
    w.Label_BreadNavi_Big3Click();
    WaitPumpMessages();
    w.ChangeModule(args.contextModuleClass, false);
  }
  if (args.mode == Mode::Fake)
    w.ShowMainmenu();
  if (active() && args.mode == Mode::TaskOther) {
    UnattendedRun::NothingToDo(QStringLiteral("The scheduled run names no run (-OCO or -STARTPAGE): nothing to do."));
    if (UnattendedRun::WorkDone(app.arguments().mid(1), QStringLiteral("nothing done."))) {
      w.close();
      optionsDialog.reset();
      mainWindow.reset();
      return finish(ExitOk);
    }
  }

  int code = ExitOk;
  if (active()) {
    w.show();
    w.raise();
    w.activateWindow();
    // From here a later start (or a peer) finds the window and can bring it forward.
    instance.setHandler([&w](const QByteArray& request) {
      if (request == platform::SingleInstance::RequestClose)
        w.close();
      else
        w.RestoreAndRaise();
    });
    code = app.exec();
  }
  optionsDialog.reset();
  mainWindow.reset();
  return finish(code);
}

} // namespace ProgramStart
