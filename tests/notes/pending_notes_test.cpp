// The record of a sync's writing, and how the next sync finishes a sync cut short by it.
#include "notes/pending_notes.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/test_app_handle.h"

namespace memoquill::test_support {
namespace {

namespace fs = std::filesystem;

Note note(std::string id, std::string book, std::string content) {
  return Note{std::move(id), std::move(book), std::move(content), "2024-01-15T08:30:45Z", std::nullopt};
}

// Options that only tell where the blocks will go.
SaveNotesOptions noting_places(std::function<void(const std::vector<BlockPlace>&)> told) {
  SaveNotesOptions options;
  options.before_writing = [told = std::move(told)](const std::vector<BlockPlace>& places) {
    told(places);
    return Result<void>();
  };
  return options;
}

std::vector<std::string> ids_of(const std::vector<Note>& notes) {
  std::vector<std::string> ids;
  for (const Note& n : notes) ids.push_back(n.id);
  return ids;
}

class PendingNotesTest : public AppFilesTest {
 protected:
  fs::path record() const { return config_dir() / "pending_notes.json"; }
  SyncedIds stored_ids() {
    auto ids = load_synced_ids(*app);
    return ids ? *ids : SyncedIds{};
  }

  // A sync that records its places and then writes only the files that `written` lets through,
  // as a sync cut short between two files leaves them.
  std::vector<BlockPlace> cut_short(const std::vector<Note>& notes,
                                    const std::vector<std::string>& kept_books) {
    std::vector<BlockPlace> places;
    {
      StderrCapture quiet;
      auto saved = save_notes_to_local(notes, notes_dir(), {}, noting_places([&](const auto& p) {
                                         places = p;
                                         EXPECT_TRUE(record_pending_blocks(*app, p));
                                       }));
      EXPECT_FALSE(saved.failure);
    }
    for (const Note& n : notes) {
      bool kept = std::find(kept_books.begin(), kept_books.end(), n.book_name) != kept_books.end();
      if (!kept) fs::remove(note_file_path(notes_dir(), n.book_name));
    }
    return places;
  }
};

TEST_F(PendingNotesTest, ThePlacesAreWhereTheBlocksLand) {
  fs::create_directories(notes_dir());
  write_file(note_file_path(notes_dir(), "a_b"), "earlier text");
  std::vector<Note> notes{note("1", "a/b", "one"), note("2", "a:b", "two"), note("3", "c", "三"),
                          note("4", "a/b", "")};
  std::vector<BlockPlace> places;
  StderrCapture quiet;
  auto saved = save_notes_to_local(notes, notes_dir(), {"3"}, noting_places([&](const auto& p) {
                                     places = p;
                                     EXPECT_EQ(read_file(note_file_path(notes_dir(), "a_b")), "earlier text");
                                   }));
  ASSERT_FALSE(saved.failure);
  ASSERT_EQ(places.size(), 3u);
  for (const BlockPlace& place : places) {
    const Note& n =
        *std::find_if(notes.begin(), notes.end(), [&](const Note& x) { return x.id == place.id; });
    EXPECT_EQ(place.file, note_file_path(notes_dir(), n.book_name));
    EXPECT_TRUE(block_stands_at(place.file, place.offset, n).value()) << place.id;
    EXPECT_FALSE(block_stands_at(place.file, place.offset + 1, n).value()) << place.id;
  }

  bool called = false;
  saved = save_notes_to_local(notes, notes_dir(), {"1", "2", "3", "4"},
                              noting_places([&](const auto&) { called = true; }));
  EXPECT_FALSE(called);
}

// The blocks a file holds are counted however its reading is cut into pieces, and a file reached
// under two names is one file.
TEST_F(PendingNotesTest, ThePlacesCountTheBlocksAboveAndFollowTheFile) {
  fs::create_directories(notes_dir());
  std::string text;
  append_note_block(text, note("x", "A", "one"));
  for (std::size_t cut : {std::size_t{1} << 16, std::size_t{3} << 16}) {
    text.resize(cut - 7, 'x');  // the next separator runs across the cut
    append_note_block(text, note("x", "A", "more"));
  }
  write_file(note_file_path(notes_dir(), "A"), text);
  fs::create_symlink("A.md", note_file_path(notes_dir(), "B"));
  std::vector<BlockPlace> places;
  StderrCapture quiet;
  auto saved = save_notes_to_local({note("1", "A", "a"), note("2", "B", "b")}, notes_dir(), {},
                                   noting_places([&](const auto& p) { places = p; }));
  ASSERT_FALSE(saved.failure);
  ASSERT_EQ(places.size(), 2u);
  EXPECT_EQ(places[0].offset, text.size());
  EXPECT_EQ(places[0].blocks_before, 3u);
  EXPECT_EQ(places[1].blocks_before, 4u);
  for (const BlockPlace& place : places)
    EXPECT_TRUE(
        block_stands_at(place.file, place.offset, place.id == "1" ? note("1", "A", "a") : note("2", "B", "b"))
            .value());
}

// Killed after the first book's file: its notes are recorded only, the other book's are written.
TEST_F(PendingNotesTest, WhatStandsWrittenIsRecordedAndTheRestStaysToWrite) {
  std::vector<Note> notes{note("a1", "A", "1"), note("b1", "B", "2"), note("a2", "A", "3")};
  cut_short(notes, {"A"});
  std::string a_file = read_file(note_file_path(notes_dir(), "A"));

  std::vector<Note> fresh = notes;
  SyncedIds synced{"old"};
  ASSERT_TRUE(settle_cut_short_sync(*app, notes_dir(), fresh, synced));
  EXPECT_EQ(ids_of(fresh), std::vector<std::string>{"b1"});
  EXPECT_EQ(synced, (SyncedIds{"old", "a1", "a2"}));
  EXPECT_EQ(stored_ids(), synced);
  EXPECT_FALSE(fs::exists(record()));
  EXPECT_EQ(read_file(note_file_path(notes_dir(), "A")), a_file);
}

// An identical block that stood in the file before the cut-short sync began does not count: only
// the block at the place recorded does.
TEST_F(PendingNotesTest, AnEqualBlockWrittenEarlierDoesNotCount) {
  fs::create_directories(notes_dir());
  std::string earlier;
  append_note_block(earlier, note("other", "A", "same words"));
  write_file(note_file_path(notes_dir(), "A"), earlier);
  std::vector<Note> notes{note("new", "A", "same words")};
  {
    StderrCapture quiet;
    save_notes_to_local(notes, notes_dir(), {},
                        noting_places([&](const auto& p) { EXPECT_TRUE(record_pending_blocks(*app, p)); }));
  }
  write_file(note_file_path(notes_dir(), "A"), earlier);  // the file as it was: never replaced

  std::vector<Note> fresh = notes;
  SyncedIds synced;
  ASSERT_TRUE(settle_cut_short_sync(*app, notes_dir(), fresh, synced));
  EXPECT_EQ(ids_of(fresh), std::vector<std::string>{"new"});
  EXPECT_TRUE(synced.empty());
  EXPECT_FALSE(fs::exists(config_dir() / "synced_notes.txt"));
  EXPECT_FALSE(fs::exists(record()));
}

// One id carried by notes of two books, of which only one file was written: the id is not recorded,
// so that the other note is still written, and the note that stands leaves the fresh notes, its
// place kept in the record until its id can be recorded.
TEST_F(PendingNotesTest, AnIdCountsOnlyWhenEachOfItsNotesStandsWritten) {
  std::vector<Note> notes{note("same", "A", "1"), note("same", "B", "2"), note("x", "A", "3")};
  cut_short(notes, {"A"});
  std::vector<Note> fresh = notes;
  SyncedIds synced;
  auto waiting = settle_cut_short_sync(*app, notes_dir(), fresh, synced);
  ASSERT_TRUE(waiting);
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(fresh[0], notes[1]);
  EXPECT_EQ(synced, SyncedIds{"x"});
  ASSERT_EQ(waiting->size(), 1u);
  EXPECT_EQ(waiting->at(0).id, "same");
  EXPECT_TRUE(block_stands_at(waiting->at(0).file, waiting->at(0).offset, notes[0]).value());

  // The record now names just that block: the next settling finds it standing and waiting still.
  fresh = notes;
  synced = {"x"};
  fresh.erase(fresh.begin() + 2);
  waiting = settle_cut_short_sync(*app, notes_dir(), fresh, synced);
  ASSERT_TRUE(waiting);
  EXPECT_EQ(fresh, std::vector<Note>{notes[1]});
  EXPECT_EQ(waiting->size(), 1u);
  EXPECT_TRUE(fs::exists(record()));
}

// A record of an older version: places only, each block where it says.
TEST_F(PendingNotesTest, AnOlderRecordCountsEachBlockAtItsPlace) {
  fs::create_directories(notes_dir());
  std::string text = "旧\n";
  append_note_block(text, note("a1", "A", "1"));
  write_file(note_file_path(notes_dir(), "A"), text);
  fs::create_directories(record().parent_path());
  write_file(record(), R"({"files":[{"path":")" + note_file_path(notes_dir(), "A").native() +
                           R"(","blocks":[["a1",4],["a2",)" + std::to_string(text.size()) + "]]}]}");
  std::vector<Note> fresh{note("a1", "A", "1"), note("a2", "A", "2")};
  SyncedIds synced;
  ASSERT_TRUE(settle_cut_short_sync(*app, notes_dir(), fresh, synced));
  EXPECT_EQ(ids_of(fresh), std::vector<std::string>{"a2"});
  EXPECT_EQ(synced, SyncedIds{"a1"});
  EXPECT_FALSE(fs::exists(record()));
}

TEST_F(PendingNotesTest, ARecordThatCannotBeReadOrIsStaleChangesNothing) {
  std::vector<Note> notes{note("a1", "A", "1")};
  const std::string broken[] = {"{not json", R"({"files":[{"path":1,"blocks":[["a1",0]]}]})",
                                R"({"files":[{"path":"x","blocks":[["a1",-1]]}]})", "\xFF"};
  for (const std::string& text : broken) {
    fs::create_directories(record().parent_path());
    write_file(record(), text);
    std::vector<Note> fresh = notes;
    SyncedIds synced;
    ASSERT_TRUE(settle_cut_short_sync(*app, notes_dir(), fresh, synced)) << text;
    EXPECT_EQ(fresh.size(), 1u) << text;
    EXPECT_TRUE(synced.empty()) << text;
    EXPECT_FALSE(fs::exists(record())) << text;
  }

  // Its notes were recorded before the record could be removed: they are not in the answer's fresh
  // notes any more, and the record just goes.
  cut_short(notes, {"A"});
  std::vector<Note> fresh;
  SyncedIds synced{"a1"};
  ASSERT_TRUE(settle_cut_short_sync(*app, notes_dir(), fresh, synced));
  EXPECT_FALSE(fs::exists(record()));
  EXPECT_FALSE(fs::exists(config_dir() / "synced_notes.txt"));
}

// The notes folder changed since: the blocks are not where the record says, so they are written.
TEST_F(PendingNotesTest, AnotherNotesFolderFindsNothingWritten) {
  std::vector<Note> notes{note("a1", "A", "1")};
  cut_short(notes, {"A"});
  std::vector<Note> fresh = notes;
  SyncedIds synced;
  ASSERT_TRUE(settle_cut_short_sync(*app, notes_dir().string() + "-elsewhere", fresh, synced));
  EXPECT_EQ(fresh.size(), 1u);
  EXPECT_TRUE(synced.empty());
}

}  // namespace
}  // namespace memoquill::test_support
