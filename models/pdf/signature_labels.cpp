#include "models/pdf/signature_labels.h"

namespace vxm_pdfsig {

const std::vector<LabelPattern>& label_patterns() {
  static const std::vector<LabelPattern> table = [] {
    struct Row {
      std::string_view text;
      int32_t score;
      bool whole;
      bool initials;
    };
    static constexpr Row rows[] = {
        {"your signature", 95, false, false},       {"spouses signature", 95, false, false},
        {"spouse signature", 95, false, false},     {"authorized signature", 95, false, false},
        {"authorised signature", 95, false, false}, {"employees signature", 95, false, false},
        {"employee signature", 95, false, false},   {"employers signature", 95, false, false},
        {"customers signature", 95, false, false},  {"customer signature", 95, false, false},
        {"applicants signature", 95, false, false}, {"applicant signature", 95, false, false},
        {"taxpayers signature", 95, false, false},  {"taxpayer signature", 95, false, false},
        {"preparers signature", 95, false, false},  {"preparer signature", 95, false, false},
        {"witness signature", 95, false, false},    {"signature of", 90, false, false},
        {"sign here", 90, false, false},            {"please sign here", 92, false, false},
        {"signature date", 85, false, false},       {"digital signature", 70, false, false},
        {"signature", 80, false, false},            {"signatures", 75, false, false},
        {"signed by", 60, false, false},            {"initials", 90, true, true},
        {"your initials", 92, false, true},         {"initials of", 88, false, true},
        {"initial here", 92, false, true},          {"please initial", 90, false, true},
        {"x", 55, true, false},
    };
    std::vector<LabelPattern> out;
    for (const Row& r : rows) {
      LabelPattern p{{}, r.text, r.score, r.whole, r.initials};
      for (size_t at = 0; at <= r.text.size();) {
        size_t space = r.text.find(' ', at);
        if (space == std::string_view::npos) space = r.text.size();
        p.words.push_back(r.text.substr(at, space - at));
        at = space + 1;
      }
      out.push_back(std::move(p));
    }
    return out;
  }();
  return table;
}

namespace {

bool matches(const LabelPattern& p, const std::vector<Word>& words, size_t i) {
  const size_t k = p.words.size();
  if (words.size() < i + k) return false;
  for (size_t j = 0; j < k; ++j) {
    const Word& w = words[i + j];
    if (w.line != words[i].line || !w.horizontal) return false;
    const std::string_view key = w.key;
    if (p.whole ? key != p.words[j] : !key.starts_with(p.words[j])) return false;
  }
  return true;
}

}  // namespace

std::optional<LabelMatch> best_label_at(const std::vector<Word>& words, size_t i) {
  if (i >= words.size()) return std::nullopt;
  const Word& start = words[i];
  if (!start.horizontal || start.key.empty() || start.ordinal > 2) return std::nullopt;
  const auto& table = label_patterns();
  std::optional<LabelMatch> best;
  for (size_t p = 0; p < table.size(); ++p) {
    if (!matches(table[p], words, i)) continue;
    LabelMatch m{p, i, i + table[p].words.size() - 1};
    if (!best || table[p].score > table[best->pattern].score ||
        (table[p].score == table[best->pattern].score && m.last > best->last))
      best = m;
  }
  return best;
}

}  // namespace vxm_pdfsig
