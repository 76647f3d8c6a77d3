/*
 * Measures a tree of items and then places it from the top down. For sizes, bounded asks measured,
 * which asks natural or reuses a remembered answer, and containers build theirs from their
 * children's. For placing, a container divides the pixel rectangle it receives and hands each
 * child a cell, until a control moves its window. Lengths set on items are in units of 1/96 inch
 * and become pixels through scale, at the DPI passed down with each call. The functions at the end
 * wrap the item classes in nodes.
 */
#include "window/layout_win.h"

#include <algorithm>
#include <string>

namespace ta::layout {

// At 144 DPI a length of 20 becomes 30 pixels. kUnbounded passes through unscaled, so that "no
// limit" stays the same value at any DPI.
int scale(int dip, UINT dpi) {
  if (dip >= kUnbounded) return kUnbounded;
  return MulDiv(dip, static_cast<int>(dpi), 96);
}

namespace {
int measureDepth = 0;      // MeasureOnce scopes alive
unsigned measurePass = 0;  // the outermost scope's number
}  // namespace

MeasureOnce::MeasureOnce() {
  // Only the outermost scope starts a pass; nested ones share its remembered sizes. A new number
  // makes the sizes of earlier passes stale at once, with no walk through the tree.
  if (measureDepth++ == 0) ++measurePass;
}

MeasureOnce::~MeasureOnce() { --measureDepth; }

// Within a MeasureOnce scope a size is computed once for a DPI, so a text or font changed after
// that goes unnoticed until the next pass. Outside any scope nothing is remembered and each call
// measures afresh.
Size Item::measured(UINT dpi, bool least) const {
  if (measureDepth == 0) return natural(dpi, least);
  // An item without children has one natural size for both questions, so both share slot 0.
  // Containers keep their least size apart in slot 1.
  const bool own = least && hasChildren();
  Measured& m = measured_[own ? 1 : 0];
  if (m.pass != measurePass || m.dpi != dpi) m = {natural(dpi, own), measurePass, dpi};
  return m.size;
}

Size Item::bounded(UINT dpi, bool least) const {
  const Size n = measured(dpi, least);
  const Size mx = maxSize(dpi);
  // Only the explicit minimum height is waived, not the natural height. With a natural height of
  // 40 and minH 100 at 96 DPI, the usual answer is 100 and the least one 40.
  const int minHeight = least && shrinksFirst ? 0 : scale(minH, dpi);
  // An explicit minimum wins over a smaller maximum, as a fixed size is min == max.
  return {std::max(std::min(n.w, mx.w), scale(minW, dpi)),
          std::max(std::min(n.h, mx.h), minHeight)};
}

// The maximum is raised to the minimum where it is smaller. So bounded never returns more than
// this, and the room left for growth, maximum less size, does not go negative.
Size Item::maxSize(UINT dpi) const {
  return {std::max(scale(maxW, dpi), scale(minW, dpi)),
          std::max(scale(maxH, dpi), scale(minH, dpi))};
}

namespace {

std::wstring windowText(HWND h) {
  // One character more than the text, for the terminator that GetWindowTextW writes; the resize by
  // its result cuts that off again.
  std::wstring s(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, L'\0');
  s.resize(static_cast<size_t>(GetWindowTextW(h, s.data(), static_cast<int>(s.size()))));
  return s;
}

// Pixel extent of single-line texts in the control's own font. Measured on a memory device
// context: the control's own would cost a round trip to the window system for each measurement
// (under Wine also a look-up of the X resources for every font selected into it), and the extent
// of a text in a font is the same on both.
class TextMeasure {
 public:
  explicit TextMeasure(HWND h) : dc_(CreateCompatibleDC(nullptr)) {
    old_ = SelectObject(dc_, reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)));
  }
  ~TextMeasure() {
    // The font belongs to the control: it is selected out before the context goes and is not
    // deleted here.
    SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  TextMeasure(const TextMeasure&) = delete;
  TextMeasure& operator=(const TextMeasure&) = delete;

  // `accessKey`: the text marks an access key with "&", which the control shows as an underline.
  Size of(const std::wstring& text, bool accessKey = false) const {
    RECT r{};
    // "Xg" gives an empty text the height of a line.
    const std::wstring& t = text.empty() ? std::wstring(L"Xg") : text;
    DrawTextW(dc_, t.c_str(), static_cast<int>(t.size()), &r,
              DT_CALCRECT | DT_SINGLELINE | (accessKey ? 0 : DT_NOPREFIX));
    // "Xg" lends only its height: an empty text stays 0 wide. That makes of(L"") the way to ask
    // for the font's line height.
    return {text.empty() ? 0 : r.right - r.left, r.bottom - r.top};
  }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// Negative lengths, which arise when a cell is smaller than the margins around it, become 0.
// Neither the stacking order nor the active window changes.
void moveWindow(HWND h, int x, int y, int w, int hgt) {
  SetWindowPos(h, nullptr, x, y, std::max(w, 0), std::max(hgt, 0),
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

// Fits `want` into `avail` and returns the offset that centres it there.
int centre(int avail, int want) { return want < avail ? (avail - want) / 2 : 0; }

enum class Kind { Label, Button, Combo, LineEdit, TextView, Progress };

// A leaf of the tree: one window, which is moved but not owned. Text and font are read from the
// window at each measurement, so a new language or font counts from the next one.
class Control : public Item {
 public:
  Control(HWND h, Kind kind) : h_(h), kind_(kind) {
    // Controls whose height is set by their font keep it, whatever room their cell has.
    if (kind == Kind::Button || kind == Kind::Combo || kind == Kind::LineEdit ||
        kind == Kind::Progress)
      fixedHeight_ = true;
  }

  void place(const RECT& r, UINT dpi) override {
    int h = r.bottom - r.top;
    int y = r.top;
    if (fixedHeight_) {
      // A 25 pixel button in a 41 pixel cell starts 8 pixels down. In a cell that is too low it
      // starts at the top and runs over the lower edge.
      const int want = minSize(dpi).h;
      y += centre(h, want);
      h = want;
    }
    // A control with a maximum width stays at the left of a wider cell.
    const int w = std::min<int>(r.right - r.left, maxSize(dpi).w);
    // A drop-down list's window height includes its open list; the field keeps its own height.
    if (kind_ == Kind::Combo) h += scale(200, dpi);
    moveWindow(h_, r.left, y, w, h);
  }

 protected:
  bool hasChildren() const override { return false; }
  Size natural(UINT dpi, bool) const override {
    TextMeasure m(h_);
    const Size line = m.of(L"");
    switch (kind_) {
      case Kind::Label:
        // The label's style decides whether "&" marks an access key or is shown as a character;
        // measuring has to follow it to get the drawn width.
        return m.of(windowText(h_), !(GetWindowLongPtrW(h_, GWL_STYLE) & SS_NOPREFIX));
      case Kind::Button: {
        const Size t = m.of(windowText(h_), true);
        // Padding around the text, with a floor of 75 by 25. At 96 DPI a text 40 pixels wide gives
        // a 75 pixel button, one of 90 gives 110.
        return {std::max(t.w + scale(20, dpi), scale(75, dpi)),
                std::max(line.h + scale(10, dpi), scale(25, dpi))};
      }
      case Kind::Combo: {
        // The widest item counts, not the selected one, so the field keeps its width when the
        // selection changes.
        int widest = 0;
        const int n = static_cast<int>(SendMessageW(h_, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
          std::wstring item(
              static_cast<size_t>(SendMessageW(h_, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0)) + 1,
              L'\0');
          // CB_GETLBTEXT writes a terminator too, hence the one extra character above; its result
          // leaves the terminator out.
          item.resize(static_cast<size_t>(SendMessageW(h_, CB_GETLBTEXT, static_cast<WPARAM>(i),
                                                       reinterpret_cast<LPARAM>(item.data()))));
          widest = std::max(widest, m.of(item).w);
        }
        const int arrow = GetSystemMetricsForDpi(SM_CXVSCROLL, dpi);
        return {widest + arrow + scale(20, dpi), line.h + scale(10, dpi)};
      }
      case Kind::LineEdit:
        return {scale(100, dpi), line.h + scale(8, dpi)};
      case Kind::TextView:
        return {scale(100, dpi), line.h * 3};
      case Kind::Progress:
        return {scale(100, dpi), std::max(line.h + scale(10, dpi), scale(25, dpi))};
    }
    return {};
  }

 private:
  HWND h_;
  Kind kind_;
  bool fixedHeight_ = false;
};

// Has no window and asks for no room. It takes space only through its stretch weight, and so
// pushes its neighbours apart.
class Spacer : public Item {
 public:
  void place(const RECT&, UINT) override {}

 protected:
  Size natural(UINT, bool) const override { return {}; }
  bool hasChildren() const override { return false; }
};

// Splits `extra` pixels among items in proportion to their weights, never past an item's
// maximum; what a capped item cannot take goes to the others.
std::vector<int> shareExtra(int extra, const std::vector<int>& weights, std::vector<int> room) {
  std::vector<int> add(weights.size(), 0);
  // One round may leave pixels over when an item reaches its maximum. With 100 extra, weights 1
  // and 1 and room for 20 and 500, the first round gives 20 and 50, and the second gives the
  // remaining 30 to the second item: 20 and 80.
  while (extra > 0) {
    int total = 0;
    for (size_t i = 0; i < weights.size(); ++i)
      if (room[i] > 0) total += weights[i];
    if (total == 0) break;
    int given = 0;
    for (size_t i = 0; i < weights.size(); ++i) {
      if (room[i] <= 0 || weights[i] == 0) continue;
      // At least one pixel, so that a share rounded down to 0 cannot stall the loop.
      const int share = std::min(room[i], std::max(1, MulDiv(extra, weights[i], total)));
      // Rounding up must not hand out more than there is: 3 pixels at equal weights give shares of
      // 2 and 2, and the second is cut to 1.
      const int take = std::min(share, extra - given);
      add[i] += take;
      room[i] -= take;
      given += take;
      if (given == extra) break;
    }
    if (given == 0) break;
    extra -= given;
  }
  return add;
}

// The result can have its right edge left of its left edge when the margins exceed the rectangle;
// callers get negative lengths then.
RECT inset(const RECT& r, const Margins& m, UINT dpi) {
  return {r.left + scale(m.left, dpi), r.top + scale(m.top, dpi), r.right - scale(m.right, dpi),
          r.bottom - scale(m.bottom, dpi)};
}

// A column or a row. Children start at their minimum size, lose some of it when room is short, or
// share what is left over by their stretch weights.
class Box : public Item {
 public:
  Box(bool vertical, Margins m, std::vector<ItemPtr> children)
      : vertical_(vertical), margins_(m), children_(std::move(children)) {}

  void place(const RECT& outer, UINT dpi) override {
    const RECT r = inset(outer, margins_, dpi);
    const int along = vertical_ ? r.bottom - r.top : r.right - r.left;
    const int across = vertical_ ? r.right - r.left : r.bottom - r.top;
    const int spacing = scale(kSpacingDip, dpi);

    std::vector<int> sizes, weights, room;
    int used = spacing * std::max<int>(0, static_cast<int>(children_.size()) - 1);
    for (const ItemPtr& c : children_) {
      const Size mn = c->minSize(dpi), mx = c->maxSize(dpi);
      sizes.push_back(vertical_ ? mn.h : mn.w);
      room.push_back((vertical_ ? mx.h : mx.w) - sizes.back());
      weights.push_back(c->stretch);
      used += sizes.back();
    }
    // Too little room for every minimum: the children that shrink first give it up.
    for (size_t i = 0; i < children_.size() && used > along; ++i) {
      const Size least = children_[i]->leastSize(dpi);
      // Children give in order, each down to its least size, until the excess is gone. Leaving
      // spacing aside, minimums of 100 and 60 in 140 pixels are 20 too many; if the least sizes
      // are 100 and 20, the second child gives all 20.
      const int give = std::min(used - along, sizes[i] - (vertical_ ? least.h : least.w));
      if (give <= 0) continue;
      sizes[i] -= give;
      // Size plus room stays the child's maximum.
      room[i] += give;
      used -= give;
    }
    // After a shortage nothing is left to share, so shareExtra returns zeros, and children that
    // still do not fit run past the end.
    const std::vector<int> add = shareExtra(along - used, weights, room);

    int pos = vertical_ ? r.top : r.left;
    for (size_t i = 0; i < children_.size(); ++i) {
      const int len = sizes[i] + add[i];
      const int cross =
          std::min(across, vertical_ ? children_[i]->maxSize(dpi).w : children_[i]->maxSize(dpi).h);
      const int offset = vertical_ ? 0 : centre(across, cross);  // rows centre vertically
      const RECT cell = vertical_ ? RECT{r.left, pos, r.left + cross, pos + len}
                                  : RECT{pos, r.top + offset, pos + len, r.top + offset + cross};
      children_[i]->place(cell, dpi);
      pos += len + spacing;
    }
  }

 protected:
  Size natural(UINT dpi, bool least) const override {
    int along = 0, across = 0;
    for (const ItemPtr& c : children_) {
      const Size s = least ? c->leastSize(dpi) : c->minSize(dpi);
      // Lengths add up along the box, while across it the largest child counts: 80 by 25 and 120
      // by 25 in a column ask for 120 by 50, plus one spacing and the margins.
      along += vertical_ ? s.h : s.w;
      across = std::max(across, vertical_ ? s.w : s.h);
    }
    along += scale(kSpacingDip, dpi) * std::max<int>(0, static_cast<int>(children_.size()) - 1);
    const int mw = scale(margins_.left, dpi) + scale(margins_.right, dpi);
    const int mh = scale(margins_.top, dpi) + scale(margins_.bottom, dpi);
    return vertical_ ? Size{across + mw, along + mh} : Size{along + mw, across + mh};
  }

 private:
  bool vertical_;
  Margins margins_;
  std::vector<ItemPtr> children_;
};

// Cells are assigned once, in the constructor. Spare width goes to the columns by weight, but rows
// keep their minimum height, so spare height stays empty below the last row.
class Grid : public Item {
 public:
  Grid(int columns, Margins m, std::vector<ItemPtr> children)
      : columns_(columns), margins_(m), children_(std::move(children)) {
    int col = 0, row = 0;
    for (const ItemPtr& c : children_) {
      // The span is read here only, so it has to be set on a child before the grid is built. A
      // span wider than the grid takes a whole row.
      const int span = std::clamp(c->colSpan, 1, columns_);
      // A child that does not fit in the rest of the row starts the next one. In two columns,
      // spans 1, 2, 1 land in rows 0, 1 and 2, and the second cell of row 0 stays empty.
      if (col + span > columns_) col = 0, ++row;
      cells_.push_back({row, col, span});
      col += span;
    }
    rows_ = children_.empty() ? 0 : row + 1;
  }

  void place(const RECT& outer, UINT dpi) override {
    const RECT r = inset(outer, margins_, dpi);
    const int spacing = scale(kSpacingDip, dpi);
    std::vector<int> widths = columnWidths(dpi, false);
    std::vector<int> heights = rowHeights(dpi, false);

    int used = spacing * (columns_ - 1);
    for (int w : widths) used += w;
    std::vector<int> weights(static_cast<size_t>(columns_), 0);
    // A column weighs as much as its most stretching single-column child. Spanning children add no
    // weight, as it would be unclear which column they mean.
    for (size_t i = 0; i < children_.size(); ++i)
      if (cells_[i].span == 1)
        weights[static_cast<size_t>(cells_[i].col)] =
            std::max(weights[static_cast<size_t>(cells_[i].col)], children_[i]->stretch);
    // Columns grow without limit; a child's maximum width is left to its own place.
    const std::vector<int> add =
        shareExtra((r.right - r.left) - used, weights, std::vector<int>(widths.size(), kUnbounded));
    for (size_t c = 0; c < widths.size(); ++c) widths[c] += add[c];

    std::vector<int> x(static_cast<size_t>(columns_)), y(static_cast<size_t>(rows_));
    for (int c = 0, pos = r.left; c < columns_; ++c) {
      x[static_cast<size_t>(c)] = pos;
      pos += widths[static_cast<size_t>(c)] + spacing;
    }
    for (int row = 0, pos = r.top; row < rows_; ++row) {
      y[static_cast<size_t>(row)] = pos;
      pos += heights[static_cast<size_t>(row)] + spacing;
    }
    for (size_t i = 0; i < children_.size(); ++i) {
      const Cell& cell = cells_[i];
      // A spanning cell also covers the gaps between its columns.
      int w = spacing * (cell.span - 1);
      for (int c = cell.col; c < cell.col + cell.span; ++c) w += widths[static_cast<size_t>(c)];
      const int rowH = heights[static_cast<size_t>(cell.row)];
      const int h = std::min(rowH, children_[i]->maxSize(dpi).h);
      const int left = x[static_cast<size_t>(cell.col)];
      const int top = y[static_cast<size_t>(cell.row)] + centre(rowH, h);
      children_[i]->place({left, top, left + w, top + h}, dpi);
    }
  }

 protected:
  Size natural(UINT dpi, bool least) const override {
    const int spacing = scale(kSpacingDip, dpi);
    int w = spacing * (columns_ - 1), h = spacing * std::max(0, rows_ - 1);
    for (int cw : columnWidths(dpi, least)) w += cw;
    for (int rh : rowHeights(dpi, least)) h += rh;
    return {w + scale(margins_.left, dpi) + scale(margins_.right, dpi),
            h + scale(margins_.top, dpi) + scale(margins_.bottom, dpi)};
  }

 private:
  struct Cell {
    int row, col, span;
  };

  // A grid gives no cell less than its minimum; `least` only passes down into the cells.
  Size cellMin(size_t i, UINT dpi, bool least) const {
    return least ? children_[i]->leastSize(dpi) : children_[i]->minSize(dpi);
  }

  // Single-column cells come first, because a spanning cell can tell what it lacks only once its
  // columns have their widths.
  std::vector<int> columnWidths(UINT dpi, bool least) const {
    std::vector<int> widths(static_cast<size_t>(columns_), 0);
    for (size_t i = 0; i < children_.size(); ++i)
      if (cells_[i].span == 1) {
        int& w = widths[static_cast<size_t>(cells_[i].col)];
        w = std::max(w, cellMin(i, dpi, least).w);
      }
    // A spanning cell that needs more than its columns give widens the last of them.
    const int spacing = scale(kSpacingDip, dpi);
    for (size_t i = 0; i < children_.size(); ++i) {
      const Cell& cell = cells_[i];
      if (cell.span == 1) continue;
      int have = spacing * (cell.span - 1);
      for (int c = cell.col; c < cell.col + cell.span; ++c) have += widths[static_cast<size_t>(c)];
      const int need = cellMin(i, dpi, least).w;
      // With columns of 60 and 40 and a gap of, say, 6, a spanning cell has 106; if it needs 150,
      // the second column grows to 84. Later spanning cells already count this growth.
      if (need > have) widths[static_cast<size_t>(cell.col + cell.span - 1)] += need - have;
    }
    return widths;
  }

  std::vector<int> rowHeights(UINT dpi, bool least) const {
    std::vector<int> heights(static_cast<size_t>(rows_), 0);
    for (size_t i = 0; i < children_.size(); ++i) {
      int& h = heights[static_cast<size_t>(cells_[i].row)];
      h = std::max(h, cellMin(i, dpi, least).h);
    }
    return heights;
  }

  int columns_;
  Margins margins_;
  std::vector<ItemPtr> children_;
  // Parallel to children_: the entry at an index is the place of the child at that index.
  std::vector<Cell> cells_;
  int rows_ = 0;
};

// A group box window and the one item inside its frame. The window is moved but not owned.
class Group : public Item {
 public:
  Group(HWND groupBox, ItemPtr content) : h_(groupBox), content_(std::move(content)) {}

  void place(const RECT& r, UINT dpi) override {
    moveWindow(h_, r.left, r.top, r.right - r.left, r.bottom - r.top);
    content_->place(inner(r, dpi), dpi);
  }

 protected:
  Size natural(UINT dpi, bool least) const override {
    // For an empty rectangle inner returns negative lengths, exactly what the frame takes away, so
    // subtracting them adds the frame. With a title, a 15 pixel line and 2 pixel edges they are -4
    // and -17, and content of 100 by 50 asks for 104 by 67. Using inner here keeps measuring and
    // placing in agreement.
    const RECT probe = inner(RECT{0, 0, 0, 0}, dpi);
    const Size c = least ? content_->leastSize(dpi) : content_->minSize(dpi);
    return {c.w - (probe.right - probe.left), c.h - (probe.bottom - probe.top)};
  }

 private:
  // The frame is drawn through the middle of the title line; the content starts below the title
  // (or half a line down when there is none) and inside the frame's edges.
  RECT inner(const RECT& r, UINT dpi) const {
    const int lineH = TextMeasure(h_).of(L"").h;
    const int edge = scale(2, dpi);
    const int top = GetWindowTextLengthW(h_) > 0 ? lineH : lineH / 2 + edge;
    return {r.left + edge, r.top + top, r.right - edge, r.bottom - edge};
  }

  HWND h_;
  ItemPtr content_;
};

}  // namespace

// The kind has to match the window behind the handle, since it selects the messages sent when
// measuring, such as those that read a combo box's items.
Node label(HWND h) { return Node(std::make_unique<Control>(h, Kind::Label)); }
Node button(HWND h) { return Node(std::make_unique<Control>(h, Kind::Button)); }
Node combo(HWND h) { return Node(std::make_unique<Control>(h, Kind::Combo)); }
Node lineEdit(HWND h) { return Node(std::make_unique<Control>(h, Kind::LineEdit)); }
Node textView(HWND h) { return Node(std::make_unique<Control>(h, Kind::TextView)); }
Node progress(HWND h) { return Node(std::make_unique<Control>(h, Kind::Progress)); }

Node spacer() {
  Node n(std::make_unique<Spacer>());
  return std::move(n).stretch(1);
}

namespace detail {

Node box(bool vertical, Margins m, std::vector<ItemPtr> children) {
  return Node(std::make_unique<Box>(vertical, m, std::move(children)));
}

Node grid(int columns, Margins m, std::vector<ItemPtr> children) {
  return Node(std::make_unique<Grid>(columns, m, std::move(children)));
}

Node group(HWND groupBox, ItemPtr content) {
  return Node(std::make_unique<Group>(groupBox, std::move(content)));
}

}  // namespace detail
}  // namespace ta::layout
