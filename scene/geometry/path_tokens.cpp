/*
 * Edits path text command by command while keeping the letters. read_token is the one parser: it
 * advances a position and remembers which letter a bare number repeats, and both tokenize_d and
 * translate_d loop over it. is_x_pos and is_y_pos tell the edits which numbers are coordinates,
 * and append_token writes each command back. Malformed text makes translate_d and scale_d return
 * an empty string, not the part read so far.
 */
#include "scene/geometry/path_tokens.h"

#include <cstring>

#include "scene/geometry/numfmt.h"

namespace svgscene {

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_sep(char c) { return is_geom_space(c) || c == '\v' || c == ','; }

// -1 marks an unknown letter, as distinct from 0 for a close. The largest count, 7 for an arc,
// sets the size of the values arrays that read_token fills.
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

// k counts within one command. For an arc only the end point qualifies; radii, rotation and flags
// are not positions.
bool is_x_pos(char up, size_t k) {
  switch (up) {
    case 'M': case 'L': case 'T': case 'H': return k == 0;
    case 'C': return k == 0 || k == 2 || k == 4;
    case 'Q': case 'S': return k == 0 || k == 2;
    case 'A': return k == 5;
    default: return false;
  }
}

// V carries a lone y, so its index is 0 where the other commands have x.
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

// Reads the next command as written (its letter, the letter a repeat takes
// after `cur`, and its numbers into values, at most 7): 1 for a command, 0 at
// the end of the text, -1 for malformed text.
int read_token(std::string_view t, size_t& i, char& cur, char& letter, double* values) {
  const size_t n = t.size();
  while (i < n && is_sep(t[i])) ++i;
  if (i >= n) return 0;
  if (is_letter(t[i])) {
    letter = t[i];
    if (token_arg_count(letter) < 0) return -1;
    ++i;
  } else {
    // A bare number repeats the previous command, which is impossible at the start of the text or
    // after a close.
    if (cur == 0 || cur == 'Z' || cur == 'z') return -1;
    letter = cur == 'M' ? 'L' : cur == 'm' ? 'l' : cur;
  }
  cur = letter;
  const int count = token_arg_count(letter);
  const bool arc = upper(letter) == 'A';
  for (int k = 0; k < count; ++k) {
    while (i < n && is_sep(t[i])) ++i;
    if (arc && (k == 3 || k == 4)) {
      // A flag is one digit, 0 or 1; anything else ends the path data as
      // malformed (readers draw the path up to there).
      if (i >= n || (t[i] != '0' && t[i] != '1')) return -1;
      // Flags are taken one character at a time because they may touch what follows: "0110,5" is
      // flag 0, flag 1, then 10 and 5.
      values[k] = t[i] == '1' ? 1 : 0;
      ++i;
      continue;
    }
    double v = 0;
    const size_t end = read_c_number(t, i, v);
    // No progress means no number was found, so the command is short of arguments.
    if (end == i) return -1;
    values[k] = v;
    i = end;
  }
  // Pairs that follow a move without a letter are lines, so "M0,0 5,5" reads as M0,0 and then
  // L5,5.
  if (cur == 'M') cur = 'L';
  else if (cur == 'm') cur = 'l';
  // Only the reported letter changes; cur keeps the Z, which is why the repeat test above checks
  // both cases.
  if (letter == 'Z') letter = 'z';
  return 1;
}

// Room for the text of one command: a letter and seven numbers with their
// separators.
constexpr size_t kTokenTextRoom = 8 * (kNumTextRoom + 4);

// Returns the position after the number, so calls chain through one buffer.
char* put_num(char* at, double v) { return at + write_num(at, v); }

char* put_pair(char* at, const double* v, size_t k) {
  at = put_num(at, v[k]);
  *at++ = ',';
  at = put_num(at, v[k + 1]);
  *at++ = ' ';
  return at;
}

// Appends one command: its letter and its numbers in fmt_num form, each group
// of numbers ending with one blank.
void append_token(std::string& s, char letter, const double* v) {
  // The text is built here and appended in one go. v must hold as many numbers as the letter
  // takes, since nothing here checks it.
  char text[kTokenTextRoom];
  char* at = text;
  *at++ = letter;
  switch (upper(letter)) {
    case 'M': case 'L': case 'T':
      at = put_pair(at, v, 0);
      break;
    case 'C':
      at = put_pair(at, v, 0), at = put_pair(at, v, 2), at = put_pair(at, v, 4);
      break;
    case 'Q': case 'S':
      at = put_pair(at, v, 0), at = put_pair(at, v, 2);
      break;
    case 'H': case 'V':
      at = put_num(at, v[0]);
      *at++ = ' ';
      break;
    case 'A':
      at = put_pair(at, v, 0);
      at = put_num(at, v[2]);
      // The rotation before the flags leaves no blank behind it, so this text brings its own.
      // Flags that are not 0 are written as 1.
      std::memcpy(at, v[3] != 0 ? " 1 " : " 0 ", 3), at += 3;
      std::memcpy(at, v[4] != 0 ? "1 " : "0 ", 2), at += 2;
      at = put_pair(at, v, 5);
      break;
    // A close is the letter alone, with no blank after it.
    default:
      break;
  }
  s.append(text, size_t(at - text));
}

}  // namespace

bool tokenize_d(std::string_view t, std::vector<PathToken>& out) {
  out.clear();
  size_t i = 0;
  char cur = 0, letter = 0;
  double values[7];
  int got = 0;
  while ((got = read_token(t, i, cur, letter, values)) > 0)
    out.push_back({letter, std::vector<double>(values, values + token_arg_count(letter))});
  // On malformed text out still holds the tokens read before the error, so the return value must
  // be checked.
  return got == 0 && !out.empty();
}

std::string write_d_tokens(const std::vector<PathToken>& tokens) {
  std::string s;
  s.reserve(tokens.size() * 16);
  for (const PathToken& tok : tokens) {
    const int need = token_arg_count(tok.letter);
    // A token with an unknown letter or too few numbers is left out; surplus numbers are ignored.
    if (need < 0 || static_cast<int>(tok.values.size()) < need) continue;
    append_token(s, tok.letter, tok.values.data());
  }
  return s;
}

// One pass over the text: each command is read, moved and written in turn,
// without a list of tokens.
std::string translate_d(std::string_view d, double dx, double dy) {
  std::string out;
  out.reserve(d.size() + d.size() / 4 + 16);
  size_t i = 0, index = 0;
  char cur = 0, letter = 0;
  double values[7];
  int got = 0;
  while ((got = read_token(d, i, cur, letter, values)) > 0) {
    const bool absolute = letter >= 'A' && letter <= 'Z';
    // A leading relative move starts from the origin, so it is really a position: "m5,5 l1,1"
    // moved by (10, 0) becomes "m15,5 l1,1 ".
    if (absolute || index == 0) {
      const char up = upper(letter);
      for (int k = 0, count = token_arg_count(letter); k < count; ++k) {
        if (is_x_pos(up, size_t(k))) values[k] = sum_without_noise(values[k], dx);
        else if (is_y_pos(up, size_t(k))) values[k] = sum_without_noise(values[k], dy);
      }
    }
    append_token(out, letter, values);
    ++index;
  }
  if (got < 0 || index == 0) return {};
  return out;
}

std::string scale_d(std::string_view d, const Mat3& m) {
  std::vector<PathToken> tokens;
  if (!tokenize_d(d, tokens)) return {};
  const double sx = m.a, sy = m.d, ex = m.e, ey = m.f;
  for (size_t t = 0; t < tokens.size(); ++t) {
    PathToken& tok = tokens[t];
    // Relative numbers are differences, so adding the offset to them would shift the path again at
    // each command. With sx 2 and ex 10, an absolute x of 5 becomes 20 and a relative 3 becomes 6.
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
      // Mirroring both axes is a half turn, which keeps the sweep direction, so only a negative
      // product flips the flag.
      if (sx * sy < 0) tok.values[4] = tok.values[4] != 0 ? 0 : 1;
    }
  }
  return write_d_tokens(tokens);
}

}  // namespace svgscene
