// The CLIPBOARD selection through GTK's asynchronous requests: the work runs in main-loop callbacks,
// never in a nested loop, and the calling worker waits for the last callback.
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>

#include "framework/app.h"
#include "framework/log.h"
#include "platform/clipboard.h"

namespace voxlane::platform {

namespace {

// An owner that answers nothing (a hung program) must not hold a paste forever.
constexpr auto k_answer_bound = std::chrono::seconds(10);

GtkClipboard* selection() {
    GdkDisplay* display = gdk_display_get_default();
    return display ? gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD) : nullptr;
}

std::string atom_name(GdkAtom atom) {
    gchar* name = gdk_atom_name(atom);
    std::string out = name ? name : "";
    g_free(name);
    return out;
}

// Targets that describe the selection rather than hold its data.
bool is_meta_target(const std::string& name) {
    static const char* const meta[] = {"TARGETS",        "TIMESTAMP",  "MULTIPLE",         "SAVE_TARGETS",
                                       "DELETE",         "INSERT_PROPERTY", "INSERT_SELECTION",
                                       "_GTK_TEXT_BUFFER_CONTENTS"};
    for (const char* m : meta)
        if (name == m) return true;
    return false;
}

int text_rank(const std::string& name) {
    if (name == "UTF8_STRING") return 0;
    if (name == "text/plain;charset=utf-8") return 1;
    if (name == "STRING" || name == "TEXT" || name == "COMPOUND_TEXT" || name == "text/plain") return 2;
    return 3;
}

// One snapshot in progress on the main loop. Each pending GTK callback and the deadline hold a
// reference; the promise is kept once, by whichever comes first: the last target or the deadline.
struct SnapshotJob {
    std::promise<ClipboardSnapshot> done;
    bool finished = false;
    ClipboardSnapshot snapshot;
    std::vector<GdkAtom> targets;
    std::size_t next = 0;
    std::size_t bytes = 0;
    bool answered = false;  // the owner listed its targets
};
using JobRef = std::shared_ptr<SnapshotJob>;

void finish(SnapshotJob& job) {
    if (job.finished) return;
    job.finished = true;
    job.done.set_value(std::move(job.snapshot));
}

// Hands a reference to a C callback; `take` gets it back.
gpointer give(const JobRef& job) { return new JobRef(job); }
JobRef take(gpointer user) {
    std::unique_ptr<JobRef> box(static_cast<JobRef*>(user));
    return *box;
}

void request_next(GtkClipboard* cb, const JobRef& job);

void on_contents(GtkClipboard* cb, GtkSelectionData* data, gpointer user) {
    JobRef job = take(user);
    if (job->finished) return;  // the deadline passed while this target was on its way
    const std::string name = atom_name(job->targets[job->next]);
    const gint length = data ? gtk_selection_data_get_length(data) : -1;
    if (length >= 0) {
        if (job->bytes + std::size_t(length) > k_snapshot_max_bytes) {
            log::module("keyboard")->warn("[Clipboard] Not keeping {} ({} bytes): over the {} byte limit",
                                          name, length, k_snapshot_max_bytes);
            job->snapshot.dropped.push_back(name);
        } else {
            const guchar* raw = gtk_selection_data_get_data(data);
            job->snapshot.targets.push_back({name, atom_name(gtk_selection_data_get_data_type(data)),
                                             gtk_selection_data_get_format(data),
                                             std::string(reinterpret_cast<const char*>(raw), std::size_t(length))});
            job->bytes += std::size_t(length);
            if (!job->snapshot.text && text_rank(name) < 3) {
                if (guchar* text = gtk_selection_data_get_text(data)) {
                    job->snapshot.text = std::string(reinterpret_cast<const char*>(text));
                    g_free(text);
                }
            }
        }
    }
    ++job->next;
    request_next(cb, job);
}

void request_next(GtkClipboard* cb, const JobRef& job) {
    if (job->next >= job->targets.size()) return finish(*job);
    gtk_clipboard_request_contents(cb, job->targets[job->next], on_contents, give(job));
}

void on_targets(GtkClipboard* cb, GdkAtom* atoms, gint count, gpointer user) {
    JobRef job = take(user);
    if (job->finished) return;
    job->answered = true;
    if (atoms == nullptr || count <= 0) return finish(*job);
    job->snapshot.had_owner = true;
    for (gint i = 0; i < count; ++i)
        if (!is_meta_target(atom_name(atoms[i]))) job->targets.push_back(atoms[i]);
    std::stable_sort(job->targets.begin(), job->targets.end(),
                     [](GdkAtom a, GdkAtom b) { return text_rank(atom_name(a)) < text_rank(atom_name(b)); });
    request_next(cb, job);
}

void give_up(SnapshotJob& job, int after_ms) {
    if (job.finished) return;
    const std::size_t from = std::min(job.next, job.targets.size());
    log::module("keyboard")->warn("[Clipboard] Not keeping {} more targets: the owner took over {} ms",
                                  job.targets.size() - from, after_ms);
    for (std::size_t i = from; i < job.targets.size(); ++i) job.snapshot.dropped.push_back(atom_name(job.targets[i]));
    finish(job);
}

// An owner that has not even listed its targets by now answers nothing.
gboolean on_answer_deadline(gpointer user) {
    auto& job = *static_cast<JobRef*>(user);
    if (!job->answered) give_up(*job, k_snapshot_answer_ms);
    return G_SOURCE_REMOVE;
}

gboolean on_deadline(gpointer user) {
    give_up(**static_cast<JobRef*>(user), k_snapshot_max_ms);
    return G_SOURCE_REMOVE;
}

void start_snapshot(std::promise<ClipboardSnapshot>& done, GtkClipboard* cb) {
    auto job = std::make_shared<SnapshotJob>();
    job->done = std::move(done);
    const auto drop = [](gpointer user) { delete static_cast<JobRef*>(user); };
    g_timeout_add_full(G_PRIORITY_DEFAULT, guint(k_snapshot_answer_ms), on_answer_deadline, give(job), drop);
    g_timeout_add_full(G_PRIORITY_DEFAULT, guint(k_snapshot_max_ms), on_deadline, give(job), drop);
    gtk_clipboard_request_targets(cb, on_targets, give(job));
}

// Serves a kept snapshot, or one text, for as long as we own the selection.
struct Served {
    ClipboardSnapshot snapshot;
    std::optional<std::string> text;  // set: serve this text in every text form instead
};

void serve(GtkClipboard*, GtkSelectionData* data, guint info, gpointer user) {
    auto* served = static_cast<Served*>(user);
    if (served->text) {
        gtk_selection_data_set_text(data, served->text->data(), gint(served->text->size()));
        return;
    }
    const auto& t = served->snapshot.targets.at(info);
    gtk_selection_data_set(data, gdk_atom_intern(t.type.c_str(), FALSE), t.format,
                           reinterpret_cast<const guchar*>(t.data.data()), gint(t.data.size()));
}

void drop_served(GtkClipboard*, gpointer user) { delete static_cast<Served*>(user); }

std::expected<void, std::string> take_selection(GtkClipboard* cb, GtkTargetEntry* entries, gint count,
                                                Served* served) {
    if (!gtk_clipboard_set_with_data(cb, entries, guint(count), serve, drop_served, served)) {
        delete served;  // GTK ignores the callbacks when it could not take the selection
        return std::unexpected("The clipboard could not be taken");
    }
    return {};
}

class GtkSelectionClipboard final : public Clipboard {
  public:
    explicit GtkSelectionClipboard(framework::App& app) : m_app(app) {}

    ClipboardSnapshot snapshot() override {
        auto got = on_main<ClipboardSnapshot>(start_snapshot);
        return got ? std::move(*got) : ClipboardSnapshot{};
    }

    std::expected<std::optional<std::string>, std::string> read_text() override {
        using Text = std::optional<std::string>;
        return on_main<Text>([](std::promise<Text>& done, GtkClipboard* cb) {
            gtk_clipboard_request_text(
                cb,
                [](GtkClipboard*, const gchar* text, gpointer user) {
                    std::unique_ptr<std::promise<Text>> p(static_cast<std::promise<Text>*>(user));
                    p->set_value(text ? Text(text) : Text());
                },
                new std::promise<Text>(std::move(done)));
        });
    }

    std::expected<void, std::string> set_text(const std::string& text) override {
        auto done = on_main<std::expected<void, std::string>>(
            [text](std::promise<std::expected<void, std::string>>& p, GtkClipboard* cb) {
                GtkTargetList* list = gtk_target_list_new(nullptr, 0);
                gtk_target_list_add_text_targets(list, 0);
                gint count = 0;
                GtkTargetEntry* entries = gtk_target_table_new_from_list(list, &count);
                p.set_value(take_selection(cb, entries, count, new Served{{}, text}));
                gtk_target_table_free(entries, count);
                gtk_target_list_unref(list);
            });
        return done ? *done : std::unexpected(done.error());
    }

    std::expected<void, std::string> restore(const ClipboardSnapshot& snapshot) override {
        auto done = on_main<std::expected<void, std::string>>(
            [snapshot](std::promise<std::expected<void, std::string>>& p, GtkClipboard* cb) {
                if (!snapshot.had_owner || snapshot.targets.empty()) {
                    // Taking the selection and letting go leaves it without an owner, whoever held it.
                    gtk_clipboard_set_text(cb, "", 0);
                    gtk_clipboard_clear(cb);
                    p.set_value({});
                    return;
                }
                std::vector<GtkTargetEntry> entries;
                for (std::size_t i = 0; i < snapshot.targets.size(); ++i)
                    entries.push_back({const_cast<gchar*>(snapshot.targets[i].name.c_str()), 0, guint(i)});
                p.set_value(take_selection(cb, entries.data(), gint(entries.size()), new Served{snapshot, {}}));
            });
        return done ? *done : std::unexpected(done.error());
    }

  private:
    // Runs `start` on the main loop with the selection; it (or a callback it arranges) fulfils the promise.
    template <class R, class F>
    std::expected<R, std::string> on_main(F start) {
        if (m_app.backend() == nullptr) return std::unexpected("No clipboard");
        auto promise = std::make_shared<std::promise<R>>();
        auto future = promise->get_future();
        // The task holds the only promise: a task dropped unrun (the loop is gone) breaks it.
        m_app.post([promise = std::move(promise), start]() mutable {
            GtkClipboard* cb = selection();
            if (cb == nullptr) {
                promise.reset();  // a broken promise: "No clipboard"
                return;
            }
            start(*promise, cb);
        });
        if (future.wait_for(k_answer_bound) != std::future_status::ready)
            return std::unexpected("The clipboard did not answer");
        try {
            return future.get();
        } catch (const std::future_error&) {
            return std::unexpected("No clipboard");
        }
    }

    framework::App& m_app;
};

}  // namespace

std::shared_ptr<Clipboard> make_gtk_clipboard(framework::App& app) {
    return std::make_shared<GtkSelectionClipboard>(app);
}

}  // namespace voxlane::platform
