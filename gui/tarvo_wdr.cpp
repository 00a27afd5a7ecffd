/*
 * Builds the program's dialog layouts with wxWidgets sizers: the tabbed configuration dialog and
 * its six pages, plus the language, tag editor, add-files, date picker, BPM and column order
 * dialogs. Each layout function takes a parent, fit and setSizer. It creates its controls as
 * children of the parent, nests them in box sizers, and passes the top sizer to finish. The
 * configuration dialog builds each page on its own panel through page, which asks for the sizer to
 * be set but not fitted. The tag editor leaves its two group sizers in globals, and the date
 * picker returns its calendar instead of a sizer.
 */
#include "gui/tarvo_wdr.h"

#include <wx/button.h>
#include <wx/calctrl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/generic/calctrlg.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <initializer_list>

#include "common/tag_editor_keys.h"

// The forms' OK and Cancel are the toolkit's stock ids, which end a modal dialog by themselves.
static_assert(int{ID_TAG_UPDATE} == int{wxID_OK} && int{ID_TAG_CANCEL} == int{wxID_CANCEL} &&
              int{ID_DATE_OK} == int{wxID_OK} && int{ID_DATE_NONE} == int{wxID_CANCEL});

namespace {

// Every layout ends the same way: the sizer becomes the parent's, and with fit the parent takes its size.
wxSizer* finish(wxWindow* parent, wxSizer* top, bool fit, bool setSizer) {
  // With setSizer false nothing is attached and fit is ignored; the caller only gets the sizer
  // back to nest in a layout of its own. SetSizer must come before SetSizeHints, which takes the
  // window's minimum and size from the sizer now owning it.
  if (setSizer) {
    parent->SetSizer(top);
    if (fit) top->SetSizeHints(parent);
  }
  return top;
}

// The closing row of a form: the stock OK button (the default) with its label, and Cancel, centred.
void addOkCancelRow(wxWindow* parent, wxSizer* top, const char* okLabel) {
  // The buttons use the stock ids, so in a modal dialog OK ends it with wxID_OK and Cancel with
  // wxID_CANCEL without any handler.
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(parent, wxID_OK, okLabel);
  // The default button is the one Enter presses.
  ok->SetDefault();
  buttons->Add(ok, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  buttons->Add(new wxButton(parent, wxID_CANCEL, "Cancel"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  top->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
}

// A width of -1 leaves the width to the toolkit; the height is always the default. Labels are read
// as UTF-8, so non-ASCII text must be given in that encoding.
wxStaticText* text(wxWindow* parent, int id, const char* label, int width = -1, long style = 0) {
  return new wxStaticText(parent, id, wxString::FromUTF8(label), wxDefaultPosition, wxSize(width, -1), style);
}

// Items become the entries in the order given; no entry is selected here.
wxChoice* choice(wxWindow* parent, int id, int width, std::initializer_list<const char*> items) {
  wxArrayString strings;
  for (const char* item : items) strings.Add(wxString::FromUTF8(item));
  return new wxChoice(parent, id, wxDefaultPosition, wxSize(width, -1), strings);
}

// Every slider is 80 pixels wide, whatever its range; the value passed in is where it starts.
wxSlider* slider(wxWindow* parent, int id, int value, int minimum, int maximum) {
  return new wxSlider(parent, id, value, minimum, maximum, wxDefaultPosition, wxSize(80, -1),
                      wxSL_HORIZONTAL);
}

wxCheckBox* checkBox(wxWindow* parent, int id, const char* label) {
  return new wxCheckBox(parent, id, wxString::FromUTF8(label));
}

// The value is the initial text; style flags such as wxTE_READONLY or wxTE_PASSWORD pass straight
// through.
wxTextCtrl* field(wxWindow* parent, int id, const char* value, int width, long style = 0) {
  return new wxTextCtrl(parent, id, wxString::FromUTF8(value), wxDefaultPosition, wxSize(width, -1), style);
}

// A row of label, slider and value text, centred vertically.
void addSliderRow(wxWindow* parent, wxSizer* column, int labelId, const char* label, int sliderId, int value,
                  int minimum, int maximum, int valueId, const char* valueText, int labelWidth) {
  // The label gets a fixed width, right-aligned, with wxST_NO_AUTORESIZE so later label changes
  // keep that width. With every label at 140 pixels, as on the General page, the sliders start at
  // the same x. The value text is only the initial text; nothing here ties it to the slider.
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(text(parent, labelId, label, labelWidth, wxALIGN_RIGHT | wxST_NO_AUTORESIZE), 0,
           wxALIGN_CENTER_VERTICAL | wxALL, 5);
  row->Add(slider(parent, sliderId, value, minimum, maximum), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  row->Add(text(parent, valueId, valueText), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  column->Add(row, 0, 0, 0);
}

// A row of label and control.
void addRow(wxSizer* column, wxWindow* label, wxWindow* control) {
  // Both widgets must already be children of the window the column belongs to.
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  row->Add(control, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  column->Add(row, 0, 0, 0);
}

// The page's controls are built on a fresh panel owned by the notebook. The layout is called with
// fit false and setSizer true, so the panel gets the sizer, and the notebook, not the panel, sets
// the page size. AddPage with false leaves the first page added as the one shown.
wxSizer* page(wxNotebook* notebook, const char* title, wxSizer* (*layout)(wxWindow*, bool, bool)) {
  auto* panel = new wxPanel(notebook, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
  wxSizer* sizer = layout(panel, false, true);
  notebook->AddPage(panel, wxString::FromUTF8(title), false);
  return sizer;
}

}  // namespace

// Pages are added in tab order, so tab index 0 is General and 5 is Broadcast. The returned page
// sizers are not kept.
wxSizer* CfgDialogFunc(wxWindow* parent, bool fit, bool setSizer) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* notebook = new wxNotebook(parent, ID_CFG_NOTEBOOK, wxDefaultPosition, wxDefaultSize, 0);
  page(notebook, "General", CfgGeneralPageFunc);
  page(notebook, "Audio Routing", CfgAudioPageFunc);
  page(notebook, "Video", CfgVideoPageFunc);
  page(notebook, "Karaoke", CfgKaraokeDialogFunc);
  page(notebook, "Control", CfgMidiTimecodePageFunc);
  page(notebook, "Broadcast", CfgBroadcastPageFunc);
  // Proportion 0 with wxEXPAND: in this vertical sizer the notebook stretches to the full width
  // but keeps its own height. This dialog has no OK or Cancel row of its own.
  top->Add(notebook, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
  return finish(parent, top, fit, setSizer);
}

wxSizer* CfgGeneralPageFunc(wxWindow* parent, bool fit, bool setSizer) {
  auto* top = new wxBoxSizer(wxVERTICAL);

  auto* headline = new wxBoxSizer(wxHORIZONTAL);
  headline->Add(text(parent, 10035, "Select User Interface (skin)", 390, wxST_NO_AUTORESIZE), 0,
                wxALIGN_CENTER_VERTICAL | wxALL, 5);
  // A fixed right-aligned text; the layout only sets its initial label.
  headline->Add(text(parent, ID_CFG_VERSION_TEXT, "v2.0.0.0", 216, wxALIGN_RIGHT), 0,
                wxALIGN_CENTER_VERTICAL | wxALL, 5);
  top->Add(headline, 0, 0, 0);
  // The two entries are placeholders; nothing here fills in the real list.
  top->Add(choice(parent, ID_CFG_SKIN_CHOICE, 450, {"Item1", "Item2"}), 0, wxALL, 5);
  // Adds a 20 by 4 spacer with a 5-pixel border, as a vertical gap. The same call recurs on the
  // other pages.
  top->Add(20, 4, 0, wxALL, 5);

  auto* columns = new wxBoxSizer(wxHORIZONTAL);
  auto* boxes = new wxBoxSizer(wxVERTICAL);
  // One check box per entry, added top to bottom in table order; the ids run from 10038 to 10053
  // with no gaps.
  const struct {
    int id;
    const char* label;
  } checks[] = {
      {10038, "Show Hints (tooltips)"},
      {10039, "Search in the middle of words"},
      {10040, "Reset Deck after Load"},
      {10041, "Reset Pitch after Auto-Mix"},
      {10042, "Use Slow Speed/Pitch Reset"},
      {10043, "Beat-Matching when Auto-Mix"},
      {10044, "Remember Song Equalizer Settings"},
      {10045, "Detect Automatic Gain"},
      {10046, "Detect Musical Key"},
      {10047, "Use Auto-Cueing when loading/Auto-Mixing"},
      {10048, "Use soft sounds for Auto-Cue detection"},
      {10049, "Use Slip mode for looping"},
      {10050, "High-quality Time-stretching"},
      {10051, "Use steady rhythm BPM detection (for sync-lock)"},
      {10052, "Use sync-lock when possible"},
      {10053, "Disable Pulselocker service"},
  };
  for (const auto& check : checks) boxes->Add(checkBox(parent, check.id, check.label), 0, wxALL, 5);
  columns->Add(boxes, 0, wxALL, 5);

  auto* sliders = new wxBoxSizer(wxVERTICAL);
  // Each row gives label id, label, slider id, start, minimum, maximum, value-text id and value
  // text. For example, this slider runs from 10 to 200 and starts at 100, with the text "10.0s"
  // beside it.
  addSliderRow(parent, sliders, 10054, "Auto-Mix Fade Time", 10055, 100, 10, 200, 10056, "10.0s", 140);
  addSliderRow(parent, sliders, 10057, "Auto-Mix Limit Track", 10058, 0, 0, 10, 10059, "no limit", 140);
  addSliderRow(parent, sliders, 10060, "Pitch/Tempo Range", 10061, 3, 1, 6, 10062, "16%", 140);
  // In a wx label "&" marks a mnemonic, so "&&" is needed to show one "&": this row reads "LowPass
  // & HighPass".
  addSliderRow(parent, sliders, 10063, "Cutoff Filter Mode", 10064, 2, 1, 3, 10065, "LowPass && HighPass",
               140);
  addSliderRow(parent, sliders, 10066, "Key Stepper", 10067, 1, 1, 3, 10068, "Quarter semitone", 140);
  addSliderRow(parent, sliders, 10069, "Crossfader Curve", 10070, 50, 0, 100, 10071, "smooth - hard", 140);
  addSliderRow(parent, sliders, 10072, "Sampler Mode", 10073, 0, 0, 2, 10074, "normal", 140);
  columns->Add(sliders, 0, wxALL, 5);
  top->Add(columns, 0, wxALL, 5);
  top->Add(20, 4, 0, wxALL, 5);
  return finish(parent, top, fit, setSizer);
}

wxSizer* CfgAudioPageFunc(wxWindow* parent, bool fit, bool setSizer) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(text(parent, 10001, "Select audio device"), 0, wxALL, 10);

  auto* device = new wxBoxSizer(wxHORIZONTAL);
  device->Add(choice(parent, ID_CFG_AUDIO_DEVICE, 337, {"NO AUDIO OUTPUT"}), 0,
              wxALIGN_CENTER_VERTICAL | wxALL, 5);
  device->Add(text(parent, 10003, "Latency"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  // The latency slider runs from 1 to 90 and starts at 50; the text after it is only a starting
  // label.
  device->Add(slider(parent, ID_CFG_LATENCY_SLIDER, 50, 1, 90), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  device->Add(text(parent, ID_CFG_LATENCY_TEXT, "78.9 ms"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  device->Add(new wxButton(parent, ID_CFG_ASIO_PANEL, "ASIO Panel"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  top->Add(device, 0, 0, 0);

  auto* groups = new wxBoxSizer(wxHORIZONTAL);
  auto* outputs = new wxStaticBoxSizer(new wxStaticBox(parent, -1, "Output routing"), wxVERTICAL);
  const char* outputNames[] = {"Deck A", "Deck B", "Deck C", "Deck D", "Sampler + Mic", "Headphones"};
  // Label ids are odd and choice ids even. Output row i gets 10007 + 2i and 10008 + 2i, so i = 0
  // gives 10007/10008 and i = 5 gives 10017/10018.
  for (int i = 0; i < 6; ++i) {
    addRow(outputs, text(parent, 10007 + 2 * i, outputNames[i]),
           choice(parent, 10008 + 2 * i, 200, {"ChoiceItem"}));
  }
  groups->Add(outputs, 0, wxALL, 5);
  auto* inputs = new wxStaticBoxSizer(new wxStaticBox(parent, -1, "Input routing"), wxVERTICAL);
  const char* inputNames[] = {"Deck A", "Deck B", "Deck C", "Deck D", "Microphone"};
  // The input rows carry on where the outputs stopped. Row i gets 10019 + 2i and 10020 + 2i, so
  // the last, i = 4, uses 10027/10028, and the check box below takes 10029.
  for (int i = 0; i < 5; ++i) {
    addRow(inputs, text(parent, 10019 + 2 * i, inputNames[i]),
           choice(parent, 10020 + 2 * i, 200, {"ChoiceItem"}));
  }
  groups->Add(inputs, 0, wxALL, 5);
  top->Add(groups, 0, wxALL, 5);

  auto* external = new wxBoxSizer(wxHORIZONTAL);
  external->Add(checkBox(parent, 10029, "Disable crossfader/volume faders (external mixer mode)"), 0,
                wxALIGN_CENTER_VERTICAL | wxALL, 5);
  // A fixed-width, right-aligned note beside the check box; this layout only sets its initial
  // text.
  external->Add(text(parent, ID_CFG_MASTER_FX_NOTE, "Current audio settings: master FX can NOT be used", 278,
                     wxALIGN_RIGHT),
                0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  top->Add(external, 0, 0, 0);
  top->Add(20, 4, 0, wxALL, 5);
  top->Add(text(parent, 10031, "Select an additional audio device for previewing / monitoring"), 0, wxALL,
           10);
  top->Add(choice(parent, ID_CFG_AUDIO_DEVICE2, 450, {"ChoiceItem"}), 0, wxALL, 5);
  top->Add(20, 4, 0, wxALL, 5);
  return finish(parent, top, fit, setSizer);
}

wxSizer* CfgVideoPageFunc(wxWindow* parent, bool fit, bool setSizer) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(20, 4, 0, wxALL, 5);
  top->Add(checkBox(parent, 10167, "Enable separate video window"), 0, wxALL, 5);
  top->Add(checkBox(parent, 10168, "Always show shaders on top of everything"), 0, wxALL, 5);
  top->Add(20, 4, 0, wxALL, 5);
  auto* link = new wxStaticBoxSizer(new wxStaticBox(parent, -1, "Link videos to audio tracks"), wxVERTICAL);
  link->Add(checkBox(parent, 10169, "Automatically link videos to audio tracks"), 0, wxALL, 5);
  link->Add(checkBox(parent, 10170, "Use random videos (otherwise use them in their alphabetical order)"), 0,
            wxALL, 5);
  // The path field is read-only, so it cannot be typed into; it shows whatever is set from outside
  // this layout.
  addRow(link, field(parent, 10171, "", 337, wxTE_READONLY),
         new wxButton(parent, 10172, "Choose videos folder"));
  top->Add(link, 0, wxALL, 5);
  top->Add(new wxButton(parent, 10173, "Edit Video Overlays"), 0, wxALL, 5);
  return finish(parent, top, fit, setSizer);
}

wxSizer* CfgKaraokeDialogFunc(wxWindow* parent, bool fit, bool setSizer) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(20, 4, 0, wxALL, 5);
  // Passing -1 for the label width lets each label take its default width, so these sliders do not
  // line up the way the General page's do.
  addSliderRow(parent, top, 10054, "Show next singers list on video output", 10210, 3, 0, 5, 10211,
               "3 singers", -1);
  // This slider starts at its maximum of 127, shown beside it as "100%".
  addSliderRow(parent, top, 10212, "Background music / filler player volume", 10213, 127, 0, 127, 10214,
               "100%", -1);
  top->Add(checkBox(parent, 10215, "Use case/preview player as background music / filler player"), 0, wxALL,
           5);
  top->Add(checkBox(parent, 10216, "Enable next singers list scrolling text on video output"), 0, wxALL, 5);
  top->Add(checkBox(parent, 10217, "Keep singers in rotation, even without songs"), 0, wxALL, 5);
  top->Add(checkBox(parent, 10218, "Disable Gala Tune Karaoke service"), 0, wxALL, 5);
  top->Add(20, 4, 0, wxALL, 5);
  auto* singers =
      new wxStaticBoxSizer(new wxStaticBox(parent, -1, "Karaoke Singers List video output"), wxVERTICAL);
  singers->Add(checkBox(parent, 10219, "Enable custom background (image or video) for Singers List"), 0,
               wxALL, 5);
  addRow(singers, field(parent, 10220, "", 337, wxTE_READONLY),
         new wxButton(parent, 10221, "Choose image or video"));
  top->Add(singers, 0, wxALL, 5);
  return finish(parent, top, fit, setSizer);
}

wxSizer* CfgMidiTimecodePageFunc(wxWindow* parent, bool fit, bool setSizer) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(text(parent, 10125, "Connected external controllers"), 0, wxALL, 10);
  top->Add(text(parent, 10126, "The following MIDI / HID devices are connected and currently in use"), 0,
           wxALL, 5);
  // An empty list box (0 items, no array) that allows several selections; its entries are not
  // filled here.
  top->Add(
      new wxListBox(parent, ID_CFG_MIDI_LIST, wxDefaultPosition, wxSize(480, 160), 0, nullptr, wxLB_MULTIPLE),
      0, wxALL, 5);
  top->Add(checkBox(parent, 10128, "Automatically configure audio for controllers (where possible)"), 0,
           wxALL, 5);
  top->Add(20, 4, 0, wxALL, 5);
  top->Add(text(parent, 10129, "Select the time-coded vinyl/CD engine"), 0, wxALL, 10);
  top->Add(choice(parent, ID_CFG_TIMECODE_CHOICE, 480, {"ChoiceItem"}), 0, wxALL, 5);
  return finish(parent, top, fit, setSizer);
}

wxSizer* CfgBroadcastPageFunc(wxWindow* parent, bool fit, bool setSizer) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(text(parent, 10151, "Select broadcast type", 350, wxST_NO_AUTORESIZE), 0, wxALL, 10);
  auto* type = new wxBoxSizer(wxHORIZONTAL);
  type->Add(choice(parent, 10152, 280, {"Icecast 2"}), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  type->Add(text(parent, 10153, "", 320, wxALIGN_RIGHT | wxST_NO_AUTORESIZE), 0,
            wxALIGN_CENTER_VERTICAL | wxALL, 5);
  top->Add(type, 0, 0, 0);

  auto* columns = new wxBoxSizer(wxHORIZONTAL);
  auto* connection = new wxStaticBoxSizer(new wxStaticBox(parent, -1, "Connection"), wxVERTICAL);
  // One row per entry in the Connection box, in table order. Style is passed to the text field, so
  // only the Password field, with wxTE_PASSWORD, masks its text.
  const struct {
    const char* label;
    int id;
    const char* value;
    long style;
  } fields[] = {
      {"Host", 10154, "localhost", 0},  {"Port", 10155, "8000", 0},
      {"Username", 10156, "source", 0}, {"Password", 10157, "plumbo", wxTE_PASSWORD},
      {"Mount", 10158, "/stream1", 0},
  };
  for (const auto& f : fields) {
    // Every label here is 70 pixels wide and every field 180, so the fields start at the same x.
    addRow(connection, text(parent, 10126, f.label, 70), field(parent, f.id, f.value, 180, f.style));
  }
  // The line is 20 pixels long as made, but wxEXPAND in this vertical box stretches it to the
  // box's width.
  connection->Add(new wxStaticLine(parent, 10112, wxDefaultPosition, wxSize(20, -1), wxLI_HORIZONTAL), 0,
                  wxEXPAND | wxALL, 5);
  // The embedded newline splits the note onto two lines.
  connection->Add(text(parent, 10126,
                       "Note that if you change any settings, in order\nto apply them you need to (re)start "
                       "broadcasting"),
                  0, wxALL, 5);
  columns->Add(connection, 0, wxALL, 5);

  auto* stream = new wxStaticBoxSizer(new wxStaticBox(parent, -1, "Stream"), wxVERTICAL);
  addRow(stream, text(parent, 10126, "Format", 70), choice(parent, 10159, 120, {"Ogg Vorbis"}));
  // Five bitrate entries, none selected here.
  addRow(stream, text(parent, 10126, "Bitrate", 70),
         choice(parent, 10160, 120, {"64 kbps", "96 kbps", "128 kbps", "192 kbps", "384 kbps"}));
  addRow(stream, text(parent, 10126, "Channels", 70), choice(parent, 10161, 120, {"Mono", "Stereo"}));
  addRow(stream, text(parent, 10126, "Name", 70), field(parent, 10162, "stream1", 220));
  addRow(stream, text(parent, 10126, "Description", 70), field(parent, 10163, "Live DJ mixing stream", 220));
  // Unlike the other defaults in this box, the website comes from a constant rather than a
  // literal.
  addRow(stream, text(parent, 10126, "Website", 70), field(parent, 10164, kBroadcastDefaultWebsite, 220));
  addRow(stream, text(parent, 10126, "Genre", 70), field(parent, 10165, "Live", 220));
  // This is the only check box in these layouts that is created checked; every other one starts
  // unchecked.
  auto* metadata = checkBox(parent, 10166, "Update metadata info dynamically");
  metadata->SetValue(true);
  stream->Add(metadata, 0, wxALL, 10);
  columns->Add(stream, 0, wxALL, 5);
  top->Add(columns, 0, wxALL, 5);
  return finish(parent, top, fit, setSizer);
}

wxSizer* LanguageDialogFunc(wxWindow* parent, bool fit, bool setSizer) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // The language choice is created with no entries.
  row->Add(new wxChoice(parent, ID_LANGUAGE_CHOICE, wxDefaultPosition, wxSize(200, -1)), 0,
           wxALIGN_CENTER_VERTICAL | wxALL, 5);
  // The stock OK id ends a modal dialog by itself; this dialog has no Cancel.
  row->Add(new wxButton(parent, wxID_OK, "OK"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  top->Add(row, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 15);
  return finish(parent, top, fit, setSizer);
}

// Both are null until the first EditTagDialogFunc call, and every call replaces them with the new
// dialog's sizers.
wxStaticBoxSizer* FILE_SIZER = nullptr;
wxStaticBoxSizer* TAG_SIZER = nullptr;

wxSizer* EditTagDialogFunc(wxWindow* parent, bool fit, bool setSizer) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* groups = new wxBoxSizer(wxVERTICAL);
  FILE_SIZER = new wxStaticBoxSizer(new wxStaticBox(parent, wxID_ANY, "Filename"), wxHORIZONTAL);
  FILE_SIZER->Add(field(parent, ID_TAG_PATH, "", 410, wxTE_READONLY), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  groups->Add(FILE_SIZER, 0, wxEXPAND | wxALL, 5);
  TAG_SIZER = new wxStaticBoxSizer(new wxStaticBox(parent, wxID_ANY, "Tag info"), wxVERTICAL);
  // First-column labels are 60 pixels wide and left-aligned, so every field in the first column
  // starts at the same x.
  auto first = [parent](int id, const char* label) {
    return text(parent, id, label, 60, wxST_NO_AUTORESIZE);
  };
  // Labels inside a row are 40 pixels wide and right-aligned, so they sit next to the field after
  // them.
  auto inner = [parent](int id, const char* label) {
    return text(parent, id, label, 40, wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
  };
  // Lays the given controls out left to right, each with a 3-pixel border, and adds the row to
  // TAG_SIZER. That global must already be set when the lambda runs.
  auto row = [&](std::initializer_list<wxWindow*> controls) {
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    for (wxWindow* control : controls) line->Add(control, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    TAG_SIZER->Add(line, 0, wxALL, 2);
  };
  row({first(ID_TAG_TITLE_LABEL, "Title"), field(parent, ID_TAG_TITLE, "", 340)});
  row({first(ID_TAG_ARTIST_LABEL, "Artist"), field(parent, ID_TAG_ARTIST, "", 340)});
  wxArrayString keys;
  // The key choice lists the entries of kTagEditorKeys in their order.
  for (const char* key : kTagEditorKeys) keys.Add(wxString::FromUTF8(key));
  row({first(ID_TAG_ALBUM_LABEL, "Album"), field(parent, ID_TAG_ALBUM, "", 230),
       inner(ID_TAG_KEY_LABEL, "Key"),
       new wxChoice(parent, ID_TAG_KEY, wxDefaultPosition, wxSize(50, -1), keys)});
  row({first(ID_TAG_TRACK_LABEL, "Track"), field(parent, ID_TAG_TRACK, "", 50),
       inner(ID_TAG_YEAR_LABEL, "Year"), field(parent, ID_TAG_YEAR, "", 50),
       inner(ID_TAG_GENRE_LABEL, "Genre"), field(parent, ID_TAG_GENRE, "", 120)});
  // The only multi-line field: 340 by 60, so longer comments can wrap.
  row({first(ID_TAG_COMMENT_LABEL, "Comment"),
       new wxTextCtrl(parent, ID_TAG_COMMENT, "", wxDefaultPosition, wxSize(340, 60), wxTE_MULTILINE)});
  groups->Add(TAG_SIZER, 0, wxEXPAND | wxALL, 5);
  // Proportion 1 with wxEXPAND lets the groups take any extra height, so the OK/Cancel row stays
  // at the bottom.
  top->Add(groups, 1, wxEXPAND | wxALL, 0);
  // ID_TAG_UPDATE equals wxID_OK and ID_TAG_CANCEL equals wxID_CANCEL, so Update and Cancel end
  // the modal dialog as OK and Cancel.
  addOkCancelRow(parent, top, "Update");
  return finish(parent, top, fit, setSizer);
}

wxSizer* AddToListDialogFunc(wxWindow* parent, bool fit, bool setSizer) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  // The message is centred inside a fixed 480-pixel width; its "\n" splits it onto two lines.
  top->Add(new wxStaticText(parent, ID_ADD_MESSAGE, "Add files\nThis may take some time", wxDefaultPosition,
                            wxSize(480, -1), wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE),
           0, wxALIGN_CENTER | wxALL, 10);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(parent, ID_ADD_FILES, "Add files"), 0, wxALIGN_CENTER | wxALL, 5);
  // "Add folder", not the first button, is the one Enter presses.
  auto* folder = new wxButton(parent, ID_ADD_FOLDER, "Add folder");
  folder->SetDefault();
  buttons->Add(folder, 0, wxALIGN_CENTER | wxALL, 5);
  buttons->Add(new wxButton(parent, ID_ADD_ITUNES, "Import iTunes Library"), 0, wxALIGN_CENTER | wxALL, 5);
  // Proportion 1 with wxEXPAND: this button takes any spare width in the row.
  buttons->Add(new wxButton(parent, ID_ADD_LIST, "Add Playlist"), 1, wxEXPAND | wxALL, 5);
  top->Add(buttons, 0, wxALIGN_CENTER | wxALL, 5);
  return finish(parent, top, fit, setSizer);
}

wxGenericCalendarCtrl* SelectDateDialogFunc2(wxWindow* parent, bool fit, bool setSizer) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  wxDateTime now = wxDateTime::Now();
  // If the current time reads invalid, the calendar opens on today's date instead.
  if (!now.IsValid()) now = wxDateTime::Today();
  auto* calendar = new wxGenericCalendarCtrl(parent, wxID_ANY, now, wxDefaultPosition, wxDefaultSize,
                                             wxCAL_SHOW_HOLIDAYS, "CalendarCtrl");
  top->Add(calendar, 0, wxALIGN_CENTER | wxALL, 5);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(parent, ID_DATE_OK, "OK");
  ok->SetDefault();
  buttons->Add(ok, 0, wxALIGN_CENTER | wxALL, 5);
  buttons->Add(new wxButton(parent, ID_DATE_NONE, "None"), 0, wxALIGN_CENTER | wxALL, 5);
  top->Add(buttons, 0, wxALIGN_CENTER | wxALL, 5);
  // The sizer is not returned: the caller gets the calendar so it can read the chosen date.
  // ID_DATE_OK and ID_DATE_NONE equal wxID_OK and wxID_CANCEL, so "None" closes the dialog as a
  // cancel.
  finish(parent, top, fit, setSizer);
  return calendar;
}

wxSizer* EditDialogFunc(wxWindow* parent, bool fit, bool setSizer) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* value = new wxBoxSizer(wxHORIZONTAL);
  value->Add(text(parent, ID_BPM_LABEL, "BPM value", 60, wxALIGN_RIGHT | wxST_NO_AUTORESIZE), 0,
             wxALIGN_CENTER_VERTICAL | wxALL, 5);
  // The BPM field starts as "000.0", right-aligned in 50 pixels.
  value->Add(field(parent, ID_BPM_VALUE, "000.0", 50, wxTE_RIGHT), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  top->Add(value, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
  top->Add(new wxButton(parent, ID_BPM_TAP, "Tap Beat", wxDefaultPosition, wxSize(120, -1)), 0,
           wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
  const wxString modes[] = {"Manual input", "Automatic 75-150 BPM", "Automatic <100 BPM",
                            "Automatic >100 BPM"};
  // The count 4 must match the number of entries in modes, which the radio box reads from that
  // array. With one column, the modes are stacked vertically.
  auto* mode = new wxRadioBox(parent, ID_BPM_MODE, "Mode", wxDefaultPosition, wxDefaultSize, 4, modes, 1,
                              wxRA_SPECIFY_COLS);
  // The dialog opens on "Manual input".
  mode->SetSelection(0);
  top->Add(mode, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
  addOkCancelRow(parent, top, "OK");
  return finish(parent, top, fit, setSizer);
}

wxSizer* OrderColumnsDialogFunc(wxWindow* parent, bool fit, bool setSizer) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(text(parent, ID_COLUMNS_HINT, "Select column and move up or down"), 0, wxALL, 5);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  wxArrayString placeholders;
  // Fourteen placeholder "Item" entries give the list its starting contents; nothing here fills in
  // the real column names.
  for (int i = 0; i < 14; ++i) placeholders.Add("Item");
  // Single selection, so Move Up and Move Down always act on one entry at most.
  row->Add(
      new wxListBox(parent, ID_COLUMNS_LIST, wxDefaultPosition, wxSize(140, 220), placeholders, wxLB_SINGLE),
      0, wxALL, 5);
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  buttons->Add(new wxButton(parent, ID_COLUMNS_UP, "Move Up"), 0, wxALL, 5);
  buttons->Add(new wxButton(parent, ID_COLUMNS_DOWN, "Move Down"), 0, wxALL, 5);
  row->Add(buttons, 0, wxALL, 0);
  top->Add(row, 0, wxALL, 5);
  return finish(parent, top, fit, setSizer);
}
