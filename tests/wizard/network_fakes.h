// Fake peers for the network pages: private mounts for the DHCP client,
// wpa_supplicant's socket directory and the client's log; a DHCP client
// stand-in; a local HTTP server on 127.0.0.1.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wizardtest {

// In a private mount namespace (made by privateEtcVarnel, called first): a
// writable layer over the directory behind /sbin, empty tmpfs over those
// behind /var/run and /var/log, with /var/run/wpa_supplicant and
// /var/log/varnel made.  Returns an empty
// string or why it failed.
std::string privateNetworkPaths();

// Writes /sbin/dhcpcd: it notes its arguments in /var/run/dhcpcd-args,
// writes a line to the log file given after -j and exits with code.
void installFakeDhcpcd(int code);
// The arguments the fake client got, one a line ("" before it ran).
std::string fakeDhcpcdArguments();

// Answers every request on 127.0.0.1 with the raw response set.
class HttpServer {
 public:
  HttpServer();
  ~HttpServer();
  int port() const { return portNumber; }
  // "127.0.0.1:<port>"
  std::string host() const;
  void setResponse(const std::string &raw);
  std::vector<std::string> requestLines() const;
  // A response with status 200 and body.
  static std::string ok(const std::string &body);

 private:
  void serve();
  int fd = -1;
  int stopPipe[2] = {-1, -1};
  int portNumber = 0;
  mutable std::mutex lock;
  std::string response;
  std::vector<std::string> requests;
  std::thread thread;
};

}  // namespace wizardtest
