#pragma once
// The program's application object. It counts how deep event handlers are nested, so the
// shell can tell whether a page's handler is still on the stack (a page that pumps messages
// from inside a click) before it frees that page.
#include <QApplication>
#include <functional>

class TApplication : public QApplication {
  Q_OBJECT
public:
  TApplication(int& argc, char** argv);

  // Also the one guard of the event loop: an error that escapes a handler becomes a message
  // and the program keeps running.
  bool notify(QObject* receiver, QEvent* event) override;

  // Shows the text of an escaped error (a message box after the handler has unwound; tests
  // put their own).
  static std::function<void(const QString& text)> ErrorReporter;

  // Event deliveries now in progress on the GUI thread: 1 inside a handler called from the
  // event loop, more while a handler pumps messages. -1 when the application object is not a
  // TApplication (nothing is known then).
  static int handlerDepth();

  // How long an ordinary hint stays up, in ms, for every widget that sets no time of its own.
  int HintHidePause = 10000;

private:
  int m_depth = 0;
};
