/*
 * Gives the actions one entry point to the skin's controls. `actionControls` answers the view
 * installed by `installActionControls`, or a built-in view that drops every write when none is
 * installed. Ownership and reading are split: a shared_ptr keeps the installed view alive, while
 * readers on either thread only load an atomic raw pointer. The install publishes that pointer
 * with release and the reader loads it with acquire, so a reader that sees the pointer also sees
 * the fully built view.
 */
#include "actions_dj/action_controls.h"

#include <atomic>

namespace {

// The fallback view. Every write is dropped, and every getter answers as for a control the skin
// lacks: `getPos` gives back the caller's fallback, `getSelectedIndex` gives -1, `getMeterDb`
// gives -90, and the rest give false, 0 or null.
class NoControls final : public ZRActionControls {
 public:
  void setCaption(int, int, const ZRString&) override {}
  void setPos(int, int, int, bool) override {}
  int getPos(int, int, int fallback) override { return fallback; }
  void setMax(int, int, int) override {}
  void setRange(int, int, int, int) override {}
  void setSwitched(int, int, bool, bool) override {}
  bool getSwitched(int, int) override { return false; }
  void setMouseOverBlocked(int, int, bool) override {}
  void selectItem(int, int, int, bool) override {}
  void openItems(int, int) override {}
  void setData(int, int, const float*, int, float) override {}
  void setProgress(int, int, float) override {}
  void setArtwork(int, int, const ZRString&, const ZRString&) override {}
  int getZoom(int, int) override { return 0; }
  void setZoom(int, int, int) override {}
  void setItems(int, int, const std::vector<std::pair<ZRString, int>>&) override {}
  void selectByParam(int, int, int) override {}
  void selectByText(int, int, const ZRString&) override {}
  bool getSelected(int, int, ZRString*, int*) override { return false; }
  void setTableFont(int, int, int) override {}
  void setTableDisplayMode(int, int, int) override {}
  void expandBrowserSpecialNode(int, int, int, bool) override {}
  void removeBrowserPlugin(int, int, int) override {}
  bool isNode(const ZRDrawNode*, int, int) override { return false; }
  ZRList* focusedList() override { return nullptr; }
  ZRList* sideList() override { return nullptr; }
  ZRList* playlistList() override { return nullptr; }
  bool playlistHasFocus() override { return false; }
  bool pitchWithoutPercent() override { return false; }
  void setVideoFader(double) override {}
  int getSelectedIndex(int, int) override { return -1; }
  int getItemCount(int, int) override { return 0; }
  void selectIndex(int, int, int, bool) override {}
  void moveAsController(int, int, int) override {}
  void sendAsController(int, int, int, int) override {}
  bool hasControl(int, int) override { return false; }
  bool hasFocus(int, int) override { return false; }
  void focus(int, int) override {}
  void moveCursor(int, int, int) override {}
  void expandAtCursor(int, int) override {}
  void clickGridCell(int, int, int, int) override {}
  void setGridCell(int, int, int, int, bool) override {}
  void setIndicator(int, int, float) override {}
  void setMeter(int, int, float, bool) override {}
  float getMeterDb(int, int) override { return -90.0f; }
  void setShown(int, int, bool) override {}
  void setRotation(int, int, float) override {}
  void setWheel(int, int, double, int) override {}
  void setPlaying(int, int, bool) override {}
  void setTrackMarkers(int, int, TTrackMarker*, int) override {}
  void initialiseHiddenLists() override {}
  ZRList* specialList(int) override { return nullptr; }
};

// The installed view is kept alive here; the raw pointer is what the actions read on either thread.
std::shared_ptr<ZRActionControls> installed;
// Null means that no view is installed and `actionControls` answers the fallback.
std::atomic<ZRActionControls*> current{nullptr};

}  // namespace

ZRActionControls& actionControls() {
  // This function-local static is built once, on the first call, with thread-safe initialisation.
  // It lives until the program exits, so the reference returned for it never dangles.
  static NoControls none;
  ZRActionControls* view = current.load(std::memory_order_acquire);
  return view != nullptr ? *view : none;
}

void installActionControls(std::shared_ptr<ZRActionControls> view) {
  // The pointer must be taken before the move: after `std::move` the parameter is empty and
  // `view.get()` would be null. A null view stores null here, which selects the fallback.
  current.store(view.get(), std::memory_order_release);
  installed = std::move(view);
}
