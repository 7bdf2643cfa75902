// What a client of the diagnostics may tell the machine-readable formats
// about itself: its tool and plug-ins, the current logical location and the
// source language of a file.  The driver supplies none of these; every
// member of a log that depends on them is then left out.
#pragma once

// Kinds of logical locations; the texts are the kind values written.
enum logical_place_kind {
  LOGICAL_PLACE_NONE = 0,
  LOGICAL_PLACE_FUNCTION = 1,
  LOGICAL_PLACE_MEMBER = 2,
  LOGICAL_PLACE_MODULE = 3,
  LOGICAL_PLACE_NAMESPACE = 4,
  LOGICAL_PLACE_TYPE = 5,
  LOGICAL_PLACE_RETURN_TYPE = 6,
  LOGICAL_PLACE_PARAMETER = 7,
  LOGICAL_PLACE_VARIABLE = 8
};

// A place in the program's structure (a function, a type, ...); each name
// may be null.
class logical_place {
public:
  virtual ~logical_place() {}
  virtual const char *short_name() const = 0;
  virtual const char *name_with_scope() const = 0;
  virtual const char *internal_name() const = 0;
  virtual int kind() const = 0;
};

class client_plugin_entry {
public:
  virtual ~client_plugin_entry() {}
  virtual const char *short_name() const = 0;
  virtual const char *full_name() const = 0;
  virtual const char *version() const = 0;
};

class client_plugin_visitor {
public:
  virtual ~client_plugin_visitor() {}
  virtual void on_plugin(const client_plugin_entry &entry) = 0;
};

class client_tool_info {
public:
  virtual ~client_tool_info() {}
  virtual const char *tool_name() const = 0;
  // New texts (freed by the caller) or null.
  virtual char *full_name() const = 0;
  virtual const char *version() const = 0;
  virtual char *version_url() const = 0;
  virtual void for_each_plugin(client_plugin_visitor &visitor) const = 0;
};

class diagnostic_client_hooks {
public:
  virtual ~diagnostic_client_hooks() {}
  virtual const client_tool_info *tool_info() const = 0;
  virtual const logical_place *current_logical_place() const = 0;
  virtual const char *source_language(const char *file) const = 0;
};
