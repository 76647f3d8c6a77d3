// Windows only. A small declarative layout for Win32 child windows: vertical and horizontal
// boxes, a grid with column spans, group boxes, an expanding spacer. Every size given here is in
// device-independent pixels (1/96 inch) and scaled by the DPI passed to minSize and place, so the
// code that declares a window reads like its widget tree:
//
//   vbox(Margins{10, 6, 10, 6},
//        hbox(Margins{}, label(langLabel), combo(langBox).maxWidth(170), spacer()),
//        label(info1));
#pragma once

#include <windows.h>

#include <climits>
#include <memory>
#include <utility>
#include <vector>

namespace ta::layout {

// Left, top, right, bottom, in device-independent pixels.
struct Margins {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Physical pixels at some DPI.
struct Size {
  int w = 0, h = 0;
};

inline constexpr int kUnbounded = INT_MAX / 4;

// Spacing between the children of a box or grid.
inline constexpr int kSpacingDip = 6;

int scale(int dip, UINT dpi);

class Item {
 public:
  virtual ~Item() = default;

  // The smallest size this item accepts, in pixels: its natural size within its own bounds.
  Size minSize(UINT dpi) const { return bounded(dpi, false); }
  // The smallest size at which nothing inside it is cut: minSize, except that the minimum height
  // of an item that shrinks first is only what its content needs. A box given less than its
  // children's minimum takes the difference from such items, down to this size.
  Size leastSize(UINT dpi) const { return bounded(dpi, true); }
  // The largest size it wants; space beyond it stays empty.
  Size maxSize(UINT dpi) const;
  // Moves the item (and everything inside it) into `r`, in the parent window's client pixels.
  virtual void place(const RECT& r, UINT dpi) = 0;

  // Bounds in device-independent pixels, set while the tree is declared.
  int minW = 0, minH = 0, maxW = kUnbounded, maxH = kUnbounded;
  int stretch = 0;  // share of the extra space along a box's direction (0: keeps its size)
  int colSpan = 1;  // grid columns the item covers
  bool shrinksFirst = false;  // its minimum height gives way first on a short screen

 protected:
  // The size the content needs, in pixels: its children's minSize, or their leastSize.
  virtual Size natural(UINT dpi, bool least) const = 0;
  // Whether natural() depends on the kind of minimum: only through children. A control's does
  // not, so one measurement of its text serves both.
  virtual bool hasChildren() const { return true; }

 private:
  Size bounded(UINT dpi, bool least) const;
  // natural(), once per MeasureOnce scope, DPI and kind of minimum.
  Size measured(UINT dpi, bool least) const;
  struct Measured {
    Size size{};
    unsigned pass = 0;
    UINT dpi = 0;
  };
  mutable Measured measured_[2];
};

// While one is alive, every item measures its content once: a layout pass, or a run of minimum
// size queries and passes, measures each control's text once instead of again at every level of
// the tree (each measurement takes the control's device context). Texts, fonts and the tree must
// not change while it is alive. Scopes nest; the outermost one counts. UI thread only.
class MeasureOnce {
 public:
  MeasureOnce();
  ~MeasureOnce();
  MeasureOnce(const MeasureOnce&) = delete;
  MeasureOnce& operator=(const MeasureOnce&) = delete;
};

using ItemPtr = std::unique_ptr<Item>;

// A declared item with chainable bounds.
class Node {
 public:
  explicit Node(ItemPtr item) : item_(std::move(item)) {}
  Node&& minWidth(int dip) && { return item_->minW = dip, std::move(*this); }
  Node&& minHeight(int dip) && { return item_->minH = dip, std::move(*this); }
  Node&& maxWidth(int dip) && { return item_->maxW = dip, std::move(*this); }
  Node&& maxHeight(int dip) && { return item_->maxH = dip, std::move(*this); }
  Node&& stretch(int weight) && { return item_->stretch = weight, std::move(*this); }
  Node&& span(int columns) && { return item_->colSpan = columns, std::move(*this); }
  // Where the window cannot have every minimum height (a small screen at a large scale), this
  // item gives up height first, down to what its content needs.
  Node&& shrinksFirst() && { return item_->shrinksFirst = true, std::move(*this); }
  ItemPtr take() && { return std::move(item_); }

 private:
  ItemPtr item_;
};

// Leaves: one control each, measured from its current text and font.
Node label(HWND h);     // STATIC: one line of text, centred vertically in its cell
Node button(HWND h);    // push button: text with padding, fixed height
Node combo(HWND h);     // drop-down list: widest item, fixed field height
Node lineEdit(HWND h);  // single-line edit: font height, fixed height
Node textView(HWND h);  // multi-line edit: grows in both directions
Node progress(HWND h);  // progress bar: fixed height
Node spacer();          // takes the extra space of its box

namespace detail {
Node box(bool vertical, Margins m, std::vector<ItemPtr> children);
Node grid(int columns, Margins m, std::vector<ItemPtr> children);
Node group(HWND groupBox, ItemPtr content);

template <class... N>
std::vector<ItemPtr> collect(N&&... nodes) {
  std::vector<ItemPtr> v;
  (v.push_back(std::move(nodes).take()), ...);
  return v;
}
}  // namespace detail

template <class... N>
Node vbox(Margins m, N&&... children) {
  return detail::box(true, m, detail::collect(std::forward<N>(children)...));
}

template <class... N>
Node hbox(Margins m, N&&... children) {
  return detail::box(false, m, detail::collect(std::forward<N>(children)...));
}

// Children fill the cells in reading order, each covering its span of columns.
// A column takes extra width in proportion to the largest stretch of its one-column cells.
template <class... N>
Node grid(int columns, Margins m, N&&... children) {
  return detail::grid(columns, m, detail::collect(std::forward<N>(children)...));
}

// A BS_GROUPBOX button around `content`; the content sits inside the frame, below the title.
inline Node group(HWND groupBox, Node content) {
  return detail::group(groupBox, std::move(content).take());
}

}  // namespace ta::layout
