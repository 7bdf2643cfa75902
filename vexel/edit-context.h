// The edit context: applies the fix-it hints of reported diagnostics to
// in-memory copies of the source files they name, and prints the edited
// content of a file or a unified diff of every edited file.
#pragma once

#include "libvexelpre/annotated-location.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class patched_line {
public:
  patched_line(int line, const char *text, size_t length);

  int line_number() const { return line_; }
  bool changed() const { return !shifts_.empty(); }
  const std::vector<std::string> &inserted_lines() const { return inserted_; }
  // The edited line up to its first NUL.
  const char *content() const { return content_.c_str(); }
  // START and NEXT are 1-based byte columns of the unedited line.
  bool apply_fixit(int start_column, int next_column, const char *text,
                   size_t length);
  int effective_column(int column) const;

private:
  struct column_shift {
    int start;
    int change;
  };
  int line_;
  std::string content_;
  std::vector<column_shift> shifts_;
  std::vector<std::string> inserted_;
};

class patched_file {
public:
  explicit patched_file(const char *file_name) : file_name_(file_name) {}

  const char *file_name() const { return file_name_.c_str(); }
  patched_line *get_line(int line) const;
  // Null (and nothing kept) when the line cannot be read.
  patched_line *get_or_insert_line(int line);
  int get_num_lines(bool *missing_trailing_newline);
  // Null when a line cannot be read.
  char *patched_content();
  void print_diff(std::string &out, bool show_file_names, bool show_color);

private:
  void print_run(std::string &out, int start, int end, bool show_color);
  std::string file_name_;
  std::map<int, std::unique_ptr<patched_line>> lines_;
  int num_lines_ = -1;
};

class edit_state {
public:
  void apply_fixits(const annotated_location *location);
  bool apply_fixit(const fixit_hint *hint);

  bool valid() const { return valid_; }
  patched_file *get_file(const char *file_name) const;
  patched_file *get_or_insert_file(const char *file_name);
  // New strings (freed by the caller); null when the context is invalid.
  char *patched_content(const char *file_name);
  char *unified_diff(bool show_file_names, bool show_color = false);
  int effective_column(const char *file_name, int line, int column) const;

private:
  bool valid_ = true;
  std::map<std::string, std::unique_ptr<patched_file>> files_;
};

struct diagnostic_state;

// -fdiagnostics-generate-patch: the context gets an edit state, and at the
// end of the run the diff of every edited file is printed on STREAM.
void diagnostic_generate_patch_init(diagnostic_state *context);
void diagnostic_print_patch(diagnostic_state *context, FILE *stream);
