/*
 * Turns PulseAudio sources into capture devices and blocks of float samples. The backend keeps one
 * shared connection, remade when it is no longer good, and passes it to each stream it opens, so a
 * stream keeps its own connection alive even after the backend has moved to a new one. Requests
 * run on the caller's thread under the loop lock and wait for the reply; callbacks on the loop
 * thread fill a query on the waiting caller's stack, or hand samples straight to the stream's
 * callbacks. A stream opens paused and needs resume() before blocks flow.
 */
#include "audio/pulse/pulse_capture.h"

#include <mutex>

namespace voxlane::audio::pulse {

namespace {
constexpr const char* k_client_name = "Voxlane";
constexpr auto k_fragment = std::chrono::milliseconds(10);

struct SourceListQuery {
    PulseContext* pa = nullptr;
    std::vector<InputDevice> devices;
    std::optional<std::string> default_id;
    bool server_done = false;
};

// An empty description counts as missing, so the source's name is shown instead.
std::string display_name(const pa_source_info* info) {
    if (info->description && *info->description) return info->description;
    return info->name ? info->name : "";
}

struct SourceFormatQuery {
    PulseContext* pa = nullptr;
    bool found = false;
    pa_sample_spec spec{};
};

class PulseStream final : public CaptureStream {
  public:
    PulseStream(std::shared_ptr<PulseContext> pa, StreamCallbacks callbacks)
        : m_pa(std::move(pa)), m_callbacks(std::move(callbacks)) {}

    // Both callbacks are cleared before the disconnect, so the loop thread can no longer reach
    // this object through them. The lock is released at the end of the body, before m_pa is
    // destroyed; if this was the last reference, the connection's destructor stops the loop, which
    // must not happen with the lock held.
    ~PulseStream() override {
        if (!m_stream) return;
        auto lock = m_pa->lock();
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }

    // Creates the stream and waits until it is ready, has failed or the bound has passed. After a
    // failure m_stream stays set and the destructor releases it. Apart from the wait, the lock is
    // held throughout, so no callback runs on a half set up stream.
    std::expected<void, std::string> connect(const InputDevice& device, StreamFormat format) {
        pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, format.sample_rate, static_cast<std::uint8_t>(format.channels)};
        auto lock = m_pa->lock();
        m_stream = pa_stream_new(m_pa->context(), "Voxlane capture", &spec, nullptr);
        if (!m_stream) return std::unexpected(m_pa->last_error());
        pa_stream_set_state_callback(m_stream, &PulseStream::on_state, this);
        pa_stream_set_read_callback(m_stream, &PulseStream::on_read, this);
        // Small fragments: with the server's default the first block comes hundreds of ms late.
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        // Bytes in one fragment of this format: 48000 Hz with 2 channels is 48000 * 2 * 4 = 384000
        // bytes per second, so 10 ms gives 3840 bytes, or 480 frames.
        attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(
            static_cast<pa_usec_t>(k_fragment.count()) * PA_USEC_PER_MSEC, &spec));
        // These three apply to playback only; -1 leaves them to the server.
        attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
        // The server would move the stream to a new default source mid-recording; the audio thread
        // rebuilds on the new device itself once the recording is over.
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY |
                                                          PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(m_stream, device.id.c_str(), &attr, flags) < 0)
            return std::unexpected(m_pa->last_error());
        const bool ready = m_pa->wait_until(
            [&] {
                const auto s = pa_stream_get_state(m_stream);
                return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
            },
            k_server_bound);
        if (!ready || pa_stream_get_state(m_stream) != PA_STREAM_READY)
            return std::unexpected(ready ? m_pa->last_error() : std::string("timed out connecting the stream"));
        return {};
    }

    std::expected<void, std::string> resume() override { return cork(false); }
    std::expected<void, std::string> pause() override { return cork(true); }

  private:
    // Pauses on true, resumes on false, and waits for the server's answer. `done` may live on this
    // stack frame because wait_operation cancels an operation it gives up on, so the callback
    // cannot write to it later.
    std::expected<void, std::string> cork(bool corked) {
        auto lock = m_pa->lock();
        if (pa_stream_get_state(m_stream) != PA_STREAM_READY) return std::unexpected(m_pa->last_error());
        struct Done {
            PulseContext* pa;
            int success = 0;
        } done{m_pa.get()};
        pa_operation* op = pa_stream_cork(
            m_stream, corked ? 1 : 0,
            [](pa_stream*, int success, void* user) {
                auto* d = static_cast<Done*>(user);
                d->success = success;
                d->pa->signal();
            },
            &done);
        if (!m_pa->wait_operation(op) || !done.success) return std::unexpected(m_pa->last_error());
        return {};
    }

    // Runs on the loop thread with the lock held. A failure goes to on_error, also while connect()
    // is still waiting; the signal wakes that wait, which then reads the state itself.
    static void on_state(pa_stream* s, void* user) {
        auto* self = static_cast<PulseStream*>(user);
        if (pa_stream_get_state(s) == PA_STREAM_FAILED && self->m_callbacks.on_error)
            self->m_callbacks.on_error(self->m_pa->last_error());
        self->m_pa->signal();
    }

    static void on_read(pa_stream* s, std::size_t, void* user) {
        auto* self = static_cast<PulseStream*>(user);
        const void* data = nullptr;
        std::size_t bytes = 0;
        // One callback may cover several fragments, so it reads until nothing is left. Peek shows
        // a block without removing it, so the span is valid only during on_data and the drop has
        // to come after it. A hole must be dropped too, or the next peek would return it again. A
        // block of 3840 bytes gives 960 floats, with the channels interleaved.
        while (pa_stream_readable_size(s) > 0) {
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
            // A hole (data null, bytes set) carries no samples: dropped.
            if (data && self->m_callbacks.on_data)
                self->m_callbacks.on_data(
                    std::span<const float>(static_cast<const float*>(data), bytes / sizeof(float)));
            pa_stream_drop(s);
        }
    }

    std::shared_ptr<PulseContext> m_pa;
    StreamCallbacks m_callbacks;
    pa_stream* m_stream = nullptr;
};

class PulseCaptureBackend final : public CaptureBackend {
  public:
    std::expected<std::vector<InputDevice>, std::string> input_devices() override {
        auto pa = connection();
        if (!pa) return std::unexpected(pa.error());
        auto list = list_input_devices(**pa);
        if (!list) return std::unexpected(list.error());
        return std::move(list->devices);
    }

    std::optional<InputDevice> default_input() override {
        auto pa = connection();
        if (!pa) return std::nullopt;
        auto list = list_input_devices(**pa);
        if (!list) return std::nullopt;
        return list->default_device;
    }

    // Takes the rate and channel count from the source but not its sample format, since streams
    // are opened as float and the server converts. An unknown name ends the query without an
    // entry, so `found` stays false.
    std::expected<StreamFormat, std::string> default_format(const InputDevice& device) override {
        auto pa = connection();
        if (!pa) return std::unexpected(pa.error());
        auto lock = (*pa)->lock();
        SourceFormatQuery query{pa->get()};
        pa_operation* op = pa_context_get_source_info_by_name(
            (*pa)->context(), device.id.c_str(),
            [](pa_context*, const pa_source_info* info, int eol, void* user) {
                auto* q = static_cast<SourceFormatQuery*>(user);
                // An entry comes with eol 0; the closing call has a non-zero eol and no entry.
                if (eol == 0 && info) {
                    q->found = true;
                    q->spec = info->sample_spec;
                }
                q->pa->signal();
            },
            &query);
        if (!(*pa)->wait_operation(op)) return std::unexpected((*pa)->last_error());
        if (!query.found || !pa_sample_spec_valid(&query.spec))
            return std::unexpected(std::string("the device reports no input format"));
        return StreamFormat{query.spec.rate, query.spec.channels};
    }

    std::expected<std::unique_ptr<CaptureStream>, std::string> open(const InputDevice& device, StreamFormat format,
                                                                     StreamCallbacks callbacks) override {
        auto pa = connection();
        if (!pa) return std::unexpected(pa.error());
        auto stream = std::make_unique<PulseStream>(*pa, std::move(callbacks));
        if (auto connected = stream->connect(device, format); !connected)
            return std::unexpected(connected.error());
        return stream;
    }

  private:
    // Connections are made only on the audio thread; the mutex keeps a stray caller safe.
    std::expected<std::shared_ptr<PulseContext>, std::string> connection() {
        // Held through the check and the connect, so two callers cannot both make a connection.
        std::lock_guard lock(m_mutex);
        if (m_pa && m_pa->good_under_lock()) return m_pa;
        auto pa = PulseContext::connect(k_client_name);
        if (!pa) return std::unexpected(pa.error());
        m_pa = *pa;
        return m_pa;
    }

    std::mutex m_mutex;
    std::shared_ptr<PulseContext> m_pa;
};
}  // namespace

// Makes two round trips: first the name of the default source, then the list. Each has its own
// wait, so a silent server can hold the caller for up to twice the bound.
std::expected<InputDeviceList, std::string> list_input_devices(PulseContext& pa) {
    auto lock = pa.lock();
    SourceListQuery query{&pa};
    pa_operation* server_op = pa_context_get_server_info(
        pa.context(),
        [](pa_context*, const pa_server_info* info, void* user) {
            auto* q = static_cast<SourceListQuery*>(user);
            if (info && info->default_source_name && *info->default_source_name)
                q->default_id = info->default_source_name;
            q->pa->signal();
        },
        &query);
    if (!pa.wait_operation(server_op)) return std::unexpected(pa.last_error());
    pa_operation* list_op = pa_context_get_source_info_list(
        pa.context(),
        [](pa_context*, const pa_source_info* info, int eol, void* user) {
            auto* q = static_cast<SourceListQuery*>(user);
            // Monitors record what an output plays: never a microphone.
            if (eol == 0 && info && info->monitor_of_sink == PA_INVALID_INDEX && info->name)
                q->devices.push_back({info->name, display_name(info)});
            q->pa->signal();
        },
        &query);
    if (!pa.wait_operation(list_op)) return std::unexpected(pa.last_error());
    InputDeviceList out;
    out.devices = std::move(query.devices);
    // The default is matched by id against the filtered list: if the server's default is a
    // monitor, nothing matches and default_device stays empty.
    if (query.default_id)
        for (auto& d : out.devices)
            if (d.id == *query.default_id) out.default_device = d;
    return out;
}

std::expected<InputDeviceList, std::string> list_input_devices() {
    auto pa = PulseContext::connect(k_client_name);
    if (!pa) return std::unexpected(pa.error());
    return list_input_devices(**pa);
}

std::shared_ptr<CaptureBackend> make_capture_backend() { return std::make_shared<PulseCaptureBackend>(); }

}  // namespace voxlane::audio::pulse
