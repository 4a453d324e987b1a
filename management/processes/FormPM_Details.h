#pragma once
// Details of one process: the executable (description, version, legal notice, company, folder)
// and the running process (id, memory, counts), its open objects, loaded modules and windows.
#include <QDialog>

class QLabel;
class QTabWidget;
class QTreeWidget;
class QPushButton;

class TForm_PM_Details : public QDialog {
  Q_OBJECT
public:
  explicit TForm_PM_Details(QWidget* parent = nullptr);

  QTabWidget* PageControl;
  QWidget* TabSheet_Exe;
  QWidget* TabSheet_Handles;
  QWidget* TabSheet_Modules;
  QWidget* TabSheet_Windows;
  QLabel* Label_Description;
  QLabel* Label_Version;
  QLabel* Label_Copyright;
  QLabel* Label_Company;
  QLabel* Label_Folder;
  QLabel* Label_PID;
  QLabel* Label_Memory;
  QLabel* Label_Modules;
  QLabel* Label_TrayIcons;
  QLabel* Label_Windows;
  QLabel* Label_TaskbarIcons;
  QLabel* Label_Handles;
  QLabel* Label_Service;
  QLabel* Label_Threads;
  QTreeWidget* ListView_Handles;
  QTreeWidget* ListView_Module_QX19;
  QTreeWidget* ListView_Fenster;
  QPushButton* Button_Ok;
};
