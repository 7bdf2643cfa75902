// Every "_Z" name that Debian's C++ standard library and Qt 5 libraries on
// this machine export (gathered with nm -D when the test runs; the set-up
// installs both) demangles without failure and without a sanitizer finding
// in the filter; a sample has known texts.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/run_program.h"

namespace {

// Runs nm over libstdc++ and the Qt 5 libraries of one directory, merges the names into one set
// and feeds the sorted list to the demangling filter in a single run. Output line i is matched to
// name i by position alone, so the filter must write one line for each line it reads. libstdc++
// goes into the list first and unconditionally, which lets the test check files.front() for
// existence and take a size above one as proof that a Qt library was found.
std::vector<std::string> library_files() {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  const fs::path dir = "/usr/lib/x86_64-linux-gnu";
  // With an error code the iterator of an unreadable directory is simply at its end, so the list
  // then holds libstdc++ alone.
  std::error_code ec;
  files.push_back(dir / "libstdc++.so.6");
  for (const auto &e : fs::directory_iterator(dir, ec)) {
    std::string base = e.path().filename();
    // "libQt5Core.so.5" passes: 15 characters, the last five compared from index 10.
    // "libQt5Core.so.5.15" does not, so a library is not read again under its longer name.
    if (base.rfind("libQt5", 0) == 0 && base.size() > 5 &&
        base.compare(base.size() - 5, 5, ".so.5") == 0)
      files.push_back(e.path());
  }
  return files;
}

// The mangled names a library exports, without their version suffix.
std::set<std::string> exported_names(const std::string &file) {
  testkit::RunOptions options;
  options.env["LC_ALL"] = "C";
  testkit::RunResult r =
      testkit::run_program({"nm", "-D", "--defined-only", file}, options);
  // ASSERT_ macros need a function that returns void, so a failed nm is recorded here and the
  // names found so far are still returned.
  EXPECT_TRUE(r.exited && r.status == 0) << "nm " << file << ": " << r.err;
  std::set<std::string> names;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    // The name is the last blank-separated field. Without a blank, npos + 1 wraps to 0 and the
    // whole line is kept.
    std::string name = line.substr(line.find_last_of(' ') + 1);
    name = name.substr(0, name.find('@'));
    if (name.rfind("_Z", 0) == 0) names.insert(name);
  }
  return names;
}

TEST(DemangleLibraries, EveryExportedNameDemangles) {
  std::vector<std::string> files = library_files();
  ASSERT_TRUE(std::filesystem::exists(files.front())) << files.front();
  ASSERT_GT(files.size(), 1u) << "no Qt 5 libraries (libQt5*.so.5): run scripts/setup.sh";
  std::set<std::string> all;
  for (const auto &f : files) {
    std::set<std::string> names = exported_names(f);
    all.insert(names.begin(), names.end());
  }
  ASSERT_GT(all.size(), 1000u);
  std::vector<std::string> names(all.begin(), all.end());

  testkit::RunOptions options;
  options.env["LC_ALL"] = "C";
  for (const auto &n : names) options.stdin_data += n + "\n";
  testkit::RunResult r = testkit::run_program({DEMANGLE_FILTER, "0x1"}, options);
  ASSERT_TRUE(r.exited) << "signal " << r.term_signal << "\n" << r.err;
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);

  std::istringstream out(r.out);
  std::map<std::string, std::string> texts;
  std::string line;
  size_t i = 0, failures = 0;
  // The bound on i keeps names[i] in range if more lines come back than names went in.
  while (std::getline(out, line) && i < names.size()) {
    if (!line.empty() && line[0] == '!') {
      // Only the first 20 failures are listed by name; the counter goes on, so the check below
      // shows the total.
      if (++failures <= 20) ADD_FAILURE() << "cannot demangle " << names[i];
    }
    texts[names[i]] = line;
    ++i;
  }
  EXPECT_EQ(names.size(), i);
  EXPECT_EQ(0u, failures);

  const std::map<std::string, std::string> known = {
      {"_ZSt9terminatev", "std::terminate()"},
      {"_ZNSt9bad_allocD0Ev", "std::bad_alloc::~bad_alloc()"},
      {"_ZTISt9exception", "typeinfo for std::exception"},
      {"_ZTVSt9exception", "vtable for std::exception"},
      {"_ZNSt8ios_base4InitC1Ev", "std::ios_base::Init::Init()"},
      {"_ZNKSt6locale4nameB5cxx11Ev", "std::locale::name[abi:cxx11]() const"},
      {"_ZN7QString4chopEi", "QString::chop(int)"},
      {"_ZNSt13runtime_errorC1EPKc", "std::runtime_error::runtime_error(char const*)"},
      {"_ZNKSt9exception4whatEv", "std::exception::what() const"},
      {"_ZNSt6thread4joinEv", "std::thread::join()"},
      {"_ZN7QString6resizeEi", "QString::resize(int)"},
      {"_ZN7QObject10childEventEP11QChildEvent", "QObject::childEvent(QChildEvent*)"},
      {"_ZN7QBuffer7setDataERK10QByteArray", "QBuffer::setData(QByteArray const&)"},
  };
  size_t seen = 0;
  for (const auto &k : known) {
    auto it = texts.find(k.first);
    // A library version may lack some of these names, so absent ones are skipped and at least 5 of
    // the 13 must be found.
    if (it == texts.end()) continue;
    ++seen;
    EXPECT_EQ(k.second, it->second) << k.first;
  }
  EXPECT_GE(seen, 5u) << "too few of the sample names are exported here";
}

}  // namespace
