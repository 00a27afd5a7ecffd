// The shipped skin reaches what the bindings bind: every bound control (action and deck) has an element in
// the shipped skin, or belongs to a group of alternatives of one feature (skins of different styles place
// one of them) of which the skin places one, or is listed below as not placed yet. The list of rows not
// placed yet may only shrink: a row placed since is reported, so the list stays the skin's true gap.

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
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

// The (action, deck) pairs the shipped skin places.
std::set<Row> placedInShippedSkin() {
  std::set<Row> placed;
  const std::string path = sourceFile("resources/skins/orvel.xml");
  xmlDoc* doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
  if (doc == nullptr) return placed;
  std::vector<xmlNode*> todo = {xmlDocGetRootElement(doc)};
  while (!todo.empty()) {
    xmlNode* n = todo.back();
    todo.pop_back();
    for (xmlNode* c = n->children; c != nullptr; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      todo.push_back(c);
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
};

// Bound rows the shipped skin does not place yet.
const std::set<std::string> kNotPlacedYet = {
#include "shipped_skin_not_placed.inc"
};

// "name deck" of a row, as the lists above name it.
std::string nameOf(const Row& row) { return row.first + (row.second >= 0 ? " " + std::to_string(row.second) : ""); }

using ShippedSkinReach = EngineNodesTest;

TEST_F(ShippedSkinReach, EveryBoundRowHasAControlInTheShippedSkin) {
  bindAll();
  std::set<Row> bound;
  for (const ZRBindingRecord& record : bindingRecords())
    bound.insert({CZRGETACTIONS[record.node->id].name, record.node->deck});
  const std::set<Row> placed = placedInShippedSkin();
  ASSERT_FALSE(placed.empty()) << "the shipped skin could not be read";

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
    const bool shown = placed.count(row) != 0 || groupPlaced(row);
    reached += shown ? 1 : 0;
    if (!shown && !listed) ADD_FAILURE() << "bound but not in the shipped skin: " << nameOf(row);
    if (shown && listed) ADD_FAILURE() << "placed now, take it off the list of rows not placed yet: " << nameOf(row);
  }
  for (const std::string& name : kNotPlacedYet) {
    bool found = false;
    for (const Row& row : bound) found = found || nameOf(row) == name;
    EXPECT_TRUE(found) << "listed as not placed yet but not bound: " << name;
  }
  std::cout << reached << " of " << bound.size() << " bound rows are reached from the shipped skin\n";
}

}  // namespace
}  // namespace orvel_test
