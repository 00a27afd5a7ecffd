/*
 * Shows a picture in a frame that stays on top and has no taskbar entry, sized to the picture, and
 * passes mouse button releases on it to an optional callback. The constructor loads the picture
 * through pictureForScale, so on a double-resolution screen the "@2x" twin is drawn at scale 2 and
 * the client area is set in points. showSpecialMessageWindow picks that frame when the named
 * resource image exists, and otherwise builds a plain frame holding the message text.
 */
#include "gui/zr_image_frame.h"

#include <wx/dcclient.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/stattext.h>

#include "common/zr_files.h"
#include "common/zr_files_platform.h"
#include "common/zr_logging.h"
#include "gui/zr_info_window.h"
#include "gui/zr_wx_strings.h"

namespace {

// Shared by the picture frame and the text fallback frame in showSpecialMessageWindow.
constexpr long kImageFrameStyle = wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR;

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(ZRImageFrame, wxFrame)
  EVT_MOUSE_EVENTS(ZRImageFrame::OnMouseEvent)
  EVT_PAINT(ZRImageFrame::OnPaint)
  EVT_ERASE_BACKGROUND(ZRImageFrame::OnEraseBackground)
wxEND_EVENT_TABLE()
    // clang-format on

    ZRImageFrame::ZRImageFrame(wxWindow* parent, const wxString& title, const wxString& imagePath,
                               ZRImageFrameClickCallback callback, int type, bool flag)
    : wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, kImageFrameStyle, "-"),
      windowType(type),
      windowFlag(flag),
      clickCallback(callback) {
  // The result is not checked: on failure the frame keeps its default size and OnPaint leaves
  // painting to the toolkit.
  loadImage(imagePath);
}

ZRImageFrame::~ZRImageFrame() = default;

bool ZRImageFrame::loadImage(const wxString& path) {
  // A missing or broken picture is reported once by our own log line, not by the toolkit's message boxes.
  wxLogNull quiet;
  // The high-resolution twin when there is one; the plain picture, drawn larger, is better than none.
  const ZRPictureForScale picture = pictureForScale(path, GetContentScaleFactor());
  const wxString& tried = picture.path;
  const double scale = picture.scale;
  if (!image.LoadFile(tried, wxBITMAP_TYPE_ANY)) {
    ZRLOG("error: loading image in ZRImageWindow '%s'", std::string(tried.utf8_str()).c_str());
    return false;
  }
  bitmap = wxBitmap(image, -1, scale);
  // The bitmap's pixel size divided by its scale gives points: a 400x200 twin drawn at scale 2
  // gives a 200x100 client area.
  SetClientSize(static_cast<int>(bitmap.GetWidth() / scale), static_cast<int>(bitmap.GetHeight() / scale));
  Refresh();
  return true;
}

void ZRImageFrame::OnPaint(wxPaintEvent& event) {
  if (!bitmap.IsOk()) {
    event.Skip();
    return;
  }
  wxPaintDC dc(this);
  dc.DrawBitmap(bitmap, 0, 0);
}

// Left empty so the background is not cleared before OnPaint covers the area with the bitmap.
void ZRImageFrame::OnEraseBackground(wxEraseEvent&) {}

void ZRImageFrame::OnMouseEvent(wxMouseEvent& event) {
  if (event.ButtonUp() && clickCallback != nullptr) {
    // Passes the constant 2, the release position in client coordinates, the button and this
    // frame.
    clickCallback(2, event.GetX(), event.GetY(), event.GetButton(), this);
  }
  // Skipped so that the event still reaches the toolkit's default handling.
  event.Skip();
}

wxFrame* showSpecialMessageWindow(const wxString& title, const wxString& text, const wxString& imageName,
                                  int type, bool flag, wxWindow* parent) {
  const wxString path = resourcesImagePath(imageName);
  // The path is empty when the resources folder is not found, which also leads to the text frame.
  if (!path.empty() && FileExists(ZRString(std::string(path.utf8_str())))) {
    auto* frame = new ZRImageFrame(parent, title, path, nullptr, type, flag);
    frame->Centre(wxBOTH);
    frame->Show();
    return frame;
  }
  auto* frame =
      new wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, kImageFrameStyle, "frame");
  // A frame stretches its only child over the whole client area: the text sits on a panel instead.
  auto* panel = new wxPanel(frame, wxID_ANY);
  auto* label = new wxStaticText(panel, wxID_ANY, text);
  wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  // Integer arithmetic: a 13-point font becomes 19 points.
  font.SetPointSize(font.GetPointSize() * 3 / 2);
  label->SetFont(font);
  const wxSize size = label->GetBestSize();
  // A 32-pixel margin on each side: a 200x20 label gives a 264x84 client area, with the label
  // placed at (32, 32).
  frame->SetClientSize(size.GetWidth() + 64, size.GetHeight() + 64);
  label->SetSize(32, 32, size.GetWidth(), size.GetHeight());
  frame->Centre(wxBOTH);
  frame->Show();
  return frame;
}
