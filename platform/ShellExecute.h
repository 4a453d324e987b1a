#pragma once
// ShellExecute of the layer: programs start through the runner; web and mail addresses go to
// the desktop's opener, which a GUI part plugs in (engines link no GUI). A document or folder
// of the machine goes there only after the user agreed to the question naming its host path;
// any other address (file:, smb:, a desktop's own schemes) is refused, since the text often
// comes from the machine's registry.
#include "platform/ProcessRunner.h"
#include "platform/WinTypes.h"

#include <QString>
#include <QUrl>
#include <functional>

namespace platform::Shell {

constexpr win::DWORD ERROR_NO_ASSOCIATION = 1155;

// Opens a document, folder or address on the desktop; true when it did.
using Opener = std::function<bool(const QUrl&)>;
void setOpener(Opener opener);

// Asks whether a document or folder (its real host path) may go to the desktop's opener; a GUI
// part plugs it in. Without one, documents and folders are not opened.
using OpenQuestion = std::function<bool(const QString& hostPath)>;
void setOpenQuestion(OpenQuestion question);

// True for an address the desktop's opener may get: http(s) with a host, or mailto.
bool isOpenableAddress(const QUrl& url);

// The properties window of a file (verb "properties"); a GUI part plugs it in. True when shown.
using PropertiesViewer = std::function<bool(const QString& windowsPath)>;
void setPropertiesViewer(PropertiesViewer viewer);

struct ExecuteResult {
  win::DWORD error = 0;  // 0 when started or opened
  bool started = false;
  int exitCode = -1;     // of a program waited for
  QString console;
};

// Verb "properties" shows the file's properties window. Verb "open" (or empty) and "runas" (the program already has the rights it runs with, so it
// is the same as open here). File is a program, a document or folder (Windows path, relative
// ones from WorkingFolder) or an address with a scheme ("https://", "mailto:"). A refused
// address is ERROR_NO_ASSOCIATION, a document the user did not let open ERROR_CANCELLED.
// options.wait waits for a program to end.
ExecuteResult execute(const QString& verb, const QString& file, const QString& parameters,
                      const QString& workingFolder, const RunOptions& options = {});

} // namespace platform::Shell
