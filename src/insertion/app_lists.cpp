#include "insertion/app_lists.h"

#include <array>

#include "insertion/context_text.h"

namespace voxlane::insertion {

namespace {

using namespace std::string_view_literals;

// The Linux names come after the others; they are picked so that containment swallows nothing
// unrelated (the executable of a Debian package, or its WM_CLASS when the process cannot be read).
constexpr std::array k_browser = {
    "com.apple.Safari"sv, "com.google.Chrome"sv, "org.mozilla.firefox"sv, "com.microsoft.edgemac"sv,
    "com.brave.Browser"sv, "com.operasoftware.Opera"sv, "com.vivaldi.Vivaldi"sv,
    "company.thebrowser.Browser"sv, "chrome.exe"sv, "firefox.exe"sv, "msedge.exe"sv, "brave.exe"sv,
    "opera.exe"sv, "vivaldi.exe"sv, "safari.exe"sv,
    // Linux: firefox-esr, chromium, google-chrome's chrome, msedge, brave, opera, vivaldi-bin.
    "firefox"sv, "chromium"sv, "chrome"sv, "msedge"sv, "brave"sv, "opera"sv, "vivaldi"sv};

constexpr std::array k_editor = {
    "com.microsoft.VSCode"sv, "com.sublimetext"sv, "com.jetbrains"sv, "com.apple.dt.Xcode"sv, "org.vim"sv,
    "com.googlecode.iterm2"sv, "com.apple.Terminal"sv, "Code.exe"sv, "sublime_text.exe"sv,
    // Linux: Visual Studio Code and its open builds, Sublime Text, the JetBrains IDEs (their launchers,
    // and "jetbrains-*" in WM_CLASS), Vim, gVim and Neovim.
    "code"sv, "sublime_text"sv, "jetbrains-"sv, "pycharm"sv, "clion"sv, "webstorm"sv, "goland"sv,
    "phpstorm"sv, "rubymine"sv, "rustrover"sv, "vim"sv};

constexpr std::array k_email = {"com.apple.mail"sv, "com.microsoft.Outlook"sv, "com.google.Gmail"sv,
                                "com.readdle.spark"sv, "OUTLOOK.EXE"sv, "Thunderbird.exe"sv,
                                // Linux
                                "thunderbird"sv};

constexpr std::array k_chat = {"com.tinyspeck.slackmacgap"sv, "com.microsoft.teams"sv, "com.hnc.Discord"sv,
                               "com.facebook.Messenger"sv, "net.whatsapp.WhatsApp"sv,
                               "org.telegram.desktop"sv, "Slack.exe"sv, "Teams.exe"sv, "Discord.exe"sv,
                               // Linux
                               "slack"sv, "teams"sv, "discord"sv, "telegram-desktop"sv};

constexpr std::array k_personal = {
    "com.apple.MobileSMS"sv, "com.apple.iChat"sv, "net.whatsapp.WhatsApp"sv, "org.telegram.desktop"sv,
    "com.facebook.Messenger"sv, "com.tencent.xinWeChat"sv, "com.viber.osx"sv, "com.line.LineClient"sv,
    "im.signal.app"sv, "WhatsApp.exe"sv, "Telegram.exe"sv, "Messenger.exe"sv, "Signal.exe"sv,
    // Linux
    "telegram-desktop"sv, "signal-desktop"sv, "viber"sv, "wechat"sv};

constexpr std::array k_work = {"com.tinyspeck.slackmacgap"sv, "com.microsoft.teams"sv,
                               "com.microsoft.teams2"sv, "com.hnc.Discord"sv, "us.zoom.xos"sv,
                               "com.webex.meetingmanager"sv, "com.google.hangouts"sv, "Slack.exe"sv,
                               "Teams.exe"sv, "ms-teams.exe"sv, "Discord.exe"sv, "Zoom.exe"sv,
                               // Linux
                               "slack"sv, "teams"sv, "discord"sv, "zoom"sv};

constexpr std::array k_electron = {
    "com.microsoft.teams"sv, "com.microsoft.teams2"sv, "msteams"sv, "com.hnc.discord"sv, "discord"sv,
    "com.tinyspeck.slackmacgap"sv, "slack"sv, "us.zoom.xos"sv, "zoom.us"sv, "com.microsoft.vscode"sv,
    "vscode"sv, "com.github.githubclient"sv, "com.postman"sv, "com.insomnia.app"sv, "com.figma.desktop"sv,
    "figma"sv, "notion.id"sv, "notion"sv, "com.todoist.mac.todoist"sv, "com.linear"sv, "com.spotify.client"sv,
    "spotify"sv, "com.1password.1password"sv,
    // Linux
    "code"sv, "teams"sv, "zoom"sv, "github-desktop"sv, "postman"sv, "insomnia"sv, "todoist"sv, "1password"sv};

constexpr std::array k_native_doc = {
    "com.microsoft."sv, "com.apple.iwork."sv, "com.apple.dt.xcode"sv, "com.apple.textedit"sv,
    "com.apple.notes"sv, "com.apple.mail"sv, "com.apple.ical"sv, "com.google.android.studio"sv,
    "com.jetbrains."sv, "com.sublimetext."sv, "org.libreoffice."sv, "org.openoffice."sv,
    // Linux: LibreOffice's soffice.bin and its "libreoffice-*" classes, the JetBrains IDEs, Sublime Text.
    "soffice"sv, "libreoffice"sv, "openoffice"sv, "jetbrains-"sv, "pycharm"sv, "clion"sv, "webstorm"sv,
    "goland"sv, "phpstorm"sv, "rubymine"sv, "rustrover"sv, "sublime_text"sv};

}  // namespace

std::span<const std::string_view> browser_apps() { return k_browser; }
std::span<const std::string_view> editor_apps() { return k_editor; }
std::span<const std::string_view> email_apps() { return k_email; }
std::span<const std::string_view> chat_apps() { return k_chat; }
std::span<const std::string_view> personal_apps() { return k_personal; }
std::span<const std::string_view> work_apps() { return k_work; }
std::span<const std::string_view> electron_apps() { return k_electron; }
std::span<const std::string_view> native_doc_app_prefixes() { return k_native_doc; }

bool list_matches(std::span<const std::string_view> list, std::string_view app_id) {
    const std::string id = lower_case(app_id);
    for (auto entry : list)
        if (id.find(lower_case(entry)) != std::string::npos) return true;
    return false;
}

AppCategories classify_app(std::string_view app_id) {
    AppCategories out;
    out.is_browser = list_matches(k_browser, app_id);
    if (out.is_browser)
        out.context_category = "browser";
    else if (list_matches(k_editor, app_id))
        out.context_category = "editor";
    else if (list_matches(k_email, app_id))
        out.context_category = "email";
    else if (list_matches(k_chat, app_id))
        out.context_category = "chat";
    else
        out.context_category = "general";

    if (list_matches(k_email, app_id))
        out.style_category = "email";
    else if (list_matches(k_personal, app_id))
        out.style_category = "personal";
    else if (list_matches(k_work, app_id))
        out.style_category = "work";
    else if (list_matches(k_editor, app_id))
        out.style_category = "code";
    else
        out.style_category = "other";
    return out;
}

bool is_electron_app(const std::optional<std::string>& app_id) {
    return app_id && list_matches(k_electron, *app_id);
}

bool is_native_doc_app(const std::optional<std::string>& app_id) {
    if (!app_id) return false;
    const std::string id = lower_case(*app_id);
    for (auto prefix : k_native_doc)
        if (id.starts_with(lower_case(prefix))) return true;
    return false;
}

bool is_voxlane_app_id(std::string_view app_id) {
    const std::string id = lower_case(app_id);
    return id == "com.voxlane.app" || id.find("voxlane") != std::string::npos;
}

std::string app_name_from_id(std::string_view app_id) {
    while (app_id.ends_with(".exe")) app_id.remove_suffix(4);
    while (app_id.ends_with(".EXE")) app_id.remove_suffix(4);
    return std::string(app_id);
}

}  // namespace voxlane::insertion
