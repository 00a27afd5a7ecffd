// The orvel program: the toolkit's entry point with the application object.

#include <wx/app.h>

#include "app/meridex_app.h"
#include "app/quit_signals.h"
#include "common/zr_logging.h"
#include "main_dj/zr_main_frame.h"
#include "platform/crash_report.h"
#include "platform/large_allocations.h"

wxIMPLEMENT_APP_NO_MAIN(MeridexApp);

namespace {

// A release build shows no toolkit assertion box to the DJ (it would stop the program in the middle of a
// set, waiting for an answer): the assertion is logged and the program goes on.
[[maybe_unused]] void logToolkitAssertion(const wxString& file, int line, const wxString& function,
                                          const wxString& condition, const wxString& message) {
  ZRLOG("error: toolkit assertion \"%s\" failed in %s (%s:%d): %s", condition.utf8_string().c_str(),
        function.utf8_string().c_str(), file.utf8_string().c_str(), line, message.utf8_string().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  installCrashReport();
  settleLargeAllocations();
  installQuitSignals();
  prepareToolkitForRenderThread();
#ifdef NDEBUG
  wxSetAssertHandler(&logToolkitAssertion);
#endif
  return wxEntry(argc, argv);
}
