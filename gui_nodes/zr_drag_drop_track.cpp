/*
 * Each from compares the payload's identifier string with its own class's kIdentifier and casts
 * down only on a match; an empty payload or any other kind gives null.
 */
#include "gui_nodes/zr_drag_drop_track.h"

#include <cstring>

const ZRDragDropTrack* ZRDragDropTrack::from(const ZRDragDropPayload& payload) {
  if (!payload || std::strcmp(payload->getIdentifier(), kIdentifier) != 0) return nullptr;
  return static_cast<const ZRDragDropTrack*>(payload.get());
}

const ZRDragDropTrackId* ZRDragDropTrackId::from(const ZRDragDropPayload& payload) {
  if (!payload || std::strcmp(payload->getIdentifier(), kIdentifier) != 0) return nullptr;
  return static_cast<const ZRDragDropTrackId*>(payload.get());
}
