// Diagnostics written as one JSON array, to standard error or to a
// "<base>.vexel.json" file, when the context is finished.
#pragma once

#include "vexel/diagnostic.h"
#include "vexel/json.h"

void json_output_init_stderr(diagnostic_state *context);
void json_output_init_file(diagnostic_state *context, const char *base_name);
// A base name given after the format was chosen.
void json_output_set_base_name(const char *base_name);
// Whether the document holds no diagnostic.
bool json_output_empty();
// The driver watches the document file of BASE_NAME (null: its own) that
// the programs it runs may write; what they wrote is joined with its own
// document (their elements first) instead of being written over.
void json_output_watch_document(const char *base_name);
// Keeps what the programs wrote into the watched files since the last
// call; the driver calls it after every command it ran.
void json_output_gather_documents();
// Under a JSON format, makes an internal error write the document before
// the program ends (by itself it writes none), for programs whose internal
// errors report what others did: the driver's child killed by a signal,
// vexcomp's crashed clang.
void json_output_write_at_internal_error(diagnostic_state *context);

void json_end_diagnostic(diagnostic_state *context, diagnostic_record *record,
                         diagnostic_kind original_kind);
json::object_value *json_from_expanded_location(diagnostic_state *context,
                                                location_t loc);
void json_stderr_final_cb(diagnostic_state *context);
void json_file_final_cb(diagnostic_state *context);
void json_flush_to_file(FILE *stream);
