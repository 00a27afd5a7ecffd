/*
 * Keeps the process-wide list of overlays as owned Overlay records and moves it between an XML
 * file, the editor, a check-list box and an overlay layer. load parses an "overlays" root into a
 * fresh vector and swaps it in only after the whole file was read, resolving each media path
 * through findMedia; save writes each record as one element of attributes through an atomic file
 * writer. The editing methods work by index and check the bounds first. The media folder is shared
 * under a mutex between setOverlaysFolder and findMedia.
 */
#include "video_mixing/zr_simple_overlays.h"

#include <wx/checklst.h>

#include <cstring>
#include <fstream>
#include <mutex>

#include "common/zr_atomic_file_writer.h"
#include "common/zr_c_numbers.h"
#include "common/zr_files.h"
#include "common/zr_logging.h"
#include "common/zr_xml_utils.h"
#include "video_mixing/zr_overlay_graphics_simple.h"

// The single list used by the whole process; items_ starts empty until load or add.
ZRSimpleOverlays simpleOverlays;

namespace {

// Guards g_overlaysFolder, which setOverlaysFolder writes and overlaysFolder reads.
std::mutex g_folderLock;
ZRString g_overlaysFolder;

// Returns a copy, so the lock is released before the caller builds paths with it.
ZRString overlaysFolder() {
  std::lock_guard<std::mutex> guard(g_folderLock);
  return g_overlaysFolder;
}

ZRString withSeparator(ZRString folder) {
  folder.appendSeparatorIfNeeded();
  return folder;
}

// Tries three candidates in order and returns the first that exists. With file "a.png" and base
// "/show/" it tries "/show/a.png", then the overlays file's getPath with a separator plus "a.png",
// then the media folder plus "a.png". An empty file, or no existing candidate, gives an empty
// string.
ZRString findMedia(const ZRString& file, const ZRString& base, const ZRString& overlaysPath) {
  if (file.empty()) return file;
  const ZRString candidates[] = {base + file, withSeparator(overlaysPath.getPath()) + file,
                                 overlaysFolder() + file};
  for (const ZRString& candidate : candidates) {
    if (!candidate.empty() && FileExists(candidate)) return candidate;
  }
  return ZRString();
}

// A missing or unknown type word gives kTypeInvalid: save then writes no type attribute, and
// addItemsToLayer logs and skips the overlay.
int readType(xmlNode* node) {
  const ZRString type = decodeStrNode2(node, "type");
  if (type == ZRString("text")) return ZRSimpleOverlays::kTypeText;
  if (type == ZRString("imageOrVideo")) return ZRSimpleOverlays::kTypeImageOrVideo;
  return ZRSimpleOverlays::kTypeInvalid;
}

// Any style outside these cases returns null, and save then leaves the fontstyle attribute out.
const char* fontStyleName(textStyle style) {
  switch (style) {
    case textStyleInvalid:
      return "normal";
    case textStyleBold:
      return "bold";
    case textStyleItalic:
      return "italic";
    case textStyleItalicBold:
      return "italicbold";
    case textStyleUnderline:
      return "underlined";
  }
  return nullptr;
}

const char* alignName(textAlign align) {
  // Free placement has no word of its own in the file: it is written as the centre.
  if (align == textAlignInvalid) return "center";
  return encodeTextAlignStr(align);
}

// Writes name="value" plus a trailing space and escapes nothing; callers pass free text through
// escapedForXML first.
void attribute(std::ostream& out, const char* name, const std::string& value) {
  out << name << "=\"" << value << "\" ";
}

}  // namespace

// An empty folder stays empty, so findMedia's last candidate is the bare file name.
void ZRSimpleOverlays::setOverlaysFolder(const ZRString& folder) {
  std::lock_guard<std::mutex> guard(g_folderLock);
  g_overlaysFolder = folder.empty() ? folder : withSeparator(folder);
}

bool ZRSimpleOverlays::load(const ZRString& path, const ZRString& base) {
  const std::string file = path.utf8();
  xmlDoc* document = nullptr;
  xmlNode* root = nullptr;
  // On any of these failures the log names the file and items_ is left as it was.
  if (file.empty() || !FileExists(path) || !openXMLFile(file.c_str(), "overlays", &document, &root, 0, 0)) {
    ZRLOG("error: overlays file '%s' could not be read", file);
    return false;
  }
  std::vector<std::unique_ptr<Overlay>> items;
  // Only element children named "overlay" become items; text, comments and other elements are
  // skipped.
  for (xmlNode* node = root->children; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE ||
        std::strcmp(reinterpret_cast<const char*>(node->name), "overlay") != 0)
      continue;
    auto o = std::make_unique<Overlay>();
    o->enabled = decodeBooleanNode(node, "enabled");
    o->type = readType(node);
    o->nametext = decodeStrNode2(node, "nametext");
    // The resolved path is stored, so a media file that was not found is saved later as file="".
    o->file = findMedia(decodeStrNode2(node, "file"), base, path);
    o->font = decodeStrNode2(node, "font");
    o->fontstyle = static_cast<textStyle>(decodeTextStyleNode(node, "fontstyle"));
    o->align = static_cast<textAlign>(decodeTextAlignNode(node, "align"));
    o->fontsize = decodeIntNode(node, "fontsize");
    o->cr = decodeFloatNode(node, "cr");
    o->cg = decodeFloatNode(node, "cg");
    o->cb = decodeFloatNode(node, "cb");
    o->opacity = decodeFloatNode(node, "opacity");
    o->posx = decodeFloatNode(node, "posx");
    o->posy = decodeFloatNode(node, "posy");
    o->width = decodeFloatNode(node, "width");
    o->height = decodeFloatNode(node, "height");
    o->rotation = decodeFloatNode(node, "rotation");
    items.push_back(std::move(o));
  }
  closeXMLFile(document);
  // Swapping in the finished vector replaces the list in one step; the old items are freed when
  // items goes out of scope.
  items_.swap(items);
  return true;
}

bool ZRSimpleOverlays::save(const ZRString& path) const {
  ZRAtomicFileWriter writer(path);
  std::ofstream out;
  if (!writer.openXml(out)) {
    ZRLOG("error: overlays file '%s' could not be written", path.utf8());
    return false;
  }
  out << "<overlays version=\"1\">\n";
  // index is written 1-based in list order; load does not read it back, because order comes from
  // element order.
  int index = 0;
  for (const std::unique_ptr<Overlay>& o : items_) {
    out << "<overlay ";
    attribute(out, "index", std::to_string(++index));
    attribute(out, "enabled", o->enabled ? "1" : "0");
    // Neither line matches for an invalid type, so no type attribute is written for it.
    if (o->type == kTypeText) attribute(out, "type", "text");
    if (o->type == kTypeImageOrVideo) attribute(out, "type", "imageOrVideo");
    attribute(out, "nametext", escapedForXML(o->nametext.utf8()));
    attribute(out, "file", escapedForXML(o->file.utf8()));
    attribute(out, "font", escapedForXML(o->font.utf8()));
    if (const char* style = fontStyleName(o->fontstyle)) attribute(out, "fontstyle", style);
    attribute(out, "fontsize", std::to_string(o->fontsize));
    // When the align name comes back null, the attribute is left out.
    if (const char* align = alignName(o->align)) attribute(out, "align", align);
    const std::pair<const char*, float> numbers[] = {
        {"cr", o->cr},           {"cg", o->cg},         {"cb", o->cb},
        {"opacity", o->opacity}, {"posx", o->posx},     {"posy", o->posy},
        {"width", o->width},     {"height", o->height}, {"rotation", o->rotation}};
    // Each float is written with four decimals, for example opacity 0.5 as "0.5000".
    for (const auto& [name, value] : numbers) attribute(out, name, formatFixedC(value, 4));
    out << "/>\n";
  }
  out << "</overlays>\n";
  // Only a successful commit replaces the file on disk; a failure logs and returns false.
  if (!writer.commit(out)) {
    ZRLOG("error: overlays file '%s' could not be written", path.utf8());
    return false;
  }
  return true;
}

int ZRSimpleOverlays::add(bool enabled, int position) {
  auto o = std::make_unique<Overlay>();
  o->enabled = enabled;
  // An out-of-range position appends: with 3 items, position 7 or -1 becomes 3, while position 1
  // inserts before the old second item.
  if (position < 0 || position >= getTotalItems()) position = getTotalItems();
  items_.insert(items_.begin() + position, std::move(o));
  return position;
}

bool ZRSimpleOverlays::remove(int position) {
  // An out-of-range position changes nothing and returns false.
  if (position < 0 || position >= getTotalItems()) return false;
  items_.erase(items_.begin() + position);
  return true;
}

bool ZRSimpleOverlays::moveLine(int position, bool up) {
  const int other = up ? position - 1 : position + 1;
  // Fails at either end. With 3 items, moveUp(0) gives other -1 and moveDown(2) gives other 3, and
  // both return false.
  if (position < 0 || position >= getTotalItems() || other < 0 || other >= getTotalItems()) return false;
  std::swap(items_[position], items_[other]);
  return true;
}

ZRSimpleOverlays::Overlay* ZRSimpleOverlays::getItem(int position) {
  // Items are held through unique_ptr, so the returned pointer survives add, moveLine and swaps,
  // but not remove, clear or load of that item.
  return position >= 0 && position < getTotalItems() ? items_[position].get() : nullptr;
}

bool ZRSimpleOverlays::clear() {
  if (items_.empty()) return false;
  items_.clear();
  return true;
}

void ZRSimpleOverlays::addItemsToCheckListBox(wxCheckListBox* box) const {
  // A null box is ignored, and the lines are appended after whatever the box already holds.
  if (box == nullptr) return;
  for (const std::unique_ptr<Overlay>& o : items_) {
    const char* suffix = o->type == kTypeText           ? " (text)"
                         : o->type == kTypeImageOrVideo ? " (image/video)"
                                                        : " (unknown type)";
    // The index returned by Append is what Check uses, so each tick lands on its own line.
    const int line = box->Append(wxString::FromUTF8((o->nametext + ZRString(suffix)).utf8()));
    box->Check(line, o->enabled);
  }
}

void ZRSimpleOverlays::addItemsToLayer(ZROverlayGraphicsSimple* layer) const {
  if (layer == nullptr) return;
  for (const std::unique_ptr<Overlay>& o : items_) {
    // Disabled overlays are left out entirely, whatever their type.
    if (!o->enabled) continue;
    if (o->type == kTypeText) {
      // The utf8 temporaries live until the end of the call, so their c_str pointers stay valid
      // while the layer reads them.
      layer->addItemText(o->nametext.utf8().c_str(), o->posx, o->posy, o->width, o->height, o->fontsize,
                         o->font.utf8().c_str(), o->cr, o->cg, o->cb, o->opacity, o->rotation, o->fontstyle,
                         o->align);
    } else if (o->type == kTypeImageOrVideo) {
      layer->addItemImageOrVideo(o->file.utf8().c_str(), o->posx, o->posy, o->width, o->height, o->opacity,
                                 o->rotation, o->align);
    } else {
      ZRLOG("error: adding unknown type to layer");
    }
  }
}
