// The music library at collection size: a generated library of 100,000
// tracks with realistic titles, artists and genres, shown in one list.
// Measured: sorting the list by title and by tempo, a simple search for a
// common word and an advanced search. Each figure comes with a reference
// measured in the same iteration (counter reference_ms, and ratio = the
// figure / the reference): for the sorts a plain std::sort of the same rows
// with the same comparison (ZRListCustomSort); for the simple search a plain
// loop testing artist and title with ZRString::containsNoCase; for the
// advanced search a plain loop testing the stored search texts. The searches
// are measured with what they build from the records already built, and
// the simple search also right after one track changed.
// Targets: a sort within 100 ms, a simple search within 10 ms, also right
// after one track changed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "database/zr_database.h"
#include "database/zr_list.h"
#include "database/zr_list_custom_sort.h"
#include "library_generator.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Library {
  ZRDatabase db;
  std::vector<int32_t> ids;
  std::vector<TZRListTrack> rows;  // one per track, in the order they were added
  ZRList* collection = ZRList::create("collection", true, ZRList::kTypeCollection, 0);
  ZRList* results = ZRList::create("results", false, ZRList::kTypeSearchResults, 0);

  Library() {
    collection->setDatabase(&db);
    results->setDatabase(&db);
    ids = bench_library::addGeneratedTracks(db, 100000);
    for (const int32_t id : ids) {
      TZRListTrack row;
      row.trackId = id;
      rows.push_back(row);
    }
    collection->setContentFrom(&rows);
  }
};

Library& library() {
  static Library* instance = new Library();
  return *instance;
}

void setRatio(benchmark::State& state, double oursMs, double referenceMs) {
  const double n = static_cast<double>(state.iterations());
  state.counters["reference_ms"] = referenceMs / n;
  state.counters["ratio"] = oursMs / referenceMs;
}

// Counters beside the mean: first_ms (the first sort of the benchmark; the
// first of the process also takes its memory new from the system) and
// later_ms (the median of the others).
void sortBenchmark(benchmark::State& state, int32_t field) {
  Library& lib = library();
  double ours = 0;
  double reference = 0;
  std::vector<double> each;
  for (auto _ : state) {
    lib.collection->setContentFrom(&lib.rows);
    lib.collection->setMainCursor(500, false);
    auto start = Clock::now();
    lib.collection->sort(field, true);
    const double ms = msSince(start);
    ours += ms;
    each.push_back(ms);
    state.SetIterationTime(ms / 1000);

    std::vector<TZRListTrack> plain = lib.rows;
    start = Clock::now();
    lib.db.lockDatabaseForReading();
    std::sort(plain.begin(), plain.end(), ZRListCustomSort(&lib.db, field, 1));
    lib.db.unlockDatabaseForReading();
    reference += msSince(start);
    benchmark::DoNotOptimize(plain.data());
  }
  setRatio(state, ours, reference);
  state.counters["first_ms"] = each.front();
  std::vector<double> later(each.begin() + 1, each.end());
  std::sort(later.begin(), later.end());
  state.counters["later_ms"] = later.empty() ? 0 : later[later.size() / 2];
}

void BM_SortListByTitle(benchmark::State& state) {
  sortBenchmark(state, kTagTitle);
}
BENCHMARK(BM_SortListByTitle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SortListByTempo(benchmark::State& state) {
  sortBenchmark(state, kTagBpm);
}
BENCHMARK(BM_SortListByTempo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The reference of the searches: a plain loop over every record testing
// matches(); its time in ms.
double plainSearchMs(Library& lib, const std::function<bool(Library&, const ZRStoredTrack&)>& matches) {
  const auto start = Clock::now();
  std::vector<TZRListTrack> found;
  lib.db.lockDatabaseForReading();
  for (const int32_t id : lib.ids) {
    if (matches(lib, *lib.db.getTrackIdDataUnsafe(id, true))) {
      found.emplace_back();
      found.back().trackId = id;
    }
  }
  lib.db.unlockDatabaseForReading();
  const double ms = msSince(start);
  benchmark::DoNotOptimize(found.data());
  return ms;
}

bool artistOrTitleHas(const ZRStoredTrack& t, const ZRString& word) {
  return t.string(kTagArtist).containsNoCase(word) || t.string(kTagTitle).containsNoCase(word);
}

// Measures search() against a plain loop over every record with matches().
void searchBenchmark(benchmark::State& state, const std::function<void(Library&)>& search,
                     const std::function<bool(Library&, const ZRStoredTrack&)>& matches) {
  Library& lib = library();
  search(lib);  // what the search builds from the records is built
  double ours = 0;
  double reference = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    search(lib);
    const double ms = msSince(start);
    ours += ms;
    state.SetIterationTime(ms / 1000);

    reference += plainSearchMs(lib, matches);
  }
  state.counters["results"] = lib.results->getCount();
  setRatio(state, ours, reference);
}

void BM_SimpleSearchCommonWord(benchmark::State& state) {
  const ZRString word("love");
  searchBenchmark(
      state, [&word](Library& lib) { lib.db.search(word, lib.results, nullptr); },
      [&word](Library&, const ZRStoredTrack& t) { return artistOrTitleHas(t, word); });
}
BENCHMARK(BM_SimpleSearchCommonWord)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A search typed right after one track changed (its title, alternately
// with and without the common word): only that track's folded texts are
// taken again. Reference: the same plain loop as the simple search's;
// unchanged_ms: the same search with nothing changed, in the same iteration.
void BM_SimpleSearchAfterChange(benchmark::State& state) {
  Library& lib = library();
  const ZRString word("love");
  TZRDatabaseTrack track;
  lib.db.getTrackIdData(lib.ids[lib.ids.size() / 2], &track);
  const ZRString titles[] = {track.tags[kTagTitle] + ZRString(" (Love Edit)"), track.tags[kTagTitle]};
  lib.db.search(word, lib.results, nullptr);
  double ours = 0;
  double unchanged = 0;
  double reference = 0;
  int n = 0;
  for (auto _ : state) {
    track.tags[kTagTitle] = titles[n++ % 2];
    lib.db.addOrUpdate(&track);
    auto start = Clock::now();
    lib.db.search(word, lib.results, nullptr);
    const double ms = msSince(start);
    ours += ms;
    state.SetIterationTime(ms / 1000);

    start = Clock::now();
    lib.db.search(word, lib.results, nullptr);
    unchanged += msSince(start);

    reference +=
        plainSearchMs(lib, [&word](Library&, const ZRStoredTrack& t) { return artistOrTitleHas(t, word); });
  }
  state.counters["unchanged_ms"] = unchanged / state.iterations();
  state.counters["target_ms"] = 10;
  setRatio(state, ours, reference);
}
BENCHMARK(BM_SimpleSearchAfterChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The first advanced search builds every track's search text.
void BM_AdvancedSearchFirst(benchmark::State& state) {
  Library& lib = library();
  for (auto _ : state) {
    auto start = Clock::now();
    lib.db.searchAdvanced("night b12", lib.results, nullptr);
    state.SetIterationTime(msSince(start) / 1000);
  }
  state.counters["results"] = lib.results->getCount();
}
BENCHMARK(BM_AdvancedSearchFirst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AdvancedSearch(benchmark::State& state) {
  const ZRString words[] = {ZRString(" night"), ZRString(" b12"), ZRString(" house")};
  searchBenchmark(
      state, [](Library& lib) { lib.db.searchAdvanced("Night B12 house", lib.results, nullptr); },
      [&words](Library& lib, const ZRStoredTrack& t) {
        const ZRString* text = lib.db.getSearchTextUnsafe(t.id);
        return text != nullptr && std::all_of(std::begin(words), std::end(words),
                                              [text](const ZRString& w) { return text->contains(w); });
      });
}
BENCHMARK(BM_AdvancedSearch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
