/*
 * Provides the surroundings the network pages talk to: private mounts, a shell script in place of
 * the DHCP client, and a small HTTP server. The mounts come first, since the script and its record
 * are written into them. HttpServer answers one connection at a time on a thread of its own; the
 * test's thread and that one share the response and the list of request lines, both guarded by one
 * mutex. A pipe carries the signal to stop.
 */
#include "network_fakes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "common/run_program.h"

namespace wizardtest {

namespace {

// These directories can be symbolic links, and the mount has to land on the real one. A path that
// cannot be resolved is returned as given.
std::string resolved(const char *path) {
  char buf[PATH_MAX];
  return realpath(path, buf) ? std::string(buf) : std::string(path);
}

}  // namespace

std::string privateNetworkPaths() {
  for (const char *dir : {"/var/run", "/var/log"}) {
    const std::string target = resolved(dir);
    if (mount("tmpfs", target.c_str(), "tmpfs", 0, "mode=0755") != 0)
      return "tmpfs on " + target + ": " + strerror(errno);
  }
  // /sbin keeps its programs (the disk tools live there): the fake client
  // goes into a layer over it, kept in the private /var/run, and removing
  // it hides a real one.
  const std::string layer = "/var/run/sbin-layer";
  // An overlay needs its upper and work directories on the same file system, so both are made
  // inside the tmpfs just mounted.
  mkdir(layer.c_str(), 0755);
  mkdir((layer + "/upper").c_str(), 0755);
  mkdir((layer + "/work").c_str(), 0755);
  const std::string sbin = resolved("/sbin");
  const std::string options =
      "lowerdir=" + sbin + ",upperdir=" + layer + "/upper,workdir=" + layer + "/work";
  if (mount("overlay", sbin.c_str(), "overlay", 0, options.c_str()) != 0)
    return "overlay on " + sbin + ": " + strerror(errno);
  if (mkdir("/var/run/wpa_supplicant", 0750) != 0 || mkdir("/var/log/varnel", 0755) != 0)
    return std::string("mkdir: ") + strerror(errno);
  return std::string();
}

void installFakeDhcpcd(int code) {
  // The arguments are recorded before the loop shifts them away. The lease line goes to the log
  // whatever the exit code, so a failing client leaves a log as well.
  testkit::write_file("/sbin/dhcpcd",
                      "#!/bin/sh\n"
                      "printf '%s\\n' \"$@\" > /var/run/dhcpcd-args\n"
                      "log=\n"
                      "while [ $# -gt 0 ]; do\n"
                      "  [ \"$1\" = -j ] && log=$2\n"
                      "  shift\n"
                      "done\n"
                      "[ -n \"$log\" ] && echo 'fake dhcpcd: leased 10.0.2.15' > \"$log\"\n"
                      "exit " + std::to_string(code) + "\n",
                      0755);
}

std::string fakeDhcpcdArguments() {
  return testkit::file_exists("/var/run/dhcpcd-args")
             ? testkit::read_file("/var/run/dhcpcd-args")
             : std::string();
}

HttpServer::HttpServer() {
  fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The zeroed port lets the kernel pick a free one, which getsockname then reads back.
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 ||
      ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len) != 0 ||
      ::pipe2(stopPipe, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("http server: ") + strerror(errno));
  portNumber = ntohs(sa.sin_port);
  response = ok("OK\n");
  // Started last, because serve() uses the socket, the pipe and the response at once.
  thread = std::thread([this] { serve(); });
}

HttpServer::~HttpServer() {
  // The byte wakes the poll in serve(). The descriptors are closed only after the join, when the
  // thread no longer uses them.
  if (::write(stopPipe[1], "x", 1) < 0) {
  }
  thread.join();
  ::close(fd);
  ::close(stopPipe[0]);
  ::close(stopPipe[1]);
}

std::string HttpServer::host() const { return "127.0.0.1:" + std::to_string(portNumber); }

void HttpServer::setResponse(const std::string &raw) {
  std::lock_guard<std::mutex> guard(lock);
  response = raw;
}

std::vector<std::string> HttpServer::requestLines() const {
  std::lock_guard<std::mutex> guard(lock);
  return requests;
}

std::string HttpServer::ok(const std::string &body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

void HttpServer::serve() {
  for (;;) {
    pollfd p[2] = {{fd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) continue;
    if (p[1].revents) return;
    const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::string request;
    char buf[4096];
    // Reads up to the blank line that ends the head; 5 seconds of silence or a closed connection
    // also ends it.
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd c = {client, POLLIN, 0};
      if (::poll(&c, 1, 5000) <= 0) break;
      const ssize_t n = ::read(client, buf, sizeof buf);
      if (n <= 0) break;
      request.append(buf, size_t(n));
    }
    std::string raw;
    {
      // The response is copied under the lock and sent without it, so setResponse never waits for
      // a slow client.
      std::lock_guard<std::mutex> guard(lock);
      requests.push_back(request.substr(0, request.find("\r\n")));
      raw = response;
    }
    size_t sent = 0;
    while (sent < raw.size()) {
      const ssize_t n = ::write(client, raw.data() + sent, raw.size() - sent);
      if (n <= 0) break;
      sent += size_t(n);
    }
    ::shutdown(client, SHUT_WR);
    // Closing with unread input can make TCP reset the connection and lose the reply, so input is
    // drained until the client closes or stays silent for 2 seconds.
    for (;;) {
      pollfd c = {client, POLLIN, 0};
      if (::poll(&c, 1, 2000) <= 0 || ::read(client, buf, sizeof buf) <= 0) break;
    }
    ::close(client);
  }
}

}  // namespace wizardtest
