#pragma once
// The pictures a start reads before its first paint, decoded ahead on a worker thread: each start
// keeps the list of machine files it read in the machine's layer folder, and the next start
// decodes them while the machine opens and the main window is set up.
#include <QImage>
#include <QString>

#include <memory>

namespace PicturePrefetch {

class Run {
public:
  // Starts decoding what the last start of this machine read (nothing without such a list).
  // Only once the application exists: the picture readers are its plugins.
  explicit Run(const QString& prefix);
  // Waits for the worker and lets go of what nobody took.
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // The first paint is done: the files read until now are kept as the list for the next start.
  void Finish();

  struct State;

private:
  std::shared_ptr<State> m_state;
};

// The picture of a file: the one decoded ahead while it is still that file, else read now. While
// a Run records, a file inside its machine goes on its list. Windows ask MachinePictures.
QImage Load(const QString& hostPath);

} // namespace PicturePrefetch
