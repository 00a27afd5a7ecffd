// The shipped skins reach what the bindings bind: every bound control (action and deck) has an element in
// one of the shipped skins (the default skin and its pages, each a whole skin that differs from the others
// in the area its page tabs switch), or belongs to a group of alternatives of one feature (skins of
// different styles place one of them) of which a skin places one, or is listed below as left out for a
// reason, or as not placed yet. Both lists may only shrink: a row placed since is reported, so the lists
// stay the skins' true gap. Likewise every control class has an element in a shipped skin, or is left out
// with its reason.

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/action_vocabulary.h"
#include "engine_nodes_fixture.h"
#include "support/test_support.h"

namespace orvel_test {
namespace {

using Row = std::pair<std::string, int>;  // action, deck (-1 global)

// The (action, deck) pairs one skin file places, and the element tags it uses.
void placedInSkin(const std::string& path, std::set<Row>& placed, std::set<std::string>& tags) {
  xmlDoc* doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
  if (doc == nullptr) return;
  std::vector<xmlNode*> todo = {xmlDocGetRootElement(doc)};
  while (!todo.empty()) {
    xmlNode* n = todo.back();
    todo.pop_back();
    for (xmlNode* c = n->children; c != nullptr; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      todo.push_back(c);
      tags.insert(reinterpret_cast<const char*>(c->name));
      xmlChar* action = xmlGetProp(c, BAD_CAST "action");
      xmlChar* deck = xmlGetProp(c, BAD_CAST "deck");
      if (action != nullptr) {
        placed.insert({reinterpret_cast<const char*>(action),
                       deck != nullptr ? std::atoi(reinterpret_cast<const char*>(deck)) : -1});
      }
      xmlFree(action);
      xmlFree(deck);
    }
  }
  xmlFreeDoc(doc);
}

// The (action, deck) pairs the shipped skins place, and how many skin files there are; tags, when given,
// receives the element tags they use.
std::set<Row> placedInShippedSkins(int& files, std::set<std::string>* tags = nullptr) {
  std::set<Row> placed;
  std::set<std::string> used;
  files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(sourceFile("resources/skins"))) {
    if (entry.path().extension() != ".xml") continue;
    placedInSkin(entry.path().string(), placed, used);
    ++files;
  }
  if (tags != nullptr) *tags = used;
  return placed;
}

// Alternatives of one feature: the same function under a second name for skins with two of a control,
// or one feature offered in two styles. Per-deck names stand for both decks.
const std::vector<std::vector<std::string>> kAlternatives = {
    {"minimize", "minimize2"},
    {"maximize", "maximize2"},
    {"close", "close2"},
    {"about", "about2"},
    {"cfg", "cfg2"},
    {"autodj", "autodj2"},
    {"deck_sync", "deck_sync2"},
    {"lock_crossfaders", "lock_crossfaders_alt"},
    {"sd_deck", "sd_deck_alt"},
    // Play: the play button with its ring, or a plain play/pause, or cue-and-play.
    {"deck_playlive", "deck_play_pause", "deck_cue_play"},
    // The video window: its button, the karaoke button and the video preview all show it.
    {"enable_video", "enable_karaoke", "video_preview"},
    // The deck's song: title and artist apart, or together in one line.
    {"deck_titlename", "deck_songname"},
    // The video crossfader under two names.
    {"cf_video", "cf_video_alt"},
    // An effect's amount and parameters: the knobs of the deck's effect slots, which drive whichever
    // effect the slot shows, or one knob per effect.
    {"deck_fx1_drywet", "deck_fx2_drywet", "deck_fx_pan_drywet", "deck_fx_flanger_drywet",
     "deck_fx_reverb_drywet", "deck_fx_echo_drywet", "deck_fx_delay_drywet", "deck_fx_beatwaw_drywet",
     "deck_fx_cutofflp_drywet", "deck_fx_cutoffhp_drywet", "deck_fx_bitcrusher_drywet",
     "deck_fx_tremolo_drywet"},
    {"deck_fx1_param1", "deck_fx2_param1", "deck_fx_pan_param1", "deck_fx_flanger_param1",
     "deck_fx_reverb_param1", "deck_fx_echo_param1", "deck_fx_delay_param1", "deck_fx_beatwaw_param1",
     "deck_fx_cutofflp_param1", "deck_fx_cutoffhp_param1", "deck_fx_bitcrusher_param1",
     "deck_fx_tremolo_param1"},
    {"deck_fx1_param2", "deck_fx2_param2", "deck_fx_pan_param2", "deck_fx_flanger_param2",
     "deck_fx_reverb_param2", "deck_fx_echo_param2", "deck_fx_delay_param2", "deck_fx_beatwaw_param2",
     "deck_fx_cutofflp_param2", "deck_fx_cutoffhp_param2", "deck_fx_bitcrusher_param2",
     "deck_fx_tremolo_param2"},
};

// Bound rows that no skin of this style places, with the reason. A name without a deck stands for both
// decks of a per-deck action.
const std::map<std::string, std::vector<std::string>> kLeftOut = {
    {"pad modes that write a log line and do nothing else",
     {"deck_slicecue_1",     "deck_slicecue_2",     "deck_slicecue_3",     "deck_slicecue_4",
      "deck_slicecue_5",     "deck_slicecue_6",     "deck_slicecue_7",     "deck_slicecue_8",
      "deck_sliceloopcue_1", "deck_sliceloopcue_2", "deck_sliceloopcue_3", "deck_sliceloopcue_4",
      "deck_sliceloopcue_5", "deck_sliceloopcue_6", "deck_sliceloopcue_7", "deck_sliceloopcue_8",
      "deck_loopcue_1",      "deck_loopcue_2",      "deck_loopcue_3",      "deck_loopcue_4",
      "deck_loopcue_5",      "deck_loopcue_6",      "deck_loopcue_7",      "deck_loopcue_8",
      "deck_looproll_1",     "deck_looproll_2",     "deck_looproll_3",     "deck_looproll_4",
      "deck_looproll_5",     "deck_looproll_6",     "deck_looproll_7",     "deck_looproll_8",
      "deck_pitchcue_1",     "deck_pitchcue_2",     "deck_pitchcue_3",     "deck_pitchcue_4",
      "deck_pitchcue_5",     "deck_pitchcue_6",     "deck_pitchcue_7",     "deck_pitchcue_8"}},
    {"tab buttons of skins without an effects or sampler page: they only tell the user to change to the "
     "default skin",
     {"fx_sel", "fx_add", "fx_master_sel", "fx_master_add", "fx_mic_sel", "fx_mic_add", "fx_samples_sel"}},
    {"the list tab's action does nothing", {"playlist_sel"}},
    {"the sampler slot's drop-down does nothing",
     {"dropdown_sampler1", "dropdown_sampler2", "dropdown_sampler3", "dropdown_sampler4", "dropdown_sampler5",
      "dropdown_sampler6", "dropdown_sampler7", "dropdown_sampler8"}},
};

// Control classes (by element tag) that no shipped skin places, with the reason.
const std::map<std::string, std::string> kClassesLeftOut = {
    {"dropzone", "no node is made for a drop zone element"},
    {"flow", "no node is made for a flow element"},
    {"waveform", "nothing hands the whole-track overview its data, so it would stay empty"},
    {"seqpos",
     "no action has this type: a sequencer strip is an element of the skin's own script, which gets no "
     "bindings, and no operation sets its cursor, so its cells would drive and show nothing"},
    {"grid",
     "no action has this type: a grid is an element of the skin's own script, whose clicks reach only that "
     "script's own function, and nothing of the system gives a grid something to show"},
};

bool leftOut(const std::string& action) {
  for (const auto& [reason, rows] : kLeftOut) {
    for (const std::string& row : rows) {
      if (row == action) return true;
    }
  }
  return false;
}

// Bound rows the shipped skin does not place yet.
const std::set<std::string> kNotPlacedYet = {
#include "shipped_skin_not_placed.inc"
};

// "name deck" of a row, as the lists above name it.
std::string nameOf(const Row& row) {
  return row.first + (row.second >= 0 ? " " + std::to_string(row.second) : "");
}

using ShippedSkinReach = EngineNodesTest;

TEST_F(ShippedSkinReach, EveryBoundRowHasAControlInTheShippedSkin) {
  bindAll();
  std::set<Row> bound;
  for (const ZRBindingRecord& record : bindingRecords())
    bound.insert({CZRGETACTIONS[record.node->id].name, record.node->deck});
  int files = 0;
  const std::set<Row> placed = placedInShippedSkins(files);
  ASSERT_FALSE(placed.empty()) << "the shipped skins could not be read";

  const auto groupPlaced = [&](const Row& row) {
    for (const std::vector<std::string>& group : kAlternatives) {
      bool member = false, anyPlaced = false;
      for (const std::string& name : group) {
        member = member || name == row.first;
        anyPlaced = anyPlaced || placed.count({name, row.second}) != 0;
      }
      if (member) return anyPlaced;
    }
    return false;
  };
  int reached = 0;
  for (const Row& row : bound) {
    const bool listed = kNotPlacedYet.count(nameOf(row)) != 0;
    const bool excused = leftOut(row.first);
    const bool shown = placed.count(row) != 0 || groupPlaced(row);
    reached += shown ? 1 : 0;
    if (!shown && !listed && !excused) ADD_FAILURE() << "bound but not in a shipped skin: " << nameOf(row);
    if (shown && listed)
      ADD_FAILURE() << "placed now, take it off the list of rows not placed yet: " << nameOf(row);
    if (shown && excused) ADD_FAILURE() << "placed now, take it off the rows left out: " << nameOf(row);
  }
  for (const auto& [reason, rows] : kLeftOut) {
    for (const std::string& name : rows) {
      bool found = false;
      for (const Row& row : bound) found = found || row.first == name;
      EXPECT_TRUE(found) << "left out (" << reason << ") but not bound: " << name;
    }
  }
  for (const std::string& name : kNotPlacedYet) {
    bool found = false;
    for (const Row& row : bound) found = found || nameOf(row) == name;
    EXPECT_TRUE(found) << "listed as not placed yet but not bound: " << name;
  }
  std::cout << reached << " of " << bound.size() << " bound rows are reached from the " << files
            << " shipped skins\n";
}

// Every control class (element tag) has an element in a shipped skin, apart from those left out with their
// reason; a class placed since is reported, so the list stays the skins' true gap.
TEST(ShippedSkinClasses, EveryControlClassHasAnElementInAShippedSkin) {
  int files = 0;
  std::set<std::string> tags;
  placedInShippedSkins(files, &tags);
  ASSERT_GT(files, 0) << "the shipped skins could not be read";
  for (int type = ELEMENT_button; type < ELEMENT_unknown; ++type) {
    const std::string tag = CACTIONTYPES_TAGNAMES[type];
    const bool placed = tags.count(tag) != 0;
    const auto excused = kClassesLeftOut.find(tag);
    if (!placed && excused == kClassesLeftOut.end())
      ADD_FAILURE() << "no shipped skin has a \"" << tag << "\"";
    if (placed && excused != kClassesLeftOut.end())
      ADD_FAILURE() << "\"" << tag << "\" is placed now, take it off the classes left out";
  }
  for (const auto& [tag, reason] : kClassesLeftOut) {
    bool known = false;
    for (int type = ELEMENT_button; type < ELEMENT_unknown; ++type)
      known = known || tag == CACTIONTYPES_TAGNAMES[type];
    EXPECT_TRUE(known) << "left out (" << reason << ") but no control class: " << tag;
  }
}

}  // namespace
}  // namespace orvel_test
