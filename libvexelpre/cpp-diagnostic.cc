// The preprocessor's reporting family: every message goes to the client's
// diagnostic callback with its level, warning reason and an annotated
// location built for the place it reports at.
#include "libvexelpre/cpp-internal.h"

#include "support/must-alloc.h"

#include <cerrno>
#include <libintl.h>

// dgettext hands back MSGID itself when there is no translation, so the result must not be freed
// or modified.
static const char *cpp_translate(const char *msgid) {
  return dgettext("vexelpre", msgid);
}

// Picks the place for messages that come without a location. Traditional mode reports by line: the
// directive's own line inside a directive, otherwise the highest line so far. Otherwise the token
// before cur_token is used.
location_t cpp_diagnostic_location(cpp_engine *engine) {
  if (CPP_OPTION(engine, traditional)) {
    if (engine->state.in_directive)
      return engine->directive_line;
    return cpp_highest_line(engine);
  }
  // At the base of a run there is no element before cur_token to read, so 0 is returned. This is
  // the state of a newly created engine.
  if (engine->cur_token == engine->cur_run->base)
    return 0;
  return engine->cur_token[-1].location;
}

// Common end of the reports that have an annotated location. The message is translated here, so
// callers pass it untranslated, and the hook's result becomes the result of the report. AP still
// belongs to the caller, which ends it.
static bool cpp_diagnostic_at(cpp_engine *engine, int level, int reason,
                              annotated_location *loc, const char *msgid,
                              va_list *ap) {
  if (!engine->cb.diagnostic_hook)
    LINEMAP_CHECK_FAILED("cpp_diagnostic_at");
  return engine->cb.diagnostic_hook(engine, level, reason, loc,
                                    cpp_translate(msgid), ap);
}

static bool cpp_diagnostic_here(cpp_engine *engine, int level, int reason,
                                const char *msgid, va_list *ap) {
  if (!engine->cb.diagnostic_hook)
    LINEMAP_CHECK_FAILED("cpp_diagnostic_at");
  // The location lives on this stack frame, so the hook must not keep the pointer after it
  // returns.
  annotated_location loc(engine->line_table, cpp_diagnostic_location(engine));
  return cpp_diagnostic_at(engine, level, reason, &loc, msgid, ap);
}

// Reports at SRC, with COLUMN replacing the column that SRC stands for. A COLUMN of 0 leaves the
// location's own column in place.
static bool cpp_diagnostic_with_line(cpp_engine *engine, int level,
                                     int reason, location_t src,
                                     unsigned column, const char *msgid,
                                     va_list *ap) {
  if (!engine->cb.diagnostic_hook)
    LINEMAP_CHECK_FAILED("cpp_diagnostic_with_line");
  annotated_location loc(engine->line_table, src);
  if (column)
    loc.override_column((int)column);
  return engine->cb.diagnostic_hook(engine, level, reason, &loc,
                                    cpp_translate(msgid), ap);
}

// These three are macros because va_start has to run in the variadic function itself. They use the
// names engine and msgid from that function, and msgid must be its last named parameter. They
// declare ap and ret and end in a return without a semicolon, so each use has to be the last
// statement of the body.
#define REPORT_HERE(level, reason)                                        \
  va_list ap;                                                             \
  va_start(ap, msgid);                                                    \
  bool ret = cpp_diagnostic_here(engine, level, reason, msgid, &ap);      \
  va_end(ap);                                                             \
  return ret

#define REPORT_AT(level, reason, loc)                                     \
  va_list ap;                                                             \
  va_start(ap, msgid);                                                    \
  bool ret = cpp_diagnostic_at(engine, level, reason, loc, msgid, &ap);   \
  va_end(ap);                                                             \
  return ret

// Also takes src and column from the enclosing function, so its users must name those parameters
// exactly so.
#define REPORT_WITH_LINE(level, reason)                                   \
  va_list ap;                                                             \
  va_start(ap, msgid);                                                    \
  bool ret = cpp_diagnostic_with_line(engine, level, reason, src, column, \
                                      msgid, &ap);                        \
  va_end(ap);                                                             \
  return ret

// The caller chooses the level, and the reason is CPP_W_NONE, so the hook cannot tie the message
// to a particular warning option.
bool cpp_report(cpp_engine *engine, int level, const char *msgid, ...) {
  REPORT_HERE(level, CPP_W_NONE);
}

bool cpp_report_warning(cpp_engine *engine, int reason, const char *msgid,
                        ...) {
  REPORT_HERE(CPP_DL_WARNING, reason);
}

bool cpp_report_pedwarning(cpp_engine *engine, int reason, const char *msgid,
                           ...) {
  REPORT_HERE(CPP_DL_PEDWARN, reason);
}

// Differs from cpp_report_warning in the level alone; the hook decides what that level means for
// code in system headers.
bool cpp_report_warning_syshdr(cpp_engine *engine, int reason,
                               const char *msgid, ...) {
  REPORT_HERE(CPP_DL_WARNING_SYSHDR, reason);
}

bool cpp_report_warning_at(cpp_engine *engine, int reason,
                           annotated_location *loc, const char *msgid, ...) {
  REPORT_AT(CPP_DL_WARNING, reason, loc);
}

bool cpp_report_pedwarning_at(cpp_engine *engine, int reason,
                              annotated_location *loc, const char *msgid,
                              ...) {
  REPORT_AT(CPP_DL_PEDWARN, reason, loc);
}

bool cpp_report_at_annotated(cpp_engine *engine, int level,
                             annotated_location *loc, const char *msgid,
                             ...) {
  REPORT_AT(level, CPP_W_NONE, loc);
}

bool cpp_report_at(cpp_engine *engine, int level, location_t src,
                   const char *msgid, ...) {
  // Tested here as well as in cpp_diagnostic_at, so that a missing hook is noticed before a
  // location is built from the line table.
  if (!engine->cb.diagnostic_hook)
    LINEMAP_CHECK_FAILED("cpp_diagnostic_at");
  // Built before the macro is used, because REPORT_AT passes on a pointer to an existing location.
  annotated_location loc(engine->line_table, src);
  REPORT_AT(level, CPP_W_NONE, &loc);
}

bool cpp_report_with_line(cpp_engine *engine, int level, location_t src,
                          unsigned column, const char *msgid, ...) {
  REPORT_WITH_LINE(level, CPP_W_NONE);
}

bool cpp_report_warning_with_line(cpp_engine *engine, int reason,
                                  location_t src, unsigned column,
                                  const char *msgid, ...) {
  REPORT_WITH_LINE(CPP_DL_WARNING, reason);
}

bool cpp_report_pedwarning_with_line(cpp_engine *engine, int reason,
                                     location_t src, unsigned column,
                                     const char *msgid, ...) {
  REPORT_WITH_LINE(CPP_DL_PEDWARN, reason);
}

bool cpp_report_warning_with_line_syshdr(cpp_engine *engine, int reason,
                                         location_t src, unsigned column,
                                         const char *msgid, ...) {
  REPORT_WITH_LINE(CPP_DL_WARNING_SYSHDR, reason);
}

// The format handed on is "%s: %s", so MSGID is translated here and printed as plain text: a
// percent sign in it has no special meaning.
bool cpp_report_errno(cpp_engine *engine, int level, const char *msgid) {
  return cpp_report(engine, level, "%s: %s", cpp_translate(msgid),
                    describe_errno(errno));
}

bool cpp_report_errno_filename(cpp_engine *engine, int level,
                               const char *filename, location_t loc) {
  // errno is copied first, since the calls that follow may overwrite it before the description is
  // made.
  int err = errno;
  // An empty name stands for standard output, and the message shows a translated word in its
  // place.
  if (!*filename)
    filename = cpp_translate("stdout");
  return cpp_report_at(engine, level, loc, "%s: %s", filename,
                       describe_errno(err));
}
