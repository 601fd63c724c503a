#include "scene/geometry/path_tokens.h"

#include "scene/geometry/numfmt.h"

namespace svgscene {

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_sep(char c) { return is_geom_space(c) || c == '\v' || c == ','; }

int token_arg_count(char c) {
  switch (c) {
    case 'M': case 'm': case 'L': case 'l': case 'T': case 't': return 2;
    case 'H': case 'h': case 'V': case 'v': return 1;
    case 'C': case 'c': return 6;
    case 'Q': case 'q': case 'S': case 's': return 4;
    case 'A': case 'a': return 7;
    case 'Z': case 'z': return 0;
    default: return -1;
  }
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool is_x_pos(char up, size_t k) {
  switch (up) {
    case 'M': case 'L': case 'T': case 'H': return k == 0;
    case 'C': return k == 0 || k == 2 || k == 4;
    case 'Q': case 'S': return k == 0 || k == 2;
    case 'A': return k == 5;
    default: return false;
  }
}

bool is_y_pos(char up, size_t k) {
  switch (up) {
    case 'M': case 'L': case 'T': return k == 1;
    case 'V': return k == 0;
    case 'C': return k == 1 || k == 3 || k == 5;
    case 'Q': case 'S': return k == 1 || k == 3;
    case 'A': return k == 6;
    default: return false;
  }
}

void append_pair(std::string& s, const std::vector<double>& v, size_t k) {
  append_num(s, v[k]);
  s += ',';
  append_num(s, v[k + 1]);
  s += ' ';
}

}  // namespace

bool tokenize_d(std::string_view t, std::vector<PathToken>& out) {
  out.clear();
  const size_t n = t.size();
  size_t i = 0;
  char cur = 0;
  while (true) {
    while (i < n && is_sep(t[i])) ++i;
    if (i >= n) break;
    char letter;
    if (is_letter(t[i])) {
      letter = t[i];
      if (token_arg_count(letter) < 0) return false;
      ++i;
    } else {
      if (cur == 0 || cur == 'Z' || cur == 'z') return false;
      letter = cur == 'M' ? 'L' : cur == 'm' ? 'l' : cur;
    }
    cur = letter;
    PathToken tok{letter == 'Z' ? 'z' : letter, {}};
    const int count = token_arg_count(letter);
    const bool arc = upper(letter) == 'A';
    tok.values.reserve(count);
    for (int k = 0; k < count; ++k) {
      while (i < n && is_sep(t[i])) ++i;
      if (arc && (k == 3 || k == 4) && i < n && (t[i] == '0' || t[i] == '1')) {
        tok.values.push_back(t[i] == '1' ? 1 : 0);
        ++i;
        continue;
      }
      double v = 0;
      const size_t end = read_c_number(t, i, v);
      if (end == i) return false;
      tok.values.push_back(v);
      i = end;
    }
    out.push_back(std::move(tok));
    if (cur == 'M') cur = 'L';
    else if (cur == 'm') cur = 'l';
  }
  return !out.empty();
}

std::string write_d_tokens(const std::vector<PathToken>& tokens) {
  std::string s;
  s.reserve(tokens.size() * 16);
  for (const PathToken& tok : tokens) {
    const std::vector<double>& v = tok.values;
    const int need = token_arg_count(tok.letter);
    if (need < 0 || static_cast<int>(v.size()) < need) continue;
    s += tok.letter;
    switch (upper(tok.letter)) {
      case 'M': case 'L': case 'T':
        append_pair(s, v, 0);
        break;
      case 'C':
        append_pair(s, v, 0), append_pair(s, v, 2), append_pair(s, v, 4);
        break;
      case 'Q': case 'S':
        append_pair(s, v, 0), append_pair(s, v, 2);
        break;
      case 'H': case 'V':
        append_num(s, v[0]);
        s += ' ';
        break;
      case 'A':
        append_pair(s, v, 0);
        append_num(s, v[2]);
        s += v[3] != 0 ? " 1 " : " 0 ";
        s += v[4] != 0 ? "1 " : "0 ";
        append_pair(s, v, 5);
        break;
      default:
        break;
    }
  }
  return s;
}

std::string translate_d(std::string_view d, double dx, double dy) {
  std::vector<PathToken> tokens;
  if (!tokenize_d(d, tokens)) return {};
  for (size_t t = 0; t < tokens.size(); ++t) {
    PathToken& tok = tokens[t];
    const bool absolute = tok.letter >= 'A' && tok.letter <= 'Z';
    if (!absolute && t != 0) continue;
    const char up = upper(tok.letter);
    for (size_t k = 0; k < tok.values.size(); ++k) {
      if (is_x_pos(up, k)) tok.values[k] = sum_without_noise(tok.values[k], dx);
      else if (is_y_pos(up, k)) tok.values[k] = sum_without_noise(tok.values[k], dy);
    }
  }
  return write_d_tokens(tokens);
}

std::string scale_d(std::string_view d, const Mat3& m) {
  std::vector<PathToken> tokens;
  if (!tokenize_d(d, tokens)) return {};
  const double sx = m.a, sy = m.d, ex = m.e, ey = m.f;
  for (size_t t = 0; t < tokens.size(); ++t) {
    PathToken& tok = tokens[t];
    const bool offset = (tok.letter >= 'A' && tok.letter <= 'Z') || t == 0;
    const char up = upper(tok.letter);
    for (size_t k = 0; k < tok.values.size(); ++k) {
      double& v = tok.values[k];
      if (is_x_pos(up, k)) v = sx * v + (offset ? ex : 0);
      else if (is_y_pos(up, k)) v = sy * v + (offset ? ey : 0);
    }
    if (up == 'A') {
      tok.values[0] *= sx;
      tok.values[1] *= sy;
      if (sx * sy < 0) tok.values[4] = tok.values[4] != 0 ? 0 : 1;
    }
  }
  return write_d_tokens(tokens);
}

}  // namespace svgscene
