// Diagnostics written as a SARIF 2.1.0 log with one run, to standard error or
// to a "<base>.sarif" file, when the context is finished.
#pragma once

#include "vexel/diagnostic.h"
#include "vexel/json.h"

// The published schema of the log format.
#define SARIF_SCHEMA_URI                                                     \
  "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/"     \
  "sarif-schema-2.1.0.json"

void sarif_output_init_stderr(diagnostic_state *context);
void sarif_output_init_file(diagnostic_state *context, const char *base_name);
// A base name given after the format was chosen.
void sarif_output_set_base_name(const char *base_name);
// Whether the log holds no result and no notification.
bool sarif_output_empty();
// The driver watches the log file of BASE_NAME (null: its own) that the
// programs it runs may write; their runs are kept and ours follows them
// instead of being written over them.
void sarif_output_watch_document(const char *base_name);
// Keeps what the programs wrote into the watched files since the last
// call; the driver calls it after every command it ran.
void sarif_output_gather_documents();

void sarif_end_diagnostic(diagnostic_state *context, diagnostic_record *record,
                          diagnostic_kind original_kind);
void sarif_end_group(diagnostic_state *context);
void sarif_internal_error_handler(diagnostic_state *context);
void sarif_stderr_final_cb(diagnostic_state *context);
void sarif_file_final_cb(diagnostic_state *context);
void sarif_flush_to_file(FILE *stream);
