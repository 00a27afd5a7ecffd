/*
 * Hands out the single process-wide ZRShell, made before main.
 */
#include "main_dj/zr_shell.h"

namespace {

constinit ZRShell shell;

}  // namespace

ZRShell& theShell() {
  return shell;
}
