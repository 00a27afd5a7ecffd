#pragma once
// The info window: a small tool window showing one picture from the resources' images folder (its "@2x"
// twin on a double-resolution screen, when there is one). It is made once and then only shown and hidden: its
// close box hides it (so it opens again where it was left); a forced close destroys it.
//
// Main thread only.

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/image.h>

class ZRInfoWindow : public wxFrame {
 public:
  ZRInfoWindow(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
               const wxSize& size, long style, const wxString& name);
  ~ZRInfoWindow() override;

  // Loads the picture (pictureForScale) and sizes the client area to it in points; false (the window stays
  // empty) when it cannot be read.
  bool loadImage(const wxString& file);

  wxImage image;
  wxBitmap bitmap;

 private:
  void OnClose(wxCloseEvent& event);
  void OnPaint(wxPaintEvent& event);
  void OnEraseBackground(wxEraseEvent& event);

  wxDECLARE_EVENT_TABLE();
};

// The picture's file name in the resources' images folder.
inline constexpr const char* infoWindowImage = "info.png";

// Which file shows a picture on a screen of backing scale `scale`, and at which scale it is drawn: on a
// double-resolution screen its "@2x" twin (same folder, "@2x." before the extension) at 2 when the twin
// exists, else the plain picture at 1 (drawn larger, but shown).
struct ZRPictureForScale {
  wxString path;
  double scale = 1.0;
};
ZRPictureForScale pictureForScale(const wxString& path, double scale);

// The full path of an image in the resources' images folder; empty when the resources are not found.
wxString resourcesImagePath(const wxString& imageName);
