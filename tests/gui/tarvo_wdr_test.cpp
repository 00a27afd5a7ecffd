// The generated dialog layouts on their own: the preferences notebook with its six pages as designed and
// the one-row language chooser and the day picker.

#include "gui/tarvo_wdr.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/calctrl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/generic/calctrlg.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "support/display_required.h"
#include "wx_test_app.h"

namespace {

template <typename T>
T* find(wxWindow& dialog, int id) {
  // FindWindow searches the dialog and its descendants by id. dynamic_cast yields null both when
  // no window has the id and when the window has another type, so each ASSERT_NE on a result
  // covers both cases.
  return dynamic_cast<T*>(dialog.FindWindow(id));
}

}  // namespace

TEST(PreferencesLayout, SixPagesWithTheirControlsAsDesigned) {
  // ensureWxApp starts the toolkit at most once per process. Without a running toolkit no window
  // can be created, so the test is skipped instead of failed.
  if (!orvel_test::ensureWxApp()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display";
  wxDialog dialog(nullptr, wxID_ANY, "Preferences");
  // The sizer returned by CfgDialogFunc must be the same one installed on the dialog.
  wxSizer* top = CfgDialogFunc(&dialog, true, true);
  EXPECT_EQ(dialog.GetSizer(), top);

  auto* notebook = find<wxNotebook>(dialog, ID_CFG_NOTEBOOK);
  ASSERT_NE(notebook, nullptr);
  const char* titles[] = {"General", "Audio Routing", "Video", "Karaoke", "Control", "Broadcast"};
  // Asserting the count first stops the test before the title loop could ask GetPageText for a
  // page past the last one.
  ASSERT_EQ(notebook->GetPageCount(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(notebook->GetPageText(i), titles[i]);

  // A few controls of every page, with their initial contents.
  ASSERT_NE(find<wxChoice>(dialog, ID_CFG_SKIN_CHOICE), nullptr);
  EXPECT_EQ(find<wxChoice>(dialog, ID_CFG_SKIN_CHOICE)->GetCount(), 2u);
  auto* fade = find<wxSlider>(dialog, 10055);
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->GetMin(), 10);
  EXPECT_EQ(fade->GetMax(), 200);
  EXPECT_EQ(fade->GetValue(), 100);
  EXPECT_EQ(find<wxStaticText>(dialog, 10065)->GetLabelText(), "LowPass & HighPass");
  EXPECT_EQ(find<wxSlider>(dialog, ID_CFG_LATENCY_SLIDER)->GetMax(), 90);
  // Every second id from 10008 through 10028 is checked, eleven choices in all. Streaming id names
  // the one that is missing.
  for (int id = 10008; id <= 10028; id += 2) EXPECT_NE(find<wxChoice>(dialog, id), nullptr) << id;
  EXPECT_NE(find<wxButton>(dialog, ID_CFG_ASIO_PANEL), nullptr);
  EXPECT_NE(find<wxCheckBox>(dialog, 10167), nullptr);
  EXPECT_EQ(find<wxSlider>(dialog, 10213)->GetValue(), 127);
  EXPECT_EQ(find<wxStaticText>(dialog, 10211)->GetLabel(), "3 singers");
  EXPECT_NE(dialog.FindWindow(ID_CFG_MIDI_LIST), nullptr);
  EXPECT_EQ(find<wxChoice>(dialog, 10160)->GetCount(), 5u);
  EXPECT_TRUE(find<wxCheckBox>(dialog, 10166)->GetValue());
  // HasFlag reads the window style, so this passes only when the field was created with
  // wxTE_PASSWORD.
  EXPECT_TRUE(find<wxTextCtrl>(dialog, 10157)->HasFlag(wxTE_PASSWORD));
  EXPECT_EQ(find<wxTextCtrl>(dialog, 10164)->GetValue(), kBroadcastDefaultWebsite);
  // The dialog takes the size its contents need.
  EXPECT_GE(dialog.GetClientSize().GetWidth(), notebook->GetBestSize().GetWidth());
}

TEST(LanguageChooserLayout, OneChoiceAndOK) {
  if (!orvel_test::ensureWxApp()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display";
  wxDialog dialog(nullptr, wxID_ANY, "Orvel");
  LanguageDialogFunc(&dialog, true, true);
  auto* choice = find<wxChoice>(dialog, ID_LANGUAGE_CHOICE);
  ASSERT_NE(choice, nullptr);
  // The chooser is created with no entries.
  EXPECT_EQ(choice->GetCount(), 0u);
  auto* ok = find<wxButton>(dialog, wxID_OK);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->GetLabel(), "OK");
  // A null result for wxID_CANCEL means the dialog offers OK alone.
  EXPECT_EQ(dialog.FindWindow(wxID_CANCEL), nullptr);
}

// The day picker returns its calendar, opened at the current date and time, with OK (the default) and
// None under it.
TEST(SelectDateLayout, TheCalendarAtTheCurrentInstantWithOKAndNone) {
  if (!orvel_test::ensureWxApp()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display";
  wxDialog dialog(nullptr, wxID_ANY, "Select date");
  // The timestamps before and after bracket the call, so the date the calendar takes during the
  // call must lie between them.
  const wxDateTime before = wxDateTime::Now();
  wxGenericCalendarCtrl* calendar = SelectDateDialogFunc2(&dialog, true, true);
  const wxDateTime after = wxDateTime::Now();
  ASSERT_NE(calendar, nullptr);
  EXPECT_NE(dialog.GetSizer(), nullptr);
  EXPECT_EQ(calendar->GetName(), "CalendarCtrl");
  EXPECT_TRUE(calendar->HasFlag(wxCAL_SHOW_HOLIDAYS));
  const wxDateTime shown = calendar->GetDate();
  EXPECT_TRUE(shown.IsValid());
  // GetTicks counts whole seconds, and the minus one allows for that rounding. A calendar set to
  // today's midnight would fall before this bound by the time elapsed since midnight.
  EXPECT_GE(shown.GetTicks(), before.GetTicks() - 1) << "not today's midnight but the current time";
  EXPECT_LE(shown.GetTicks(), after.GetTicks());
  auto* ok = find<wxButton>(dialog, ID_DATE_OK);
  auto* none = find<wxButton>(dialog, ID_DATE_NONE);
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(ok->GetLabel(), "OK");
  EXPECT_EQ(none->GetLabel(), "None");
  // OK must be the dialog's default item, the button that Enter activates.
  EXPECT_EQ(dialog.GetDefaultItem(), ok);
}

// The tag editor's form: its groups in FILE_SIZER and TAG_SIZER, the fields by their ids, the key choice
// of 25 entries 50 wide, and Update (the stock OK id) the default button.
TEST(TagEditorLayout, GroupsFieldsAndTheKeyChoice) {
  if (!orvel_test::ensureWxApp()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display";
  // FILE_SIZER and TAG_SIZER are globals that EditTagDialogFunc assigns. Clearing them first makes
  // the ASSERT_NE checks prove that this call set them, rather than an earlier test.
  FILE_SIZER = nullptr;
  TAG_SIZER = nullptr;
  wxDialog dialog(nullptr, wxID_ANY, "Tag info");
  wxSizer* top = EditTagDialogFunc(&dialog, true, true);
  EXPECT_EQ(dialog.GetSizer(), top);
  ASSERT_NE(FILE_SIZER, nullptr);
  ASSERT_NE(TAG_SIZER, nullptr);
  EXPECT_EQ(FILE_SIZER->GetStaticBox()->GetLabel(), "Filename");
  EXPECT_EQ(TAG_SIZER->GetStaticBox()->GetLabel(), "Tag info");
  auto* path = find<wxTextCtrl>(dialog, ID_TAG_PATH);
  ASSERT_NE(path, nullptr);
  EXPECT_FALSE(path->IsEditable());
  // Each row pairs a label id with its field id and the expected label text. The loop checks that
  // the label exists, that its text matches, and that the field is a text control.
  const struct {
    int label, field;
    const char* text;
  } rows[] = {
      {ID_TAG_TITLE_LABEL, ID_TAG_TITLE, "Title"},      {ID_TAG_ARTIST_LABEL, ID_TAG_ARTIST, "Artist"},
      {ID_TAG_ALBUM_LABEL, ID_TAG_ALBUM, "Album"},      {ID_TAG_TRACK_LABEL, ID_TAG_TRACK, "Track"},
      {ID_TAG_YEAR_LABEL, ID_TAG_YEAR, "Year"},         {ID_TAG_GENRE_LABEL, ID_TAG_GENRE, "Genre"},
      {ID_TAG_COMMENT_LABEL, ID_TAG_COMMENT, "Comment"}};
  for (const auto& r : rows) {
    ASSERT_NE(find<wxStaticText>(dialog, r.label), nullptr) << r.text;
    EXPECT_EQ(find<wxStaticText>(dialog, r.label)->GetLabel(), r.text);
    EXPECT_NE(find<wxTextCtrl>(dialog, r.field), nullptr) << r.text;
  }
  EXPECT_TRUE(find<wxTextCtrl>(dialog, ID_TAG_COMMENT)->IsMultiLine());
  auto* key = find<wxChoice>(dialog, ID_TAG_KEY);
  ASSERT_NE(key, nullptr);
  // Asserting the count of 25 guards the GetString(24) call below, which reads the last entry.
  ASSERT_EQ(key->GetCount(), 25u);
  EXPECT_EQ(key->GetString(0), "--");
  EXPECT_EQ(key->GetString(1), "11/A");
  EXPECT_EQ(key->GetString(24), "01m/Abm");
  // GetSize gives the width in pixels, so the choice must be exactly 50 wide.
  EXPECT_EQ(key->GetSize().GetWidth(), 50);
  auto* update = find<wxButton>(dialog, wxID_OK);
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(update->GetLabel(), "Update");
  // The button labelled Update carries wxID_OK and must be the dialog's default item.
  EXPECT_EQ(dialog.GetDefaultItem(), update);
  ASSERT_NE(find<wxButton>(dialog, wxID_CANCEL), nullptr);
  EXPECT_EQ(find<wxButton>(dialog, wxID_CANCEL)->GetLabel(), "Cancel");
}
