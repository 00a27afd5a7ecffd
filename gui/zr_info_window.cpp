/*
 * Loads and paints the info window's picture, hides the window on a close that can be vetoed, and
 * provides pictureForScale and resourcesImagePath, which the image frame also calls.
 */
#include "gui/zr_info_window.h"

#include <wx/dcclient.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "common/zr_files_platform.h"
#include "gui/zr_wx_strings.h"

// clang-format off
wxBEGIN_EVENT_TABLE(ZRInfoWindow, wxFrame)
  EVT_CLOSE(ZRInfoWindow::OnClose)
  EVT_PAINT(ZRInfoWindow::OnPaint)
  EVT_ERASE_BACKGROUND(ZRInfoWindow::OnEraseBackground)
wxEND_EVENT_TABLE()
    // clang-format on

    ZRInfoWindow::ZRInfoWindow(wxWindow* parent, wxWindowID id, const wxString& title,
                               const wxPoint& position, const wxSize& size, long style, const wxString& name)
    : wxFrame(parent, id, title, position, size, style, name) {}

ZRInfoWindow::~ZRInfoWindow() = default;

bool ZRInfoWindow::loadImage(const wxString& file) {
  wxLogNull quiet;
  const ZRPictureForScale picture = pictureForScale(file, GetContentScaleFactor());
  // The window's size is changed only after a successful load.
  if (!image.LoadFile(picture.path, wxBITMAP_TYPE_ANY)) return false;
  bitmap = wxBitmap(image, -1, picture.scale);
  // The image's pixel size divided by the scale gives the size in points, matching the bitmap
  // drawn at that scale.
  SetClientSize(static_cast<int>(image.GetWidth() / picture.scale),
                static_cast<int>(image.GetHeight() / picture.scale));
  Refresh();
  return true;
}

void ZRInfoWindow::OnClose(wxCloseEvent& event) {
  // An ordinary close is vetoed and the window is only hidden, so it can be shown again later.
  if (event.CanVeto()) {
    event.Veto();
    Hide();
    return;
  }
  Destroy();
}

void ZRInfoWindow::OnPaint(wxPaintEvent& event) {
  if (!bitmap.IsOk()) {
    event.Skip();
    return;
  }
  wxPaintDC dc(this);
  dc.DrawBitmap(bitmap, 0, 0);
}

void ZRInfoWindow::OnEraseBackground(wxEraseEvent&) {}

ZRPictureForScale pictureForScale(const wxString& path, double scale) {
  // The threshold lets a scale of 2.0 through but not 1.5; at lower scales the plain file is used
  // without checking for a twin.
  if (scale > 1.99) {
    const wxFileName name(path);
    const wxString twin = name.GetPathWithSep() + name.GetName() + "@2x." + name.GetExt();
    if (wxFileName::FileExists(twin)) return {twin, 2.0};
  }
  return {path, 1.0};
}

wxString resourcesImagePath(const wxString& imageName) {
  char folder[4096];
  // When the resources folder cannot be read into the 4096-byte buffer, the result is empty.
  if (!GetResourcesDir_Apple(folder, sizeof(folder))) return wxString();
  return CharTowxString(folder) + "images/" + imageName;
}
