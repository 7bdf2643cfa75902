/*
 * Plays the daemon's end of a datagram control socket. One thread runs serve(), which logs a
 * datagram, looks up its reply, sends that to the sender and then sends the events tied to the
 * command. Tests change the tables and read the log from their own thread, so a mutex guards this
 * shared state. The destructor wakes the serving thread through a pipe and joins it before closing
 * the descriptors.
 */
#include "fake_supplicant.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace wpatest {

FakeSupplicant::FakeSupplicant(const std::string &p) : path(p) {
  answers = {{"ATTACH", "OK\n"},         {"DETACH", "OK\n"},
             {"SCAN", "OK\n"},           {"ADD_NETWORK", "0\n"},
             {"SET_NETWORK *", "OK\n"},  {"SELECT_NETWORK *", "OK\n"},
             {"REMOVE_NETWORK *", "OK\n"}};
  ::unlink(path.c_str());
  fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  // The path must leave room for its terminating zero, which the copy below includes; a path that
  // fills sun_path is refused.
  if (fd < 0 || path.size() >= sizeof sa.sun_path)
    throw std::runtime_error("fake supplicant: socket");
  std::memcpy(sa.sun_path, path.c_str(), path.size() + 1);
  if (::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 ||
      ::pipe2(stopPipe, O_CLOEXEC) != 0)
    throw std::runtime_error("fake supplicant: bind " + path + ": " + strerror(errno));
  // Started last, because serve() uses the socket, the pipe and the answer table at once.
  thread = std::thread([this] { serve(); });
}

FakeSupplicant::~FakeSupplicant() {
  // The byte makes poll() in serve() return, which ends the thread.
  if (::write(stopPipe[1], "x", 1) < 0) {
  }
  thread.join();
  ::close(fd);
  ::close(stopPipe[0]);
  ::close(stopPipe[1]);
  ::unlink(path.c_str());
}

void FakeSupplicant::answer(const std::string &command, const std::string &reply) {
  std::lock_guard<std::mutex> guard(lock);
  answers[command] = reply;
}

void FakeSupplicant::eventAfter(const std::string &command, const std::string &event) {
  std::lock_guard<std::mutex> guard(lock);
  events[command].push_back(event);
}

void FakeSupplicant::sendEvent(const std::string &message) {
  std::lock_guard<std::mutex> guard(lock);
  for (auto &client : attached)
    ::sendto(fd, message.data(), message.size(), 0,
             reinterpret_cast<const sockaddr *>(&client.first), client.second);
}

std::vector<std::string> FakeSupplicant::commands() const {
  std::lock_guard<std::mutex> guard(lock);
  return received;
}

bool FakeSupplicant::waitForCommand(const std::string &prefix, int milliseconds) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // Looks at least once, even with a limit of 0. The sleep happens without the lock, so serve()
  // can log meanwhile.
  do {
    for (const std::string &c : commands())
      if (c.compare(0, prefix.size(), prefix) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

int FakeSupplicant::attachedCount() const {
  std::lock_guard<std::mutex> guard(lock);
  return int(attached.size());
}

// The caller must hold the lock.
std::string FakeSupplicant::replyFor(const std::string &command) const {
  auto exact = answers.find(command);
  if (exact != answers.end()) return exact->second;
  size_t best = 0;
  const std::string *reply = nullptr;
  for (const auto &entry : answers) {
    const std::string &key = entry.first;
    if (key.empty() || key.back() != '*') continue;
    const size_t n = key.size() - 1;
    // For "SET_NETWORK 0 ssid x" the key "SET_NETWORK *" matches with n = 12. Starting from 0 and
    // using >= lets a lone "*" match too.
    if (n >= best && command.compare(0, n, key, 0, n) == 0) {
      best = n;
      reply = &entry.second;
    }
  }
  return reply ? *reply : "UNKNOWN COMMAND\n";
}

void FakeSupplicant::serve() {
  std::vector<char> buf(1 << 16);
  for (;;) {
    pollfd p[2] = {{fd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) continue;
    if (p[1].revents) return;
    sockaddr_un from{};
    socklen_t fromlen = sizeof from;
    const ssize_t n = ::recvfrom(fd, buf.data(), buf.size(), 0,
                                 reinterpret_cast<sockaddr *>(&from), &fromlen);
    if (n < 0) continue;
    const std::string command(buf.data(), size_t(n));
    std::string reply;
    std::vector<std::string> after;
    {
      // The lock is released before sendEvent() below, which takes the same non-recursive mutex;
      // hence the copies.
      std::lock_guard<std::mutex> guard(lock);
      received.push_back(command);
      reply = replyFor(command);
      // Registered before the reply goes out, so a client that has its answer is already counted.
      if (command == "ATTACH") attached.emplace_back(from, fromlen);
      auto e = events.find(command);
      if (e != events.end()) after = e->second;
    }
    if (!reply.empty())
      ::sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from),
               fromlen);
    for (const std::string &event : after) sendEvent(event);
  }
}

}  // namespace wpatest
