#include "privileges.h"

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include "runner-settings.h"

bool runningSetId() { return getuid() != geteuid() || getgid() != getegid(); }

void removeCallerCodePaths() {
  if (!runningSetId()) return;
  static const char *const names[] = {
      // Qt's own plug-in and import search paths.
      "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "QML2_IMPORT_PATH",
      "QML_IMPORT_PATH",
      // Modules of the toolkits a platform theme may bring in.
      "GTK_PATH", "GTK_MODULES", "GTK3_MODULES", "GTK_IM_MODULE_FILE",
      "GDK_PIXBUF_MODULE_FILE", "GIO_EXTRA_MODULES", "GIO_MODULE_DIR",
      // The dynamic loader's and the character-set converter's.
      "LD_PRELOAD", "LD_LIBRARY_PATH", "LD_AUDIT", "GCONV_PATH"};
  for (const char *name : names) unsetenv(name);
}

QProcessEnvironment executorEnvironment() {
  QProcessEnvironment env;
  env.insert(QStringLiteral("PATH"), QStringLiteral(VARNEL_EXECUTOR_SEARCH_PATH));
  env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
  return env;
}

CallerIdentity::CallerIdentity() {
  if (!runningSetId()) return;
  savedUid_ = geteuid();
  savedGid_ = getegid();
  switched_ = true;
  // Group first: once the user id is the caller's, the group could no
  // longer be changed.
  ok_ = setegid(getgid()) == 0 && seteuid(getuid()) == 0;
}

CallerIdentity::~CallerIdentity() {
  if (!switched_) return;
  // The saved set-user-id keeps the raised id, so it can be taken back.
  if (seteuid(savedUid_) != 0 || setegid(savedGid_) != 0) abort();
}

void becomeCallerInChild() {
  gid_t gid = getgid();
  uid_t uid = getuid();
  if (setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0)
    _exit(127);
}
