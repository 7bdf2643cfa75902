// Lexer throughput: tokens per second over a large C text made of every
// header of the target's C library, repeated to about 8 MB, once with its
// directive lines taken out (the lexer alone) and once as it is (lexer and
// directives; tokens of skipped groups and directive lines are not
// counted).  Not a test; run by hand:
//   build/release/tests/libvexelpre/libvexelpre_lexer_bench
#include "libvexelpre/cpp-engine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>

namespace {

bool quiet(cpp_engine *, int, int, annotated_location *, const char *,
           va_list *) {
  return true;
}

void add_headers(const std::string &dir, std::string *out) {
  DIR *d = opendir(dir.c_str());
  if (!d)
    return;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..")
      continue;
    std::string path = dir + "/" + name;
    if (name.size() > 2 && name.compare(name.size() - 2, 2, ".h") == 0) {
      std::ifstream in(path);
      std::stringstream s;
      s << in.rdbuf();
      *out += s.str();
      *out += '\n';
    } else if (e->d_type == DT_DIR) {
      add_headers(path, out);
    }
  }
  closedir(d);
}

// Every line whose first non-blank character is '#' removed.
std::string without_directives(const std::string &text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos)
      end = text.size();
    size_t first = text.find_first_not_of(" \t", pos);
    if (first >= end || text[first] != '#')
      out.append(text, pos, end - pos + 1);
    pos = end + 1;
  }
  return out;
}

const std::string &corpus(bool directives) {
  static std::string with, without;
  if (with.empty()) {
    std::string once;
    add_headers(SYSROOT_INCLUDE, &once);
    if (once.empty())
      once = "int main(void) { return 0; }\n";
    std::string plain = without_directives(once);
    while (with.size() < 8u << 20)
      with += once;
    while (without.size() < 8u << 20)
      without += plain;
  }
  return directives ? with : without;
}

void lex_corpus(benchmark::State &state, bool directives) {
  const std::string &source = corpus(directives);
  unsigned char *text = static_cast<unsigned char *>(malloc(source.size() + 17));
  size_t tokens = 0;
  for (auto _ : state) {
    state.PauseTiming();
    memcpy(text, source.data(), source.size());
    memset(text + source.size(), 0, 17);
    text[source.size()] = '\n';
    line_map_set set;
    line_map_set_init(&set, BUILTINS_LOCATION);
    cpp_engine *engine = cpp_create_engine(CLK_GNUC17, nullptr, &set);
    cpp_engine_get_callbacks(engine)->diagnostic_hook = quiet;
    cpp_apply_post_options(engine);
    linemap_add_ordinary_map(&set, LC_ENTER, 0, "bench.c", 1);
    linemap_start_line(&set, 1, 80);
    push_input_buffer(engine, text, source.size(), false);
    state.ResumeTiming();
    for (;;) {
      const preprocessing_token *t = _cpp_lex_token(engine);
      if (t->kind == CPP_EOF)
        break;
      tokens++;
    }
    state.PauseTiming();
    cpp_destroy_engine(engine);
    free(set.info_ordinary.maps);
    // Each macro map's location array belongs to the client too.
    for (unsigned i = 0; i < set.info_macro.used; i++)
      free(set.info_macro.maps[i].macro_locations);
    free(set.info_macro.maps);
    free(set.location_adhoc_data_map.data);
    state.ResumeTiming();
  }
  free(text);
  state.counters["tokens"] =
      benchmark::Counter((double)tokens, benchmark::Counter::kIsRate);
  state.SetBytesProcessed((int64_t)(state.iterations() * source.size()));
}
void BM_LexTokens(benchmark::State &state) { lex_corpus(state, false); }
void BM_LexWithDirectives(benchmark::State &state) { lex_corpus(state, true); }
BENCHMARK(BM_LexTokens)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LexWithDirectives)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
