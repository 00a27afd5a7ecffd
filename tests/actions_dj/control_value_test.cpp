// One value per control for every side that shows or moves it: a value, range, caption or switched state
// set from any side reaches every other side's view once and never comes back to the side that set it.

#include "actions_dj/control_value.h"

#include <gtest/gtest.h>

#include <limits>

#include "common/action_ids.h"

namespace {

constexpr ZRControlSide kSides[] = {ZRControlSide::Engine, ZRControlSide::Slider, ZRControlSide::Text,
                                    ZRControlSide::Midi,   ZRControlSide::Script, ZRControlSide::Action};

// Each side's view counts what it is handed and writes it straight back, as a slider whose change slot
// runs when it is moved would: that write is its echo.
struct EchoingViews {
  explicit EchoingViews(ZRControlValue& c) : control(c) {
    for (ZRControlSide side : kSides) {
      control.watch(side, [this, side](const ZRControlValue& v, int changes) {
        ++handed[static_cast<int>(side)];
        if (changes & ZRControlChangeValue) control.set(v.value() + 1000, side);
        if (changes & ZRControlChangeCaption) control.setCaption(ZRString("echo"), side);
        if (changes & ZRControlChangeSwitched) control.setSwitched(!v.switched(), side);
        if (changes & ZRControlChangeRange) control.setRange(0, 1, side);
      });
    }
  }
  ~EchoingViews() {
    for (ZRControlSide side : kSides) control.watch(side, {});
  }
  ZRControlValue& control;
  int handed[kControlSideCount] = {};
};

struct Write {
  const char* what;
  void (*apply)(ZRControlValue&, ZRControlSide);
  void (*check)(const ZRControlValue&);
};

const Write kWrites[] = {
    {"value", [](ZRControlValue& c, ZRControlSide s) { c.set(-300, s); },
     [](const ZRControlValue& c) { EXPECT_EQ(c.value(), -300); }},
    {"caption", [](ZRControlValue& c, ZRControlSide s) { c.setCaption(ZRString("3.00%"), s); },
     [](const ZRControlValue& c) { EXPECT_EQ(c.caption().utf8(), "3.00%"); }},
    {"switched", [](ZRControlValue& c, ZRControlSide s) { c.setSwitched(true, s); },
     [](const ZRControlValue& c) { EXPECT_TRUE(c.switched()); }},
    {"range", [](ZRControlValue& c, ZRControlSide s) { c.setRange(-400, 400, s); },
     [](const ZRControlValue& c) {
       EXPECT_EQ(c.minimum(), -400);
       EXPECT_EQ(c.maximum(), 400);
     }},
};

TEST(ControlValue, EveryWriteReachesEveryOtherViewOnceAndNeverItsOwn) {
  ZRControlValue& control = *controlValue(ACT_deck_pitch_key, -1);
  for (const Write& write : kWrites) {
    for (ZRControlSide from : kSides) {
      SCOPED_TRACE(testing::Message() << write.what << " from side " << static_cast<int>(from));
      control.set(0, ZRControlSide::Action);
      control.setSwitched(false, ZRControlSide::Action);
      control.setRange(-1600, 1600, ZRControlSide::Action);
      EchoingViews views(control);
      write.apply(control, from);
      for (ZRControlSide side : kSides)
        EXPECT_EQ(views.handed[static_cast<int>(side)], side == from ? 0 : 1)
            << "view " << static_cast<int>(side);
      write.check(control);
    }
  }
}

TEST(ControlValue, ARangeBringsTheValueInsideAndAControllerSpreadsOverIt) {
  ZRControlValue& control = *controlValue(ACT_deck_pitch_key, 0);
  EXPECT_EQ(control.clamped(123456), 123456) << "no range yet";
  EXPECT_EQ(control.positionOfControllerValue(99), 99) << "no range yet";
  control.set(3000, ZRControlSide::Engine);
  control.setRange(-1600, 1600, ZRControlSide::Action);
  EXPECT_EQ(control.value(), 1600);
  control.set(-5000, ZRControlSide::Engine);
  EXPECT_EQ(control.value(), -5000) << "a value set outright is kept";
  const struct { int data, position; } moves[] = {{0, -1600}, {63, 0}, {64, 0}, {127, 1600}, {32, -794}};
  for (const auto& m : moves) EXPECT_EQ(control.positionOfControllerValue(m.data), m.position) << m.data;
  EXPECT_EQ(controlValue(ACT_deck_pitch, 2), nullptr);
  EXPECT_EQ(controlValue(-1, 0), nullptr);
  EXPECT_EQ(controlValue(ACT_deck_pitch, 1), controlValue(ACT_deck_pitch, 1));
}

// A meter's level as its control holds it: thousandths of a dB, bounded, the bottom for no number (a
// silent channel's level may come as minus infinity, which has no whole number).
TEST(ControlValue, AMetersLevelIsHeldInThousandthsOfADecibelWithinBounds) {
  const struct {
    float dB;
    int level;
  } rows[] = {{-3.5f, -3500},
              {0.0f, 0},
              {-320.0f, -320000},
              {-std::numeric_limits<float>::infinity(), -1000000},
              {std::numeric_limits<float>::infinity(), 1000000},
              {std::numeric_limits<float>::quiet_NaN(), -1000000}};
  for (const auto& r : rows) {
    EXPECT_EQ(levelOfDecibels(r.dB), r.level) << r.dB;
    EXPECT_FLOAT_EQ(decibelsOfLevel(r.level), static_cast<float>(r.level) / 1000.0f);
  }
}

}  // namespace
