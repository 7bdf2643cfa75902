// Reading an installation script and checking each line's form.
#include "varnel/script.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "internal.h"
#include "varnel/host.h"

namespace Varnel {
namespace {

// Turns the text of an installation script into the command list that Script::execute walks.
// Script::load splits each line on blanks, finds the checker for the first word in the table from
// checkers(), and stores the command only if that checker returns an empty string. The small
// predicates judge one word by its form alone and look nothing up on the machine, while the
// checkers add argument counts and relations between arguments. Rules that span several commands,
// such as duplicates or undeclared users, are left to the validate step. The caller gets a
// complete script or nullptr, not a partial one.
constexpr std::size_t kMaxLineBytes = 512;  // a line must be shorter

// Callers run this before std::stoul, which would throw on an empty or non-numeric string. The
// limit of nine digits keeps the value at or below 999999999, so the conversion cannot overflow.
// Signs are refused, but leading zeros pass.
bool is_decimal(const std::string &s) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// An empty string passes, so a caller that needs at least one character must test for that itself.
bool chars_in(const std::string &s, const char *allowed_punct) {
  for (unsigned char c : s) {
    if (std::isalnum(c)) continue;
    // The zero test matters because strchr also matches the terminating NUL of the allowed list,
    // which would let a zero byte through.
    if (c != 0 && std::strchr(allowed_punct, c)) continue;
    return false;
  }
  return true;
}

bool is_bool(const std::string &s) { return s == "true" || s == "false"; }

// inet_pton returns 1 only for a well-formed address, and for IPv4 that means all four decimal
// parts, so a shortened form is refused.
bool is_ipv4(const std::string &s) {
  in_addr a;
  return inet_pton(AF_INET, s.c_str(), &a) == 1;
}

bool is_ipv6(const std::string &s) {
  in6_addr a;
  return inet_pton(AF_INET6, s.c_str(), &a) == 1;
}

bool is_interface(const std::string &s) {
  return !s.empty() && s.size() < 16 && chars_in(s, "._-:@");
}

// Something must follow the "/dev/" prefix, and "/.." is refused so that the path cannot climb
// back out of that directory. The node itself need not exist.
bool is_device_node(const std::string &s) {
  return s.size() > 5 && s.compare(0, 5, "/dev/") == 0 &&
         s.find("/..") == std::string::npos && chars_in(s, "/._-:");
}

bool is_absolute_path(const std::string &s) {
  return !s.empty() && s[0] == '/';
}

// Cuts the name at each dot and tests every label. In "a..b" the second label is empty, so the
// name fails; a trailing dot fails the same way, while a name without dots is one label and can
// pass.
bool is_host_name(const std::string &s) {
  if (s.empty() || s.size() > 253) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    std::string label =
        s.substr(start, dot == std::string::npos ? std::string::npos
                                                 : dot - start);
    // The empty test has to come first, since front() and back() on the next line are undefined
    // for an empty string.
    if (label.empty() || label.size() > 63) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    if (!chars_in(label, "-")) return false;
    if (dot == std::string::npos) return true;
    start = dot + 1;
  }
}

bool is_url(const std::string &s) {
  std::size_t sep = s.find("://");
  if (sep == std::string::npos || sep == 0 || sep + 3 >= s.size())
    return false;
  if (!std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  if (!chars_in(s.substr(0, sep), "+.-")) return false;
  for (unsigned char c : s)
    if (c <= ' ' || c == 0x7f) return false;
  return true;
}

// Also used for each name in a group list, so groups follow the same rule: lower-case letters,
// digits, "_" and "-", not starting with a digit or "-".
bool is_user_name(const std::string &s) {
  if (s.empty() || s.size() > 32) return false;
  unsigned char first = s[0];
  if (!(std::islower(first) || first == '_')) return false;
  for (unsigned char c : s)
    if (!(std::islower(c) || std::isdigit(c) || c == '_' || c == '-'))
      return false;
  return true;
}

// "$6$" [ "rounds=" N "$" ] salt "$" 86 characters of the crypt alphabet.
bool is_sha512_crypt(const std::string &s) {
  if (s.compare(0, 3, "$6$") != 0) return false;
  std::string rest = s.substr(3);
  // In "rounds=5000$salt$..." the first "$" is at index 11, so substr(7, 4) gives "5000" and rest
  // then begins at "salt". Without the optional part, rest already begins at the salt.
  if (rest.compare(0, 7, "rounds=") == 0) {
    std::size_t end = rest.find('$');
    if (end == std::string::npos || !is_decimal(rest.substr(7, end - 7)))
      return false;
    rest = rest.substr(end + 1);
  }
  std::size_t end = rest.find('$');
  // As end is also the length of the salt, this limits it to between 1 and 16 characters.
  if (end == std::string::npos || end == 0 || end > 16) return false;
  std::string salt = rest.substr(0, end), hash = rest.substr(end + 1);
  // The salt may be any text without "$", ":" or a line break (generators
  // use Base64 with "+"); the hash is in the crypt alphabet.
  for (unsigned char c : salt)
    if (c <= ' ' || c == ':' || c == 0x7f) return false;
  return hash.size() == 86 && chars_in(hash, "./");
}

// Takes "fill" or a positive whole number with one upper-case unit or "%". "20G" and "100%" pass;
// "0G", "101%" and a bare "20" fail, the last because its final "0" is read as the unit.
bool is_size(const std::string &s) {
  if (s == "fill") return true;
  if (s.size() < 2) return false;
  char unit = s.back();
  if (unit != 'K' && unit != 'M' && unit != 'G' && unit != 'T' &&
      unit != '%')
    return false;
  std::string number = s.substr(0, s.size() - 1);
  if (!is_decimal(number) || std::stoul(number) == 0) return false;
  return unit != '%' || std::stoul(number) <= 100;
}

bool one_of(const std::string &s, std::initializer_list<const char *> set) {
  for (const char *candidate : set)
    if (s == candidate) return true;
  return false;
}

// A checker returns an empty string when the arguments are fine, otherwise
// the reason they are not.
using Checker = std::function<std::string(const std::vector<std::string> &)>;

// Both bounds are inclusive. Checkers call this before they index the arguments, and the empty
// result means the count is fine.
std::string count_between(const std::vector<std::string> &a, std::size_t lo,
                          std::size_t hi) {
  if (a.size() < lo) return "missing argument";
  if (a.size() > hi) return "too many arguments";
  return {};
}

// Here "what" completes the message, so "host name" becomes "not a valid host name".
std::string single(const std::vector<std::string> &a,
                   bool (*ok)(const std::string &), const char *what) {
  std::string why = count_between(a, 1, 1);
  if (!why.empty()) return why;
  return ok(a[0]) ? std::string() : std::string("not a valid ") + what;
}

// The second word decides the count: "dhcp" allows exactly two arguments, "static" needs four, or
// five with a gateway. That is why the full count is checked only after the type is known.
std::string check_netaddress(const std::vector<std::string> &a) {
  if (a.size() < 2) return "missing argument";
  if (!is_interface(a[0])) return "not a valid interface name";
  if (a[1] == "dhcp") return a.size() == 2 ? "" : "too many arguments";
  if (a[1] != "static") return "address type must be dhcp or static";
  std::string why = count_between(a, 4, 5);
  if (!why.empty()) return why;
  // The family of the address governs the rest: a prefix length of 64 is fine for IPv6 but too
  // long for IPv4, and the gateway must be of the same family.
  bool v4 = is_ipv4(a[2]);
  if (!v4 && !is_ipv6(a[2])) return "not a valid address";
  if (!is_decimal(a[3]) || std::stoul(a[3]) > (v4 ? 32u : 128u))
    return "not a valid prefix length";
  if (a.size() == 5 && !(v4 ? is_ipv4(a[4]) : is_ipv6(a[4])))
    return "not a valid gateway";
  return {};
}

std::string check_partition(const std::vector<std::string> &a) {
  std::string why = count_between(a, 3, 4);
  if (!why.empty()) return why;
  if (!is_device_node(a[0])) return "not a valid disk";
  if (!is_decimal(a[1]) || std::stoul(a[1]) == 0)
    return "not a valid partition number";
  if (!is_size(a[2])) return "not a valid size";
  if (a.size() == 4 && !one_of(a[3], {"boot", "esp", "prep", "bios"}))
    return "not a valid partition type";
  return {};
}

// Only the form of the user name is tested here; whether an earlier "username" declared it is
// checked by DryRun::validate.
std::string check_user_and(const std::vector<std::string> &a,
                           bool (*ok)(const std::string &), const char *what) {
  std::string why = count_between(a, 2, 2);
  if (!why.empty()) return why;
  if (!is_user_name(a[0])) return "not a valid user name";
  return ok(a[1]) ? std::string() : std::string("not a valid ") + what;
}

bool is_group_list(const std::string &s) {
  std::stringstream in(s);
  std::string group;
  std::size_t count = 0;
  while (std::getline(in, group, ',')) {
    if (!is_user_name(group)) return false;
    ++count;
  }
  // getline yields no empty piece after a final comma, so "wheel,audio," would otherwise pass with
  // two good names. A leading or doubled comma does yield an empty piece, which is_user_name
  // refuses. Testing count first keeps back() off an empty string.
  return count > 0 && s.back() != ',';
}

bool is_word(const std::string &s) { return chars_in(s, "._+-@"); }
bool is_locale(const std::string &s) { return chars_in(s, "._-@"); }
// Allows "/" inside the name, as in "Europe/Berlin", but not at the start, and refuses "..", so
// the name stays relative.
bool is_zone(const std::string &s) {
  return chars_in(s, "_+-/") && s[0] != '/' &&
         s.find("..") == std::string::npos;
}
bool is_arch(const std::string &s) {
  return one_of(s, {"aarch64", "armv7", "mips", "mips64", "mipsel",
                    "mips64el", "pmmx", "ppc", "ppc64", "x86_64"});
}
bool is_address(const std::string &s) { return is_ipv4(s) || is_ipv6(s); }

// The table is built on the first call and shared afterwards. A new keyword needs an entry here,
// and also a keyword set and a narration branch in execute.cc.
const std::map<std::string, Checker> &checkers() {
  static const std::map<std::string, Checker> table = {
      {"network", [](auto &a) { return single(a, is_bool, "true/false value"); }},
      {"netaddress", check_netaddress},
      {"nameserver", [](auto &a) { return single(a, is_address, "address"); }},
      {"hostname", [](auto &a) { return single(a, is_host_name, "host name"); }},
      {"arch", [](auto &a) { return single(a, is_arch, "architecture"); }},
      {"repository", [](auto &a) { return single(a, is_url, "URL"); }},
      {"signingkey", [](auto &a) { return single(a, is_url, "URL"); }},
      {"disklabel",
       [](auto &a) {
         std::string why = count_between(a, 2, 2);
         if (!why.empty()) return why;
         // The literal is wrapped in std::string because every return in a lambda without a
         // declared return type must have the same type as "why".
         if (!is_device_node(a[0])) return std::string("not a valid disk");
         return one_of(a[1], {"gpt", "mbr", "apm"})
                    ? std::string()
                    : std::string("not a valid label type");
       }},
      {"partition", check_partition},
      {"fs",
       [](auto &a) {
         std::string why = count_between(a, 2, 2);
         if (!why.empty()) return why;
         if (!is_device_node(a[0])) return std::string("not a valid partition");
         return one_of(a[1], {"ext2", "ext3", "ext4", "vfat", "hfs+", "xfs",
                              "jfs"})
                    ? std::string()
                    : std::string("not a valid file-system type");
       }},
      {"mount",
       [](auto &a) {
         std::string why = count_between(a, 2, 2);
         if (!why.empty()) return why;
         if (!is_device_node(a[0])) return std::string("not a valid partition");
         return is_absolute_path(a[1])
                    ? std::string()
                    : std::string("not a valid mount point");
       }},
      {"version", [](auto &a) { return single(a, is_word, "version"); }},
      {"pkginstall",
       [](auto &a) {
         if (a.empty()) return std::string("missing argument");
         // The number of names has no upper limit of its own; the line length is what bounds it.
         for (auto &name : a)
           if (!is_word(name)) return std::string("not a valid package name");
         return std::string();
       }},
      {"svcenable",
       [](auto &a) {
         std::string why = count_between(a, 1, 2);
         if (!why.empty()) return why;
         if (!is_word(a[0])) return std::string("not a valid service name");
         // The runlevel may be left out, in which case the dry run reports "default".
         if (a.size() == 2 &&
             !one_of(a[1], {"boot", "default", "sysinit", "shutdown"}))
           return std::string("not a valid runlevel");
         return std::string();
       }},
      {"bootloader", [](auto &a) { return single(a, is_device_node, "disk"); }},
      {"rootpw",
       [](auto &a) { return single(a, is_sha512_crypt, "SHA-512 crypt hash"); }},
      {"language", [](auto &a) { return single(a, is_locale, "locale"); }},
      {"rootshell",
       [](auto &a) { return single(a, is_absolute_path, "absolute path"); }},
      {"keymap", [](auto &a) { return single(a, is_locale, "keyboard layout"); }},
      {"firmware",
       [](auto &a) { return single(a, is_bool, "true/false value"); }},
      {"timezone", [](auto &a) { return single(a, is_zone, "time zone"); }},
      {"username", [](auto &a) { return single(a, is_user_name, "user name"); }},
      {"useralias",
       [](auto &a) {
         // The personal name may hold blanks; it runs to the end of the line.
         if (a.size() < 2) return std::string("missing argument");
         // The words of the personal name are not checked. They were split on blanks, and
         // execute.cc joins them with single ones, so wider gaps are not kept.
         return is_user_name(a[0]) ? std::string()
                                   : std::string("not a valid user name");
       }},
      {"userpw",
       [](auto &a) { return check_user_and(a, is_sha512_crypt, "SHA-512 crypt hash"); }},
      {"usergroups",
       [](auto &a) { return check_user_and(a, is_group_list, "group list"); }},
      {"usericon",
       [](auto &a) { return check_user_and(a, is_absolute_path, "image path"); }},
  };
  return table;
}

// The >> operator skips any white space, including tabs and the carriage return left at the end of
// a line with CR LF endings. A line of blanks gives an empty vector.
std::vector<std::string> split_blanks(const std::string &text) {
  std::vector<std::string> words;
  std::stringstream in(text);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

}  // namespace

std::string line_label(std::size_t line) {
  return "installfile:" + std::to_string(line);
}

// On success the caller owns the returned object and must delete it.
Script *Script::load(const std::string &path, const ScriptOptions &options) {
  // A directory opens like a file but reads as nothing; it is no script.
  struct stat st;
  // When stat fails, control goes on to the open below, which reports the error. For a directory
  // stat has succeeded and errno says nothing useful, so EISDIR is named outright.
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    output_log("error", "31", "installfile", "cannot open script",
               path + ": " + std::strerror(EISDIR));
    return nullptr;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    output_log("error", "31", "installfile", "cannot open script",
               path + ": " + std::strerror(errno));
    return nullptr;
  }

  // The constructor is private, which rules out std::make_unique. The unique_ptr frees the
  // half-filled script on the nullptr returns below.
  std::unique_ptr<Script> script(new Script);
  script->options_ = options;
  bool good = true;
  std::string text;
  std::size_t number = 0;
  while (std::getline(in, text)) {
    ++number;
    // Records the failure but does not leave the loop; the test at the bottom decides whether to
    // read on.
    auto bad = [&](const std::string &message, const std::string &detail) {
      output_log("error", "31", line_label(number), message, detail);
      good = false;
    };
    // The size excludes the newline, so 511 bytes pass and 512 do not.
    if (text.size() >= kMaxLineBytes) {
      bad("line too long", std::to_string(text.size()) + " bytes");
    } else if (text.find('\0') != std::string::npos) {
      bad("line holds a NUL byte", "");
    } else {
      std::vector<std::string> words = split_blanks(text);
      // A "#" starts a comment only as the first character of the first word. In "arch x86_64 #
      // note" the "#" and "note" count as arguments, and the line fails with "too many arguments".
      if (words.empty() || words[0][0] == '#') continue;  // blank or comment
      Command command;
      command.line = number;
      command.keyword = words[0];
      command.args.assign(words.begin() + 1, words.end());
      auto checker = checkers().find(command.keyword);
      if (checker == checkers().end()) {
        bad("unknown keyword", command.keyword);
      } else {
        std::string why = checker->second(command.args);
        // Passphrase hashes are not repeated into the log.
        bool secret = command.keyword == "rootpw" || command.keyword == "userpw";
        if (!why.empty())
          bad(why, secret ? command.keyword : text);
        else
          script->commands_.push_back(std::move(command));
      }
    }
    // With ReportAll set, reading goes on so that one run lists every bad line, although the
    // script is refused in the end either way.
    if (!good && !options.test(ReportAll)) break;
  }
  // A normal end of file sets the eof and fail bits but not the bad bit. Without this test, a read
  // error partway through would pass for a shorter script.
  if (in.bad()) {
    output_log("error", "31", "installfile", "cannot read script",
               path + ": " + std::strerror(errno));
    good = false;
  }
  // A file with no commands gets past this point and yields an empty script; only StrictMode makes
  // validate refuse it later.
  if (!good) return nullptr;
  return script.release();
}

Script::~Script() = default;

}  // namespace Varnel
