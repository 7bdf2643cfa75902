// Fuzz target: the bytes after an 8-byte header become a source file; the
// header picks the quoting settings, the caret, a range, a label and a
// fix-it on it.  Quoting any of it must neither crash nor fail a check.
#include "vexel/diagnostic.h"
#include "vexel/vexel.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Turns one byte string into a source file on disk, a line map over it and a diagnostic whose
// positions come from the header, then reports that diagnostic into /dev/null. source_path gives
// the one file name the process reuses, and fuzz_label supplies a fixed text for ranges that carry
// a label. The diagnostic state and line_table are globals, so a run sets them up before reporting
// and takes them down before the local maps go away.
class fuzz_label : public range_label {
public:
  range_label_text text_for_range(unsigned) const override {
    return {const_cast<char *>("label"), false};
  }
};

// The directory is made on the first call, and the static string keeps the returned pointer valid
// afterwards.
const char *source_path() {
  static std::string path;
  if (path.empty()) {
    char tmpl[] = "/tmp/quote-fuzz-XXXXXX";
    if (!mkdtemp(tmpl))
      abort();
    path = std::string(tmpl) + "/src.c";
  }
  return path.c_str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 8 || size > 8 + 8192)
    return 0;
  const uint8_t *h = data;
  std::string text(reinterpret_cast<const char *>(data + 8), size - 8);
  const char *path = source_path();
  FILE *f = fopen(path, "wb");
  if (!f)
    return 0;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);

  progname = "vexel";
  diagnostic_state *dc = global_diagnostic_state;
  diagnostic_state_init(dc, 0);
  FILE *sink = fopen("/dev/null", "w");
  dc->printer->buffer->stream = sink;
  dc->show_caret = true;
  // h[0] packs the settings in bit fields: 0x5a, for instance, gives labels on, escape format 1,
  // output kind 1 and a margin of 3, with line numbers and colour off.
  dc->show_line_numbers = h[0] & 1;
  dc->show_labels = h[0] & 2;
  dc->printer->show_color = dc->colorize_source = h[0] & 4;
  dc->escape_format = (h[0] >> 3) & 1;
  dc->extra_output_kind = (h[0] >> 4) & 3;
  if (dc->extra_output_kind == 3)
    dc->extra_output_kind = 0;
  dc->min_margin_width = (h[0] >> 6) * 3;
  diagnostic_set_caret_width_limit(dc, h[7] ? 10 + h[7] : 0);

  // One line of the maps per "\n"-ended line of the text.
  std::vector<std::string> lines;
  size_t start = 0;
  // Using <= lets an empty text still yield one empty line, so the modulo in at() has a nonzero
  // divisor; "a\n" yields "a" and "".
  while (start <= text.size() && lines.size() < 64) {
    size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string::npos
                                           ? std::string::npos
                                           : nl - start));
    if (nl == std::string::npos)
      break;
    start = nl + 1;
  }
  line_map_set maps{};
  line_map_set_init(&maps, BUILTINS_LOCATION);
  linemap_add_ordinary_map(&maps, LC_ENTER, 0, path, 1);
  std::vector<location_t> starts;
  for (size_t i = 0; i < lines.size(); ++i) {
    unsigned hint = (unsigned)lines[i].size() + 2;
    starts.push_back(linemap_start_line(&maps, (uint32_t)i + 1, hint));
    linemap_column_location(&maps, hint - 1);
  }
  line_table = &maps;
  const ordinary_line_map *map = &maps.info_ordinary.maps[0];
  auto at = [&](uint8_t line_byte, uint8_t column_byte) {
    size_t l = line_byte % lines.size();
    // Columns run from 0 to the line length plus one, so a two-byte line gives 0 to 3 and reaches
    // past its end.
    unsigned column = column_byte % (unsigned)(lines[l].size() + 2);
    return linemap_line_column_location(&maps, map, (uint32_t)l + 1, column);
  };

  fuzz_label label;
  {
    annotated_location where(&maps, at(h[1], h[2]), h[6] & 1 ? &label : nullptr);
    where.escape_source = h[6] & 2;
    // The high four bits choose the line and the full byte the column; b may come before a, which
    // makes the range inverted.
    location_t a = at(h[3] >> 4, h[3]), b = at(h[4] >> 4, h[4]);
    where.add_range(linemap_combine_location(&maps, a, a, b, nullptr, 0),
                    (range_display_kind)((h[6] >> 2) % 3),
                    h[6] & 0x10 ? &label : nullptr);
    location_t fix = at(h[5] >> 4, h[5]);
    switch ((h[6] >> 5) & 3) {
    case 0:
      where.add_fixit_insert_before(fix, "x;");
      break;
    case 1:
      where.add_fixit_replace(
          linemap_combine_location(&maps, fix, fix, b, nullptr, 0), "yy");
      break;
    case 2:
      where.add_fixit_remove(fix);
      break;
    default:
      where.add_fixit_insert_before(fix, "line\n");
      break;
    }
    error_at(&where, "fuzzed");
    // The same place once more with a label: quoted again.
    dc->last_location = 0;
    inform(&where, "again");
  }
  // The next input reuses this path with other contents, so lines cached now must not be quoted
  // then.
  diagnostics_file_cache_forcibly_evict_file(path);
  diagnostic_state_finish(dc);
  fclose(sink);
  line_table = nullptr;
  free(maps.info_ordinary.maps);
  free(maps.info_macro.maps);
  free(maps.location_adhoc_data_map.data);
  return 0;
}
