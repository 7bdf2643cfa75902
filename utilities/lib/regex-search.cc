// Searching with a compiled regular expression: candidate starts through
// the fastmap, a forward scan over the deterministic states to find where
// the match ends, and, when back-references or group positions need it,
// pruning of the logged states and a walk through them that sets the
// positions (with a failure stack where the path is ambiguous).

#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

#include <algorithm>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "platform.h"
#include "regex-internal.h"

namespace tamsel {

namespace {

struct bkref_entry {
  int node;
  int str_idx;
  int subexp_from;
  int subexp_to;
  uint32_t eps_reachable_subexps_map;
  bool more;  // more entries for the same position follow
};

// A verified end of a group opened at a sub-match top.
struct sub_match_last {
  int str_idx;
  int node;
  bool reachable;
};

struct sub_match_top {
  int str_idx;
  int node;
  std::vector<sub_match_last> lasts;
  // The path from the open node onwards: per position from STR_IDX, the
  // nodes entered there, and how many positions have been left already.
  std::vector<node_set> path;
  std::vector<node_set> closed;  // the path's nodes at the positions left
  int applied = 0;
  int dead_from = -1;  // from here on the path holds nothing
};

struct fail_entry {
  int idx;
  int node;
  std::vector<regmatch_t> regs;
  std::vector<regmatch_t> prev_regs;
  node_set eps_via_nodes;
};

struct match_context {
  regex_input input;
  regex_automaton *dfa;
  int eflags;
  int match_first = 0;
  int match_last = -1;
  int last_node = -1;
  bool use_log = false;
  std::vector<dfa_state *> state_log;  // indexed from match_first
  int state_log_top = -1;              // highest logged position
  std::vector<bkref_entry> bkref_ents;
  std::set<std::pair<int, int>> bkref_searched;
  int max_mb_elem_len = 1;
  std::vector<sub_match_top> sub_tops;
  std::vector<std::vector<int>> reverse_edests;  // with back-references
  int error = REG_NOERROR;

  bool ensure(int idx) {
    if (idx < input.valid_len || input.valid_len >= input.len)
      return true;
    int err = input_extend(&input, idx + 1);
    if (err != REG_NOERROR) {
      error = err;
      return false;
    }
    return true;
  }
  unsigned context_at(int idx) {
    if (idx >= 0 && idx < input.len)
      ensure(idx + 1);
    return input_context_at(&input, idx, eflags);
  }
  dfa_state *log_at(int p) const {
    size_t i = (size_t)(p - match_first);
    return i < state_log.size() ? state_log[i] : nullptr;
  }
  void set_log(int p, dfa_state *st) {
    size_t i = (size_t)(p - match_first);
    if (i >= state_log.size()) {
      size_t grown = state_log.size() ? 2 * state_log.size() : 16;
      while (grown <= i)
        grown *= 2;
      state_log.resize(grown, nullptr);
    }
    state_log[i] = st;
    if (p > state_log_top)
      state_log_top = p;
  }
};

// Bytes of the multibyte character NODE accepts at IDX (0 when none, or
// when the character is a single byte, which the tables handle).
int check_node_accept_bytes(match_context &m, const regex_node &node, int idx) {
  regex_input &in = m.input;
  if (idx >= in.len || !m.ensure(idx))
    return 0;
  if (node.type == OP_UTF8_PERIOD) {
    unsigned c = in.mbs[idx];
    int len = c < 0xC2 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF5 ? 4 : 0;
    if (len == 0 || idx + len > in.len || !m.ensure(idx + len - 1))
      return 0;
    for (int k = 1; k < len; ++k)
      if ((in.mbs[idx + k] & 0xC0) != 0x80)
        return 0;
    return len;
  }
  if (in.mb_cur_max == 1)
    return 0;
  int len = input_char_len(&in, idx);
  if (len <= 1)
    return 0;
  if (node.type == OP_PERIOD)
    return len;
  if (node.type != COMPLEX_BRACKET)
    return 0;
  const complex_bracket *cset = node.opr.mbcset;
  // The subject is folded to upper case when ignoring case; the bracket
  // holds what the pattern wrote, so the lower case is tried too.
  wint_t forms[2] = {in.wcs[idx], in.wcs[idx]};
  if (m.dfa->icase)
    forms[1] = towlower(forms[0]);
  bool match = false;
  for (wint_t wc : forms) {
    for (wchar_t c : cset->chars)
      match |= (wint_t)c == wc;
    for (const auto &r : cset->ranges)
      match |= wc >= (wint_t)r.first && wc <= (wint_t)r.second;
    for (wctype_t t : cset->classes)
      match |= iswctype(wc, t) != 0;
  }
  return match != cset->non_match ? len : 0;
}

// Bytes NODE consumes at IDX, its constraint included; 0 when it does not.
int accept_length(match_context &m, int node_idx, int idx) {
  const regex_node &node = m.dfa->nodes[node_idx];
  if (is_epsilon_kind(node.type) || node.type == END_OF_RE ||
      node.type == OP_BACK_REF || idx >= m.input.len)
    return 0;
  if (node.constraint &&
      next_constraint_fails(node.constraint, m.context_at(idx)))
    return 0;
  if (node.accept_mb) {
    int len = check_node_accept_bytes(m, node, idx);
    if (len > 1)
      return len;
  }
  if (!m.ensure(idx))
    return 0;
  return node_accepts_byte(m.dfa, node, m.input.mbs[idx]) ? 1 : 0;
}

// The end-of-pattern node of STATE whose constraint the context at IDX
// fits, or -1.
int halt_node(match_context &m, const dfa_state *state, int idx) {
  if (!state || !state->halt)
    return -1;
  unsigned context = m.context_at(idx);
  for (int e : state->nodes.elems) {
    const regex_node &node = m.dfa->nodes[e];
    if (node.type == END_OF_RE && !next_constraint_fails(node.constraint, context))
      return e;
  }
  return -1;
}

// The entries of the back-reference cache for NODE at IDX.
std::pair<size_t, size_t> bkref_range(const match_context &m, int idx) {
  auto lo = std::lower_bound(
      m.bkref_ents.begin(), m.bkref_ents.end(), idx,
      [](const bkref_entry &e, int v) { return e.str_idx < v; });
  auto hi = lo;
  while (hi != m.bkref_ents.end() && hi->str_idx == idx)
    ++hi;
  return {(size_t)(lo - m.bkref_ents.begin()), (size_t)(hi - m.bkref_ents.begin())};
}

void add_bkref_entry(match_context &m, int node, int str_idx, int from, int to) {
  auto range = bkref_range(m, str_idx);
  for (size_t i = range.first; i < range.second; ++i)
    if (m.bkref_ents[i].node == node && m.bkref_ents[i].subexp_from == from &&
        m.bkref_ents[i].subexp_to == to)
      return;
  if (range.second > range.first)
    m.bkref_ents[range.second - 1].more = true;
  if (m.bkref_ents.size() == m.bkref_ents.capacity())
    m.bkref_ents.reserve(2 * m.bkref_ents.size() + 2);
  // Groups whose nodes the path after the back-reference reaches at once.
  uint32_t reachable = 0;
  const regex_automaton *dfa = m.dfa;
  int dest = from == to ? dfa->edests[node][0] : dfa->nexts[node];
  for (int e : dfa->eclosures[dest].elems) {
    const regex_node &n = dfa->nodes[e];
    if ((n.type == OP_OPEN_SUBEXP || n.type == OP_CLOSE_SUBEXP) && n.opr.idx < 32)
      reachable |= 1u << n.opr.idx;
  }
  bkref_entry entry{node, str_idx, from, to, reachable, false};
  m.bkref_ents.insert(m.bkref_ents.begin() + range.second, entry);
  if (to - from > m.max_mb_elem_len)
    m.max_mb_elem_len = to - from;
}

// The nodes of the state logged at IDX that SEEDS reach (FORWARD) or that
// reach SEEDS (backward) without consuming input, never through an
// open-group node of FORBID other than ALLOW.
node_set epsilon_walk(match_context &m, int idx, const node_set &seeds,
                      bool forward, int forbid, int allow) {
  node_set out;
  const dfa_state *st = m.log_at(idx);
  if (!st)
    return out;
  const regex_automaton *dfa = m.dfa;
  std::vector<int> stack(seeds.elems.rbegin(), seeds.elems.rend());
  while (!stack.empty()) {
    int x = stack.back();
    stack.pop_back();
    if (!st->nodes.contains(x) || out.contains(x))
      continue;
    const regex_node &n = dfa->nodes[x];
    if (n.type == OP_OPEN_SUBEXP && n.opr.idx == forbid && x != allow)
      continue;
    out.insert(x);
    const std::vector<int> &edges =
        forward ? dfa->edests[x] : m.reverse_edests[x];
    for (int e : edges)
      stack.push_back(e);
  }
  // A back-reference to an empty group leads on at the same position.
  auto range = bkref_range(m, idx);
  bool grew = true;
  while (grew) {
    grew = false;
    for (size_t i = range.first; i < range.second; ++i) {
      const bkref_entry &e = m.bkref_ents[i];
      if (e.subexp_to != e.subexp_from)
        continue;
      int from = forward ? e.node : dfa->edests[e.node][0];
      int to = forward ? dfa->edests[e.node][0] : e.node;
      if (out.contains(from) && !out.contains(to) && st->nodes.contains(to)) {
        node_set more;
        more.insert(to);
        out.merge(epsilon_walk(m, idx, more, forward, forbid, allow));
        grew = true;
      }
    }
  }
  return out;
}

// Whether CLOSE at IDX lies on a path from the open node of TOP over the
// logged states that opens the group no second time.  The path is kept
// in TOP and extended as later positions are asked for.
bool top_reaches(match_context &m, sub_match_top &top, int idx, int close) {
  const regex_automaton *dfa = m.dfa;
  int group = dfa->nodes[top.node].opr.idx;
  if (top.path.empty()) {
    top.path.resize(1);
    top.path[0].insert(top.node);
  }
  auto nodes_at = [&](int q) {
    size_t k = (size_t)(q - top.str_idx);
    if (k >= top.path.size())
      return node_set();
    // The group is opened at the top and nowhere after it.
    return epsilon_walk(m, q, top.path[k], true, group,
                        q == top.str_idx ? top.node : -1);
  };
  int empty_run = 0;
  while (top.str_idx + top.applied < idx && top.dead_from < 0) {
    int q = top.str_idx + top.applied;
    top.closed.push_back(nodes_at(q));
    const node_set &here = top.closed.back();
    // Nothing crosses more empty positions than the longest element.
    if (here.empty() && q > top.str_idx) {
      if (++empty_run >= m.max_mb_elem_len) {
        top.dead_from = q;
        break;
      }
    } else {
      empty_run = 0;
    }
    auto add = [&](int at, int node) {
      size_t k = (size_t)(at - top.str_idx);
      if (k >= top.path.size())
        top.path.resize(k + 1);
      top.path[k].insert(node);
    };
    auto range = bkref_range(m, q);
    for (int n : here.elems) {
      const regex_node &node = dfa->nodes[n];
      if (node.type == OP_BACK_REF) {
        for (size_t i = range.first; i < range.second; ++i) {
          const bkref_entry &e = m.bkref_ents[i];
          if (e.node == n && e.subexp_to > e.subexp_from)
            add(q + e.subexp_to - e.subexp_from, dfa->nexts[n]);
        }
        continue;
      }
      int len = accept_length(m, n, q);
      if (len)
        add(q + len, dfa->nexts[n]);
    }
    ++top.applied;
  }
  if (close < 0 || (top.dead_from >= 0 && idx >= top.dead_from))
    return false;
  // Positions already left are final (they lie before the scan).
  if (idx < top.str_idx + (int)top.closed.size())
    return top.closed[idx - top.str_idx].contains(close);
  return nodes_at(idx).contains(close);
}

// Per position from LO to IDX, the nodes of the logged states from which
// BKREF_NODE at IDX is reached without opening group FORBID.
std::vector<node_set> reaching(match_context &m, int lo, int idx,
                               int bkref_node, int forbid) {
  const regex_automaton *dfa = m.dfa;
  std::vector<node_set> reach((size_t)(idx - lo + 1));
  node_set seeds;
  seeds.insert(bkref_node);
  reach[idx - lo] = epsilon_walk(m, idx, seeds, false, forbid, -1);
  int empty_run = 0;
  for (int q = idx - 1; q >= lo; --q) {
    // Nothing crosses more empty positions than the longest element.
    if (reach[q + 1 - lo].empty() && ++empty_run >= m.max_mb_elem_len)
      break;
    if (!reach[q + 1 - lo].empty())
      empty_run = 0;
    const dfa_state *st = m.log_at(q);
    if (!st)
      continue;
    seeds.clear();
    auto range = bkref_range(m, q);
    for (int n : st->nodes.elems) {
      const regex_node &node = dfa->nodes[n];
      if (node.type == OP_BACK_REF) {
        for (size_t i = range.first; i < range.second; ++i) {
          const bkref_entry &e = m.bkref_ents[i];
          int len = e.subexp_to - e.subexp_from;
          if (e.node == n && len > 0 && q + len <= idx &&
              reach[q + len - lo].contains(dfa->nexts[n]))
            seeds.insert(n);
        }
        continue;
      }
      int len = accept_length(m, n, q);
      if (len && q + len <= idx && reach[q + len - lo].contains(dfa->nexts[n]))
        seeds.insert(n);
    }
    if (!seeds.empty())
      reach[q - lo] = epsilon_walk(m, q, seeds, false, forbid, -1);
  }
  return reach;
}

// Finds the spans of the group BKREF_NODE names that it can repeat at
// BKREF_IDX, and records them in the cache: the group's text must repeat
// there, its close node must lie on a path from a sub-match top, and the
// back-reference on a path from that close node.
void get_subexp(match_context &m, int bkref_node, int bkref_idx) {
  const regex_automaton *dfa = m.dfa;
  int group = dfa->nodes[bkref_node].opr.idx;
  const regex_input &in = m.input;
  int lo = -1;
  for (const sub_match_top &top : m.sub_tops)
    if (top.str_idx <= bkref_idx && dfa->nodes[top.node].opr.idx == group &&
        (lo < 0 || top.str_idx < lo))
      lo = top.str_idx;
  if (lo < 0)
    return;
  // Where the back-reference can be reached from, without opening the
  // group again: the group must end there.
  std::vector<node_set> reach = reaching(m, lo, bkref_idx, bkref_node, group);
  int reach_lo = bkref_idx;
  for (int q = bkref_idx; q >= lo; --q)
    if (!reach[q - lo].empty())
      reach_lo = q;
  for (size_t t = 0; t < m.sub_tops.size(); ++t) {
    sub_match_top &top = m.sub_tops[t];
    if (top.str_idx > bkref_idx || dfa->nodes[top.node].opr.idx != group)
      continue;
    int s = top.str_idx;
    // A path from the top that ends before the back-reference can be
    // reached gives nothing; the text before that must repeat anyway.
    int e = s;
    if (s < reach_lo) {
      top_reaches(m, top, reach_lo, -1);
      if (top.dead_from >= 0 && top.dead_from <= reach_lo)
        continue;
      int k = reach_lo - s;
      if (bkref_idx + k > in.len || !m.ensure(bkref_idx + k - 1) ||
          memcmp(in.mbs + s, in.mbs + bkref_idx, k) != 0)
        continue;
      e = reach_lo;
    }
    for (; e <= bkref_idx; ++e) {
      if (top.dead_from >= 0 && e >= top.dead_from)
        break;
      if (e > s) {
        // The group's text so far must repeat at the back-reference.
        int k = e - s - 1;
        if (bkref_idx + k >= in.len || !m.ensure(bkref_idx + k) ||
            in.mbs[s + k] != in.mbs[bkref_idx + k])
          break;
      }
      const dfa_state *st = m.log_at(e);
      if (e < reach_lo || !st)
        continue;
      for (int close : st->nodes.elems) {
        const regex_node &n = dfa->nodes[close];
        if (n.type != OP_CLOSE_SUBEXP || n.opr.idx != group ||
            !reach[e - lo].contains(close))
          continue;
        bool reachable = false, known = false;
        for (const sub_match_last &last : top.lasts)
          if (last.str_idx == e && last.node == close) {
            reachable = last.reachable;
            known = true;
          }
        if (!known) {
          reachable = top_reaches(m, top, e, close);
          top.lasts.push_back({e, close, reachable});
        }
        if (!reachable)
          continue;
        add_bkref_entry(m, bkref_node, bkref_idx, s, e);
        break;
      }
    }
  }
}

void register_sub_tops(match_context &m, const dfa_state *st, int idx) {
  const regex_automaton *dfa = m.dfa;
  for (int e : st->nodes.elems) {
    const regex_node &n = dfa->nodes[e];
    if (n.type != OP_OPEN_SUBEXP || n.opr.idx >= 32 ||
        !(dfa->used_bkref_map & (1u << n.opr.idx)))
      continue;
    bool known = false;
    for (size_t i = m.sub_tops.size(); i-- > 0 && m.sub_tops[i].str_idx == idx;)
      known |= m.sub_tops[i].node == e;
    if (known)
      continue;
    if (m.sub_tops.size() == m.sub_tops.capacity())
      m.sub_tops.reserve(2 * m.sub_tops.size() + 2);
    m.sub_tops.push_back({idx, e, {}, {}, {}, 0, -1});
  }
}

// Adds NODES to the state logged at IDX.
dfa_state *merge_into_log(match_context &m, int idx, const node_set &nodes) {
  dfa_state *old = m.log_at(idx);
  node_set merged = nodes;
  if (old)
    merged.merge(old->entrance_nodes);
  dfa_state *st = acquire_state_context(m.dfa, merged, m.context_at(idx - 1));
  m.set_log(idx, st);
  return st;
}

// Registers the groups opened at IDX and follows the back-references of
// the state logged there.
dfa_state *arrive(match_context &m, int idx, dfa_state *st) {
  const regex_automaton *dfa = m.dfa;
  for (;;) {
    register_sub_tops(m, st, idx);
    if (!st->has_backref)
      return st;
    unsigned context = m.context_at(idx);
    node_set here;
    std::vector<int> bkrefs;
    for (int e : st->nodes.elems)
      if (dfa->nodes[e].type == OP_BACK_REF &&
          !next_constraint_fails(dfa->nodes[e].constraint, context))
        bkrefs.push_back(e);
    for (int b : bkrefs) {
      if (m.bkref_searched.insert({b, idx}).second)
        get_subexp(m, b, idx);
      auto range = bkref_range(m, idx);
      for (size_t i = range.first; i < range.second; ++i) {
        bkref_entry e = m.bkref_ents[i];
        if (e.node != b)
          continue;
        int len = e.subexp_to - e.subexp_from;
        if (len == 0) {
          here.merge(dfa->eclosures[dfa->edests[b][0]]);
        } else {
          if (!m.ensure(idx + len - 1))
            return st;
          merge_into_log(m, idx + len, dfa->eclosures[dfa->nexts[b]]);
        }
      }
    }
    if (here.empty())
      return st;
    node_set merged = st->entrance_nodes;
    size_t before = merged.count();
    merged.merge(here);
    if (merged.count() == before)
      return st;
    // An empty repetition made the state grow: its new nodes are followed.
    st = acquire_state_context(m.dfa, merged, m.context_at(idx - 1));
    m.set_log(idx, st);
  }
}

// Multibyte characters taken by the nodes of STATE at IDX.
void transit_state_mb(match_context &m, const dfa_state *state, int idx) {
  const regex_automaton *dfa = m.dfa;
  for (int e : state->nodes.elems) {
    const regex_node &node = dfa->nodes[e];
    if (!node.accept_mb)
      continue;
    if (node.constraint &&
        next_constraint_fails(node.constraint, m.context_at(idx)))
      continue;
    int len = check_node_accept_bytes(m, node, idx);
    if (len <= 1)
      continue;
    merge_into_log(m, idx + len, dfa->eclosures[dfa->nexts[e]]);
    if (len > m.max_mb_elem_len)
      m.max_mb_elem_len = len;
  }
}

dfa_state *transit_state(match_context &m, dfa_state *state, int idx) {
  regex_automaton *dfa = m.dfa;
  if (!state->trtable && !state->word_trtable)
    build_trtable(dfa, state);
  unsigned char b = m.input.mbs[idx];
  if (state->trtable)
    return state->trtable[b];
  bool word = m.context_at(idx) & CONTEXT_WORD;
  return state->word_trtable[b + (word ? 256 : 0)];
}

dfa_state *initial_state(regex_automaton *dfa, unsigned context) {
  if (context & CONTEXT_NEWLINE)
    return (context & CONTEXT_BEGBUF) ? dfa->init_state_begbuf
                                      : dfa->init_state_nl;
  // REG_NOTBOL: the start of the buffer that is no start of a line (its
  // state is made on first use and kept like any other).
  if ((context & CONTEXT_BEGBUF) && dfa->init_state->has_constraint)
    return acquire_state_context(dfa, dfa->init_state->entrance_nodes,
                                 CONTEXT_BEGBUF);
  if (context & CONTEXT_WORD)
    return dfa->init_state_word;
  return dfa->init_state;
}

// The forward scan from the candidate start: the end of the match (the
// longest when FL_LONGEST), or -1.  *SKIP receives how far the start may
// advance when nothing matched.
int check_matching(match_context &m, bool fl_longest, int *skip) {
  int cur = m.match_first;
  dfa_state *state = initial_state(m.dfa, m.context_at(cur - 1));
  int match_last = -1;
  bool at_init = skip != nullptr && !m.use_log;
  int next_start = cur;
  if (!state)
    return -1;
  if (m.use_log) {
    m.set_log(cur, state);
    if (m.dfa->nbackref)
      state = arrive(m, cur, state);
  }
  if (halt_node(m, state, cur) >= 0) {
    match_last = cur;
    if (!fl_longest)
      return cur;
  }
  int len = m.input.len;
  while (cur < len) {
    if (!m.ensure(cur))
      return -1;
    dfa_state *old = state;
    dfa_state *next = nullptr;
    if (state) {
      if (m.use_log && state->accept_mb)
        transit_state_mb(m, state, cur);
      next = transit_state(m, state, cur);
    }
    ++cur;
    if (m.use_log) {
      dfa_state *logged = m.log_at(cur);
      if (logged) {
        node_set merged = logged->entrance_nodes;
        if (next)
          merged.merge(next->entrance_nodes);
        next = acquire_state_context(m.dfa, merged, m.context_at(cur - 1));
      }
      if (next) {
        m.set_log(cur, next);
        if (m.dfa->nbackref)
          next = arrive(m, cur, next);
      }
    }
    if (!next) {
      // Dead here; a state logged further on may take over.
      if (!m.use_log || (match_last >= 0 && !fl_longest))
        break;
      int p = cur;
      while (p < m.state_log_top && !m.log_at(p))
        ++p;
      if (!m.log_at(p))
        break;
      cur = p;
      next = m.log_at(p);
      if (m.dfa->nbackref)
        next = arrive(m, cur, next);
    }
    if (at_init) {
      if (next == old)
        next_start = cur;
      else
        at_init = false;
    }
    state = next;
    if (halt_node(m, state, cur) >= 0) {
      match_last = cur;
      if (!fl_longest)
        break;
    }
  }
  if (match_last < 0 && skip)
    *skip = next_start;
  return match_last;
}

// Pruning: the nodes of each logged state that lie on a path from the
// start to LAST_NODE at MATCH_LAST.  False when none survive at the start.
bool sift_states(match_context &m, int match_last, int last_node,
                 std::vector<node_set> *sifted) {
  const regex_automaton *dfa = m.dfa;
  int first = m.match_first;
  sifted->assign((size_t)(match_last - first + 1), node_set());
  auto add_inverse = [&](node_set *out, const dfa_state *st, int node) {
    for (int x : dfa->inveclosures[node].elems)
      if (st->nodes.contains(x))
        out->insert(x);
  };
  add_inverse(&(*sifted)[match_last - first], m.log_at(match_last), last_node);
  int empty_run = 0;
  for (int idx = match_last - 1; idx >= first; --idx) {
    const dfa_state *st = m.log_at(idx);
    node_set &cur = (*sifted)[idx - first];
    if (st) {
      auto range = bkref_range(m, idx);
      for (int n : st->nodes.elems) {
        const regex_node &node = dfa->nodes[n];
        if (node.type == OP_BACK_REF) {
          for (size_t i = range.first; i < range.second; ++i) {
            const bkref_entry &e = m.bkref_ents[i];
            int len = e.subexp_to - e.subexp_from;
            if (e.node == n && len > 0 && idx + len <= match_last &&
                (*sifted)[idx + len - first].contains(dfa->nexts[n])) {
              add_inverse(&cur, st, n);
              break;
            }
          }
          continue;
        }
        int len = accept_length(m, n, idx);
        if (len && idx + len <= match_last &&
            (*sifted)[idx + len - first].contains(dfa->nexts[n]))
          add_inverse(&cur, st, n);
      }
      // Back-references to empty groups lead on at the same position.
      bool grew = true;
      while (grew) {
        grew = false;
        for (size_t i = range.first; i < range.second; ++i) {
          const bkref_entry &e = m.bkref_ents[i];
          if (e.subexp_to == e.subexp_from && !cur.contains(e.node) &&
              st->nodes.contains(e.node) &&
              cur.contains(dfa->edests[e.node][0])) {
            add_inverse(&cur, st, e.node);
            grew = true;
          }
        }
      }
    }
    if (cur.empty()) {
      if (++empty_run >= m.max_mb_elem_len) {
        (*sifted)[0].clear();
        return false;
      }
    } else {
      empty_run = 0;
    }
  }
  return !(*sifted)[0].empty();
}

struct walker {
  match_context &m;
  const std::vector<const node_set *> &nodes_at;  // pruned states
  size_t nmatch;
  std::vector<regmatch_t> &regs;
  regmatch_t *prev;  // the saved copy of the positions
  std::vector<fail_entry> *fs;

  const node_set *at(int idx) const {
    size_t i = (size_t)(idx - m.match_first);
    return i < nodes_at.size() ? nodes_at[i] : nullptr;
  }

  void update_regs(int node, int idx) {
    const regex_node &n = m.dfa->nodes[node];
    if (n.type == OP_OPEN_SUBEXP) {
      size_t reg = (size_t)n.opr.idx;
      if (reg < nmatch) {
        regs[reg].rm_so = idx;
        regs[reg].rm_eo = -1;
      }
    } else if (n.type == OP_CLOSE_SUBEXP) {
      size_t reg = (size_t)n.opr.idx;
      if (reg < nmatch) {
        if (regs[reg].rm_so < idx) {
          regs[reg].rm_eo = idx;
          std::copy(regs.begin(), regs.end(), prev);
        } else if (n.opt_subexp && prev[reg].rm_so != -1) {
          // An empty pass through an optional group that matched before:
          // undo it, inner groups included.
          std::copy(prev, prev + nmatch, regs.begin());
        } else {
          regs[reg].rm_eo = idx;
        }
      }
    }
  }

  void push(int idx, int node, const node_set &eps_via) {
    if (fs->size() == fs->capacity())
      fs->reserve(fs->empty() ? 2 : 2 * fs->size());
    fs->push_back({idx, node, regs,
                   std::vector<regmatch_t>(prev, prev + nmatch), eps_via});
  }

  int pop(int *idx, node_set *eps_via) {
    if (!fs || fs->empty())
      return -1;
    fail_entry &e = fs->back();
    *idx = e.idx;
    regs = e.regs;
    std::copy(e.prev_regs.begin(), e.prev_regs.end(), prev);
    *eps_via = e.eps_via_nodes;
    int node = e.node;
    fs->pop_back();
    return node;
  }

  // The node after NODE at *IDX on the walk, or -1 at a dead end.
  int proceed(int *idx, int node, node_set *eps_via) {
    const regex_automaton *dfa = m.dfa;
    const regex_node &n = dfa->nodes[node];
    const node_set *cur = at(*idx);
    if (is_epsilon_kind(n.type)) {
      eps_via->insert(node);
      int dest = -1;
      for (int cand : dfa->edests[node]) {
        if (!cur || !cur->contains(cand))
          continue;
        if (dest == -1) {
          dest = cand;
          continue;
        }
        // The second way out ends loops such as (a*)*.
        if (eps_via->contains(dest))
          return cand;
        if (fs)
          push(*idx, cand, *eps_via);
        break;
      }
      return dest;
    }
    int naccepted = 0;
    if (n.type == OP_BACK_REF) {
      size_t reg = (size_t)n.opr.idx;
      if (reg < nmatch) {
        regoff_t so = regs[reg].rm_so, eo = regs[reg].rm_eo;
        if (fs) {
          if (so == -1 || eo == -1)
            return -1;
          int len = eo - so;
          if (*idx + len > m.input.len || !m.ensure(*idx + len - 1) ||
              memcmp(m.input.mbs + so, m.input.mbs + *idx, len) != 0)
            return -1;
        }
        if (so >= 0 && eo >= 0)
          naccepted = eo - so;
      }
      if (naccepted == 0) {
        int dest = dfa->edests[node][0];
        if (cur && cur->contains(dest)) {
          eps_via->insert(node);
          return dest;
        }
        return -1;
      }
    } else {
      naccepted = accept_length(m, node, *idx);
      if (naccepted == 0)
        return -1;
    }
    int dest = dfa->nexts[node];
    *idx += naccepted;
    if (fs) {
      const node_set *there = *idx <= m.match_last ? at(*idx) : nullptr;
      if (!there || !there->contains(dest))
        return -1;
    }
    eps_via->clear();
    return dest;
  }

  // Walks from the initial node to the halt node: 0 with the positions
  // set, REG_NOMATCH at a dead end with no alternative left.  Coming back
  // to a node already passed without consuming input is a dead end too:
  // the walk would go round for ever, or stop short of the match end.
  int run() {
    int idx = m.match_first;
    int node = m.dfa->init_node;
    node_set eps_via;
    for (;;) {
      update_regs(node, idx);
      bool resume = false;
      if (idx == m.match_last && node == m.last_node) {
        if (!fs)
          return REG_NOERROR;
        for (size_t reg = 0; reg < nmatch && !resume; ++reg)
          resume = regs[reg].rm_so > -1 && regs[reg].rm_eo == -1;
        if (!resume || fs->empty())
          return REG_NOERROR;
      } else if (fs && eps_via.contains(node)) {
        resume = true;
      }
      if (!resume) {
        node = proceed(&idx, node, &eps_via);
        if (m.error)
          return m.error;
      }
      if (resume || node < 0) {
        node = pop(&idx, &eps_via);
        if (node < 0)
          return REG_NOMATCH;
      }
    }
  }
};

// Prunes the logged states for the match found and sets the positions;
// with back-references, shorter ends are tried when the longest one leads
// nowhere.  0, REG_NOMATCH or REG_ESPACE.
int finish_match(match_context &m, size_t nmatch, std::vector<regmatch_t> *regs,
                 bool need_prune) {
  const regex_automaton *dfa = m.dfa;
  for (;;) {
    std::vector<node_set> sifted;
    std::vector<const node_set *> nodes_at;
    bool ok = true;
    if (need_prune) {
      ok = sift_states(m, m.match_last, m.last_node, &sifted);
      if (ok) {
        nodes_at.resize(sifted.size());
        for (size_t i = 0; i < sifted.size(); ++i)
          nodes_at[i] = &sifted[i];
      }
    } else if (nmatch > 1) {
      nodes_at.resize((size_t)(m.match_last - m.match_first + 1));
      for (size_t i = 0; i < nodes_at.size(); ++i) {
        const dfa_state *st = m.log_at(m.match_first + (int)i);
        nodes_at[i] = st ? &st->nodes : nullptr;
      }
    }
    if (m.error)
      return m.error;
    if (ok) {
      regs->assign(nmatch, regmatch_t{-1, -1});
      (*regs)[0].rm_so = m.match_first;
      (*regs)[0].rm_eo = m.match_last;
      if (nmatch <= 1)
        return REG_NOERROR;
      // The saved copy of the positions: a small scratch area, on the
      // heap for more groups.
      regmatch_t scratch[16];
      dynarray_header header = {0, 16, scratch};
      if (!dynarray_resize(&header, nmatch, scratch, sizeof(regmatch_t)))
        return REG_ESPACE;
      regmatch_t *prev = static_cast<regmatch_t *>(header.array);
      std::copy(regs->begin(), regs->end(), prev);
      std::vector<fail_entry> stack;
      bool with_fs = dfa->has_plural_match;
      walker w{m, nodes_at, nmatch, *regs, prev, with_fs ? &stack : nullptr};
      int r = w.run();
      if (header.array != scratch)
        free(header.array);
      if (r == REG_NOERROR) {
        for (size_t reg = 1; reg < nmatch; ++reg)
          if ((*regs)[reg].rm_eo == -1)
            (*regs)[reg].rm_so = -1;
        return REG_NOERROR;
      }
      if (r != REG_NOMATCH)
        return r;
    }
    if (!dfa->nbackref)
      return REG_NOMATCH;
    // A shorter end whose state halts.
    int e = m.match_last - 1;
    int node = -1;
    for (; e >= m.match_first; --e) {
      node = halt_node(m, m.log_at(e), e);
      if (node >= 0)
        break;
    }
    if (e < m.match_first)
      return REG_NOMATCH;
    m.match_last = e;
    m.last_node = node;
  }
}

int search_candidates(const regex_t *preg, match_context &m, int start,
                      int last_start, size_t nmatch,
                      std::vector<regmatch_t> *regs) {
  regex_automaton *dfa = m.dfa;
  bool fl_longest = nmatch != 0 || dfa->nbackref;
  bool need_prune = dfa->nbackref || (nmatch > 1 && dfa->has_plural_match);
  int incr = start <= last_start ? 1 : -1;
  const char *fastmap = preg->fastmap && preg->fastmap_accurate &&
                                start != last_start && !preg->can_be_null
                            ? preg->fastmap
                            : nullptr;
  int len = m.input.raw_len;
  for (int first = start; incr > 0 ? first <= last_start : first >= last_start;
       first += incr) {
    if (first < 0 || first > len)
      break;
    if (fastmap) {
      if (first < len) {
        unsigned char b = m.input.raw_mbs[first];
        if (preg->translate)
          b = preg->translate[b];
        if (!fastmap[b])
          continue;
      } else if (!preg->can_be_null) {
        continue;
      }
    }
    // The window starts at the candidate: positions count from there.
    int err = input_reconstruct(&m.input, first);
    if (err != REG_NOERROR)
      return err;
    if (m.input.mb_cur_max > 1 && first < len) {
      if (!m.ensure(0))
        return m.error;
      if (!input_first_byte(&m.input, 0))
        continue;
    }
    // A fresh log for this start.
    size_t used = m.state_log_top >= 0 ? (size_t)(m.state_log_top + 1) : 0;
    std::fill(m.state_log.begin(),
              m.state_log.begin() + std::min(used, m.state_log.size()), nullptr);
    m.match_first = 0;
    m.state_log_top = -1;
    m.bkref_ents.clear();
    m.bkref_searched.clear();
    m.sub_tops.clear();
    m.max_mb_elem_len = 1;
    int skip = 0;
    int match_last = check_matching(m, fl_longest, incr > 0 ? &skip : nullptr);
    if (m.error)
      return m.error;
    if (match_last < 0) {
      if (incr > 0 && skip > 0)
        first += input_raw_offset(&m.input, skip) - 1;
      continue;
    }
    m.match_last = match_last;
    m.last_node = halt_node(m, m.use_log ? m.log_at(match_last) : nullptr,
                            match_last);
    if (!need_prune && nmatch <= 1) {
      regs->assign(nmatch, regmatch_t{first, first + input_raw_offset(
                                                         &m.input, match_last)});
      return REG_NOERROR;
    }
    int r = finish_match(m, nmatch, regs, need_prune);
    if (r == REG_NOERROR) {
      // Back to the subject's bytes.
      for (regmatch_t &reg : *regs)
        if (reg.rm_so >= 0) {
          reg.rm_so = (regoff_t)(first + input_raw_offset(&m.input, reg.rm_so));
          reg.rm_eo = (regoff_t)(first + input_raw_offset(&m.input, reg.rm_eo));
        }
      return r;
    }
    if (r != REG_NOMATCH)
      return r;
  }
  return REG_NOMATCH;
}

} // namespace

int search_internal(const regex_t *preg, const char *string, int length,
                    int start, int last_start, int stop, size_t nmatch,
                    regmatch_t pmatch[], int eflags) {
  regex_automaton *dfa = preg->automaton;
  if (!dfa || !dfa->init_state)
    return REG_NOMATCH;
  if (stop > length)
    stop = length;
  size_t groups = dfa->re_nsub + 1;
  size_t counted = nmatch < groups ? nmatch : groups;
  for (size_t i = counted; i < nmatch; ++i)
    pmatch[i].rm_so = pmatch[i].rm_eo = -1;
  // An expression that can only match at the start is tried there once.
  if (dfa->init_state->nodes.empty() && dfa->init_state_word->nodes.empty() &&
      (dfa->init_state_nl->nodes.empty() || !dfa->newline_anchor)) {
    if (start != 0 && last_start != 0)
      return REG_NOMATCH;
    start = last_start = 0;
  }
  // Back-references are checked on the path the positions come from, so
  // their search always works with every group.
  size_t internal = dfa->nbackref ? groups : counted;
  try {
    match_context m;
    m.dfa = dfa;
    m.eflags = eflags;
    m.use_log = internal > 1 || dfa->has_mb_node;
    int init_len = (int)std::min<size_t>(
        (size_t)stop + 1,
        std::max<size_t>(dfa->nodes.size() + 1, (size_t)dfa->mb_cur_max));
    int err = input_init(&m.input, string, stop, init_len, dfa, eflags);
    if (err != REG_NOERROR)
      return err;
    if (m.use_log)
      m.state_log.assign(std::min<size_t>((size_t)stop + 1, 64), nullptr);
    m.bkref_ents.reserve(2 * dfa->nbackref);
    if (dfa->nbackref) {
      m.reverse_edests.resize(dfa->nodes.size());
      for (size_t i = 0; i < dfa->nodes.size(); ++i)
        for (int e : dfa->edests[i])
          m.reverse_edests[e].push_back((int)i);
    }
    m.sub_tops.reserve(2 * dfa->nbackref);
    std::vector<regmatch_t> regs;
    int r = search_candidates(preg, m, start, last_start, internal, &regs);
    if (r != REG_NOERROR)
      return r;
    // Merged groups take the positions of the group they went into.
    if (!dfa->subexp_map.empty())
      for (size_t reg = 1; reg < regs.size(); ++reg)
        if (dfa->subexp_map[reg] != (int)reg)
          regs[reg] = regs[dfa->subexp_map[reg]];
    for (size_t i = 0; i < counted; ++i)
      pmatch[i] = i < regs.size() ? regs[i] : regmatch_t{-1, -1};
    return REG_NOERROR;
  } catch (const std::bad_alloc &) {
    return REG_ESPACE;
  }
}

} // namespace tamsel
