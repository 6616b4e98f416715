// The signed-in user's access token, held only in memory. The web interface is its only source
// (`auth_set_token`); the streaming session, the uploads and the hotkey handling read it.
// The token is a secret: nothing here writes it, or any part of it, to a log record.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>

namespace voxlane::transcription {

class AuthTokenStore {
  public:
    // Replaces the stored token (none clears it) and moves the generation counter by one, also when
    // the value is unchanged. Never fails.
    void set(std::optional<std::string> token);
    // A copy of the stored token, or none.
    [[nodiscard]] std::optional<std::string> get() const;
    // True when a token is stored; an empty text counts as stored. Expiry is not checked.
    [[nodiscard]] bool is_authenticated() const;
    // True only when the stored token parses and its "exp" lies more than `margin_seconds` ahead of
    // `now_seconds` (seconds since the Unix epoch).
    [[nodiscard]] bool is_valid(std::uint64_t margin_seconds, std::uint64_t now_seconds) const;
    // The "sub" claim of the stored token when it is a JSON string; none otherwise. Neither the
    // signature nor the expiry is verified.
    [[nodiscard]] std::optional<std::string> user_id() const;
    // Grows on every `set`. Read it before the token: a change between the two reads is then seen
    // as a change later instead of being missed.
    [[nodiscard]] std::uint64_t generation() const { return m_generation.load(std::memory_order_acquire); }

  private:
    mutable std::shared_mutex m_mutex;
    std::optional<std::string> m_token;
    std::atomic<std::uint64_t> m_generation{0};
};

// The process's token store, `AUTH_TOKEN` with its `TOKEN_GENERATION`.
[[nodiscard]] AuthTokenStore& auth_token_store();

// The operations other subsystems call, on the process's store.
void set_auth_token(std::optional<std::string> token);
[[nodiscard]] std::optional<std::string> get_auth_token();
[[nodiscard]] bool is_authenticated();
// Against the system clock (0 when it reads earlier than the epoch).
[[nodiscard]] bool is_token_valid(std::uint64_t margin_seconds);
[[nodiscard]] std::optional<std::string> get_user_id();
[[nodiscard]] std::uint64_t token_generation();

}  // namespace voxlane::transcription
