// The part of the Character, Paragraph and Object Styles palettes under the
// list's header: the list itself, its hint and its button bar. Main thread.
#pragma once

class QHBoxLayout;
class QLabel;
class QListView;
class QVBoxLayout;

namespace vxm::palettes {

struct VXMStyleListParts {
  QLabel* hint = nullptr;
  QHBoxLayout* bar = nullptr;
};

// Adds to `column` the empty note over the list (the list filling the
// column), a divider, the hint line named hintName, a divider and the
// button bar (8 by 5 point margins, `spacing` between its parts) that
// `count` opens at 10 points, followed by a stretch. The caller adds the
// bar's buttons, then the bar to the column.
VXMStyleListParts styleListBody(QVBoxLayout* column, QLabel* empty, QListView* list, const char* hintName,
                                QLabel* count, int spacing);

}  // namespace vxm::palettes
