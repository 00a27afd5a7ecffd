#include "gui/zr_mouse_capture.h"

#include <wx/event.h>
#include <wx/window.h>

void releaseMouseCaptureForModal() {
  // A window may hold the capture more than once (the toolkit stacks captures).
  for (int guard = 0; guard < 8; ++guard) {
    wxWindow* holder = wxWindow::GetCapture();
    if (holder == nullptr) return;
    holder->ReleaseMouse();
    // An explicit release tells the holder nothing: it hears what it would hear had the toolkit taken
    // the capture, so the drag it was in ends.
    wxMouseCaptureLostEvent lost(holder->GetId());
    lost.SetEventObject(holder);
    holder->GetEventHandler()->ProcessEvent(lost);
  }
}
