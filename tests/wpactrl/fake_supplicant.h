// A stand-in wpa_supplicant for tests: a Unix datagram server on a path,
// answering control commands from a table the test sets and sending event
// messages to the clients that attached.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wpatest {

class FakeSupplicant {
 public:
  // Binds path (replacing a stale socket file) and starts serving.
  explicit FakeSupplicant(const std::string &path);
  ~FakeSupplicant();

  // The answer to a command: an exact entry first, then the longest entry
  // ending in '*' whose text before it begins the command.  Defaults:
  // ATTACH, DETACH, SCAN, SET_NETWORK *, SELECT_NETWORK *, REMOVE_NETWORK *
  // answer "OK\n", ADD_NETWORK "0\n", anything else "UNKNOWN COMMAND\n".
  // An answer of "" sends nothing.
  void answer(const std::string &command, const std::string &reply);
  // Sends event to the attached clients right after answering command.
  void eventAfter(const std::string &command, const std::string &event);
  // Sends message to every attached client now.
  void sendEvent(const std::string &message);

  std::vector<std::string> commands() const;
  // Waits up to milliseconds for a command beginning with prefix.
  bool waitForCommand(const std::string &prefix, int milliseconds) const;
  int attachedCount() const;

 private:
  void serve();
  std::string replyFor(const std::string &command) const;

  std::string path;
  int fd = -1;
  int stopPipe[2] = {-1, -1};
  mutable std::mutex lock;
  std::map<std::string, std::string> answers;
  std::map<std::string, std::vector<std::string>> events;
  std::vector<std::string> received;
  std::vector<std::pair<sockaddr_un, socklen_t>> attached;
  std::thread thread;
};

}  // namespace wpatest
