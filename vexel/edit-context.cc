// The edit context; see edit-context.h.
#include "vexel/edit-context.h"

#include "vexel/diagnostic-color.h"
#include "vexel/diagnostic-core.h"
#include "vexel/diagnostic.h"
#include "vexel/input.h"
#include "support/must-alloc.h"

#include <cstdio>
#include <cstring>

// Turns fix-it hints into edited in-memory lines and renders them as whole-file text or as a
// unified diff. Each hint passes from the edit state to a file entry and then to a line entry,
// both created on first use and kept in ordered maps that own them. Original text is read through
// source_line_at whenever it is needed, so only edited lines are stored. A refused or failed hint
// met by apply_fixits leaves the state invalid, after which the content and diff requests give
// null.
#define EDIT_SOURCE "vexel/edit-context"
#define edit_check_failed(function) \
  internal_check_failed(EDIT_SOURCE, __LINE__, function)

patched_line::patched_line(int line, const char *text, size_t length)
    : line_(line), content_(text, length) {}

// Maps a column of the unedited line to the current text by replaying the shifts in the order they
// were applied. Each shift's start is a column of the text as it stood at that moment, so the
// running value is compared, not the original one. After columns 1 to 3 are replaced by four
// characters, the shift is {1, +1} and column 5 becomes 6.
int patched_line::effective_column(int column) const {
  for (const column_shift &shift : shifts_)
    if (shift.start <= column)
      column += shift.change;
  return column;
}

bool patched_line::apply_fixit(int start_column, int next_column,
                               const char *text, size_t length) {
  // A whole line of text to insert before this one.
  if (length > 1 && text[length - 1] == '\n') {
    // The columns are ignored here and no shift is recorded, so changed() stays false for a line
    // that only has insertions before it. The newline is dropped because the printers add their
    // own.
    inserted_.emplace_back(text, length - 1);
    return true;
  }
  start_column = effective_column(start_column);
  next_column = effective_column(next_column);
  if (start_column < 1 || next_column < 1)
    edit_check_failed("apply_fixit");
  size_t size = strlen(content_.c_str());
  // Size + 1 is allowed so that text can be appended after the last character.
  if (next_column < start_column || (size_t)start_column > size + 1 ||
      (size_t)next_column > size + 1)
    return false;
  // The next column is exclusive, so equal columns replace nothing and make a pure insertion.
  size_t replaced = next_column - start_column;
  content_.replace(start_column - 1, replaced, text, length);
  // Recorded even when the length stays the same, since changed() tests only whether shifts exist.
  shifts_.push_back({start_column, (int)length - (int)replaced});
  return true;
}

patched_line *patched_file::get_line(int line) const {
  auto it = lines_.find(line);
  return it == lines_.end() ? nullptr : it->second.get();
}

patched_line *patched_file::get_or_insert_line(int line) {
  if (patched_line *existing = get_line(line))
    return existing;
  // Read before anything is stored, so an unreadable line leaves no null entry in the map.
  char_span text = source_line_at(file_name(), line);
  if (!text.data)
    return nullptr;
  patched_line *made = new patched_line(line, text.data, text.length);
  lines_[line].reset(made);
  return made;
}

int patched_file::get_num_lines(bool *missing_trailing_newline) {
  if (!missing_trailing_newline)
    edit_check_failed("get_num_lines");
  // The count starts at -1 and is found once, by probing lines until one has no data; later calls
  // reuse it.
  if (num_lines_ == -1) {
    num_lines_ = 0;
    while (source_line_at(file_name(), num_lines_ + 1).data)
      ++num_lines_;
  }
  *missing_trailing_newline = location_lacks_final_newline(file_name());
  return num_lines_;
}

char *patched_file::patched_content() {
  bool missing_newline;
  int count = get_num_lines(&missing_newline);
  std::string out;
  for (int line = 1; line <= count; ++line) {
    if (patched_line *edited = get_line(line)) {
      for (const std::string &inserted : edited->inserted_lines())
        out += inserted + "\n";
      out += edited->content();
    } else {
      char_span text = source_line_at(file_name(), line);
      if (!text.data)
        return nullptr;
      out.append(text.data, text.length);
    }
    // The last line gets a newline only if the source file ended with one.
    if (line < count || !missing_newline)
      out += '\n';
  }
  return must_strdup(out.c_str());
}

// Writes the edited lines START..END, all of which must have been edited:
// first the old text of the changed ones, then the new text of all.
void patched_file::print_run(std::string &out, int start, int end,
                             bool show_color) {
  out += color_start_sequence(show_color, "diff-delete");
  for (int line = start; line <= end; ++line) {
    patched_line *edited = get_line(line);
    if (!edited)
      edit_check_failed("print_run");
    // A line with insertions only has no old text to delete; it appears below as context, after
    // its inserted lines.
    if (edited->changed()) {
      char_span old = source_line_at(file_name(), line);
      out += '-';
      out.append(old.data ? old.data : "", old.length);
      out += '\n';
    }
  }
  out += color_stop_sequence(show_color);
  out += color_start_sequence(show_color, "diff-insert");
  for (int line = start; line <= end; ++line) {
    patched_line *edited = get_line(line);
    for (const std::string &inserted : edited->inserted_lines())
      out += "+" + inserted + "\n";
    out += edited->changed() ? '+' : ' ';
    out += edited->content();
    out += '\n';
  }
  out += color_stop_sequence(show_color);
}

void patched_file::print_diff(std::string &out, bool show_file_names,
                              bool show_color) {
  if (show_file_names) {
    out += color_start_sequence(show_color, "diff-filename");
    out += std::string("--- ") + file_name() + "\n";
    out += std::string("+++ ") + file_name() + "\n";
    out += color_stop_sequence(show_color);
  }
  bool missing_newline;
  int count = get_num_lines(&missing_newline);
  int delta = 0;
  auto it = lines_.begin();
  while (it != lines_.end()) {
    int first = it->first;
    auto hunk_end_of = [](const patched_line &l) {
      return l.line_number() + (l.changed() ? 3 : 2);
    };
    int hunk_end = hunk_end_of(*it->second);
    ++it;
    while (it != lines_.end() && it->first - 3 <= hunk_end) {
      hunk_end = hunk_end_of(*it->second);
      ++it;
    }
    int old_start = first - 3 > 1 ? first - 3 : 1;
    int old_end = hunk_end < count ? hunk_end : count;
    int old_count = old_end - old_start + 1;
    int new_count = 0;
    for (int line = old_start; line <= old_end; ++line) {
      patched_line *edited = get_line(line);
      // Each old line still counts as one new line, plus the lines inserted before it.
      new_count += edited ? 1 + (int)edited->inserted_lines().size() : 1;
    }
    char header[96];
    snprintf(header, sizeof header, "%s -%i,%i +%i,%i %s", "@@", old_start,
             old_count, old_start + delta, new_count, "@@\n");
    out += color_start_sequence(show_color, "diff-hunk");
    out += header;
    out += color_stop_sequence(show_color);
    delta += new_count - old_count;
    for (int line = old_start; line <= old_end;) {
      if (get_line(line)) {
        int run_end = line;
        // Takes the longest stretch of adjacent edited lines, so their deletions are grouped ahead
        // of their additions and print_run finds an entry for every line.
        while (run_end + 1 <= old_end && get_line(run_end + 1))
          ++run_end;
        print_run(out, line, run_end, show_color);
        line = run_end + 1;
      } else {
        char_span text = source_line_at(file_name(), line);
        out += ' ';
        out.append(text.data ? text.data : "", text.length);
        out += '\n';
        ++line;
      }
    }
  }
}

void edit_state::apply_fixits(const annotated_location *location) {
  if (!valid_)
    return;
  // One refusal invalidates the whole state, including edits already taken from earlier
  // diagnostics.
  if (location->fixits_refused()) {
    valid_ = false;
    return;
  }
  for (unsigned i = 0; i < location->fixit_count(); ++i)
    if (!apply_fixit(location->fixit_at(i)))
      valid_ = false;
}

// Applies one hint, which must start and end on the same line of the same file with non-zero
// columns. Failure is only returned; apply_fixits is what marks the state invalid.
bool edit_state::apply_fixit(const fixit_hint *hint) {
  expanded_location start = expand_location(hint->start);
  expanded_location next = expand_location(hint->next);
  if (!start.file || !next.file || strcmp(start.file, next.file) != 0 ||
      start.line != next.line || start.column == 0 || next.column == 0)
    return false;
  patched_file *file = get_or_insert_file(next.file);
  if (!valid_)
    return false;
  patched_line *line = file->get_or_insert_line(start.line);
  if (!line)
    return false;
  return line->apply_fixit(start.column, next.column, hint->text,
                           hint->length);
}

patched_file *edit_state::get_file(const char *file_name) const {
  if (!file_name)
    edit_check_failed("get_file");
  auto it = files_.find(file_name);
  return it == files_.end() ? nullptr : it->second.get();
}

patched_file *edit_state::get_or_insert_file(const char *file_name) {
  if (!file_name)
    edit_check_failed("get_or_insert_file");
  if (patched_file *existing = get_file(file_name))
    return existing;
  patched_file *made = new patched_file(file_name);
  // The map owns the new entry, so the returned pointer must not be freed by the caller.
  files_[file_name].reset(made);
  return made;
}

char *edit_state::patched_content(const char *file_name) {
  if (!valid_)
    return nullptr;
  patched_file *file = get_file(file_name);
  if (!file) {
    // An unedited file is its own content.
    patched_file unedited(file_name);
    return unedited.patched_content();
  }
  return file->patched_content();
}

char *edit_state::unified_diff(bool show_file_names, bool show_color) {
  if (!valid_)
    return nullptr;
  std::string out;
  // Files come out in order of name, not in the order they were edited.
  for (auto &entry : files_)
    entry.second->print_diff(out, show_file_names, show_color);
  return must_strdup(out.c_str());
}

// Files and lines without edits give the column back unchanged.
int edit_state::effective_column(const char *file_name, int line,
                                 int column) const {
  patched_file *file = get_file(file_name);
  if (!file)
    return column;
  patched_line *edited = file->get_line(line);
  return edited ? edited->effective_column(column) : column;
}

void diagnostic_generate_patch_init(diagnostic_state *context) {
  // A repeated call keeps the existing state and the edits it has collected.
  if (!context->edit_context)
    context->edit_context = new edit_state;
}

void diagnostic_print_patch(diagnostic_state *context, FILE *stream) {
  if (!context->edit_context)
    return;
  bool color = context->printer && context->printer->show_color;
  char *diff = context->edit_context->unified_diff(true, color);
  // The diff is null when the state is invalid, and then nothing is printed.
  if (diff) {
    fputs(diff, stream);
    fflush(stream);
  }
  free(diff);
}
