/*
 * Sets the shell's run-from-IDE flag, logging when it turns on, and tells a test run apart by its
 * environment variable.
 */
#include "main_dj/shell_state.h"

#include <cstdlib>
#include <cstring>

#include "common/zr_logging.h"
#include "main_dj/zr_shell.h"

void setRunFromIDE(bool on) {
  theShell().runFromIDE.store(on);
  if (on) ZRLOG("runFromIDE");
}

bool isRunningUnderTest() {
  const char* value = std::getenv("ORVEL_TEST");
  return value != nullptr && std::strcmp(value, "1") == 0;
}
