// The music library at collection size: a generated library of 100,000
// tracks with realistic titles, artists and genres, shown in one list, and
// again of 1,000,000 tracks (each figure at the larger size also with its
// growth from the smaller, beside n log n's; bench_library::noteGrowth).
// Every benchmark runs at 100,000 first, then every one at 1,000,000 (one
// generated library in memory at a time).
// Measured: sorting the list by title and by tempo, the library's
// preparation of its sort orders (with the longest a reader and a writer
// waited for the library meanwhile), a simple search for a common word and
// an advanced search. The library here stores its tracks one
// by one, so the first title sort (first_ms) orders the rows by the
// collation keys made as the tracks were stored and asks the library to rank
// its records; the later ones count the rows out by those ranks. Each
// figure comes with a reference measured in the same iteration (counter
// reference_ms, and ratio = the figure / the reference): for the sorts a
// plain std::sort of the same rows with the same comparison
// (ZRListCustomSort); for the simple search a plain loop testing artist and
// title with ZRString::containsNoCase; for the advanced search a plain loop
// testing the stored search texts. The searches are measured with what they
// build from the records already built, and the simple search also right
// after one track changed.
// Targets: a sort within 100 ms, a simple search within 10 ms, also right
// after one track changed. The title sort also as a user meets it: in a
// fresh process that has just loaded the library from database.xml (each
// run a child process of this one), and there also the first simple and
// the first advanced search, a second after the load as a user's first
// typing, and the process's resident memory once the load is done.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "database/zr_database.h"
#include "database/zr_list.h"
#include "database/zr_list_custom_sort.h"
#include "library_generator.h"
#include "library_sizes.h"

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

  explicit Library(int size) {
    collection->setDatabase(&db);
    results->setDatabase(&db);
    ids = bench_library::addGeneratedTracks(db, size);
    for (const int32_t id : ids) {
      TZRListTrack row;
      row.trackId = id;
      rows.push_back(row);
    }
    collection->setContentFrom(&rows);
  }
};

// The generated library of this many tracks; the one of another size
// made before goes.
Library& library(int size) {
  static std::unique_ptr<Library> instance;
  if (!instance || static_cast<int>(instance->ids.size()) != size) {
    instance.reset();
    instance = std::make_unique<Library>(size);
  }
  return *instance;
}

int sizeOf(const benchmark::State& state) {
  return static_cast<int>(state.range(0));
}

void setRatio(benchmark::State& state, double oursMs, double referenceMs) {
  const double n = static_cast<double>(state.iterations());
  state.counters["reference_ms"] = referenceMs / n;
  state.counters["ratio"] = oursMs / referenceMs;
}

// Counters beside the mean: first_ms (the first sort of the benchmark; the
// first of the process also takes its memory new from the system) and
// later_ms (the median of the others).
void sortBenchmark(benchmark::State& state, int32_t field, const char* figure) {
  Library& lib = library(sizeOf(state));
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
  bench_library::noteGrowth(state, figure, sizeOf(state), ours / static_cast<double>(state.iterations()));
}

void BM_SortListByTitle(benchmark::State& state) {
  sortBenchmark(state, kTagTitle, "title_sort");
}

// The library's preparation of its sort orders (every record ranked by
// title and artist), from its start until it has handed the ranks over.
// Counters: reader_wait_ms and writer_wait_ms, the longest a reader (the
// track count) and a writer (a highlight) waited for the library
// meanwhile, the worst of the iterations.
void BM_PrepareSortOrders(benchmark::State& state) {
  Library& lib = library(sizeOf(state));
  double readerMs = 0;
  double writerMs = 0;
  double total = 0;
  for (auto _ : state) {
    bench_library::LockProbe reader(lib.db, false);
    bench_library::LockProbe writer(lib.db, true, lib.ids.front());
    const auto start = Clock::now();
    lib.db.prepareSortOrders();
    lib.db.waitForSortOrders(60000);
    const double ms = msSince(start);
    total += ms;
    state.SetIterationTime(ms / 1000);
    readerMs = std::max(readerMs, reader.stop());
    writerMs = std::max(writerMs, writer.stop());
  }
  state.counters["reader_wait_ms"] = readerMs;
  state.counters["writer_wait_ms"] = writerMs;
  bench_library::noteGrowth(state, "prepare", sizeOf(state), total / static_cast<double>(state.iterations()));
}

void BM_SortListByTempo(benchmark::State& state) {
  sortBenchmark(state, kTagBpm, "tempo_sort");
}

// The reference of the searches: a plain loop over the records of ids
// testing matches(); its time in ms.
double plainSearchMs(ZRDatabase& db, const std::vector<int32_t>& ids,
                     const std::function<bool(const ZRStoredTrack&)>& matches) {
  const auto start = Clock::now();
  std::vector<TZRListTrack> found;
  db.lockDatabaseForReading();
  for (const int32_t id : ids) {
    if (matches(*db.getTrackIdDataUnsafe(id, true))) {
      found.emplace_back();
      found.back().trackId = id;
    }
  }
  db.unlockDatabaseForReading();
  const double ms = msSince(start);
  benchmark::DoNotOptimize(found.data());
  return ms;
}

double plainSearchMs(Library& lib, const std::function<bool(Library&, const ZRStoredTrack&)>& matches) {
  return plainSearchMs(lib.db, lib.ids, [&lib, &matches](const ZRStoredTrack& t) { return matches(lib, t); });
}

bool artistOrTitleHas(const ZRStoredTrack& t, const ZRString& word) {
  return t.string(kTagArtist).containsNoCase(word) || t.string(kTagTitle).containsNoCase(word);
}

// Measures search() against a plain loop over every record with matches().
void searchBenchmark(benchmark::State& state, const char* figure, const std::function<void(Library&)>& search,
                     const std::function<bool(Library&, const ZRStoredTrack&)>& matches) {
  Library& lib = library(sizeOf(state));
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
  bench_library::noteGrowth(state, figure, sizeOf(state), ours / static_cast<double>(state.iterations()));
}

void BM_SimpleSearchCommonWord(benchmark::State& state) {
  const ZRString word("love");
  searchBenchmark(
      state, "simple_search", [&word](Library& lib) { lib.db.search(word, lib.results, nullptr); },
      [&word](Library&, const ZRStoredTrack& t) { return artistOrTitleHas(t, word); });
}

// A search typed right after one track changed (its title, alternately
// with and without the common word): only that track's folded texts are
// taken again. Reference: the same plain loop as the simple search's;
// unchanged_ms: the same search with nothing changed, in the same iteration.
void BM_SimpleSearchAfterChange(benchmark::State& state) {
  Library& lib = library(sizeOf(state));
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
  bench_library::noteGrowth(state, "search_after_change", sizeOf(state),
                            ours / static_cast<double>(state.iterations()));
}

// The first advanced search of the library the benchmark stored.
void BM_AdvancedSearchFirst(benchmark::State& state) {
  Library& lib = library(sizeOf(state));
  double ms = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    lib.db.searchAdvanced("night b12", lib.results, nullptr);
    ms = msSince(start);
    state.SetIterationTime(ms / 1000);
  }
  state.counters["results"] = lib.results->getCount();
  bench_library::noteGrowth(state, "first_advanced", sizeOf(state), ms);
}

void BM_AdvancedSearch(benchmark::State& state) {
  const std::string words[] = {" night", " b12", " house"};
  searchBenchmark(
      state, "advanced_search",
      [](Library& lib) { lib.db.searchAdvanced("Night B12 house", lib.results, nullptr); },
      [&words](Library& lib, const ZRStoredTrack& t) {
        const std::string_view text = lib.db.getSearchTextUnsafe(t.id);
        return !text.empty() && std::all_of(std::begin(words), std::end(words), [text](const std::string& w) {
          return text.find(w) != std::string_view::npos;
        });
      });
}

// ---- The first title sort of a fresh process, after its library load ----
//
// The parent saves the generated library (with its collection list) as
// database.xml once, then runs this program again for each iteration with
// the file's path in kChildEnvironment. The child loads the file as the
// program's start-up does, sorts the collection by title and prints one
// line: the load, the first sort, the later sorts (median of three) and the
// reference, a plain std::sort of the same rows collating two texts per
// comparison; then the resident memory, the first simple and the first
// advanced search (typed right after the first sort), the simple search's
// reference (the plain loop), when the search texts the load left to
// prepare were ready and the resident memory then. With kChildAtOnce set,
// the first sort starts the moment the load returns (before anything the
// load left running has ended); otherwise a second after the load, as a
// user's first click comes after the window showed the library.

constexpr const char* kChildEnvironment = "ORVEL_BENCH_FIRST_SORT_LIBRARY";
constexpr const char* kChildAtOnce = "ORVEL_BENCH_FIRST_SORT_AT_ONCE";
constexpr const char* kChildLinePrefix = "first-sort-child:";

struct ChildLists {
  std::vector<std::unique_ptr<ZRList>> owned;
  ZRDatabase* db = nullptr;
  static ZRList* factory(const ZRString& name, int32_t type, int32_t, void* user) {
    auto* self = static_cast<ChildLists*>(user);
    self->owned.push_back(std::unique_ptr<ZRList>(ZRList::create(name, true, type, 0)));
    self->owned.back()->setDatabase(self->db);
    return self->owned.back().get();
  }
};

// Resident memory of this process, in MB.
double residentMB() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

// Pages the process was given (new memory touched) so far.
long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

void BM_FirstSortChild(benchmark::State& state) {
  const char* path = std::getenv(kChildEnvironment);
  const bool atOnce = std::getenv(kChildAtOnce) != nullptr;
  for (auto _ : state) {
    ZRDatabase* db = new ZRDatabase();  // kept to the exit, as the program's library
    auto* lists = new ChildLists();
    lists->db = db;
    auto start = Clock::now();
    const bool loaded = db->load(ZRString(path), &ChildLists::factory, lists);
    const double loadMs = msSince(start);
    ZRList* collection = nullptr;
    for (const auto& list : lists->owned)
      if (list->getType() == ZRList::kTypeCollection) collection = list.get();
    if (!loaded || collection == nullptr) {
      state.SkipWithError("the library did not load");
      return;
    }
    // The sort orders the library prepares after a load: how long after it.
    double readyMs = 0;
    double preparedMB = 0;
    const auto loadedAt = Clock::now();
    // When the search texts the load left to prepare are ready.
    double searchReadyMs = 0;
    std::thread searchWaiter([db, loadedAt, &searchReadyMs] {
      db->waitForSearchTexts(600000);
      searchReadyMs = msSince(loadedAt);
    });
    if (!atOnce) {
      const double residentBefore = residentMB();
      db->waitForSortOrders(60000);
      readyMs = msSince(loadedAt);
      preparedMB = residentMB() - residentBefore;
      std::this_thread::sleep_until(loadedAt + std::chrono::seconds(1));
    }
    const long faultsBefore = minorFaults();
    start = Clock::now();
    collection->sort(kTagTitle, true);
    const double firstMs = msSince(start);
    const long faults = minorFaults() - faultsBefore;
    state.SetIterationTime(firstMs / 1000);
    const double loadedMB = residentMB();

    // The first searches of the process, typed after that sort.
    ZRList* results = ZRList::create("results", false, ZRList::kTypeSearchResults, 0);  // kept, as db
    results->setDatabase(db);
    const ZRString word("love");
    start = Clock::now();
    db->search(word, results, nullptr);
    const double simpleMs = msSince(start);
    start = Clock::now();
    db->searchAdvanced("night b12", results, nullptr);
    const double advancedMs = msSince(start);
    // The resident memory once the search texts are ready, before this
    // bench makes its own copy of the million rows below.
    searchWaiter.join();
    const double searchedMB = residentMB();

    // The rows in their order from the file, for the later sorts.
    collection->resetSortOrder();
    std::vector<TZRListTrack> rows;
    collection->getStateForSaving(nullptr, nullptr, &rows);

    std::vector<double> later;
    for (int i = 0; i < 3; ++i) {
      collection->setContentFrom(&rows);
      start = Clock::now();
      collection->sort(kTagTitle, true);
      later.push_back(msSince(start));
    }
    std::sort(later.begin(), later.end());

    start = Clock::now();
    db->lockDatabaseForReading();
    std::sort(rows.begin(), rows.end(), ZRListCustomSort(db, kTagTitle, 1));
    db->unlockDatabaseForReading();
    const double referenceMs = msSince(start);

    std::vector<int32_t> ids;
    for (const TZRListTrack& row : rows) ids.push_back(row.trackId);
    const double simpleReferenceMs =
        plainSearchMs(*db, ids, [&word](const ZRStoredTrack& t) { return artistOrTitleHas(t, word); });
    std::printf("%s %.3f %.3f %.3f %.3f %ld %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", kChildLinePrefix,
                loadMs, firstMs, later[1], referenceMs, faults, readyMs, preparedMB, loadedMB, simpleMs,
                advancedMs, simpleReferenceMs, searchReadyMs, searchedMB);
    std::fflush(stdout);
  }
}

// Registered only in the child runs.
const bool kChildRegistered = [] {
  if (std::getenv(kChildEnvironment) != nullptr)
    benchmark::RegisterBenchmark("BM_FirstSortChild", BM_FirstSortChild)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  return true;
}();

struct SavedLibraryFile {
  int size;
  std::string folder;
  std::string path;
  explicit SavedLibraryFile(int tracks) : size(tracks) {
    std::string dir = (std::filesystem::temp_directory_path() / "orvel-bench-first-sort-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) return;
    folder = dir;
    path = folder + "/database.xml";
    Library& lib = library(size);
    lib.collection->setContentFrom(&lib.rows);
    if (!lib.db.save(ZRString(path), true)) path.clear();
  }
  ~SavedLibraryFile() {
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
};

// One child run: its figures (load, first, later, reference, the first
// sort's new pages, the sort orders' preparation and the memory it added,
// the resident memory, the first searches and their reference, when the
// search texts were ready and the resident memory then), or none when it
// failed.
std::vector<double> runFirstSortChild(const std::string& path, bool atOnce) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  environment.push_back(std::string(kChildEnvironment) + "=" + path);
  if (atOnce) environment.push_back(std::string(kChildAtOnce) + "=1");
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--benchmark_filter=^BM_FirstSortChild/";
  char* argv[] = {self.data(), filter.data(), nullptr};

  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string output;
  char buffer[4096];
  ssize_t n;
  while (rc == 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0)
    output.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  if (rc != 0) return {};
  int status = 0;
  waitpid(pid, &status, 0);
  const size_t at = output.find(kChildLinePrefix);
  if (at == std::string::npos) return {};
  std::vector<double> figures(13);
  if (std::sscanf(output.c_str() + at + std::string_view(kChildLinePrefix).size(),
                  "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &figures[0], &figures[1],
                  &figures[2], &figures[3], &figures[4], &figures[5], &figures[6], &figures[7], &figures[8],
                  &figures[9], &figures[10], &figures[11], &figures[12]) != 13)
    return {};
  return figures;
}

double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Each iteration is one fresh process. Counters: load_ms, later_ms (the
// child's later sorts), reference_ms and ratio (the first sort beside the
// reference), new_pages (pages of memory new to the process the first sort
// touched, dear on some machines), prepared_ms (the time the library's sort
// orders were ready after the load, and prepared_MB, the memory they added),
// rss_MB (the process's resident memory after the load and the first
// sort, beside file_MB, the size of database.xml), first_simple_ms and
// first_advanced_ms (the process's first searches) beside
// simple_reference_ms (the plain loop), search_ready_ms (when, after the
// load, the search texts the load left to prepare were ready) and searched_rss_MB (the resident memory then),
// medians over the iterations; first_max_ms, the slowest first sort.
void firstSortInFreshProcess(benchmark::State& state, bool atOnce) {
  if (std::getenv(kChildEnvironment) != nullptr) {
    state.SkipWithError("only in the parent");
    return;
  }
  static std::unique_ptr<SavedLibraryFile> saved;
  if (!saved || saved->size != sizeOf(state)) {
    saved.reset();
    saved = std::make_unique<SavedLibraryFile>(sizeOf(state));
  }
  SavedLibraryFile& file = *saved;
  if (file.path.empty()) {
    state.SkipWithError("could not save the library");
    return;
  }
  std::vector<double> load, first, later, reference, pages, ready, prepared, rss, simple, advanced,
      simpleReference, searchReady, searchedRss;
  for (auto _ : state) {
    const std::vector<double> f = runFirstSortChild(file.path, atOnce);
    if (f.empty()) {
      state.SkipWithError("the child run failed");
      return;
    }
    load.push_back(f[0]);
    first.push_back(f[1]);
    later.push_back(f[2]);
    reference.push_back(f[3]);
    pages.push_back(f[4]);
    ready.push_back(f[5]);
    prepared.push_back(f[6]);
    rss.push_back(f[7]);
    simple.push_back(f[8]);
    advanced.push_back(f[9]);
    simpleReference.push_back(f[10]);
    searchReady.push_back(f[11]);
    searchedRss.push_back(f[12]);
    state.SetIterationTime(f[1] / 1000);
  }
  state.counters["load_ms"] = medianOf(load);
  state.counters["later_ms"] = medianOf(later);
  state.counters["reference_ms"] = medianOf(reference);
  state.counters["ratio"] = medianOf(first) / medianOf(reference);
  state.counters["first_max_ms"] = *std::max_element(first.begin(), first.end());
  state.counters["new_pages"] = medianOf(pages);
  const char* const figure = atOnce ? "first_sort_at_once" : "first_sort";
  bench_library::noteGrowth(state, figure, sizeOf(state), medianOf(first));
  if (!atOnce) {
    state.counters["prepared_ms"] = medianOf(ready);
    state.counters["prepared_MB"] = medianOf(prepared);
    state.counters["rss_MB"] = medianOf(rss);
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file.path)) / 1e6;
    state.counters["first_simple_ms"] = medianOf(simple);
    state.counters["first_advanced_ms"] = medianOf(advanced);
    state.counters["simple_reference_ms"] = medianOf(simpleReference);
    state.counters["search_ready_ms"] = medianOf(searchReady);
    state.counters["searched_rss_MB"] = medianOf(searchedRss);
    bench_library::noteGrowth(state, "load", sizeOf(state), medianOf(load));
    bench_library::noteGrowth(state, "first_simple_after_load", sizeOf(state), medianOf(simple));
    bench_library::noteGrowth(state, "first_advanced_after_load", sizeOf(state), medianOf(advanced));
    bench_library::noteGrowth(state, "rss", sizeOf(state), medianOf(rss));
  }
}

void BM_FirstTitleSortAfterLoad(benchmark::State& state) {
  firstSortInFreshProcess(state, false);
}

void BM_FirstTitleSortAtOnce(benchmark::State& state) {
  firstSortInFreshProcess(state, true);
}

// Every benchmark at the first size, then every one at the next (in the
// parent only).
const bool kRegistered = [] {
  if (std::getenv(kChildEnvironment) != nullptr) return false;
  bench_library::registerAtEachSize({
      {"BM_SortListByTitle", BM_SortListByTitle, 5},
      {"BM_PrepareSortOrders", BM_PrepareSortOrders, 5},
      {"BM_SortListByTempo", BM_SortListByTempo, 5},
      {"BM_SimpleSearchCommonWord", BM_SimpleSearchCommonWord, 20},
      {"BM_SimpleSearchAfterChange", BM_SimpleSearchAfterChange, 20},
      {"BM_AdvancedSearchFirst", BM_AdvancedSearchFirst, 1},
      {"BM_AdvancedSearch", BM_AdvancedSearch, 20},
      {"BM_FirstTitleSortAfterLoad", BM_FirstTitleSortAfterLoad, 5},
      {"BM_FirstTitleSortAtOnce", BM_FirstTitleSortAtOnce, 3},
  });
  return true;
}();

}  // namespace
