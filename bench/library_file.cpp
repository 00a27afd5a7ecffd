// database.xml at collection size, and adding a folder of files.
// Library: 100,000 generated tracks with their analysis fields, the
// collection list holding them all and 199 user lists of 200 rows; then
// the same with 1,000,000 tracks (each figure there also with its growth
// from the smaller size, beside n log n's: bench_library::noteGrowth). The
// save and load benchmarks run at the first size, then at the next.
// Measured: saving the library with its lists, and loading it into an empty
// library; beside each (counter reference_ms, ratio = the figure / the
// reference) the time libxml2 takes merely to parse the same file, reporting
// nothing. The load also apart: the process's first (its memory new from the
// system) and the later ones; and a load of the same library from a damaged
// file, read record by record. Adding: 1,000 generated short WAV files added as a
// folder on the adding thread, in tracks per second; its reference is a
// plain loop reading the same files' tags and audio properties.
// Targets: save within 1 s, load within 1 s.

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "database/zr_database.h"
#include "database/zr_list.h"
#include "library_generator.h"
#include "library_sizes.h"
#include "tags/zr_tag.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string makeTempFolder() {
  std::string dir = (std::filesystem::temp_directory_path() / "orvel-bench-library-XXXXXX").string();
  return mkdtemp(dir.data()) ? dir : std::string();
}

// The lists of one library, as the browser would have them.
struct Lists {
  std::vector<std::unique_ptr<ZRList>> owned;
  ZRList* make(ZRDatabase* db, const ZRString& name, int32_t type) {
    owned.push_back(std::unique_ptr<ZRList>(ZRList::create(name, true, type, 0)));
    owned.back()->setDatabase(db);
    return owned.back().get();
  }
  static ZRList* factory(const ZRString& name, int32_t type, int32_t, void* user) {
    auto* self = static_cast<std::pair<Lists*, ZRDatabase*>*>(user);
    return self->first->make(self->second, name, type);
  }
};

struct SavedLibrary {
  int size;
  ZRDatabase db;
  Lists lists;
  std::string folder = makeTempFolder();
  std::string path = folder + "/database.xml";

  explicit SavedLibrary(int tracks) : size(tracks) {
    const std::vector<int32_t> ids = bench_library::addGeneratedTracks(db, size, true);
    std::vector<TZRListTrack> rows(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) rows[i].trackId = ids[i];
    lists.make(&db, "Collection", ZRList::kTypeCollection)->setContentFrom(std::move(rows));
    for (int l = 1; l < 200; ++l) {
      std::vector<TZRListTrack> some(200);
      for (int r = 0; r < 200; ++r)
        some[static_cast<size_t>(r)].trackId = ids[static_cast<size_t>((l * 997 + r * 31) % size)];
      lists.make(&db, ZRString("Set " + std::to_string(l)), ZRList::kTypeUserList)
          ->setContentFrom(std::move(some));
    }
    db.save(ZRString(path), true);
  }
};

// The generated files are removed when the program ends.
void removeAtExit(const std::string& folder) {
  static std::vector<std::string> folders;
  if (folders.empty())
    std::atexit([] {
      for (const std::string& f : folders) std::filesystem::remove_all(f);
    });
  folders.push_back(folder);
}

// The saved library of this many tracks; the one of another size made
// before goes (its file at the exit).
SavedLibrary& savedLibrary(int size) {
  static std::unique_ptr<SavedLibrary> instance;
  if (!instance || instance->size != size) {
    instance.reset();
    instance = std::make_unique<SavedLibrary>(size);
    removeAtExit(instance->folder);
  }
  return *instance;
}

int sizeOf(const benchmark::State& state) {
  return static_cast<int>(state.range(0));
}

// libxml2 parsing the file and reporting nothing: the least any reader of
// it can cost.
double plainParseMs(const std::string& path) {
  const auto start = Clock::now();
  xmlParserCtxtPtr parser = xmlCreateFileParserCtxt(path.c_str());
  xmlCtxtUseOptions(parser, XML_PARSE_NONET | XML_PARSE_NOENT);
  xmlSAXHandler nothing;
  memset(&nothing, 0, sizeof(nothing));
  nothing.initialized = XML_SAX2_MAGIC;
  *parser->sax = nothing;
  xmlParseDocument(parser);
  benchmark::DoNotOptimize(parser->wellFormed);
  xmlFreeParserCtxt(parser);
  return msSince(start);
}

void setRatio(benchmark::State& state, double oursMs, double referenceMs) {
  const double n = static_cast<double>(state.iterations());
  state.counters["reference_ms"] = referenceMs / n;
  state.counters["ratio"] = oursMs / referenceMs;
}

void BM_SaveLibrary(benchmark::State& state) {
  SavedLibrary& lib = savedLibrary(sizeOf(state));
  double ours = 0;
  double reference = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!lib.db.save(ZRString(lib.path), true)) state.SkipWithError("save failed");
    const double ms = msSince(start);
    ours += ms;
    state.SetIterationTime(ms / 1000);
    reference += plainParseMs(lib.path);
  }
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(lib.path)) / 1e6;
  setRatio(state, ours, reference);
  bench_library::noteGrowth(state, "save", sizeOf(state), ours / static_cast<double>(state.iterations()));
}

// Resident memory of this process, in bytes.
double residentBytes() {
  long pages = 0, resident = 0;
  FILE* f = fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  fclose(f);
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// What memory new to the process costs on this machine: the time to map
// and touch that many bytes.
double freshMemoryMs(double bytes) {
  const size_t size = static_cast<size_t>(bytes);
  if (size == 0) return 0;
  const auto start = Clock::now();
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return 0;
  volatile char* bytesOf = static_cast<char*>(memory);
  for (size_t i = 0; i < size; i += 4096) bytesOf[i] = 1;
  munmap(memory, size);
  return msSince(start);
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The first load of the process takes its memory new from the system, as
// the program's start-up does; the later ones reuse what the one before
// gave back. Counters beside the mean: first_ms and first_ratio (that load
// beside its parse), warm_ms and warm_ratio (medians of the others),
// fresh_MB (what the first load added to the process) and fresh_touch_ms
// (mapping and touching as many new bytes, this machine's price of them).
void BM_LoadLibrary(benchmark::State& state) {
  SavedLibrary& lib = savedLibrary(sizeOf(state));
  double ours = 0;
  double reference = 0;
  std::vector<double> oursEach;
  std::vector<double> referenceEach;
  double freshBytes = 0;
  for (auto _ : state) {
    auto db = std::make_unique<ZRDatabase>();
    Lists lists;
    std::pair<Lists*, ZRDatabase*> target(&lists, db.get());
    const double residentBefore = residentBytes();
    const auto start = Clock::now();
    if (!db->load(ZRString(lib.path), &Lists::factory, &target)) state.SkipWithError("load failed");
    const double ms = msSince(start);
    if (oursEach.empty()) freshBytes = residentBytes() - residentBefore;
    ours += ms;
    oursEach.push_back(ms);
    state.SetIterationTime(ms / 1000);
    state.counters["tracks"] = db->getTrackCount();
    state.counters["lists"] = static_cast<double>(lists.owned.size());
    // The search texts the load left to prepare take processors the
    // reference would be measured beside.
    db->waitForSearchTexts(600000);
    referenceEach.push_back(plainParseMs(lib.path));
    reference += referenceEach.back();
  }
  setRatio(state, ours, reference);
  state.counters["first_ms"] = oursEach.front();
  state.counters["first_ratio"] = oursEach.front() / referenceEach.front();
  const std::vector<double> warm(oursEach.begin() + 1, oursEach.end());
  const std::vector<double> warmReference(referenceEach.begin() + 1, referenceEach.end());
  state.counters["warm_ms"] = median(warm);
  state.counters["warm_ratio"] = median(warm) / median(warmReference);
  state.counters["fresh_MB"] = freshBytes / 1e6;
  state.counters["fresh_touch_ms"] = freshMemoryMs(freshBytes);
  bench_library::noteGrowth(state, "first_load", sizeOf(state), oursEach.front());
  bench_library::noteGrowth(state, "warm_load", sizeOf(state), median(warm));
}

// The same library from a damaged file (cut after its last track, so the
// parser refuses it and every track is read on its own), loaded into an
// empty library; each iteration writes the file anew (a load moves a
// damaged file aside). Counters: reader_wait_ms, the longest a reader (the
// track count) waited for the library during the load, the worst of the
// iterations; ranked_ms, the median time from the load's end until no
// preparation of the sort orders runs.
void BM_LoadDamagedLibrary(benchmark::State& state) {
  SavedLibrary& lib = savedLibrary(sizeOf(state));
  const std::string damaged = [&lib] {
    std::string whole;
    FILE* f = fopen(lib.path.c_str(), "rb");
    char buffer[1 << 16];
    size_t n;
    while (f != nullptr && (n = fread(buffer, 1, sizeof buffer, f)) > 0) whole.append(buffer, n);
    if (f != nullptr) fclose(f);
    return whole.substr(0, whole.rfind("</tracks>"));
  }();
  double readerMs = 0;
  std::vector<double> ranked;
  std::vector<double> loads;
  for (auto _ : state) {
    const std::string folder = makeTempFolder();
    removeAtExit(folder);
    const std::string path = folder + "/database.xml";
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr || fwrite(damaged.data(), 1, damaged.size(), f) != damaged.size()) {
      state.SkipWithError("cannot write the damaged file");
      if (f != nullptr) fclose(f);
      return;
    }
    fclose(f);
    auto db = std::make_unique<ZRDatabase>();
    bench_library::LockProbe reader(*db, false);
    auto start = Clock::now();
    if (!db->load(ZRString(path), nullptr, nullptr) || !db->loadReport().recovered)
      state.SkipWithError("the damaged file was not recovered");
    loads.push_back(msSince(start));
    state.SetIterationTime(loads.back() / 1000);
    start = Clock::now();
    db->waitForSortOrders(60000);
    ranked.push_back(msSince(start));
    readerMs = std::max(readerMs, reader.stop());
    state.counters["tracks"] = db->getTrackCount();
  }
  state.counters["reader_wait_ms"] = readerMs;
  state.counters["ranked_ms"] = median(ranked);
  bench_library::noteGrowth(state, "damaged_load", sizeOf(state), median(loads));
}

// Each library benchmark at the first size, then each at the next.
const bool kRegistered = [] {
  bench_library::registerAtEachSize({
      {"BM_SaveLibrary", BM_SaveLibrary, 5},
      {"BM_LoadLibrary", BM_LoadLibrary, 6},
      {"BM_LoadDamagedLibrary", BM_LoadDamagedLibrary, 3},
  });
  return true;
}();

// 1,000 WAV files of half a second, "Artist NN - Title NNNN.wav".
const std::string& mediaFolder() {
  static const std::string folder = [] {
    const std::string dir = makeTempFolder();
    const uint32_t frames = 22050;
    const uint32_t bytes = frames * 4;
    const uint32_t header[] = {0x46464952u, 36 + bytes, 0x45564157u, 0x20746d66u, 16,   0x00020001u,
                               44100,       44100 * 4,  0x00100004u, 0x61746164u, bytes};
    const std::vector<char> silence(bytes, 0);
    for (int i = 0; i < 1000; ++i) {
      const std::string name =
          dir + "/Artist " + std::to_string(i % 50) + " - Title " + std::to_string(i) + ".wav";
      FILE* f = fopen(name.c_str(), "wb");
      if (!f) continue;
      fwrite(header, sizeof header, 1, f);
      fwrite(silence.data(), 1, silence.size(), f);
      fclose(f);
    }
    removeAtExit(dir);
    return dir;
  }();
  return folder;
}

void BM_AddFolderOfFiles(benchmark::State& state) {
  const std::string& folder = mediaFolder();
  double ours = 0;
  double reference = 0;
  int tracks = 0;
  for (auto _ : state) {
    ZRDatabase db;
    Lists lists;
    ZRList* list = lists.make(&db, "Added", ZRList::kTypeUserList);
    // The adding thread starts with the first work and then waits for more,
    // as it does in the running application.
    db.addFile(ZRString(folder + "/none.wav"), nullptr);
    db.waitUntilAddingIsDone(10000);
    const auto start = Clock::now();
    db.addFolder(ZRString(folder), list, false);
    if (!db.waitUntilAddingIsDone(120000)) state.SkipWithError("adding did not finish");
    const double ms = msSince(start);
    ours += ms;
    state.SetIterationTime(ms / 1000);
    tracks = list->getCount();

    const auto plainStart = Clock::now();
    ZRTag tag;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      int rate, channels, bits, kbps, lengthMs, bytes;
      tag.open(ZRString(entry.path().string()));
      tag.getAudioProperties(rate, channels, bits, kbps, lengthMs, bytes);
      tag.close();
    }
    reference += msSince(plainStart);
  }
  state.counters["tracks"] = tracks;
  state.counters["tracks_per_s"] = tracks * static_cast<double>(state.iterations()) / (ours / 1000);
  setRatio(state, ours, reference);
}
BENCHMARK(BM_AddFolderOfFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
