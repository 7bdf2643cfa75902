// Executing a loaded script as a dry run: every step reports what it would
// do and nothing on the machine is changed.
#include <time.h>

#include <cstdio>
#include <map>
#include <set>

#include "internal.h"
#include "varnel/host.h"
#include "varnel/script.h"

namespace Varnel {

// Walks the parsed command list once per step, in a fixed order, and writes its log lines to
// standard error. Script::execute builds one DryRun over the script's commands and calls its step
// methods from a table. The validate step runs first and is the one that can fail, so the others
// see a list whose cross-command rules hold. Each later step picks out its own keywords, which
// groups the output by step and keeps file order within a step. Arguments are indexed without size
// checks because Script::load stores a command only after its checker has accepted the argument
// count.
void write_step_line(const char *kind, const std::string &step) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // Seconds and nanoseconds are folded into one count and split again below: 5 s and 42000000 ns
  // give 5042000000, hence second 5 and (5042 % 1000) = 42, printed as ".042".
  long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
  time_t seconds = static_cast<time_t>(ns / 1000000000LL);
  tm utc;
  gmtime_r(&seconds, &utc);
  char stamp[64];
  std::size_t n = strftime(stamp, sizeof stamp, "%FT%T", &utc);
  // Starts at n, over the NUL that strftime wrote, so the fraction joins the seconds. Milliseconds
  // are cut off, not rounded, so 999999999 ns prints ".999" and cannot spill into the next second.
  std::snprintf(stamp + n, sizeof stamp - n, ".%03lld",
                (ns / 1000000LL) % 1000);
  std::string line = std::string(stamp) + "\t" + kind + "\t" + step + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

namespace {

// These four sets plus "pkginstall" cover the checker table in load.cc without overlap. A keyword
// added there but to no set here would load and validate, yet no step would report it.
const std::set<std::string> kDiskKeywords = {"disklabel", "partition", "fs",
                                             "mount"};
const std::set<std::string> kPreKeywords = {"hostname", "arch", "repository",
                                            "signingkey", "version"};
// The last branch of net() treats whatever is neither "network" nor "netaddress" as a name server,
// so a new keyword in this set needs its own branch there.
const std::set<std::string> kNetKeywords = {"network", "netaddress",
                                            "nameserver"};
const std::set<std::string> kPostKeywords = {
    "rootpw",   "language", "rootshell", "keymap",    "firmware",
    "timezone", "svcenable", "bootloader", "username", "useralias",
    "userpw",   "usergroups", "usericon"};

// Only writes the line, whatever the Narrate option says; the caller must clear its own result
// flag as well.
void fail(const Command &c, const std::string &message,
          const std::string &detail) {
  output_log("error", "31", line_label(c.line), message, detail);
}

// Puts single blanks between the words from index "from" on, so {"ann", "Ann", "Lee"} from 1 gives
// "Ann Lee". A start past the end gives an empty string.
std::string join(const std::vector<std::string> &words, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < words.size(); ++i) {
    if (!out.empty()) out += ' ';
    out += words[i];
  }
  return out;
}

}  // namespace

namespace {

// The step methods share one signature, const and returning bool, so that execute() can hold them
// as member pointers in one table.
class DryRun {
public:
  DryRun(const std::vector<Command> &commands, const ScriptOptions &options)
      : commands_(commands), options_(options) {}

  bool validate() const;
  bool disk() const { return narrate_all(kDiskKeywords); }
  bool pre_metadata() const { return narrate_all(kPreKeywords); }
  bool net() const;
  bool pkgdb() const;
  bool post_metadata() const { return narrate_all(kPostKeywords); }

private:
  // The option is tested here and not by the callers, so they index the arguments and build the
  // detail text even when nothing is written.
  void info(const Command &c, const std::string &message,
            const std::string &detail) const {
    if (options_.test(Narrate))
      output_log("info", "36", line_label(c.line), message, detail);
  }
  bool narrate_all(const std::set<std::string> &keywords) const;
  void narrate(const Command &c) const;

  // A reference, not a copy: the vector must outlive this object and stay unchanged while
  // validate() holds pointers into it.
  const std::vector<Command> &commands_;
  ScriptOptions options_;
};

// Makes one pass in file order, so several rules depend on position: a "useralias" placed before
// its "username" fails. A failure does not stop the pass, so one run reports every broken rule.
bool DryRun::validate() const {
  static const std::set<std::string> singular = {
      "network",  "hostname",  "arch",   "version",  "bootloader", "rootpw",
      "language", "rootshell", "keymap", "firmware", "timezone"};
  std::map<std::string, const Command *> seen;
  std::set<std::string> users, mount_points;
  std::set<std::pair<std::string, std::string>> partitions;
  bool network_off = false, has_root_mount = false;
  bool good = true;
  for (const Command &c : commands_) {
    // Tested before the emplace below; the other way round, each command would find itself and
    // count as a duplicate.
    if (singular.count(c.keyword) && seen.count(c.keyword)) {
      fail(c, "duplicate command", c.keyword + " first given on line " +
                                       std::to_string(seen[c.keyword]->line));
      good = false;
    }
    seen.emplace(c.keyword, &c);
    if (c.keyword == "network") network_off = c.args[0] == "false";
    // An earlier "network true" is required. Leaving the command out, giving it later or setting
    // it to "false" all end in this error.
    if ((c.keyword == "netaddress" || c.keyword == "nameserver") &&
        (!seen.count("network") || network_off)) {
      fail(c, "networking is not enabled", c.keyword);
      good = false;
    }
    if (c.keyword == "username" && !users.insert(c.args[0]).second) {
      fail(c, "duplicate user", c.args[0]);
      good = false;
    }
    if ((c.keyword == "useralias" || c.keyword == "userpw" ||
         c.keyword == "usergroups" || c.keyword == "usericon") &&
        !users.count(c.args[0])) {
      fail(c, "user not declared by an earlier username", c.args[0]);
      good = false;
    }
    // The key is disk and number together, so number 1 may appear on two different disks.
    if (c.keyword == "partition" &&
        !partitions.emplace(c.args[0], c.args[1]).second) {
      fail(c, "duplicate partition", c.args[0] + " " + c.args[1]);
      good = false;
    }
    if (c.keyword == "mount") {
      if (!mount_points.insert(c.args[1]).second) {
        fail(c, "duplicate mount point", c.args[1]);
        good = false;
      }
      if (c.args[1] == "/") has_root_mount = true;
    }
  }
  // These errors concern absent commands and have no line to point at, hence the plain
  // "installfile" label. Presence is enough here: "network false" satisfies the requirement for
  // "network".
  if (options_.test(StrictMode)) {
    for (const char *needed : {"network", "hostname", "rootpw"}) {
      if (!seen.count(needed)) {
        output_log("error", "31", "installfile", "required command missing",
                   needed);
        good = false;
      }
    }
    if (!has_root_mount) {
      output_log("error", "31", "installfile", "no file system mounted on /",
                 "");
      good = false;
    }
  }
  // The total counts stored commands, not lines, since blank lines and comments were dropped on
  // loading.
  if (good && options_.test(Narrate))
    output_log("info", "36", "validator", "script is valid",
               std::to_string(commands_.size()) + " commands");
  return good;
}

void DryRun::narrate(const Command &c) const {
  const auto &a = c.args;
  const std::string &k = c.keyword;
  // Optional arguments are tested by size before use. A mount on "/" prints as "/target" and one
  // on "/boot" as "/target/boot". For "userpw" only the user name is shown, not the hash.
  if (k == "disklabel")
    info(c, "would write a new disk label", a[1] + " on " + a[0]);
  else if (k == "partition")
    info(c, "would create a partition",
         a[0] + " number " + a[1] + " size " + a[2] +
             (a.size() > 3 ? " type " + a[3] : std::string()));
  else if (k == "fs")
    info(c, "would format a partition", a[0] + " as " + a[1]);
  else if (k == "mount")
    info(c, "would mount a partition", a[0] + " on /target" +
                                           (a[1] == "/" ? "" : a[1]));
  else if (k == "hostname")
    info(c, "would set the host name", a[0]);
  else if (k == "arch")
    info(c, "would set the architecture", a[0]);
  else if (k == "repository")
    info(c, "would add a package repository", a[0]);
  else if (k == "signingkey")
    info(c, "would add a signing key", a[0]);
  else if (k == "version")
    info(c, "would install the distribution version", a[0]);
  else if (k == "rootpw")
    info(c, "would set the root passphrase", "");  // the hash stays private
  else if (k == "language")
    info(c, "would set the language", a[0]);
  else if (k == "rootshell")
    info(c, "would set the root shell", a[0]);
  else if (k == "keymap")
    info(c, "would set the keyboard layout", a[0]);
  else if (k == "firmware")
    info(c, a[0] == "true" ? "would install non-free firmware"
                           : "would leave out non-free firmware",
         "");
  else if (k == "timezone")
    info(c, "would set the time zone", a[0]);
  else if (k == "svcenable")
    info(c, "would enable a service",
         a[0] + " in runlevel " + (a.size() > 1 ? a[1] : "default"));
  else if (k == "bootloader")
    info(c, "would install the boot loader", a[0]);
  else if (k == "username")
    info(c, "would create a user account", a[0]);
  else if (k == "useralias")
    info(c, "would set a personal name", a[0] + " " + join(a, 1));
  else if (k == "userpw")
    info(c, "would set a user passphrase", a[0]);
  else if (k == "usergroups")
    info(c, "would add a user to groups", a[0] + " " + a[1]);
  else if (k == "usericon")
    info(c, "would set a user picture", a[0] + " " + a[1]);
}

// Goes through the commands rather than the set, which keeps file order. The result is fixed at
// true, so the steps built on it cannot fail.
bool DryRun::narrate_all(const std::set<std::string> &keywords) const {
  for (const Command &c : commands_)
    if (keywords.count(c.keyword)) narrate(c);
  return true;
}

bool DryRun::net() const {
  for (const Command &c : commands_) {
    if (!kNetKeywords.count(c.keyword)) continue;
    const auto &a = c.args;
    // For a static address, a[2] and a[3] exist because check_netaddress demands at least four
    // arguments; the gateway in a[4] is optional and tested.
    if (c.keyword == "network")
      info(c, a[0] == "true" ? "would configure networking"
                             : "networking is off",
           "");
    else if (c.keyword == "netaddress")
      info(c, "would configure an interface",
           a[0] + (a[1] == "dhcp" ? " by DHCP"
                                  : " with " + a[2] + "/" + a[3] +
                                        (a.size() > 4 ? " via " + a[4] : "")));
    else
      info(c, "would add a name server", a[0]);
  }
  return true;
}

// The set counts a repeated name once: "pkginstall a b" and "pkginstall b c" write two lines and a
// total of 3. With no such command the total line still appears, showing 0.
bool DryRun::pkgdb() const {
  std::set<std::string> packages;
  for (const Command &c : commands_) {
    if (c.keyword != "pkginstall") continue;
    info(c, "would install packages", join(c.args, 0));
    packages.insert(c.args.begin(), c.args.end());
  }
  if (options_.test(Narrate))
    output_log("info", "36", "pkgdb", "packages to install",
               std::to_string(packages.size()));
  return true;
}

}  // namespace

bool Script::execute() const {
  DryRun run(commands_, options_);
  struct Step {
    const char *name;
    bool (DryRun::*body)() const;
  };
  // Table order is execution order. Keep validate first, or later steps would report work for a
  // script that is then rejected.
  static const Step steps[] = {
      {"validate", &DryRun::validate},   {"disk", &DryRun::disk},
      {"pre-metadata", &DryRun::pre_metadata}, {"net", &DryRun::net},
      {"pkgdb", &DryRun::pkgdb},         {"post-metadata", &DryRun::post_metadata},
  };
  for (const Step &step : steps) {
    if (options_.test(StepLines)) write_step_line("step-start", step.name);
    // A failed step ends without its "step-end" line: a reader that sees
    // the end of a step takes it as done.
    if (!(run.*step.body)()) return false;
    if (options_.test(StepLines)) write_step_line("step-end", step.name);
  }
  return true;
}

}  // namespace Varnel
