/*
 * Builds windows from registered factories and writes each one's texts into the German translation
 * file. RegisterWindow fills a registry shared by the whole process, RegisteredWindows puts its
 * names into export order, and Run_Save goes through them, making and exporting one window at a
 * time before it hands them all to its caller. Run_Save switches the global language and message
 * texts and does not switch them back. Nothing here locks the registry, so registering and
 * exporting belong on one thread.
 */
#include "foundation/TranslatorExport.h"

#include "foundation/FormTranslation.h"
#include "foundation/LangChoice.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"

#include <QWidget>

namespace TranslatorExport {

namespace {

struct Registered {
  QString className;
  WindowFactory factory;
};

// A static inside the function is built at its first use, so a factory may be registered even
// while other global objects are still being set up.
std::vector<Registered>& registry() {
  static std::vector<Registered> r;
  return r;
}

} // namespace

// The list only sorts, it does not filter: a name without a factory is passed over, and a
// registered class missing here is still exported after the others.
const QStringList& WindowOrder() {
  static const QStringList order = {
      QStringLiteral("TForm_MainNavi_Module"), QStringLiteral("TForm_RegDefrag"),
      QStringLiteral("TForm_SMART"), QStringLiteral("TForm_RateOnline"),
      QStringLiteral("TForm_MainNavi_Backups"), QStringLiteral("TForm_MainNavi_Stats"),
      QStringLiteral("TForm_QX7"), QStringLiteral("TForm_Options"), QStringLiteral("TForm_CM"),
      QStringLiteral("TForm_FA"), QStringLiteral("TForm_FA_Edit"), QStringLiteral("TForm_FW"),
      QStringLiteral("TForm_UNDELETE"), QStringLiteral("TForm_DEFRAG"), QStringLiteral("TForm_IS"),
      QStringLiteral("TForm_IT"), QStringLiteral("TForm_TW"), QStringLiteral("TForm_IC"),
      QStringLiteral("TForm_PM"), QStringLiteral("TForm_PM_Details"), QStringLiteral("TForm_SM"),
      QStringLiteral("TForm_SMDetails"), QStringLiteral("TForm_PLVX_ST_CommandLine"),
      QStringLiteral("TForm_PLVX_ST_NewEntry"), QStringLiteral("TForm_SI"),
      QStringLiteral("TForm_DiskDoctor"), QStringLiteral("TForm_DSP"), QStringLiteral("TForm_DC"),
      QStringLiteral("TForm_RC"), QStringLiteral("TForm_OCO"), QStringLiteral("TForm_DF"),
      QStringLiteral("TForm_LNKs"), QStringLiteral("TForm_RestorePoints"),
      QStringLiteral("TForm_RIGHTS"), QStringLiteral("TForm_FM"),
      QStringLiteral("TForm_MainNavi_Automatic2"), QStringLiteral("TForm_ASWin10"),
      QStringLiteral("TForm_UNDELETE_Drive"), QStringLiteral("TForm_DiskDoctor_Drive"),
      QStringLiteral("TForm_IT_Auto"), QStringLiteral("TForm_SSD_Assistent"),
      QStringLiteral("TForm_Start_QX16"), QStringLiteral("TForm_Start_QX16Tweaks"),
      QStringLiteral("TForm_ZQ7Toolbars"), QStringLiteral("TForm_Energy"),
      QStringLiteral("TForm_EnergyEdit"), QStringLiteral("TForm_TASKPLANER"),
      QStringLiteral("TForm_ADS"), QStringLiteral("TForm_ADS_Drive"),
      QStringLiteral("TForm_BenchmarkCenter"), QStringLiteral("TForm_DefragInfo"),
      QStringLiteral("TForm_MainNavi_DashBoard2"), QStringLiteral("TForm_MainNavi_DashBoard3"),
      QStringLiteral("TForm_BOOT"), QStringLiteral("TForm_MainNavi_Optional"),
      QStringLiteral("TForm_IC_SafeSites"), QStringLiteral("TForm_PTC"),
      QStringLiteral("TForm_ASS_Ask"), QStringLiteral("TForm_ASS"),
      QStringLiteral("TForm_DC_OwnFilter"), QStringLiteral("TForm_ZQ7_Uninstall"),
      QStringLiteral("TForm_CA"), QStringLiteral("TForm_DC_MaxFolderLevel"),
      QStringLiteral("TForm_DSP_Drive"),
  };
  return order;
}

// A class registered again keeps its place and only gets the new factory. This keeps class names
// unique in the registry, which RegisteredWindows needs to name each window once. Names are
// compared with regard to case.
void RegisterWindow(const QString& className, WindowFactory factory) {
  for (Registered& r : registry()) {
    if (r.className == className) {
      r.factory = std::move(factory);
      return;
    }
  }
  registry().push_back({className, std::move(factory)});
}

void ClearRegistry() { registry().clear(); }

QStringList RegisteredWindows() {
  QStringList names;
  // The fixed list is the outer loop, so its order decides and not that of registration.
  // Registering TForm_SI, then TForm_Other, then TForm_FA gives TForm_FA, TForm_SI, TForm_Other.
  for (const QString& name : WindowOrder())
    for (const Registered& r : registry())
      if (r.className == name)
        names << name;
  for (const Registered& r : registry())
    if (!WindowOrder().contains(r.className))
      names << r.className;
  return names;
}

// Calling an empty std::function throws, so a class registered with an empty factory is answered
// with null, like an unknown one.
QWidget* MakeWindow(const QString& className) {
  for (const Registered& r : registry())
    if (r.className == className)
      return r.factory ? r.factory() : nullptr;
  return nullptr;
}

std::vector<std::unique_ptr<QWidget>> Run_Save(const QString& folder) {
  // The language must be set before the first factory runs, because the windows translate
  // themselves by it.
  global::LanguageId.store(7);
  global::LanguageCode.set(QStringLiteral("de-de"));
  // The start loaded the user's language; a window made from that table (or from message
  // texts in that language) would write foreign texts into the German base file. Back to
  // the built-in German texts: each window then translates itself from "de-de".
  ProjectMessages::Reset();
  std::vector<std::unique_ptr<QWidget>> windows;
  for (const QString& name : RegisteredWindows()) {
    WindowFactory factory;
    // The factory is copied out before it is called: if building a window registers another one,
    // the vector may move its elements, and the copy stays valid.
    for (const Registered& r : registry())
      if (r.className == name)
        factory = r.factory;
    // An empty factory or a null window skips this class only; the export goes on with the next.
    std::unique_ptr<QWidget> window(factory ? factory() : nullptr);
    if (!window)
      continue;
    ProjectMessages::Export_FormTexts(folder, QStringLiteral("de-de"), window.get(), Version);
    // Moving the window into the result keeps it alive past this pass; otherwise it would be
    // destroyed before the next one is built.
    windows.push_back(std::move(window));
  }
  MessageBoxes::systemBox(MessageBoxes::Icon::Information, global::ProductCaption,
                          QStringLiteral("Translation saved..."));
  return windows;
}

std::vector<std::unique_ptr<QWidget>> Run_Save() { return Run_Save(LangChoice::TranslationFolder()); }

} // namespace TranslatorExport
