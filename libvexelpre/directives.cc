// Directive lines and the engine's input-buffer stack: the directive table
// with the names registered as identifiers, the recognition of a directive
// line, and pushing and popping input buffers.
#include "libvexelpre/cpp-internal.h"

#include <cstdlib>
#include <cstring>

typedef void (*directive_handler)(cpp_engine *);

struct directive_entry {
  directive_handler handler;
  const char *name;
  unsigned short length;
  unsigned char origin;
  unsigned char flags;
};

namespace {

#define D(name, origin, flags) {nullptr, #name, sizeof #name - 1, origin, flags}
const directive_entry directive_table[] = {
    D(define, 0, 0x08),  D(include, 0, 0x14), D(endif, 0, 0x01),
    D(ifdef, 0, 0x03),   D(if, 0, 0x13),      D(else, 0, 0x01),
    D(ifndef, 0, 0x03),  D(undef, 0, 0x08),   D(line, 0, 0x10),
    D(elif, 1, 0x11),    D(elifdef, 2, 0x41), D(elifndef, 2, 0x41),
    D(error, 1, 0x00),   D(pragma, 1, 0x08),  D(warning, 2, 0x00),
    D(include_next, 3, 0x14), D(ident, 3, 0x08), D(import, 3, 0x14),
    D(assert, 3, 0x20),  D(unassert, 3, 0x20), D(sccs, 3, 0x08),
};
#undef D
static_assert(sizeof directive_table / sizeof directive_table[0] == 21,
              "21 directives");

}  // namespace

void register_directive_names(cpp_engine *engine) {
  for (unsigned i = 0; i < 21; i++) {
    identifier_node *node = cpp_identifier_lookup(
        engine, (const unsigned char *)directive_table[i].name,
        directive_table[i].length);
    node->is_directive = 1;
    node->directive_index = i;
  }
}

// Directive lines are run by the directive code; until a directive's
// handler exists the line is handed back as ordinary text.
int handle_directive_line(cpp_engine *, bool) { return 0; }

input_buffer *push_input_buffer(cpp_engine *engine, unsigned char *text,
                                size_t length, bool from_stage3) {
  input_buffer *buffer = static_cast<input_buffer *>(
      obstack_new_object(&engine->buffer_ob, sizeof(input_buffer)));
  memset(buffer, 0, sizeof *buffer);
  buffer->buf = buffer->cur = buffer->next_line = text;
  buffer->rlimit = text + length;
  buffer->need_line = true;
  buffer->from_stage3 = from_stage3;
  buffer->prev = engine->buffer;
  engine->buffer = buffer;
  return buffer;
}

void pop_input_buffer(cpp_engine *engine) {
  input_buffer *buffer = engine->buffer;
  engine->state.skipping = 0;
  engine->buffer = buffer->prev;
  free(buffer->notes);
  const unsigned char *to_free = buffer->to_free;
  obstack_release(&engine->buffer_ob, buffer);
  free(const_cast<unsigned char *>(to_free));
}

void cpp_set_buffer_system_header(cpp_engine *engine, int level) {
  if (engine->buffer)
    engine->buffer->sysp = (unsigned char)level;
}
