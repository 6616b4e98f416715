/*
 * Drives the note commands by name with JSON records and checks the answers, from decoding a
 * record to listing, searching, editing, deleting and sync marking. Notes are built by one helper
 * with plain defaults, saved through the command, and read back as lists of ids so that content
 * and order are checked together. Deleting a note only flags it, which is why several tests look
 * at deleted rows afterwards. Where the commands refuse to create a state, the tests write it with
 * SQL directly.
 */
#include <gtest/gtest.h>

#include "db/ipc_fixture.h"

namespace voxlane::db::testing {
namespace {

// Builds a record whose preview is the first 10 bytes of the content and whose modification time
// equals its creation time. duration_seconds and synced_at are left out, so a note counts as never
// synced unless extra says otherwise.
Json note(const std::string& id, const std::string& user, const std::string& content,
          const std::string& created, Json extra = Json::object()) {
    Json n = {{"id", id},
              {"user_id", user},
              {"content", content},
              {"content_preview", content.substr(0, 10)},
              {"created_at", created},
              {"modified_at", created},
              {"is_deleted", false}};
    // Keys in extra replace the defaults or add to them, but cannot remove one; a test for a
    // missing field has to erase it afterwards.
    n.update(extra);
    return n;
}

class NoteCommandsTest : public IpcTest {
  protected:
    std::string save(const Json& n) { return call("db_save_note", {{"note", n}}); }
    // Joins the ids in answer order, each followed by a space, so one string comparison checks
    // both membership and order. An empty list gives "".
    std::string ids(const std::string& command, Json args) {
        std::string out;
        for (const auto& n : value(command, args)) out += n["id"].get<std::string>() + " ";
        return out;
    }
};

const std::string k_note_arg = "err invalid args `note` for command `db_save_note`: ";

TEST_F(NoteCommandsTest, SaveRules) {
    Json without_deleted = note("x", "u1", "c", "2026");
    without_deleted.erase("is_deleted");
    // The first three rows depend on each other: n1 is created, replaced by its owner, then
    // refused to another user. The rest are decoding rules: is_deleted must be a real boolean, not
    // 0 or "false", and an array is judged by its length, so 8 elements fail differently from a
    // bare string.
    struct Case {
        Json note;
        std::string expected;
    } cases[] = {
        {note("n1", "u1", "first", "2026-01-01"), "ok null"},
        {note("n1", "u1", "second", "2026-01-01"), "ok null"},
        {note("n1", "u2", "taken over", "2026-01-01"),
         "err Failed to save note: a note with this id belongs to another user"},
        {note("n2", "", "c", "2026"), "err user_id is required"},
        {note("n3", "u1", "c", "2026", {{"is_deleted", 0}}),
         k_note_arg + "invalid type: integer `0`, expected a boolean"},
        {note("n3", "u1", "c", "2026", {{"is_deleted", "false"}}),
         k_note_arg + "invalid type: string \"false\", expected a boolean"},
        {without_deleted, k_note_arg + "missing field `is_deleted`"},
        {Json::array({"n4", "u1", "c", "p", nullptr, "2026", "2026", nullptr}),
         k_note_arg + "invalid length 8, expected struct Note with 9 elements"},
        {Json("n5"), k_note_arg + "invalid type: string \"n5\", expected struct Note"},
    };
    for (const auto& c : cases) EXPECT_EQ(save(c.note), c.expected) << c.note.dump();
    // Comparing the raw text also fixes the order of the keys and shows that fields left out of
    // the record come back as null. The content is "second", so the refused takeover changed
    // nothing.
    EXPECT_EQ(
        call("db_get_note", {{"userId", "u1"}, {"id", "n1"}}),
        R"(ok {"id":"n1","user_id":"u1","content":"second","content_preview":"second","duration_seconds":null,)"
        R"("created_at":"2026-01-01","modified_at":"2026-01-01","synced_at":null,"is_deleted":false})");
    // Reading another user's note looks the same as reading one that does not exist: null, not an
    // error.
    EXPECT_EQ(call("db_get_note", {{"userId", "u2"}, {"id", "n1"}}), "ok null");
}

TEST_F(NoteCommandsTest, ListsSearchAndTheSyncState) {
    ASSERT_EQ(save(note("a", "u1", "Buy ABC batteries", "2026-01-01")), "ok null");
    // The word "abc" stands only in the preview here, so this note shows that search looks at the
    // content alone: the query "ABC" must find d and a but not b.
    ASSERT_EQ(save(note("b", "u1", "call the plumber", "2026-01-02", {{"content_preview", "abc only here"}})),
              "ok null");
    ASSERT_EQ(save(note("c", "u1", "abc deleted", "2026-01-03", {{"is_deleted", true}})), "ok null");
    ASSERT_EQ(save(note("d", "u1", "synced abc", "2026-01-04", {{"synced_at", "2026-01-04T00:00:00Z"}})),
              "ok null");
    ASSERT_EQ(save(note("e", "u2", "abc of another user", "2026-01-05")), "ok null");
    // Lists are newest first by creation time, and deleted notes appear only when asked for.
    // Search ignores case for these letters and passes SQL wildcards through: "%" matches all
    // three live notes, and "a_c" matches "abc" with "_" standing for one character. A null option
    // counts as absent.
    struct Case {
        const char* command;
        Json args;
        const char* ids;
    } cases[] = {
        {"db_get_notes", {{"userId", "u1"}}, "d b a "},
        {"db_get_notes", {{"userId", "u1"}, {"includeDeleted", true}}, "d c b a "},
        {"db_get_notes", {{"userId", "u1"}, {"includeDeleted", nullptr}, {"limit", nullptr}}, "d b a "},
        {"db_get_notes", {{"userId", "u1"}, {"includeDeleted", false}}, "d b a "},
        {"db_get_notes", {{"userId", "u1"}, {"limit", 0}}, ""},
        {"db_get_notes", {{"userId", "u1"}, {"limit", 1}}, "d "},
        {"db_get_notes", {{"userId", "nobody"}}, ""},
        {"db_search_notes", {{"userId", "u1"}, {"query", "ABC"}}, "d a "},
        {"db_search_notes", {{"userId", "u1"}, {"query", ""}}, "d b a "},
        {"db_search_notes", {{"userId", "u1"}, {"query", "%"}}, "d b a "},
        {"db_search_notes", {{"userId", "u1"}, {"query", "a_c"}}, "d a "},
        {"db_search_notes", {{"userId", "u1"}, {"query", "abc"}, {"limit", 1}}, "d "},
        {"db_get_unsynced_notes", {{"userId", "u1"}}, "b a "},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(c.command, c.args), c.ids) << c.command << " " << c.args;
    EXPECT_EQ(value("db_get_note", {{"userId", "u1"}, {"id", "c"}})["is_deleted"], true);

    EXPECT_EQ(call("db_mark_note_synced", {{"userId", "u1"}, {"id", "a"}}), "ok true");
    // This list depends on whether a note has a sync time, not on whether it changed since. That
    // is why the edit below does not bring a back.
    EXPECT_EQ(ids("db_get_unsynced_notes", {{"userId", "u1"}}), "b ");
    EXPECT_EQ(call("db_update_note", {{"userId", "u1"}, {"id", "a"}, {"content", "new words"}}), "ok true");
    EXPECT_EQ(ids("db_get_unsynced_notes", {{"userId", "u1"}}), "b ") << "an edit keeps the sync mark";
    const Json edited = value("db_get_note", {{"userId", "u1"}, {"id", "a"}});
    // The caller sends only the content; the preview and the modification time are renewed by the
    // command.
    EXPECT_EQ(edited["content_preview"], "new words");
    EXPECT_NE(edited["modified_at"], "2026-01-01");
    EXPECT_EQ(edited["synced_at"].get<std::string>().size(), 19u);
}

TEST_F(NoteCommandsTest, AnEditMadeInTheSecondItsSyncLandsKeepsItsChange) {
    ASSERT_EQ(save(note("a", "u1", "sent words", "2026-01-01")), "ok null");
    // Passes the modification time of the version that was sent. The command marks the note only
    // while that is still its current version, and answers false otherwise.
    const auto mark = [&](const Json& sent) {
        return call("db_mark_note_synced", {{"userId", "u1"}, {"id", "a"}, {"modifiedAt", sent["modified_at"]}});
    };
    const auto current = [&] { return value("db_get_note", {{"userId", "u1"}, {"id", "a"}}); };
    // Each time the sync has read and sent a version, the user edits the note (well within the same
    // second) before the sync marks the version it sent.
    for (const char* edit : {"edited meanwhile", "edited again"}) {
        SCOPED_TRACE(edit);
        // The version must be read before the edit, as a sync would do; reading it afterwards
        // would make the mark succeed.
        const Json sent = current();
        ASSERT_EQ(call("db_update_note", {{"userId", "u1"}, {"id", "a"}, {"content", edit}}), "ok true");
        EXPECT_EQ(mark(sent), "ok false");
        EXPECT_EQ(ids("db_get_changed_notes", {{"userId", "u1"}}), "a ") << "the edit lost its change mark";
    }
    // The version the service took is marked and no longer counts as changed.
    EXPECT_EQ(mark(current()), "ok true");
    EXPECT_EQ(ids("db_get_changed_notes", {{"userId", "u1"}}), "");
}

TEST_F(NoteCommandsTest, ChangesOfMissingOrForeignNotesAnswerFalse) {
    ASSERT_EQ(save(note("a", "u1", "text", "2026")), "ok null");
    // The rows run in order on one note. Deleting it twice answers true both times and it can
    // still be edited, because the row stays in the table. The owner fix finds nothing, since the
    // note already has a user.
    struct Case {
        const char* command;
        Json args;
        const char* expected;
    } cases[] = {
        {"db_update_note", {{"userId", "u2"}, {"id", "a"}, {"content", "x"}}, "ok false"},
        {"db_delete_note", {{"userId", "u2"}, {"id", "a"}}, "ok false"},
        {"db_mark_note_synced", {{"userId", "u1"}, {"id", "nope"}}, "ok false"},
        {"db_delete_note", {{"userId", "u1"}, {"id", "a"}}, "ok true"},
        {"db_delete_note", {{"userId", "u1"}, {"id", "a"}}, "ok true"},
        {"db_update_note", {{"userId", "u1"}, {"id", "a"}, {"content", "still editable"}}, "ok true"},
        {"db_fix_notes_user_id", {{"userId", "u1"}}, "ok 0"},
        {"db_get_notes",
         {{"userId", "u1"}, {"includeDeleted", "yes"}},
         "err invalid args `includeDeleted` for command `db_get_notes`: invalid type: string \"yes\", "
         "expected a "
         "boolean"},
    };
    for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args), c.expected) << c.command << " " << c.args;
    // The text comes from the owner's edit, made after the delete; the other user's "x" was
    // refused.
    EXPECT_EQ(value("db_get_note", {{"userId", "u1"}, {"id", "a"}})["content"], "still editable");
}

TEST_F(NoteCommandsTest, OwnerFixAndUnreadableRows) {
    // Written by SQL because db_save_note refuses an empty user_id.
    exec(
        "INSERT INTO notes (id, user_id, content, content_preview) VALUES ('o1', '', 'x', 'x'), "
        "('o2', '', 'y', 'y')");
    EXPECT_EQ(call("db_fix_notes_user_id", {{"userId", "u9"}}), "ok 2");
    // "o1 o2 " has 6 characters in either order, so the test does not depend on how two rows
    // inserted together are sorted.
    EXPECT_EQ(ids("db_get_notes", {{"userId", "u9"}}).size(), 6u);
    // SQLite stores the text although the column is meant for a flag. The list below asks for
    // deleted notes too, so that a filter on the flag cannot drop the row before it is read.
    exec("UPDATE notes SET is_deleted = 'yes' WHERE id = 'o1'");
    // One unreadable row fails the whole list instead of being left out. Only the start of the
    // message is fixed.
    EXPECT_TRUE(call("db_get_notes", {{"userId", "u9"}, {"includeDeleted", true}})
                    .starts_with("err Failed to collect results: "));
}

}  // namespace
}  // namespace voxlane::db::testing
