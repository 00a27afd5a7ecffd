// The picture message window: the picture from the resources' images folder, or the message text in a plain
// frame when there is none; shown without waiting.

#include "gui/zr_image_frame.h"

#include <gtest/gtest.h>
#include <wx/stattext.h>

#include <filesystem>

#include "common/zr_files_platform.h"
#include "gui/zr_info_window.h"
#include "support/display_required.h"
#include "support/image_fixtures.h"
#include "support/log_capture.h"
#include "support/test_support.h"
#include "wx_test_app.h"

namespace {

class PictureMessage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!orvel_test::ensureWxApp()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display";
    // As the application does at start-up, once.
    static const bool handlers = (wxInitAllImageHandlers(), true);
    (void)handlers;
    std::filesystem::create_directories(resources.file("images"));
    SetResourcesDirOverride_Apple(resources.path().c_str());
  }
  void TearDown() override { SetResourcesDirOverride_Apple(nullptr); }
  orvel_test::TempDir resources;
};

}  // namespace

// A 120 x 80 picture should give the window exactly that client size. The window should also be a
// ZRImageFrame, shown at once, stay on top and keep the window type 1 it was given.
TEST_F(PictureMessage, ThePictureSetsTheWindowsSize) {
  orvel_test::writeFile(resources.file("images/loading.png"),
                        orvel_test::encodePng(orvel_test::solidPicture(120, 80, 10, 20, 30), false));
  wxFrame* frame = showSpecialMessageWindow("Loading...", "Loading database and settings. Please wait.",
                                            "loading.png", 1, true, nullptr);
  ASSERT_NE(frame, nullptr);
  // The dynamic_cast tells the picture window apart from the plain text frame used when the
  // picture is missing.
  auto* picture = dynamic_cast<ZRImageFrame*>(frame);
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(frame->IsShown());
  EXPECT_EQ(frame->GetTitle(), "Loading...");
  EXPECT_EQ(picture->windowType, 1);
  EXPECT_TRUE(picture->bitmap.IsOk());
  EXPECT_EQ(picture->bitmap.GetWidth(), 120);
  EXPECT_EQ(frame->GetClientSize(), wxSize(120, 80));
  EXPECT_TRUE(frame->HasFlag(wxSTAY_ON_TOP));
  // Close(false) sends a close event the handler may veto, so each test closes its window the way
  // a user would.
  frame->Close(false);
}

// No saving.png is written, so the fallback frame is built. Its text sits 32 points from the
// top-left and the client size is the text plus 64 each way, so a 300 x 20 text gives 364 x 84.
TEST_F(PictureMessage, WithoutThePictureTheTextIsShown) {
  wxFrame* frame = showSpecialMessageWindow("Saving...", "Saving database and settings. Please wait.",
                                            "saving.png", 2, true, nullptr);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(dynamic_cast<ZRImageFrame*>(frame), nullptr);
  EXPECT_EQ(frame->GetName(), "frame");
  EXPECT_TRUE(frame->IsShown());
  wxStaticText* text = nullptr;
  // The static text is a grandchild of the frame, so two levels are searched and the last match is
  // kept.
  for (wxWindow* child : frame->GetChildren()) {
    for (wxWindow* grandChild : child->GetChildren()) {
      if (auto* t = dynamic_cast<wxStaticText*>(grandChild)) text = t;
    }
  }
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetLabel(), "Saving database and settings. Please wait.");
  EXPECT_EQ(text->GetPosition(), wxPoint(32, 32));
  EXPECT_EQ(frame->GetClientSize(), text->GetSize() + wxSize(64, 64));
  EXPECT_GT(text->GetFont().GetPointSize(), wxNORMAL_FONT->GetPointSize());
  frame->Close(false);
}

// A file that exists but is not a picture still gives a ZRImageFrame, with an invalid bitmap and
// exactly one logged error.
TEST_F(PictureMessage, AnUnreadablePictureIsLoggedAndLeavesAnEmptyWindow) {
  orvel_test::writeFile(resources.file("images/loading.png"), "not a picture");
  orvel_test::LogCapture log;
  wxFrame* frame = showSpecialMessageWindow("Loading...", "text", "loading.png", 1, true, nullptr);
  auto* picture = dynamic_cast<ZRImageFrame*>(frame);
  ASSERT_NE(picture, nullptr);
  EXPECT_FALSE(picture->bitmap.IsOk());
  EXPECT_EQ(log.count("error: loading image in ZRImageWindow"), 1);
  frame->Close(false);
}

// Which file a picture window loads on a screen of each backing scale: the "@2x" twin only on a
// double-resolution screen and only when it exists; without it the plain picture, never nothing.
TEST_F(PictureMessage, TheHighResolutionTwinIsUsedWhenItExistsElseThePlainPicture) {
  const std::string plain = resources.file("images/loading.png");
  const std::string twin = resources.file("images/loading@2x.png");
  orvel_test::writeFile(plain, orvel_test::encodePng(orvel_test::solidPicture(4, 2, 1, 2, 3), false));
  // Each case gives whether the twin exists, the screen scale, the file expected and the scale it
  // is drawn at. A 1.5 scale with the twin present still gets the plain picture at 1.0.
  struct Case {
    bool twinExists;
    double scale;
    std::string path;
    double drawnAt;
  };
  for (const Case& c :
       {Case{false, 1.0, plain, 1.0}, Case{false, 2.0, plain, 1.0}, Case{true, 1.0, plain, 1.0},
        Case{true, 1.5, plain, 1.0}, Case{true, 2.0, twin, 2.0}}) {
    // The twin is removed at the start of each case so one case's file cannot leak into the next.
    // Removing a missing file is not an error.
    std::filesystem::remove(twin);
    if (c.twinExists)
      orvel_test::writeFile(twin, orvel_test::encodePng(orvel_test::solidPicture(8, 4, 1, 2, 3), false));
    const ZRPictureForScale chosen = pictureForScale(wxString::FromUTF8(plain), c.scale);
    // The streamed text names the failing case, since all five share one test.
    EXPECT_EQ(std::string(chosen.path.utf8_str()), c.path) << "twin " << c.twinExists << " scale " << c.scale;
    EXPECT_EQ(chosen.scale, c.drawnAt) << "twin " << c.twinExists << " scale " << c.scale;
  }
}
