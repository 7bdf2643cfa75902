// The SARIF diagnostic format: one result per diagnostic group (the later
// diagnostics of a group become related locations of its result), one tool
// notification per internal error, and the rules, CWE ids and files that
// were named; the log is written once when the context is finished.
#include "vexel/diagnostic-format-sarif.h"

#include "libvexelpre/charset.h"
#include "vexel/diagnostic-client-data-hooks.h"
#include "vexel/diagnostic-format-file.h"
#include "vexel/diagnostic-path.h"
#include "vexel/vexel.h"
#include "support/concat.h"
#include "support/must-alloc.h"
#include "support/paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#define SARIF_SOURCE "vexel/diagnostic-format-sarif"
#define sarif_check_failed(function) \
  internal_check_failed(SARIF_SOURCE, __LINE__, function)

namespace {

// The invocation of our run. Its status and notifications stay in plain fields while diagnostics
// arrive, and sarif_flush_after turns them into JSON members just before the run is written.
class sarif_invocation_object : public json::object_value {
public:
  sarif_invocation_object() : notifications(new json::array_value) {}
  // Owned until the log is written, then handed to the object itself.
  json::array_value *notifications;
  bool success = true;
};

// The extra pointer lets later diagnostics of the group reach the "relatedLocations" array without
// a look-up. The array belongs to the object; the pointer stays null until a second diagnostic
// arrives, so a result that stands alone has no such key.
class sarif_result_object : public json::object_value {
public:
  json::array_value *related_locations = nullptr;
};

class sarif_failure_notification : public json::object_value {};

// CWE ids are positive; the stored word is the id plus one so that no id
// meets the table's empty (0) and deleted (1) markers.
struct cwe_id_hash_descriptor {
  // For example CWE 476 is stored as 477 and CWE 1 as 2, while an id of 0 would become the deleted
  // marker 1.
  typedef uintptr_t value_type;
  typedef int compare_type;
  static uintptr_t key_word(const value_type &e) { return e; }
  static void set_key_word(value_type &e, uintptr_t w) { e = w; }
  static compare_type key_of(const value_type &e) {
    return static_cast<int>(e - 1);
  }
  static hashval_t hash(compare_type k) { return static_cast<hashval_t>(k); }
  static bool equal(const value_type &e, compare_type k) {
    return key_of(e) == k;
  }
};

// What is gathered between set-up and the final write. The invocation, results and rules are owned
// here until make_sarif_driver and make_sarif_run move them into the log's tree and null the
// pointers. There is no destructor, so code that drops a writer early must delete them itself, as
// sarif_output_init does.
struct sarif_writer {
  explicit sarif_writer(diagnostic_state *context)
      : context(context), invocation(new sarif_invocation_object),
        results(new json::array_value), artifacts(13), rule_ids(13),
        rules(new json::array_value), cwe_ids(13),
        tab_width(context->tabstop) {}

  diagnostic_state *context;
  sarif_invocation_object *invocation;
  json::array_value *results;
  // Borrowed from results: the result of the open group, or null when the next diagnostic is to
  // start a new one.
  sarif_result_object *current_group_result = nullptr;
  // Holds the file name pointers as they came, without copying, so the names must live until the
  // log is written. A file given a physical location ends up here and so gets an artifact.
  hash_table<pointer_hash_descriptor<const char>> artifacts;
  // Set as soon as one location with a relative path is made; it decides whether the run defines
  // "PWD".
  bool relative_paths = false;
  // Owns its strings, the option texts returned by the option_name hook; they are freed by walking
  // the table before the writer is deleted.
  hash_table<string_hash_descriptor> rule_ids;
  json::array_value *rules;
  hash_table<cwe_id_hash_descriptor> cwe_ids;
  int tab_width;
};

sarif_writer *the_sarif_writer;
char *sarif_output_base_name;

}  // namespace

static json::object_value *make_sarif_message(const char *text) {
  json::object_value *message = new json::object_value;
  message->set("text", new json::string_value(text));
  return message;
}

// The message of the text formatted so far; the printer's text is dropped.
static json::object_value *take_formatted_message(diagnostic_state *context) {
  json::object_value *message =
      make_sarif_message(pp_text_so_far(context->printer));
  pp_discard_output(context->printer);
  return message;
}

static json::object_value *make_sarif_artifact_location(sarif_writer *writer,
                                                        const char *file) {
  json::object_value *result = new json::object_value;
  result->set("uri", new json::string_value(file));
  // FILE must not be null. "src/a.c" has no leading slash, so it is written relative to "PWD", and
  // the flag makes make_sarif_run define that base; "/usr/include/a.h" stands on its own.
  if (file[0] != '/') {
    result->set("uriBaseId", new json::string_value("PWD"));
    writer->relative_paths = true;
  }
  return result;
}

static json::object_value *make_artifact_location_object_for_pwd() {
  json::object_value *result = new json::object_value;
  const char *pwd = cached_working_dir();
  if (!pwd)
    return result;
  size_t length = strlen(pwd);
  char *uri = length > 0 && pwd[length - 1] == '/'
                  ? concat_strings("file://", pwd, nullptr)
                  : concat_strings("file://", pwd, "/", nullptr);
  size_t uri_length = strlen(uri);
  if (uri_length == 0 || uri[uri_length - 1] != '/')
    sarif_check_failed("make_artifact_location_object_for_pwd");
  result->set("uri", new json::string_value(uri));
  free(uri);
  return result;
}

static int sarif_display_column(sarif_writer *writer, expanded_location xloc) {
  display_column_policy policy(writer->tab_width);
  return location_display_column(xloc, policy);
}

// Region or context region of LOC: none unless the caret, start and finish
// lie in one file.
static json::object_value *make_region(sarif_writer *writer, location_t loc,
                                       bool context_region) {
  location_t pure = linemap_pure_location(line_table, loc);
  if (pure == UNKNOWN_LOCATION || pure == BUILTINS_LOCATION)
    return nullptr;
  source_span span = linemap_location_range(line_table, loc);
  expanded_location caret = expand_location(loc);
  expanded_location start = expand_location(span.start);
  expanded_location finish = expand_location(span.finish);
  // File names are compared as pointers, not as text, so equal names at two addresses count as
  // different files and yield no region.
  if (caret.file != start.file || caret.file != finish.file)
    return nullptr;
  json::object_value *region = new json::object_value;
  // Lines are the line maps' unsigned ones (past INT_MAX after #line).
  region->set("startLine", new json::integer_value((long)(unsigned)start.line));
  // A location of a whole line (column 0) has no columns: SARIF's columns
  // start at 1.
  bool columns = !context_region && start.column > 0 && finish.column > 0;
  if (columns)
    region->set("startColumn", new json::integer_value(
                                   sarif_display_column(writer, start)));
  if (finish.line != start.line)
    region->set("endLine",
                new json::integer_value((long)(unsigned)finish.line));
  // SARIF's end column lies one past the last character, while the finish location is on that
  // character: a token in columns 5 to 8 is written with startColumn 5 and endColumn 9.
  if (columns)
    region->set("endColumn", new json::integer_value(
                                 sarif_display_column(writer, finish) + 1));
  if (context_region) {
    // The lines themselves, when every one can be read and is UTF-8; the
    // text stops at the first NUL byte.
    std::string text;
    bool readable = start.file != nullptr;
    // 64 bits, so a range ending at the largest line ends the loop on
    // 32-bit targets too.
    for (long long l = (unsigned)start.line;
         readable && l <= (long long)(unsigned)finish.line; ++l) {
      char_span line = source_line_at(start.file, (int)l);
      if (!line.data)
        readable = false;
      else
        text.append(line.data, line.length).push_back('\n');
    }
    if (readable && cpp_is_valid_utf8(text.data(), text.size()))
      region->set("snippet", make_sarif_message(text.c_str()));
  }
  return region;
}

static json::object_value *make_sarif_physical_location(sarif_writer *writer,
                                                        location_t loc) {
  // The file has to be non-null, which make_sarif_location checks. Entering it into the artifact
  // table below is what makes it appear among the run's artifacts; a repeated file finds its old
  // slot and is not listed twice.
  expanded_location xloc = expand_location(loc);
  json::object_value *result = new json::object_value;
  result->set("artifactLocation",
              make_sarif_artifact_location(writer, xloc.file));
  *writer->artifacts.find_slot(xloc.file, HASH_INSERT) = xloc.file;
  // The same builder runs twice: first for the exact range with its columns, then for the whole
  // lines with their text. Either call may return null, and then its key is left out.
  if (json::object_value *region = make_region(writer, loc, false))
    result->set("region", region);
  if (json::object_value *region = make_region(writer, loc, true))
    result->set("contextRegion", region);
  return result;
}

static const diagnostic_client_hooks *client_hooks(sarif_writer *writer) {
  return writer->context->client_data_hooks;
}

static const logical_place *current_logical_place(sarif_writer *writer) {
  const diagnostic_client_hooks *hooks = client_hooks(writer);
  return hooks ? hooks->current_logical_place() : nullptr;
}

static void set_text_if(json::object_value *object, const char *key,
                        const char *text) {
  if (text)
    object->set(key, new json::string_value(text));
}

// The logical location of PLACE; the kind texts are SARIF's own values.
static json::object_value *maybe_get_sarif_kind(const logical_place *place) {
  // Indexed by the kind number, so the order must follow the enumeration: index 0 has no text and
  // gives no "kind", index 1 is "function" and index 8 is "variable". A new kind needs an entry
  // here and a matching upper bound in the check below.
  static const char *const kinds[] = {
      nullptr, "function", "member",     "module",   "namespace",
      "type",  "returnType", "parameter", "variable"};
  json::object_value *result = new json::object_value;
  set_text_if(result, "name", place->short_name());
  set_text_if(result, "fullyQualifiedName", place->name_with_scope());
  set_text_if(result, "decoratedName", place->internal_name());
  int kind = place->kind();
  if (kind < 0 || kind > LOGICAL_PLACE_VARIABLE) {
    delete result;
    sarif_check_failed("maybe_get_sarif_kind");
  }
  set_text_if(result, "kind", kinds[kind]);
  return result;
}

static json::object_value *make_sarif_location(sarif_writer *writer,
                                               location_t loc,
                                               const logical_place *place) {
  // Either part may be missing. With an unknown location and no place the result is an empty
  // object, so the callers still have something to put a message on or to append.
  json::object_value *result = new json::object_value;
  if (loc != UNKNOWN_LOCATION && loc != BUILTINS_LOCATION &&
      expand_location(loc).file)
    result->set("physicalLocation", make_sarif_physical_location(writer, loc));
  if (place) {
    json::array_value *places = new json::array_value;
    places->append(maybe_get_sarif_kind(place));
    result->set("logicalLocations", places);
  }
  return result;
}

// The location of one event of a path, with the event's description.
static json::object_value *make_sarif_event_location(sarif_writer *writer,
                                                     const path_event &event) {
  json::object_value *result =
      make_sarif_location(writer, event.location(), event.logical_location());
  range_label_text text = event.description(false);
  result->set("message", make_sarif_message(text.text ? text.text : ""));
  if (text.owned)
    free(text.text);
  return result;
}

static json::array_value *make_sarif_event_kinds(const event_meaning &meaning) {
  json::array_value *kinds = new json::array_value;
  if (const char *verb = maybe_get_verb_str(meaning.verb))
    kinds->append(new json::string_value(verb));
  if (const char *noun = maybe_get_noun_str(meaning.noun))
    kinds->append(new json::string_value(noun));
  if (const char *property = maybe_get_property_str(meaning.property))
    kinds->append(new json::string_value(property));
  return kinds;
}

static json::object_value *
make_sarif_thread_flow_location(sarif_writer *writer, const path_event &event) {
  json::object_value *result = new json::object_value;
  result->set("location", make_sarif_event_location(writer, event));
  json::array_value *kinds = make_sarif_event_kinds(event.meaning());
  if (kinds->length() > 0)
    result->set("kinds", kinds);
  else
    delete kinds;
  result->set("nestingLevel", new json::integer_value(event.stack_depth()));
  return result;
}

static json::object_value *make_sarif_thread_flow(sarif_writer *writer,
                                                  const diagnostic_path &path) {
  json::array_value *locations = new json::array_value;
  for (unsigned i = 0; i < path.event_count(); ++i)
    locations->append(make_sarif_thread_flow_location(writer, path.event_at(i)));
  json::object_value *flow = new json::object_value;
  flow->set("locations", locations);
  return flow;
}

static json::object_value *make_sarif_code_flow(sarif_writer *writer,
                                                const diagnostic_path &path) {
  // SARIF nests a path in layers: a code flow holds thread flows, and a thread flow holds the
  // locations. The whole path goes into one thread flow, with its events in index order.
  json::array_value *flows = new json::array_value;
  flows->append(make_sarif_thread_flow(writer, path));
  json::object_value *code_flow = new json::object_value;
  code_flow->set("threadFlows", flows);
  return code_flow;
}

static location_t primary_location(const diagnostic_record *record) {
  // Range 0 is the main one. Without any range the unknown location makes make_sarif_location
  // leave out "physicalLocation".
  return record->location->range_count() > 0
             ? record->location->range_location(0)
             : UNKNOWN_LOCATION;
}

static json::array_value *make_sarif_locations(sarif_writer *writer,
                                               const diagnostic_record *record) {
  json::array_value *locations = new json::array_value;
  // The array gets a single element: the primary range together with the current logical place, if
  // the client's hooks name one. Further ranges of the diagnostic are not written.
  locations->append(make_sarif_location(writer, primary_location(record),
                                        current_logical_place(writer)));
  return locations;
}

static char *make_rule_id_for_diagnostic_kind(diagnostic_kind kind) {
  // The id is the kind's prefix without the final colon and space, for example "error" from
  // "error: ". The copy is allocated, and the caller has to free it.
  const char *prefix = diagnostic_kind_prefix_text(kind);
  size_t length = strlen(prefix);
  if (length < 3 || prefix[length - 2] != ':' || prefix[length - 1] != ' ')
    sarif_check_failed("make_rule_id_for_diagnostic_kind");
  return must_strndup(prefix, length - 2);
}

static json::object_value *make_sarif_reporting_descriptor(
    sarif_writer *writer, const char *option_name, int option_index) {
  json::object_value *rule = new json::object_value;
  rule->set("id", new json::string_value(option_name));
  diagnostic_state *context = writer->context;
  if (context->get_option_url) {
    if (char *url = context->get_option_url(context, option_index)) {
      rule->set("helpUri", new json::string_value(url));
      free(url);
    }
  }
  return rule;
}

static json::object_value *
make_reporting_descriptor_reference_object_for_cwe_id(sarif_writer *writer,
                                                      int cwe_id) {
  if (cwe_id < 1)
    sarif_check_failed("make_reporting_descriptor_reference_object_for_cwe_id");
  // The insertion gathers the ids for the taxonomy that make_sarif_run writes at the end. A slot
  // of 0 is new; a repeated id finds its word already there, so the taxonomy lists it once.
  uintptr_t *slot = writer->cwe_ids.find_slot(cwe_id, HASH_INSERT);
  if (*slot == 0)
    *slot = static_cast<uintptr_t>(cwe_id) + 1;
  json::object_value *reference = new json::object_value;
  char id[16];
  snprintf(id, sizeof id, "%i", cwe_id);
  reference->set("id", new json::string_value(id));
  json::object_value *component = new json::object_value;
  component->set("name", new json::string_value("cwe"));
  reference->set("toolComponent", component);
  return reference;
}

static json::object_value *make_sarif_fixit_region(sarif_writer *writer,
                                                   const fixit_hint *hint) {
  // Unlike in make_region no 1 is added to the end column, because next already lies past the
  // replaced text. Replacing columns 5 to 8 has next at column 9, and equal start and next
  // locations describe a pure insertion.
  expanded_location start = expand_location(hint->start);
  expanded_location next = expand_location(hint->next);
  json::object_value *region = new json::object_value;
  region->set("startLine", new json::integer_value((long)(unsigned)start.line));
  region->set("startColumn",
              new json::integer_value(sarif_display_column(writer, start)));
  if (next.line != start.line)
    region->set("endLine", new json::integer_value((long)(unsigned)next.line));
  region->set("endColumn",
              new json::integer_value(sarif_display_column(writer, next)));
  return region;
}

static json::object_value *make_sarif_fix(sarif_writer *writer,
                                          const annotated_location *location,
                                          const char *file) {
  // The hints of one diagnostic form one fix with a single artifact change, so they are meant to
  // be applied together. FILE, taken from the primary location by the caller, names the file for
  // the whole change.
  json::array_value *replacements = new json::array_value;
  for (unsigned i = 0; i < location->fixit_count(); ++i) {
    const fixit_hint *hint = location->fixit_at(i);
    json::object_value *replacement = new json::object_value;
    replacement->set("deletedRegion", make_sarif_fixit_region(writer, hint));
    replacement->set("insertedContent", make_sarif_message(hint->text));
    replacements->append(replacement);
  }
  json::object_value *change = new json::object_value;
  change->set("artifactLocation", make_sarif_artifact_location(writer, file));
  change->set("replacements", replacements);
  json::array_value *changes = new json::array_value;
  changes->append(change);
  json::object_value *fix = new json::object_value;
  fix->set("artifactChanges", changes);
  return fix;
}

// ORIGINAL_KIND is the kind the diagnostic started with and names the rule when there is no option
// text, while record->kind sets the level. A warning turned into an error without an option text
// gets the rule "warning" and the level "error".
static sarif_result_object *make_sarif_result(sarif_writer *writer,
                                              diagnostic_record *record,
                                              diagnostic_kind original_kind) {
  diagnostic_state *context = writer->context;
  sarif_result_object *result = new sarif_result_object;

  char *option = context->option_name
                     ? context->option_name(context, record->option_index,
                                            original_kind, record->kind)
                     : nullptr;
  if (option) {
    result->set("ruleId", new json::string_value(option));
    // The first use of an option hands its string to the table and adds a rule. On a repeat the
    // table already holds an equal string, so this one is freed; freeing it in the first case
    // would leave the table with a dangling key.
    const char **slot = writer->rule_ids.find_slot(option, HASH_INSERT);
    if (*slot) {
      free(option);
    } else {
      *slot = option;
      writer->rules->append(
          make_sarif_reporting_descriptor(writer, option, record->option_index));
    }
  } else {
    char *rule_id = make_rule_id_for_diagnostic_kind(original_kind);
    result->set("ruleId", new json::string_value(rule_id));
    free(rule_id);
  }

  if (record->tags && record->tags->cwe != 0) {
    json::array_value *taxa = new json::array_value;
    taxa->append(make_reporting_descriptor_reference_object_for_cwe_id(
        writer, record->tags->cwe));
    result->set("taxa", taxa);
  }

  // Kinds outside the switch get no "level" key. Internal errors do not reach this point, as
  // sarif_end_diagnostic turns them into notifications before it makes a result.
  const char *level = nullptr;
  switch (record->kind) {
  case DK_ERROR:
  case DK_FATAL:  // without a level a reader takes it for a warning
    level = "error";
    break;
  case DK_WARNING:
    level = "warning";
    break;
  case DK_ANACHRONISM:
  case DK_NOTE:
    level = "note";
    break;
  default:
    break;
  }
  if (level)
    result->set("level", new json::string_value(level));

  result->set("message", take_formatted_message(context));
  result->set("locations", make_sarif_locations(writer, record));

  if (const diagnostic_path *path = record->location->path) {
    json::array_value *flows = new json::array_value;
    flows->append(make_sarif_code_flow(writer, *path));
    result->set("codeFlows", flows);
  }
  if (record->location->fixit_count() > 0) {
    expanded_location xloc = expand_location(primary_location(record));
    if (xloc.file) {
      json::array_value *fixes = new json::array_value;
      fixes->append(make_sarif_fix(writer, record->location, xloc.file));
      result->set("fixes", fixes);
    }
  }
  return result;
}

void sarif_end_diagnostic(diagnostic_state *context, diagnostic_record *record,
                          diagnostic_kind original_kind) {
  sarif_writer *writer = the_sarif_writer;
  if (!writer)
    sarif_check_failed("sarif_end_diagnostic");
  // An internal error concerns the program rather than its source, so it becomes a notification
  // and leaves the results and the open group alone. The notification also keeps
  // sarif_output_empty from calling the log empty.
  if (record->kind == DK_ICE || record->kind == DK_ICE_NOBT) {
    sarif_invocation_object *invocation = writer->invocation;
    invocation->success = false;
    sarif_failure_notification *notification = new sarif_failure_notification;
    notification->set("locations", make_sarif_locations(writer, record));
    notification->set("message", take_formatted_message(context));
    notification->set("level", new json::string_value("error"));
    invocation->notifications->append(notification);
    return;
  }
  // The open group already has its result, so this diagnostic adds its position and text alone;
  // its kind, option, fix-its and path are not written. A warning with two notes gives one result
  // with two related locations.
  if (sarif_result_object *result = writer->current_group_result) {
    if (!result->related_locations) {
      result->related_locations = new json::array_value;
      result->set("relatedLocations", result->related_locations);
    }
    json::object_value *location =
        make_sarif_location(writer, primary_location(record), nullptr);
    location->set("message", take_formatted_message(context));
    result->related_locations->append(location);
    return;
  }
  sarif_result_object *result = make_sarif_result(writer, record, original_kind);
  writer->results->append(result);
  writer->current_group_result = result;
}

void sarif_end_group(diagnostic_state *) {
  if (!the_sarif_writer)
    sarif_check_failed("sarif_end_group");
  // The result stays in the results array; just the shortcut to it goes, so that the next
  // diagnostic starts a new result.
  the_sarif_writer->current_group_result = nullptr;
}

static json::object_value *make_sarif_artifact(sarif_writer *writer,
                                               const char *file) {
  json::object_value *artifact = new json::object_value;
  artifact->set("location", make_sarif_artifact_location(writer, file));
  // The whole file, when it can be read and is valid UTF-8.
  char_span content = cached_file_content(file);
  // The artifact is listed even without contents. The length is passed along with the text, so the
  // string does not end at the first NUL byte as a snippet does.
  if (content.data && cpp_is_valid_utf8(content.data, content.length)) {
    json::object_value *contents = new json::object_value;
    contents->set("text",
                  new json::string_value(content.data, content.length));
    artifact->set("contents", contents);
  }
  if (const diagnostic_client_hooks *hooks = client_hooks(writer))
    set_text_if(artifact, "sourceLanguage", hooks->source_language(file));
  return artifact;
}

static json::object_value *make_sarif_cwe_taxonomy(sarif_writer *writer) {
  json::object_value *taxonomy = new json::object_value;
  taxonomy->set("name", new json::string_value("CWE"));
  taxonomy->set("version", new json::string_value("4.7"));
  taxonomy->set("organization", new json::string_value("MITRE"));
  taxonomy->set("shortDescription",
                make_sarif_message("The MITRE Common Weakness Enumeration"));
  json::array_value *taxa = new json::array_value;
  // The taxa come in the order of the table walk and are not sorted by id. key_of takes the added
  // 1 off again, so a stored 477 is written as CWE 476.
  writer->cwe_ids.traverse([taxa](uintptr_t &entry) {
    int id = cwe_id_hash_descriptor::key_of(entry);
    json::object_value *taxon = new json::object_value;
    char text[16];
    snprintf(text, sizeof text, "%i", id);
    taxon->set("id", new json::string_value(text));
    char *url =
        must_asprintf("https://cwe.mitre.org/data/definitions/%i.html", id);
    taxon->set("helpUri", new json::string_value(url));
    free(url);
    taxa->append(taxon);
    return true;
  });
  taxonomy->set("taxa", taxa);
  return taxonomy;
}

// For hooks that return allocated text; null is fine for both calls. Texts passed to plain
// set_text_if are not freed here and stay with the client, so mixing up the two would leak memory
// or free what is not ours.
static void set_owned_text_if(json::object_value *object, const char *key,
                              char *text) {
  set_text_if(object, key, text);
  free(text);
}

static const client_tool_info *tool_info(sarif_writer *writer) {
  const diagnostic_client_hooks *hooks = client_hooks(writer);
  return hooks ? hooks->tool_info() : nullptr;
}

static json::object_value *make_sarif_driver(sarif_writer *writer) {
  json::object_value *driver = new json::object_value;
  const client_tool_info *info = tool_info(writer);
  // A tool component must be named: without a client's name the log names
  // the program itself.
  const char *name = info ? info->tool_name() : nullptr;
  if (!name)
    name = progname ? progname : "vexel";
  driver->set("name", new json::string_value(name));
  if (info) {
    set_owned_text_if(driver, "fullName", info->full_name());
    set_text_if(driver, "version", info->version());
    set_owned_text_if(driver, "informationUri", info->version_url());
  }
  // The rules move into the driver here, so the results that add rules must all have been made
  // before. The null pointer records that the writer no longer owns the array.
  driver->set("rules", writer->rules);
  writer->rules = nullptr;
  return driver;
}

namespace {

// One tool component per plug-in.  A component needs a name; a plug-in
// that gives none is named by its full name, or else "plugin".
class extension_collector : public client_plugin_visitor {
public:
  explicit extension_collector(json::array_value *extensions)
      : extensions_(extensions) {}
  void on_plugin(const client_plugin_entry &entry) override {
    json::object_value *component = new json::object_value;
    const char *name = entry.short_name();
    if (!name)
      name = entry.full_name();
    component->set("name", new json::string_value(name ? name : "plugin"));
    set_text_if(component, "fullName", entry.full_name());
    set_text_if(component, "version", entry.version());
    extensions_->append(component);
  }

private:
  json::array_value *extensions_;
};

}  // namespace

static json::object_value *make_sarif_tool(sarif_writer *writer) {
  json::object_value *tool = new json::object_value;
  tool->set("driver", make_sarif_driver(writer));
  if (const client_tool_info *info = tool_info(writer)) {
    json::array_value *extensions = new json::array_value;
    extension_collector collector(extensions);
    info->for_each_plugin(collector);
    if (extensions->length() > 0)
      tool->set("extensions", extensions);
    else
      delete extensions;
  }
  return tool;
}

// Moves the writer's parts into the run, so it can be called just once per writer.
// sarif_flush_after has to complete the invocation first, since the writer's pointer to it is gone
// afterwards.
static json::object_value *make_sarif_run(sarif_writer *writer) {
  json::object_value *run = new json::object_value;
  run->set("tool", make_sarif_tool(writer));
  if (writer->cwe_ids.elements() > 0) {
    json::array_value *taxonomies = new json::array_value;
    taxonomies->append(make_sarif_cwe_taxonomy(writer));
    run->set("taxonomies", taxonomies);
  }
  json::array_value *invocations = new json::array_value;
  invocations->append(writer->invocation);
  writer->invocation = nullptr;
  run->set("invocations", invocations);
  json::array_value *artifacts = new json::array_value;
  writer->artifacts.traverse([writer, artifacts](const char *&file) {
    artifacts->append(make_sarif_artifact(writer, file));
    return true;
  });
  // Artifact locations may set the relative-path flag themselves, so the
  // base ids are decided after the artifacts have been made; they still
  // come before the artifacts in the run.
  if (writer->relative_paths) {
    json::object_value *bases = new json::object_value;
    bases->set("PWD", make_artifact_location_object_for_pwd());
    run->set("originalUriBaseIds", bases);
  }
  run->set("artifacts", artifacts);
  run->set("results", writer->results);
  writer->results = nullptr;
  return run;
}

static json::object_value *make_sarif_log(sarif_writer *writer) {
  json::object_value *log = new json::object_value;
  log->set("$schema", new json::string_value(SARIF_SCHEMA_URI));
  log->set("version", new json::string_value("2.1.0"));
  json::array_value *runs = new json::array_value;
  runs->append(make_sarif_run(writer));
  log->set("runs", runs);
  return log;
}

// A SARIF log written by a program of the same compile, whose "runs" can
// take ours; null when PRIOR is no such log.
static json::array_value *sarif_log_runs(json::element *prior) {
  // The result points into PRIOR and is no copy: a run appended to it is written and deleted with
  // that log. A null PRIOR is allowed, so sarif_file_final_cb can pass on the result of joining no
  // logs.
  if (!prior || prior->kind() != json::JSON_OBJECT)
    return nullptr;
  json::element *runs = static_cast<json::object_value *>(prior)->get("runs");
  if (!runs || runs->kind() != json::JSON_ARRAY)
    return nullptr;
  return static_cast<json::array_value *>(runs);
}

static bool sarif_document_is_log(const json::element *document) {
  return sarif_log_runs(const_cast<json::element *>(document)) != nullptr;
}
// The driver's watch over the logs of its compiles.
static document_watch sarif_watch(sarif_document_is_log);

static std::string sarif_file_name(const char *base) {
  return std::string(base ? base : "") + ".sarif";
}

// The first of LOGS with the runs of the others after its own, in order;
// the others go.  Null for no logs.
static json::object_value *sarif_join(std::vector<json::element *> &logs) {
  // Keeping the first log means that its "$schema", "version" and other top-level members survive,
  // while later logs give just their runs. Each log must satisfy sarif_document_is_log, or a null
  // from sarif_log_runs would be used. Logs with 1, 2 and 1 runs give one log with 4.
  json::object_value *joined = nullptr;
  for (json::element *log : logs) {
    if (!joined) {
      joined = static_cast<json::object_value *>(log);
      continue;
    }
    sarif_log_runs(joined)->append_all_of(sarif_log_runs(log));
    delete log;
  }
  logs.clear();
  return joined;
}

// Writes the log, or with PRIOR_RUNS (the "runs" of PRIOR_LOG, which stays
// the caller's) our run added after those of that log.
static void sarif_flush_after(FILE *stream, json::object_value *prior_log,
                              json::array_value *prior_runs) {
  sarif_writer *writer = the_sarif_writer;
  if (!writer)
    sarif_check_failed("sarif_flush_to_file");
  // This must be asked first: the code below nulls the notifications pointer, and make_sarif_run
  // then nulls the invocation that sarif_output_empty looks into.
  bool own_empty = sarif_output_empty();
  sarif_invocation_object *invocation = writer->invocation;
  invocation->set("executionSuccessful",
                  new json::literal_value(invocation->success));
  invocation->set("toolExecutionNotifications", invocation->notifications);
  invocation->notifications = nullptr;

  if (prior_runs) {
    // An empty run of ours adds nothing to the compile's.
    json::object_value *run = make_sarif_run(writer);
    // The run is made even when it is empty, because making it takes the invocation, results and
    // rules over from the writer; deleting the run then disposes of them.
    if (own_empty)
      delete run;
    else
      prior_runs->append(run);
    prior_log->write_to_stream(stream);
  } else {
    json::object_value *log = make_sarif_log(writer);
    log->write_to_stream(stream);
    delete log;
  }
  fputc('\n', stream);

  // The writer has no destructor that would free these strings, so they go before the table does.
  // Clearing the global pointer afterwards makes sarif_output_empty answer true until the next
  // set-up.
  writer->rule_ids.traverse([](const char *&text) {
    free(const_cast<char *>(text));
    return true;
  });
  delete writer;
  the_sarif_writer = nullptr;
}

void sarif_flush_to_file(FILE *stream) {
  sarif_flush_after(stream, nullptr, nullptr);
}

void sarif_stderr_final_cb(diagnostic_state *) {
  if (!the_sarif_writer)
    sarif_check_failed("sarif_stderr_final_cb");
  sarif_flush_to_file(stderr);
}

void sarif_file_final_cb(diagnostic_state *) {
  if (!the_sarif_writer)
    sarif_check_failed("sarif_file_final_cb");
  std::string own = sarif_file_name(sarif_output_base_name);
  // Stays null when nothing is watched or no log was taken; a fresh log with our run alone is
  // written in that case.
  json::object_value *prior = nullptr;
  if (sarif_watch.active()) {
    bool programs_ran = sarif_watch.gathered_once();
    sarif_watch.gather();
    // A file that several programs wrote in turn gets all their runs.
    sarif_watch.write_others_joined(
        own, [](std::vector<json::element *> &logs) -> json::element * {
          return sarif_join(logs);
        });
    // Ours: the compile's runs keep their tools; ours follows them.  With
    // nothing to add to what one program wrote, or after programs that
    // wrote nothing, the file stays as they left it.
    std::vector<json::element *> logs = sarif_watch.take(own);
    // With nothing of ours but two logs on record, the file is still rewritten so that it holds
    // both. With no logs and no program run, a log with our empty run is written, so that a file
    // exists.
    if (sarif_output_empty() &&
        (logs.size() == 1 || (logs.empty() && programs_ran))) {
      for (json::element *log : logs)
        delete log;
      return;
    }
    prior = sarif_join(logs);
  }
  json::array_value *prior_runs = sarif_log_runs(prior);
  // Opening for writing empties the file, so any earlier logs must already be in memory at this
  // point.
  if (FILE *out = fopen(own.c_str(), "w")) {
    sarif_flush_after(out, prior, prior_runs);
    fclose(out);
  } else {
    int saved = errno;
    fnotice(stderr, "error: unable to open '%s' for writing: %s\n",
            own.c_str(), describe_errno(saved));
  }
  // A run of ours that was appended sits inside this log and goes with it; prior_runs must not be
  // used any more.
  delete prior;
}

void sarif_internal_error_handler(diagnostic_state *context) {
  // Finishing the context comes first so that the log, with its notification, is written before
  // the plain line goes to standard error.
  diagnostic_state_finish(context);
  fnotice(stderr, "Internal compiler error:\n");
}

static void sarif_begin_diagnostic(diagnostic_state *, diagnostic_record *) {}

static void sarif_begin_group(diagnostic_state *) {}

static void sarif_output_init(diagnostic_state *context) {
  // A second set-up replaces the writer; what the first one collected goes.
  if (the_sarif_writer) {
    the_sarif_writer->rule_ids.traverse([](const char *&text) {
      free(const_cast<char *>(text));
      return true;
    });
    // The notifications are not yet a member of the invocation object, so they need a delete of
    // their own. The names in the artifact table are borrowed and are left alone.
    delete the_sarif_writer->invocation->notifications;
    delete the_sarif_writer->invocation;
    delete the_sarif_writer->results;
    delete the_sarif_writer->rules;
    delete the_sarif_writer;
  }
  the_sarif_writer = new sarif_writer(context);
  context->begin_diagnostic = sarif_begin_diagnostic;
  context->begin_group = sarif_begin_group;
  context->end_diagnostic = sarif_end_diagnostic;
  context->end_group = sarif_end_group;
  context->ice_handler = sarif_internal_error_handler;
  diagnostic_plain_message_text(context);
}

void sarif_output_init_stderr(diagnostic_state *context) {
  sarif_output_init(context);
  context->final_callback = sarif_stderr_final_cb;
}

void sarif_output_init_file(diagnostic_state *context, const char *base_name) {
  sarif_output_init(context);
  context->final_callback = sarif_file_final_cb;
  free(sarif_output_base_name);
  // Without -dumpbase the driver has no base name yet; the file then takes
  // the suffix alone in the working directory rather than a null name.
  sarif_output_base_name = must_strdup(base_name ? base_name : "");
}

bool sarif_output_empty() {
  // Rules, artifacts and CWE ids are not looked at, since they come along with a result or a
  // notification. A null array has been moved into the log and counts as empty.
  const sarif_writer *w = the_sarif_writer;
  return !w || ((!w->results || w->results->length() == 0) &&
                (!w->invocation->notifications ||
                 w->invocation->notifications->length() == 0));
}

void sarif_output_set_base_name(const char *base_name) {
  // The name is read when the log is written, so the last one set wins. Null becomes an empty
  // name, and the file is then called ".sarif".
  free(sarif_output_base_name);
  sarif_output_base_name = must_strdup(base_name ? base_name : "");
}

void sarif_output_watch_document(const char *base_name) {
  // The file name is worked out now: a null argument takes the base name in force at this moment,
  // and a name set later does not change what is watched.
  sarif_watch.watch(sarif_file_name(base_name ? base_name
                                              : sarif_output_base_name));
}

void sarif_output_gather_documents() {
  if (sarif_watch.active())
    sarif_watch.gather();
}
