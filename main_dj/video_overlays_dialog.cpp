/*
 * Builds and runs the modal editor of the simple video overlays: a check list of overlays, buttons
 * to add, remove, move, clear, load and save lists, and a details box for the selected overlay's
 * type, text, font, colour, file, position, size, rotation and opacity. CfgVideoOverlayPageFunc
 * lays the controls out by id; the handlers find them again by id through FindWindow, and
 * addRoutes registers the handlers once with the event routing of CCatchEventsDialog. Each handler
 * edits the selected overlay in simpleOverlays and then calls refreshSimpleOverlays.
 * updateOverlayGraphicsDialog copies an overlay back into the controls. Slider drags are gathered
 * into one posted refresh.
 */
#include "main_dj/video_overlays_dialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/clrpicker.h>
#include <wx/filedlg.h>
#include <wx/fontpicker.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>
#include <mutex>

#include "common/language_tables.h"
#include "common/text_ids.h"
#include "common/zr_logging.h"
#include "gui/zr_message_dialogs.h"
#include "gui_nodes/zr_control_support.h"
#include "main_dj/overlay_actions.h"
#include "main_dj/shell_folders.h"
#include "main_dj/shell_window.h"
#include "main_dj/zr_catch_events_dialog.h"
#include "main_dj/zr_main_frame.h"
#include "main_dj/zr_shell.h"
#include "video_mixing/zr_simple_overlays.h"

namespace {

constexpr const char* kListWildcard = "Overlays List (*.xml)|*.xml";
// Begins with '|' because it is appended to the translated "all supported files" text, forming one
// description|pattern pair for the file dialog.
constexpr const char* kMediaPatterns =
    "|*.jpg;*.jpeg;*.png;*.mp4;*.mpg;*.m4v;*.avi;*.asf;*.wmv;*.m2v;*.mkv;*.flv;*.mpeg;*.divx;*.mov";
// The handlers divide by the slider's maximum. Size v / 40 spans 0.025 to 2, and the default 4
// gives 0.1. Rotation is -15 degrees per step, up to ±180. Opacity v / 10 spans 0.1 to 1.
constexpr int kSizeMax = 80;
constexpr int kRotationMax = 12;
constexpr int kOpacityMax = 10;

// The alignment of each position radio, in the grid's reading order.
constexpr textAlign kPositionAlign[9] = {textAlignTopLeft,    textAlignTop,    textAlignTopRight,
                                         textAlignLeft,       textAlignCenter, textAlignRight,
                                         textAlignBottomLeft, textAlignBottom, textAlignBottomRight};

// When set by setOverlayFileChooser it answers every file question in place of wxFileDialog; it
// receives no start folder.
ZROverlayFileChooser g_chooser;
// One refresh posted for a run of slider events; cleared when it runs.
bool g_refreshPosted = false;

// UTF-8 is used in both directions, so non-ASCII names pass between ZRString and wxString
// unchanged.
wxString wx(const ZRString& text) {
  return wxString::FromUTF8(text.utf8());
}

ZRString zr(const wxString& text) {
  return ZRString(text.utf8_str().data());
}

template <typename T>
T* control(wxWindow* dialog, int id) {
  // dynamic_cast makes a control of another class under that id come back null; every caller
  // checks for null.
  return dialog != nullptr ? dynamic_cast<T*>(dialog->FindWindow(id)) : nullptr;
}

// -1 (wxNOT_FOUND) when nothing is selected, and also when the list is missing.
int selection(wxWindow* dialog) {
  auto* list = control<wxCheckListBox>(dialog, ID_OVERLAYS_LIST);
  return list != nullptr ? list->GetSelection() : -1;
}

ZRSimpleOverlays::Overlay* selectedItem(wxWindow* dialog) {
  const int line = selection(dialog);
  // A line of -1 gives null at once, without asking simpleOverlays.
  return line >= 0 ? simpleOverlays.getItem(line) : nullptr;
}

bool chooseFile(wxWindow* parent, const wxString& message, const wxString& wildcard, bool save,
                const wxString& startFolder, wxString& path) {
  if (g_chooser) return g_chooser(parent, message, wildcard, save, path);
  // wxFD_CHANGE_DIR moves the process's working directory to the chosen file's folder. Saving asks
  // before overwriting, and opening needs an existing file.
  const long style = save ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR)
                          : (wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR);
  wxFileDialog chooser(parent, message, startFolder, wxEmptyString, wildcard, style);
  // On cancel the result is false and path is left unchanged.
  if (runDialogModal(chooser) != wxID_OK) return false;
  path = chooser.GetPath();
  return true;
}

// The list as it is now reaches the output once the events already queued have been handled.
void postRefresh() {
  if (g_refreshPosted) return;
  // Only main-thread code touches the flag, since slider events and the posted call both run
  // there. Ten slider events before the queue drains post one refresh; an event after it runs
  // posts the next.
  g_refreshPosted = true;
  wxTheApp->CallAfter([] {
    g_refreshPosted = false;
    refreshSimpleOverlays(nullptr, -1, false);
  });
}

// ---- routes -----------------------------------------------------------------------------------------

bool onSlider(CCatchEventsDialog& dialog, wxCommandEvent& event) {
  ZRSimpleOverlays::Overlay* item = selectedItem(&dialog);
  auto* slider = control<wxSlider>(&dialog, event.GetId());
  if (item == nullptr || slider == nullptr) return true;
  const double v = slider->GetValue();
  const double max = slider->GetMax();
  switch (event.GetId()) {
    case ID_OVERLAYS_SIZE:
      // Width and height are set alike, and dividing by half the maximum puts 1.0 at the middle:
      // 40 of 80 gives 1.0, and 80 gives 2.0.
      item->width = item->height = static_cast<float>(v / (max * 0.5));
      break;
    case ID_OVERLAYS_ROTATION:
      // The value is negated: slider 3 of 12 gives -45 degrees, and slider -12 gives +180.
      item->rotation = static_cast<float>(180.0 / max * -v);
      break;
    case ID_OVERLAYS_OPACITY:
      // The slider range 1 to 10 becomes an opacity of 0.1 to 1.0.
      item->opacity = static_cast<float>(v / max);
      break;
    default:
      return true;
  }
  postRefresh();
  return true;
}

bool onTypeRadio(CCatchEventsDialog& dialog, wxCommandEvent& event) {
  auto* radio = control<wxRadioButton>(&dialog, event.GetId());
  ZRSimpleOverlays::Overlay* item = selectedItem(&dialog);
  // Only the radio that is now set counts; with no overlay selected the click changes nothing.
  if (radio == nullptr || !radio->GetValue() || item == nullptr) return false;
  item->type = event.GetId() == ID_OVERLAYS_TYPE_TEXT ? ZRSimpleOverlays::kTypeText
                                                      : ZRSimpleOverlays::kTypeImageOrVideo;
  refreshSimpleOverlays(&dialog, selection(&dialog), true);
  return false;
}

bool onPositionRadio(CCatchEventsDialog& dialog, wxCommandEvent& event) {
  auto* radio = control<wxRadioButton>(&dialog, event.GetId());
  ZRSimpleOverlays::Overlay* item = selectedItem(&dialog);
  if (radio == nullptr || !radio->GetValue() || item == nullptr) return false;
  // The position ids are consecutive in reading order, so the id's offset indexes kPositionAlign:
  // offset 4, the fifth radio, is the centre.
  item->align = kPositionAlign[event.GetId() - ID_OVERLAYS_POSITION_FIRST];
  refreshSimpleOverlays(nullptr, selection(&dialog), true);
  return false;
}

bool onFont(CCatchEventsDialog& dialog, wxCommandEvent&) {
  auto* picker = control<wxFontPickerCtrl>(&dialog, ID_OVERLAYS_FONT);
  ZRSimpleOverlays::Overlay* item = selectedItem(&dialog);
  if (picker == nullptr || item == nullptr) return true;
  const wxFont font = picker->GetSelectedFont();
  // Face name and point size are taken as they are. A weight of bold or heavier counts as bold, a
  // slanted style counts as italic, and an underline chosen in the picker is not read.
  item->font = zr(font.GetFaceName());
  item->fontsize = font.GetPointSize();
  const bool bold = font.GetWeight() >= wxFONTWEIGHT_BOLD;
  const bool italic = font.GetStyle() == wxFONTSTYLE_ITALIC || font.GetStyle() == wxFONTSTYLE_SLANT;
  // Neither bold nor italic stores textStyleInvalid, which updateOverlayGraphicsDialog shows as
  // neither bold nor italic.
  item->fontstyle = bold && italic ? textStyleItalicBold
                    : bold         ? textStyleBold
                    : italic       ? textStyleItalic
                                   : textStyleInvalid;
  refreshSimpleOverlays(nullptr, selection(&dialog), true);
  return true;
}

bool onColour(CCatchEventsDialog& dialog, wxCommandEvent&) {
  auto* picker = control<wxColourPickerCtrl>(&dialog, ID_OVERLAYS_COLOUR);
  ZRSimpleOverlays::Overlay* item = selectedItem(&dialog);
  if (picker == nullptr || item == nullptr) return true;
  const wxColour colour = picker->GetColour();
  // Channels are stored as 0 to 1: 255 gives 1.0, and 128 gives about 0.502.
  item->cr = colour.Red() / 255.0f;
  item->cg = colour.Green() / 255.0f;
  item->cb = colour.Blue() / 255.0f;
  refreshSimpleOverlays(nullptr, selection(&dialog), true);
  return true;
}

bool onListBox(CCatchEventsDialog& dialog, wxCommandEvent&) {
  // A new selection only loads that overlay into the detail controls; nothing is written.
  updateOverlayGraphicsDialog(&dialog, selection(&dialog));
  return true;
}

bool onCheckListBox(CCatchEventsDialog& dialog, wxCommandEvent& event) {
  auto* list = control<wxCheckListBox>(&dialog, ID_OVERLAYS_LIST);
  // The toggled line comes from the event, not from the selection, so ticking an unselected line
  // changes that line.
  const int line = event.GetInt();
  ZRSimpleOverlays::Overlay* item = simpleOverlays.getItem(line);
  if (list == nullptr || item == nullptr) return true;
  item->enabled = list->IsChecked(static_cast<unsigned>(line));
  refreshSimpleOverlays(nullptr, line, true);
  return true;
}

// Selects line (when it names an overlay) and shows it.
void showLine(CCatchEventsDialog& dialog, int line) {
  // exists is false for -1 or a line past the end, and updateOverlayGraphicsDialog then leaves the
  // controls as they are.
  const bool exists = simpleOverlays.getItem(line) != nullptr;
  refreshSimpleOverlays(&dialog, line, exists);
  updateOverlayGraphicsDialog(&dialog, line);
}

bool onButton(CCatchEventsDialog& dialog, wxCommandEvent& event) {
  // Read before the button acts; -1 when nothing is selected.
  int line = selection(&dialog);
  switch (event.GetId()) {
    case ID_OVERLAYS_ADD: {
      // A negative result means that nothing was added.
      const int added = simpleOverlays.add(false, -1);
      if (added >= 0) showLine(dialog, added);
      break;
    }
    case ID_OVERLAYS_REMOVE:
      if (!simpleOverlays.remove(line)) break;
      if (line >= simpleOverlays.getTotalItems()) line = simpleOverlays.getTotalItems() - 1;
      showLine(dialog, line);
      break;
    case ID_OVERLAYS_UP:
      // The selection follows the moved overlay to its new line.
      if (simpleOverlays.moveUp(line)) refreshSimpleOverlays(&dialog, line - 1, true);
      break;
    case ID_OVERLAYS_DOWN:
      if (simpleOverlays.moveDown(line)) refreshSimpleOverlays(&dialog, line + 1, true);
      break;
    case ID_OVERLAYS_CLEAR:
      // With an empty list the user is not asked to confirm, and nothing is cleared.
      if (simpleOverlays.getTotalItems() == 0) break;
      if (!showConfirmationDialog(getTextName(txt_confirm_clear_list), getTextName(txt_confirm_clear),
                                  &dialog))
        break;
      if (simpleOverlays.clear()) refreshSimpleOverlays(&dialog, -1, false);
      break;
    case ID_OVERLAYS_LOAD: {
      wxString path;
      if (!chooseFile(&dialog, wx(getTextName(txt_addfile_title)), kListWildcard, false,
                      wx(theShell().theOverlaysDir), path))
        break;
      // A list that does not load leaves the list and the file in use as they were.
      if (!loadOverlaysFile(zr(path), ZRString())) {
        ZRLOG("overlays editor: '%s' did not load", path.utf8_str().data());
        break;
      }
      // The Overlays folder's file list is read again so that a newly loaded or saved file appears
      // in it; after a load the first line is shown.
      refreshVideoOverlaysFiles(theShell().theOverlaysDir, true);
      showLine(dialog, 0);
      break;
    }
    case ID_OVERLAYS_SAVE: {
      wxString path;
      if (!chooseFile(GetApplicationMainWindow(), wx(getTextName(txt_saveas_list_title)), kListWildcard, true,
                      wx(theShell().theOverlaysDir), path))
        break;
      // A path containing ".xml" anywhere, in any case, is kept as it is; others get ".xml"
      // appended, so "party" becomes "party.xml".
      if (!path.Lower().Contains(".xml")) path += ".xml";
      if (!saveOverlaysFile(zr(path))) {
        ZRLOG("overlays editor: '%s' could not be written", path.utf8_str().data());
        break;
      }
      refreshVideoOverlaysFiles(theShell().theOverlaysDir, true);
      break;
    }
    case ID_OVERLAYS_SET_TEXT: {
      auto* field = control<wxTextCtrl>(&dialog, ID_OVERLAYS_NAME);
      ZRSimpleOverlays::Overlay* item = selectedItem(&dialog);
      // An empty text field leaves the overlay's text unchanged.
      if (field == nullptr || item == nullptr || field->GetValue().empty()) break;
      item->nametext = zr(field->GetValue());
      refreshSimpleOverlays(&dialog, line, true);
      break;
    }
    case ID_OVERLAYS_CHOOSE_FILE: {
      wxString path;
      if (!chooseFile(&dialog, wx(getTextName(txt_addfile_title)),
                      wx(getTextName(txt_all_supported_files)) + kMediaPatterns, false, wxEmptyString, path))
        break;
      // The file field shows the chosen path even when no overlay is selected.
      if (auto* field = control<wxTextCtrl>(&dialog, ID_OVERLAYS_FILE)) field->SetValue(path);
      ZRSimpleOverlays::Overlay* item = selectedItem(&dialog);
      if (item == nullptr) break;
      item->file = zr(path);
      // Choosing a file makes the overlay an image or video overlay, and reloading the controls
      // below moves the type radio to match.
      item->type = ZRSimpleOverlays::kTypeImageOrVideo;
      refreshSimpleOverlays(&dialog, line, true);
      updateOverlayGraphicsDialog(&dialog, line);
      break;
    }
    default:
      break;
  }
  return true;
}

// call_once adds the routes a single time per process, while the dialog itself is built anew on
// every open.
void addRoutes() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int id : {ID_OVERLAYS_SIZE, ID_OVERLAYS_ROTATION, ID_OVERLAYS_OPACITY})
      addDialogRoute(ZRDialogEventKind::Slider, id, onSlider);
    for (int id : {ID_OVERLAYS_TYPE_TEXT, ID_OVERLAYS_TYPE_FILE})
      addDialogRoute(ZRDialogEventKind::RadioButton, id, onTypeRadio);
    for (int id = ID_OVERLAYS_POSITION_FIRST; id <= ID_OVERLAYS_POSITION_LAST; ++id)
      addDialogRoute(ZRDialogEventKind::RadioButton, id, onPositionRadio);
    addDialogRoute(ZRDialogEventKind::FontPicker, ID_OVERLAYS_FONT, onFont);
    addDialogRoute(ZRDialogEventKind::ColourPicker, ID_OVERLAYS_COLOUR, onColour);
    addDialogRoute(ZRDialogEventKind::ListBox, ID_OVERLAYS_LIST, onListBox);
    // The list has two routes: selection changes go to onListBox, and tick changes go to
    // onCheckListBox.
    addDialogRoute(ZRDialogEventKind::CheckListBox, ID_OVERLAYS_LIST, onCheckListBox);
    // ADD through SAVE must stay consecutive ids in the same order as the layout's captions, since
    // both loops walk that range.
    for (int id = ID_OVERLAYS_ADD; id <= ID_OVERLAYS_SAVE; ++id)
      addDialogRoute(ZRDialogEventKind::Button, id, onButton);
    for (int id : {ID_OVERLAYS_SET_TEXT, ID_OVERLAYS_CHOOSE_FILE})
      addDialogRoute(ZRDialogEventKind::Button, id, onButton);
  });
}

// ---- layout -----------------------------------------------------------------------------------------

wxStaticText* label(wxWindow* parent, int id, const char* text, int width = -1, long style = 0) {
  return new wxStaticText(parent, id, wxString::FromUTF8(text), wxDefaultPosition, wxSize(width, -1), style);
}

wxButton* button(wxWindow* parent, int id, const char* text, int width = -1) {
  return new wxButton(parent, id, wxString::FromUTF8(text), wxDefaultPosition, wxSize(width, -1));
}

}  // namespace

// Lays the page out on parent and returns the top sizer. fit sizes parent to the sizer only when
// setSizer is also true. The ids given here are how the handlers find the controls, so each must
// be unique within parent.
wxSizer* CfgVideoOverlayPageFunc(wxWindow* parent, bool fit, bool setSizer) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(label(parent, ID_OVERLAYS_TITLE, "Activate video overlays"), 0, wxALL, 5);
  top->Add(new wxCheckListBox(parent, ID_OVERLAYS_LIST, wxDefaultPosition, wxSize(556, 120)), 0, wxALL, 5);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  const char* captions[] = {"+", "-", "Up", "Down", "Clear", "Load", "Save"};
  for (int id = ID_OVERLAYS_ADD; id <= ID_OVERLAYS_SAVE; ++id) {
    // A 20 x 20 spacer before Clear separates Clear, Load and Save from the buttons that edit
    // single lines.
    if (id == ID_OVERLAYS_CLEAR) buttons->Add(20, 20, 0, wxALL, 0);
    // Captions are indexed by id offset: ADD + 0 is "+", and SAVE is "Save", which
    // ShowVideoOverlaysDialog relabels "Save as".
    buttons->Add(button(parent, id, captions[id - ID_OVERLAYS_ADD], 65), 0, wxALL, 5);
  }
  top->Add(buttons, 0, wxALL, 0);

  auto* details = new wxStaticBoxSizer(new wxStaticBox(parent, wxID_ANY, "Details"), wxVERTICAL);
  auto* type = new wxBoxSizer(wxHORIZONTAL);
  type->Add(label(parent, 10183, "Overlay type", 80), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  auto* text =
      new wxRadioButton(parent, ID_OVERLAYS_TYPE_TEXT, "Text", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  text->SetValue(true);
  type->Add(text, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  type->Add(new wxRadioButton(parent, ID_OVERLAYS_TYPE_FILE, "Image or Video"), 0,
            wxALIGN_CENTER_VERTICAL | wxALL, 5);
  details->Add(type, 0, wxALL, 0);

  auto* name = new wxBoxSizer(wxHORIZONTAL);
  name->Add(label(parent, 10186, "Text (name)", 80), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  name->Add(new wxTextCtrl(parent, ID_OVERLAYS_NAME, "", wxDefaultPosition, wxSize(176, -1)), 0,
            wxALIGN_CENTER_VERTICAL | wxALL, 5);
  name->Add(button(parent, ID_OVERLAYS_SET_TEXT, "Set text"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  name->Add(new wxFontPickerCtrl(parent, ID_OVERLAYS_FONT, wxNullFont, wxDefaultPosition, wxDefaultSize,
                                 wxFNTP_FONTDESC_AS_LABEL),
            0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  name->Add(new wxColourPickerCtrl(parent, ID_OVERLAYS_COLOUR, *wxBLACK), 0, wxALIGN_CENTER_VERTICAL | wxALL,
            5);
  details->Add(name, 0, wxALL, 0);

  auto* file = new wxBoxSizer(wxHORIZONTAL);
  file->Add(label(parent, 10191, "Image or video", 80), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  file->Add(new wxTextCtrl(parent, ID_OVERLAYS_FILE, "", wxDefaultPosition, wxSize(350, -1), wxTE_READONLY),
            0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  file->Add(button(parent, ID_OVERLAYS_CHOOSE_FILE, "Choose file"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  details->Add(file, 0, wxALL, 0);

  auto* place = new wxBoxSizer(wxHORIZONTAL);
  place->Add(label(parent, 10194, "Position", 80), 0, wxALL, 5);
  auto* grid = new wxGridSizer(3, 3, 0, 0);
  for (int id = ID_OVERLAYS_POSITION_FIRST; id <= ID_OVERLAYS_POSITION_LAST; ++id) {
    auto* radio = new wxRadioButton(parent, id, "", wxDefaultPosition, wxDefaultSize,
                                    id == ID_OVERLAYS_POSITION_FIRST ? wxRB_GROUP : 0);
    // Offset 4 is the centre of the 3 x 3 grid, matching kPositionAlign[4].
    if (id == ID_OVERLAYS_POSITION_FIRST + 4) radio->SetValue(true);
    grid->Add(radio, 0, wxALL, 5);
  }
  place->Add(grid, 0, wxALL, 0);
  auto* sliders = new wxBoxSizer(wxVERTICAL);
  // The starting values are size 4 of 80 (0.1), rotation 0 and opacity 10 of 10 (1.0); they show
  // until an overlay is loaded into the controls.
  const struct {
    int labelId, id;
    const char* text;
    int value, minimum, maximum;
  } rows[] = {{10204, ID_OVERLAYS_SIZE, "Size", 4, 1, kSizeMax},
              {10206, ID_OVERLAYS_ROTATION, "Rotation", 0, -kRotationMax, kRotationMax},
              {10208, ID_OVERLAYS_OPACITY, "Opacity", 10, 1, kOpacityMax}};
  for (const auto& row : rows) {
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    line->Add(label(parent, row.labelId, row.text, 80, wxALIGN_RIGHT), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    line->Add(
        new wxSlider(parent, row.id, row.value, row.minimum, row.maximum, wxDefaultPosition, wxSize(100, -1)),
        0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    sliders->Add(line, 0, wxALL, 0);
  }
  place->Add(sliders, 0, wxALL, 0);
  details->Add(place, 0, wxALL, 0);
  top->Add(details, 0, wxALL, 5);

  if (setSizer) {
    parent->SetSizer(top);
    if (fit) top->SetSizeHints(parent);
  }
  return top;
}

// Reverses the slider handlers: a width of 1.0 with maximum 80 gives 40, a rotation of -45 with
// maximum 12 gives 3, and an opacity of 0.5 with maximum 10 gives 5. Only width sets the size
// slider. A null dialog or an index with no overlay changes nothing.
void updateOverlayGraphicsDialog(wxWindow* dialog, int index) {
  const ZRSimpleOverlays::Overlay* item = simpleOverlays.getItem(index);
  if (dialog == nullptr || item == nullptr) return;
  if (auto* size = control<wxSlider>(dialog, ID_OVERLAYS_SIZE))
    size->SetValue(static_cast<int>(std::lround(size->GetMax() * item->width * 0.5)));
  if (auto* rotation = control<wxSlider>(dialog, ID_OVERLAYS_ROTATION))
    rotation->SetValue(static_cast<int>(std::lround(rotation->GetMax() * item->rotation / -180.0)));
  if (auto* opacity = control<wxSlider>(dialog, ID_OVERLAYS_OPACITY))
    opacity->SetValue(static_cast<int>(std::lround(opacity->GetMax() * item->opacity)));
  // Any other type value leaves the type radios as they were.
  if (item->type == ZRSimpleOverlays::kTypeText || item->type == ZRSimpleOverlays::kTypeImageOrVideo) {
    const int id = item->type == ZRSimpleOverlays::kTypeText ? ID_OVERLAYS_TYPE_TEXT : ID_OVERLAYS_TYPE_FILE;
    if (auto* radio = control<wxRadioButton>(dialog, id)) radio->SetValue(true);
  }
  int position = 4;  // free placement shows as the centre
  for (int i = 0; i < 9; ++i)
    if (kPositionAlign[i] == item->align) position = i;
  if (auto* radio = control<wxRadioButton>(dialog, ID_OVERLAYS_POSITION_FIRST + position))
    radio->SetValue(true);
  // ChangeValue, unlike SetValue, sends no text event, so filling the fields does not call back
  // into the handlers.
  if (auto* field = control<wxTextCtrl>(dialog, ID_OVERLAYS_NAME)) field->ChangeValue(wx(item->nametext));
  if (auto* field = control<wxTextCtrl>(dialog, ID_OVERLAYS_FILE)) field->ChangeValue(wx(item->file));
  if (auto* picker = control<wxFontPickerCtrl>(dialog, ID_OVERLAYS_FONT)) {
    const bool italic = item->fontstyle == textStyleItalic || item->fontstyle == textStyleItalicBold;
    const bool bold = item->fontstyle == textStyleBold || item->fontstyle == textStyleItalicBold;
    // A font size of 0 or less is shown as 48 points.
    wxFont font(wxFontInfo(item->fontsize > 0 ? item->fontsize : 48)
                    .FaceName(wx(item->font))
                    .Italic(italic)
                    .Bold(bold)
                    .Underlined(item->fontstyle == textStyleUnderline));
    picker->SetSelectedFont(font);
  }
  if (auto* picker = control<wxColourPickerCtrl>(dialog, ID_OVERLAYS_COLOUR)) {
    // The 0 to 1 channels go back to bytes: 0.502 gives 128.
    picker->SetColour(wxColour(static_cast<unsigned char>(std::lround(item->cr * 255)),
                               static_cast<unsigned char>(std::lround(item->cg * 255)),
                               static_cast<unsigned char>(std::lround(item->cb * 255))));
  }
}

void ShowVideoOverlaysDialog(wxWindow* parent) {
  // The routes are added first so that the new dialog's events reach their handlers.
  addRoutes();
  CCatchEventsDialog dialog(parent, wxID_ANY, "Edit Video Overlays");
  CfgVideoOverlayPageFunc(&dialog, true, true);
  if (auto* save = control<wxButton>(&dialog, ID_OVERLAYS_SAVE)) save->SetLabel("Save as");
  // The pickers' starting font and colours stay in place whenever there is no overlay to load into
  // them.
  if (auto* picker = control<wxFontPickerCtrl>(&dialog, ID_OVERLAYS_FONT)) {
    picker->SetSelectedFont(wxFont(wxFontInfo(48).FaceName("Arial")));
    picker->SetSelectedColour(*wxBLACK);
  }
  if (auto* picker = control<wxColourPickerCtrl>(&dialog, ID_OVERLAYS_COLOUR)) picker->SetColour(*wxWHITE);
  // The third argument is true only when the list holds an overlay; on an empty list the call on
  // the next line changes nothing.
  refreshSimpleOverlays(&dialog, 0, simpleOverlays.getTotalItems() > 0);
  updateOverlayGraphicsDialog(&dialog, 0);
  dialog.Centre(wxBOTH);
  // Blocks until the dialog closes. Nothing runs afterwards, because every edit reached
  // simpleOverlays as it was made.
  runDialogModal(dialog);
}

void showVideoOverlaysDialog(int, int, int, ZRDrawNode*) {
  // Off the main thread the call reposts itself with fixed arguments, watched through a token that
  // lives for the whole process.
  if (!isOnMainThread()) {
    static const ZRLifeToken token;
    runOnMainThread(token.watch(), [] { showVideoOverlaysDialog(0, 0, -1, nullptr); });
    return;
  }
  wxWindow* parent = GetApplicationMainWindow();
  // Without a main window no dialog is shown.
  if (parent == nullptr) return;
  ShowVideoOverlaysDialog(parent);
}

void setOverlayFileChooser(ZROverlayFileChooser chooser) {
  // An empty function brings back the standard file dialogs.
  g_chooser = std::move(chooser);
}
