#pragma once
// The controls of the tweak table on the tweaking window's sheets, found by object name, and
// the copying of their states to and from TTweakSettings.
#include <QHash>
#include <QList>
#include <QString>

class QWidget;
class QRadioButton;
class TTweakSettings;

class TTweakControls {
public:
  // Creates a control for every row (and the controls rows share) on its sheet.
  void Build(const QHash<QString, QWidget*>& sheets);
  void Push(const TTweakSettings& s);  // states into the controls
  void Pull(TTweakSettings& s) const;  // controls into the states

private:
  QHash<QString, QWidget*> m_controls;             // by object name
  QHash<QString, QList<QRadioButton*>> m_radios;   // by the group's first button
};
