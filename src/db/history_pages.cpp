/*
 * Remembers rows by their position in one user's history, and drops them all as soon as the user
 * or the version differs.
 */
#include "db/history_pages.h"

namespace voxlane::db {

void PageAnchors::reset_for(std::string_view user_id, Version version) {
    if (version == m_version && user_id == m_user_id) return;
    m_keys.clear();
    m_user_id = user_id;
    m_version = version;
}

std::optional<std::pair<std::int64_t, PageAnchors::Key>> PageAnchors::nearest(std::string_view user_id,
                                                                               Version version,
                                                                               std::int64_t offset) {
    reset_for(user_id, version);
    // Finds the first key above the offset, then steps back one: with keys 50 and 100, offset 120
    // gives 100 and offset 30 gives none.
    auto after = m_keys.upper_bound(offset);
    if (after == m_keys.begin()) return std::nullopt;
    --after;
    return *after;
}

void PageAnchors::remember(std::string_view user_id, Version version, std::int64_t position, Key key) {
    reset_for(user_id, version);
    // The start of the list needs no anchor.
    if (position <= 0) return;
    if (m_keys.size() >= k_limit && !m_keys.contains(position)) m_keys.clear();
    m_keys.insert_or_assign(position, std::move(key));
}

}  // namespace voxlane::db
