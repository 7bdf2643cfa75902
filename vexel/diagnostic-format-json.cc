// The JSON diagnostic format: every diagnostic becomes an object; the first
// diagnostic of a group is a top-level element and the later ones are its
// children; the whole array is written once when the context is finished.
#include "vexel/diagnostic-format-json.h"

#include "support/concat.h"
#include "support/must-alloc.h"
#include "vexel/diagnostic-format-file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#define JSON_FORMAT_SOURCE "vexel/diagnostic-format-json"
#define json_format_check_failed(function) \
  internal_check_failed(JSON_FORMAT_SOURCE, __LINE__, function)

// Owns the diagnostics until the document is written. Null means that no set-up has run or that
// the document is already gone, and both final callbacks then have nothing to write.
static json::array_value *json_diagnostics_array;
// The first diagnostic of the open group, or null between groups. It and json_group_children point
// into the tree under json_diagnostics_array, so neither may be deleted on its own.
static json::object_value *json_group_object;
static json::array_value *json_group_children;
static char *json_output_base_name;

static bool json_document_is_array(const json::element *document) {
  return document->kind() == json::JSON_ARRAY;
}
// The driver's watch over the documents of its compiles.
static document_watch json_watch(json_document_is_array);

// A null base counts as an empty one: "foo" gives "foo.vexel.json" and null gives ".vexel.json".
static std::string json_file_name(const char *base) {
  return std::string(base ? base : "") + ".vexel.json";
}

static void json_begin_diagnostic(diagnostic_state *, diagnostic_record *) {}

static void json_begin_group(diagnostic_state *) {}

// Forgetting the two pointers closes the group: the next diagnostic finds json_group_object null
// and becomes a top-level element. The objects themselves stay in the array.
static void json_end_group(diagnostic_state *) {
  json_group_object = nullptr;
  json_group_children = nullptr;
}

json::object_value *json_from_expanded_location(diagnostic_state *context,
                                                location_t loc) {
  expanded_location xloc = expand_location(loc);
  json::object_value *result = new json::object_value;
  if (xloc.file)
    result->set("file", new json::string_value(xloc.file));
  // The line maps' unsigned line (past INT_MAX after #line).
  result->set("line", new json::integer_value((long)(unsigned)xloc.line));

  struct unit_key {
    int unit;
    const char *key;
  };
  static const unit_key units[] = {
      {DIAGNOSTICS_COLUMN_UNIT_DISPLAY, "display-column"},
      {DIAGNOSTICS_COLUMN_UNIT_BYTE, "byte-column"},
  };
  // diagnostic_column_number reads the unit from the context, so the loop switches
  // context->column_unit for each key, and the entry value must be put back afterwards or later
  // columns would come out in the wrong unit. With the byte unit on entry, a byte column of 2 and
  // a display column of 9, "column" repeats the 2.
  int entry_unit = context->column_unit;
  int entry_column = 0;
  bool known_unit = false;
  for (const unit_key &u : units) {
    context->column_unit = u.unit;
    int column = diagnostic_column_number(context, xloc);
    result->set(u.key, new json::integer_value(column));
    if (u.unit == entry_unit) {
      entry_column = column;
      known_unit = true;
    }
  }
  context->column_unit = entry_unit;
  // The entry unit must have a row in the table, otherwise entry_column would still be its initial
  // 0 and go out as a column.
  if (!known_unit)
    json_format_check_failed("json_from_expanded_location");
  result->set("column", new json::integer_value(entry_column));
  return result;
}

static json::object_value *json_from_location_range(diagnostic_state *context,
                                                    const location_range *range,
                                                    unsigned range_index) {
  // The pure location is the caret without its range; start and finish are written when they are
  // known and differ from it. A caret at column 5 with a range of columns 5 to 9 gives "caret" and
  // "finish" but no "start".
  location_t caret = linemap_pure_location(line_table, range->location);
  source_span span = linemap_location_range(line_table, range->location);
  json::object_value *result = new json::object_value;
  result->set("caret", json_from_expanded_location(context, caret));
  if (span.start != caret && span.start != UNKNOWN_LOCATION)
    result->set("start", json_from_expanded_location(context, span.start));
  if (span.finish != caret && span.finish != UNKNOWN_LOCATION)
    result->set("finish", json_from_expanded_location(context, span.finish));
  if (range->label) {
    // The label is asked for by the range's index in the diagnostic, and text.owned tells whether
    // the text is ours to free. Freeing it right after building the value relies on string_value
    // keeping its own copy.
    range_label_text text = range->label->text_for_range(range_index);
    if (text.text) {
      result->set("label", new json::string_value(text.text));
      if (text.owned)
        free(text.text);
    }
  }
  return result;
}

static json::object_value *json_from_fixit_hint(diagnostic_state *context,
                                                const fixit_hint *hint) {
  json::object_value *result = new json::object_value;
  result->set("start", json_from_expanded_location(context, hint->start));
  result->set("next", json_from_expanded_location(context, hint->next));
  result->set("string", new json::string_value(hint->text));
  return result;
}

void json_end_diagnostic(diagnostic_state *context, diagnostic_record *record,
                         diagnostic_kind original_kind) {
  json::object_value *diag = new json::object_value;

  // The kind is the prefix without its closing colon and space: of the 7 characters of "error: "
  // the first 5 are kept. The length test also keeps both index expressions inside the string.
  const char *prefix = diagnostic_kind_prefix_text(record->kind);
  size_t length = strlen(prefix);
  if (length < 3 || prefix[length - 2] != ':' || prefix[length - 1] != ' ')
    json_format_check_failed("json_end_diagnostic");
  diag->set("kind", new json::string_value(prefix, length - 2));

  // The text must be taken before the discard, and without the discard the next message would
  // begin with this one.
  diag->set("message",
            new json::string_value(pp_text_so_far(context->printer)));
  pp_discard_output(context->printer);

  if (context->option_name) {
    if (char *option = context->option_name(context, record->option_index,
                                            original_kind, record->kind)) {
      diag->set("option", new json::string_value(option));
      free(option);
    }
  }
  if (context->get_option_url) {
    if (char *url = context->get_option_url(context, record->option_index)) {
      diag->set("option_url", new json::string_value(url));
      free(url);
    }
  }

  // The first diagnostic of a group also gets "children" and "column-origin"; a later one goes
  // into the children array and gets neither. For an error followed by two notes the top-level
  // array grows by one and "children" by two. json_output_init must have run, as the array is used
  // without a null test.
  if (!json_group_object) {
    json_diagnostics_array->append(diag);
    json_group_object = diag;
    json_group_children = new json::array_value;
    diag->set("children", json_group_children);
    diag->set("column-origin", new json::integer_value(context->column_origin));
  } else {
    if (!json_group_children)
      json_format_check_failed("json_end_diagnostic");
    json_group_children->append(diag);
  }

  annotated_location *location = record->location;
  json::array_value *locations = new json::array_value;
  diag->set("locations", locations);
  for (unsigned i = 0; i < location->range_count(); ++i) {
    const location_range *range = location->range_at(i);
    // Skipped ranges leave no gap in the array, but the index passed on stays the range's own: if
    // range 1 has no location, range 2 becomes the second element and still asks for label 2.
    if (linemap_pure_location(line_table, range->location) == UNKNOWN_LOCATION)
      continue;
    locations->append(json_from_location_range(context, range, i));
  }

  if (location->fixit_count() > 0) {
    json::array_value *fixits = new json::array_value;
    diag->set("fixits", fixits);
    for (unsigned i = 0; i < location->fixit_count(); ++i)
      fixits->append(json_from_fixit_hint(context, location->fixit_at(i)));
  }

  if (record->tags) {
    json::object_value *metadata = new json::object_value;
    if (record->tags->cwe != 0)
      metadata->set("cwe", new json::integer_value(record->tags->cwe));
    diag->set("metadata", metadata);
  }

  if (location->path && context->make_json_for_path) {
    // The hook returns a void pointer, so the cast is right only if that pointer was made from a
    // json::element pointer and not from one to a derived class. A null result leaves the key out.
    void *path = context->make_json_for_path(context, location->path);
    if (path)
      diag->set("path", static_cast<json::element *>(path));
  }

  diag->set("escape-source", new json::literal_value(location->escape_source));
}

// The array must exist. The group pointers lead into the tree deleted here, so they are cleared
// with it, and a second final callback finds nothing to write.
void json_flush_to_file(FILE *stream) {
  json_diagnostics_array->write_to_stream(stream);
  fputc('\n', stream);
  delete json_diagnostics_array;
  json_diagnostics_array = nullptr;
  json_group_object = nullptr;
  json_group_children = nullptr;
}

void json_stderr_final_cb(diagnostic_state *) {
  if (json_diagnostics_array)
    json_flush_to_file(stderr);
}

// The elements of DOCUMENTS, in order, in one new array; the documents go.
static json::array_value *json_join(std::vector<json::element *> &documents) {
  json::array_value *joined = new json::array_value;
  for (json::element *d : documents) {
    joined->append_all_of(static_cast<json::array_value *>(d));
    delete d;
  }
  documents.clear();
  return joined;
}

void json_file_final_cb(diagnostic_state *) {
  if (!json_diagnostics_array)
    return;
  std::string own = json_file_name(json_output_base_name);
  if (json_watch.active()) {
    bool programs_ran = json_watch.gathered_once();
    json_watch.gather();
    // A file that several programs wrote in turn gets all they wrote.
    json_watch.write_others_joined(
        own, [](std::vector<json::element *> &d) -> json::element * {
          return json_join(d);
        });
    // Ours: the compile's documents first, then our messages.  With
    // nothing to add to what one program wrote, or after programs that
    // wrote nothing, the file stays as they left it.
    std::vector<json::element *> documents = json_watch.take(own);
    // With no messages of ours, one document, or none after programs ran, means leaving the file
    // alone. Two documents are still joined and rewritten, and if no program ran at all an empty
    // array is written.
    if (json_diagnostics_array->length() == 0 &&
        (documents.size() == 1 || (documents.empty() && programs_ran))) {
      for (json::element *d : documents)
        delete d;
      delete json_diagnostics_array;
      json_diagnostics_array = nullptr;
      return;
    }
    json::array_value *joined = json_join(documents);
    joined->append_all_of(json_diagnostics_array);
    delete json_diagnostics_array;
    json_diagnostics_array = joined;
  }
  document_file_write(own, json_diagnostics_array);
  delete json_diagnostics_array;
  json_diagnostics_array = nullptr;
  json_group_object = nullptr;
  json_group_children = nullptr;
}

static void json_output_init(diagnostic_state *context) {
  // A second set-up keeps the diagnostics collected so far and just installs the callbacks again.
  if (!json_diagnostics_array)
    json_diagnostics_array = new json::array_value;
  context->begin_diagnostic = json_begin_diagnostic;
  context->end_diagnostic = json_end_diagnostic;
  context->begin_group = json_begin_group;
  context->end_group = json_end_group;
  diagnostic_plain_message_text(context);
}

void json_output_init_stderr(diagnostic_state *context) {
  json_output_init(context);
  context->final_callback = json_stderr_final_cb;
}

void json_output_init_file(diagnostic_state *context, const char *base_name) {
  json_output_init(context);
  context->final_callback = json_file_final_cb;
  free(json_output_base_name);
  // Without -dumpbase the driver has no base name yet; the file then takes
  // the suffix alone in the working directory rather than a null name.
  json_output_base_name = must_strdup(base_name ? base_name : "");
}

bool json_output_empty() {
  return !json_diagnostics_array || json_diagnostics_array->length() == 0;
}

void json_output_set_base_name(const char *base_name) {
  free(json_output_base_name);
  json_output_base_name = must_strdup(base_name ? base_name : "");
}

// A null name falls back on the base name in force at this moment, so that name has to be set
// before this call; changing it later does not move the watch.
void json_output_watch_document(const char *base_name) {
  json_watch.watch(json_file_name(base_name ? base_name
                                            : json_output_base_name));
}

void json_output_gather_documents() {
  if (json_watch.active())
    json_watch.gather();
}

static void json_finish_at_internal_error(diagnostic_state *context) {
  diagnostic_state_finish(context);
}

void json_output_write_at_internal_error(diagnostic_state *context) {
  // A handler that is already installed stays in place. The current format is read now, so this
  // call has to come after the format was chosen.
  if (!context->ice_handler &&
      (diagnostic_current_output_format ==
           DIAGNOSTICS_OUTPUT_FORMAT_JSON_STDERR ||
       diagnostic_current_output_format == DIAGNOSTICS_OUTPUT_FORMAT_JSON_FILE))
    context->ice_handler = json_finish_at_internal_error;
}
