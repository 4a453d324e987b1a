#pragma once
// The controls of the tweak table on the tweaking window's sheets, found by object name, and
// the copying of their states to and from TTweakSettings.
#include <QHash>
#include <QList>
#include <QString>

class QWidget;
class QLabel;
class QRadioButton;
class TTweakSettings;

class TTweakControls {
public:
  // Creates a control for every row (and the controls rows share) on its sheet.
  void Build(const QHash<QString, QWidget*>& sheets);
  // Places the controls on their sheets' scrolled panels by their captions' widths (again after
  // the window's texts were translated).
  void Arrange();
  // Puts a widget of the window (a button, a picture) below the controls of a sheet; with a
  // label "Label_" + its name in front.
  void AddToSheet(const QString& sheetName, QWidget* w, bool labelled);
  void Push(const TTweakSettings& s);  // states into the controls
  void Pull(TTweakSettings& s) const;  // controls into the states

  QWidget* Control(const QString& name) const { return m_controls.value(name); }

private:
  struct Entry {
    QWidget* label;
    QWidget* control;
  };
  QList<QWidget*> m_panels;
  QHash<QString, QWidget*> m_panelBySheet;
  QHash<QWidget*, QList<Entry>> m_entries;
  QHash<QString, QWidget*> m_controls;             // by object name
  QHash<QString, QList<QRadioButton*>> m_radios;   // by the group's first button
};
