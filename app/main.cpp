// The orvel program: the toolkit's entry point with the application object.

#include <wx/app.h>

#include "app/meridex_app.h"
#include "app/quit_signals.h"
#include "main_dj/zr_main_frame.h"
#include "platform/crash_report.h"
#include "platform/large_allocations.h"

wxIMPLEMENT_APP_NO_MAIN(MeridexApp);

int main(int argc, char** argv) {
  installCrashReport();
  settleLargeAllocations();
  installQuitSignals();
  prepareToolkitForRenderThread();
  return wxEntry(argc, argv);
}
