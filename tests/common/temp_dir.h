// A private temporary directory, removed with everything in it.
#pragma once

#include <string>

namespace testkit {

class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  std::string operator/(const std::string &name) const {
    return path_ + "/" + name;
  }

private:
  std::string path_;
};

// Removes a file or a whole tree; missing paths are fine.
void remove_tree(const std::string &path);

}  // namespace testkit
