#pragma once
// The program a test starts as a given user: the build's own for the test's user; for another
// user a copy with the files it finds beside itself, in a folder every user may enter, so the
// run works wherever the checkout lies.
#include "tests/testkit/StagedProgram.h"
#include "trv_appdata_dir.h"

#include <unistd.h>

inline QString programAsUser(uid_t user) {
  if (user == ::geteuid()) return QStringLiteral(TRV_QX27_BINARY);
  static const testkit::StagedProgram staged(
      QStringLiteral(TRV_QX27_BINARY), {QStringLiteral(TRV_APPDATA_DIR), QStringLiteral(TRV_KINETRA32_BINARY),
                                        QStringLiteral(TRV_HTTP_MODULE_FILE)});
  return staged.program();
}
