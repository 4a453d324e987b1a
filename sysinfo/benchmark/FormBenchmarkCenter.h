#pragma once
// The benchmark centre (module "BENCHMARK"): the system page with the installed hardware and
// the 60-second processor and memory score, the drive page with the disks and the read
// diagram, and the online comparison of both. The system run works on a worker thread so the
// window keeps painting; the drive run reads on the GUI thread between its samples.
#include "sysinfo/benchmark/nogui_HDDBenchmark.h"
#include "sysinfo/benchmark/nogui_SystemBenchmark.h"

#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QLabel;
class QProgressBar;
class THTMLabel;
class TImage;
class TPaintBox32;
class TQuibButton;
class TQuibButton2;
class TQuibThreadTimer;
class TVirtualTree;
class TZarnelMouseImage3State;

class TForm_BenchmarkCenter : public QWidget {
  Q_OBJECT
public:
  explicit TForm_BenchmarkCenter(QWidget* parent = nullptr);
  ~TForm_BenchmarkCenter() override;

  static void RegisterPage();
  // Settings under the options key, empty by default: the comparison site (scheme and host;
  // Online stays off without it) and the product number it is sent.
  static QString CompareAddress();
  static QString ProductID();
  // Tests set up each system run (kernels, clock) here.
  static std::function<void(nogui_SystemBenchmark::TSystemBenchmarkRun&)> PrepareSystemRun;

  // Fields
  QString CPU;
  QString Mainboard;
  qint64 ramsize = 0;
  QString SystemHDD;
  quint32 CPUCOUNT = 1;
  double Dhry = 0, Whet = 0, RamMark = 0, DiskMark = 0, Complete = 0;
  std::unique_ptr<THDDBenchmark> HDDBenchmark;
  std::atomic<int> AbortRequested{0};

  // Controls
  QWidget* Panel_Unten;
  TQuibButton* QuibButton_RefreshHDDs;
  TQuibButton* QuibButton_Start;
  TQuibButton* QuibButton_Stop;
  TQuibButton* QuibButton_Online;
  TQuibButton2* QuibButton_MainMenu;
  QWidget* Panel_Navi;
  TZarnelMouseImage3State* ZarnelMouseImage3State1;
  TZarnelMouseImage3State* ZarnelMouseImage3State2;
  TImage* Image_Navi_Back;
  QWidget* Panel_HDD;
  TVirtualTree* VirtualDrawTree_HDDS;
  TPaintBox32* PaintBox32_Benchmark;
  QWidget* Panel_System;
  QLabel* Label_CPU;
  QLabel* Label_Cores;
  QLabel* Label_RAM;
  QLabel* Label_Mainboard;
  QLabel* Label_HDD;
  QLabel* Label_Dhrystones;
  QLabel* Label_Whetstones;
  QLabel* Label_RAMMark;
  QLabel* Label_Punktzahl;
  QLabel* Label_LastDate;
  TImage* Image_Hardware;
  TImage* Image_CompareOnline;
  QWidget* AdvSmoothPanel_InfoBar;
  TImage* Image_InfoBar;
  THTMLabel* HTMLabel_Status;
  QProgressBar* ProgressBar1;
  TQuibThreadTimer* QuibThreadTimer1;

  void QuibThreadTimer1Timer();
  void ZarnelMouseImage3State1Click(TZarnelMouseImage3State* sender);
  void AdvToolBarButton_StartClick();
  void AdvToolBarButton_StopClick();
  void AdvToolBarButton_OnlineClick();
  void Start_Benchmark_System();
  bool SystemRunning() const { return m_running.load(); }
  void Read_HDDs();
  void VirtualDrawTree_HDDSChange();
  void Start_Benchmark_HDD();
  // The two comparisons; the address opened, empty when nothing was opened.
  QString CompareOnline_System();
  QString CompareOnline_HDD();
  // The lines of the system comparison, before encoding.
  QString SystemCompareText();
  static QString MachineId();
  static QString PartnerId();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void finishSystemRun(bool completed, const nogui_SystemBenchmark::Points& points);
  void showPhase(int phase, const nogui_SystemBenchmark::Points& points);
  QString open(const QString& path, const QString& text);
  std::thread m_worker;
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_closing{false};
};
