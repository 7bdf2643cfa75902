// The runner may be installed set-user-id.  These helpers keep what the
// caller controls away from the raised privileges.
#pragma once

#include <QProcessEnvironment>

// True when the real and effective user or group ids differ.
bool runningSetId();

// When set-id, removes the variables that would make Qt, the libraries it
// loads or the dynamic loader take code or plug-ins from the caller's paths.
// Must run before the application object exists.
void removeCallerCodePaths();

// The fixed environment the executor is started with.
QProcessEnvironment executorEnvironment();

// While alive, the effective ids are the caller's real ones (only when the
// runner is set-id; otherwise it does nothing).  Used for what the caller
// chooses, such as the directory to save into.
class CallerIdentity {
 public:
  CallerIdentity();
  ~CallerIdentity();
  CallerIdentity(const CallerIdentity &) = delete;
  CallerIdentity &operator=(const CallerIdentity &) = delete;
  bool ok() const { return ok_; }

 private:
  bool switched_ = false;
  bool ok_ = true;
  unsigned savedUid_ = 0, savedGid_ = 0;
};

// In a child process: all ids become the caller's real ones.  Ends the child
// at once when that fails.
void becomeCallerInChild();
