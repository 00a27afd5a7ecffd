#pragma once
// The generated layouts of the system's dialogs. Each function fills a parent window with its controls
// (every control with its fixed window id, found again later with FindWindow), arranges them in sizers and
// returns the top sizer. With setSizer the sizer becomes the parent's; with fit as well the parent takes
// the sizer's minimum size. A whole dialog is laid out with (dialog, true, true), a notebook page with
// (page, false, true). Labels show as written here: no translation catalogue is installed; code that must
// show language texts overwrites them after the layout has run.
//
// Main thread only, like every toolkit call.

class wxSizer;
class wxWindow;

// The preferences notebook (id 10000) with its six pages: General, Audio Routing, Video, Karaoke, Control,
// Broadcast.
wxSizer* CfgDialogFunc(wxWindow* parent, bool fit, bool setSizer);
wxSizer* CfgGeneralPageFunc(wxWindow* parent, bool fit, bool setSizer);
wxSizer* CfgAudioPageFunc(wxWindow* parent, bool fit, bool setSizer);
wxSizer* CfgVideoPageFunc(wxWindow* parent, bool fit, bool setSizer);
wxSizer* CfgKaraokeDialogFunc(wxWindow* parent, bool fit, bool setSizer);
wxSizer* CfgMidiTimecodePageFunc(wxWindow* parent, bool fit, bool setSizer);
wxSizer* CfgBroadcastPageFunc(wxWindow* parent, bool fit, bool setSizer);

// One row: a choice (id 10101) and an "OK" button (id 5100). The language chooser at start-up and the
// iTunes playlist chooser.
wxSizer* LanguageDialogFunc(wxWindow* parent, bool fit, bool setSizer);

// The tag editor: the group "Filename" (FILE_SIZER) with the read-only path (10075, 410 wide), the group
// "Tag info" (TAG_SIZER) with five rows: Title (10076/10077), Artist (10078/10079), Album (10080/10081)
// with Key (10082, choice 10083 of kTagEditorKeys, 50 wide), Track (10084/10085), Year (10086/10087) and
// Genre (10088/10089), Comment (10090, multi-line 10091); then "Update" (5100, the default) and "Cancel"
// (5101). Each run points FILE_SIZER and TAG_SIZER at its two groups, for the opener to retitle.
class wxStaticBoxSizer;
extern wxStaticBoxSizer* FILE_SIZER;
extern wxStaticBoxSizer* TAG_SIZER;
wxSizer* EditTagDialogFunc(wxWindow* parent, bool fit, bool setSizer);

// The add dialog: the message (10092, centred, 480 wide, "Add files" / "This may take some time") over one
// row of "Add files" (10093), "Add folder" (10094, the default button), "Import iTunes Library" (10095)
// and "Add Playlist" (10096).
wxSizer* AddToListDialogFunc(wxWindow* parent, bool fit, bool setSizer);

// The history's day picker: the toolkit's generic calendar (window name "CalendarCtrl", holidays shown)
// opening at the current date and time, and under it "OK" (5100, the default button) and "None" (5101),
// every item centred with a 5-pixel border. Unlike the other layouts it returns the calendar.
class wxGenericCalendarCtrl;
wxGenericCalendarCtrl* SelectDateDialogFunc2(wxWindow* parent, bool fit, bool setSizer);

// The tempo editor of a deck: "BPM value" label (10097) and field (10098, "000.0"), "Tap Beat" (10099), the
// "Mode" radio box (10100: manual input and three automatic ranges, the first chosen), "OK" (default) and
// "Cancel".
wxSizer* EditDialogFunc(wxWindow* parent, bool fit, bool setSizer);

// The column order of a track table: a hint (10131), the column list (10132, one selection, 14 placeholder
// lines) and "Move Up" (10133) / "Move Down" (10134) beside it.
wxSizer* OrderColumnsDialogFunc(wxWindow* parent, bool fit, bool setSizer);

enum TarvoDialogIds : int {
  ID_TAG_PATH = 10075,
  ID_TAG_TITLE_LABEL = 10076,
  ID_TAG_TITLE = 10077,
  ID_TAG_ARTIST_LABEL = 10078,
  ID_TAG_ARTIST = 10079,
  ID_TAG_ALBUM_LABEL = 10080,
  ID_TAG_ALBUM = 10081,
  ID_TAG_KEY_LABEL = 10082,
  ID_TAG_KEY = 10083,
  ID_TAG_TRACK_LABEL = 10084,
  ID_TAG_TRACK = 10085,
  ID_TAG_YEAR_LABEL = 10086,
  ID_TAG_YEAR = 10087,
  ID_TAG_GENRE_LABEL = 10088,
  ID_TAG_GENRE = 10089,
  ID_TAG_COMMENT_LABEL = 10090,
  ID_TAG_COMMENT = 10091,
  ID_TAG_UPDATE = 5100,
  ID_TAG_CANCEL = 5101,
  ID_ADD_MESSAGE = 10092,
  ID_ADD_FILES = 10093,
  ID_ADD_FOLDER = 10094,
  ID_ADD_ITUNES = 10095,
  ID_ADD_LIST = 10096,
  ID_DATE_OK = 5100,
  ID_DATE_NONE = 5101,
  ID_BPM_LABEL = 10097,
  ID_BPM_VALUE = 10098,
  ID_BPM_TAP = 10099,
  ID_BPM_MODE = 10100,
  ID_COLUMNS_HINT = 10131,
  ID_COLUMNS_LIST = 10132,
  ID_COLUMNS_UP = 10133,
  ID_COLUMNS_DOWN = 10134,
};

// Control ids of the preferences notebook that code addresses.
enum TarvoPreferencesIds : int {
  ID_CFG_NOTEBOOK = 10000,
  ID_CFG_SKIN_CHOICE = 10037,
  ID_CFG_VERSION_TEXT = 10036,
  ID_CFG_AUDIO_DEVICE = 10002,
  ID_CFG_LATENCY_SLIDER = 10004,
  ID_CFG_LATENCY_TEXT = 10005,
  ID_CFG_ASIO_PANEL = 10006,
  ID_CFG_MASTER_FX_NOTE = 10030,
  ID_CFG_AUDIO_DEVICE2 = 10032,
  ID_CFG_MIDI_LIST = 10127,
  ID_CFG_TIMECODE_CHOICE = 10130,
  ID_LANGUAGE_CHOICE = 10101,
};

// The web address the Broadcast page starts with (and the default of its setting).
inline constexpr const char* kBroadcastDefaultWebsite = "https://example.com/";
