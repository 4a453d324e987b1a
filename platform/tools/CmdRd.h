#pragma once
// The "rd" / "rmdir" command of the layer's cmd.exe: "rd [/S] [/Q] folder". With /S the whole
// tree goes; it is removed through the handles of its folders and never follows a link: a
// link inside the tree is removed as a link, a link given as the folder itself too. Console
// text and exit code as the Windows shell gives them (2 for a missing folder).
#include "platform/tools/CmdExe.h"

namespace platform::tools {

CmdExeResult CmdExe_Rd(const QString& argumentText, const QString& workingFolder);

} // namespace platform::tools
