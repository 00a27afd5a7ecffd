/*
 * Holds the one process-wide engine object and returns it by reference.
 */
#include "actions_dj/zr_engine.h"

namespace {

constinit ZREngine engine;

}  // namespace

ZREngine& theEngine() {
  return engine;
}
