#include "insertion/app_lists.h"

#include <array>

#include "insertion/context_text.h"

namespace voxlane::insertion {

namespace {

using namespace std::string_view_literals;

// Each list holds the Windows executable names and macOS bundle identifiers, matched by containment
// (a bare entry against a bare name only whole), and apart from them the Linux names of the same applications, matched as whole names: a Linux
// executable name is short ("code", "zoom"), and containment would take "decoder" for an editor and
// "zoomer" for a meeting. An entry ending in "-" names a family of WM_CLASS classes ("jetbrains-idea").

constexpr std::array k_browser = {
    "com.apple.Safari"sv, "com.google.Chrome"sv, "org.mozilla.firefox"sv, "com.microsoft.edgemac"sv,
    "com.brave.Browser"sv, "com.operasoftware.Opera"sv, "com.vivaldi.Vivaldi"sv,
    "company.thebrowser.Browser"sv, "chrome.exe"sv, "firefox.exe"sv, "msedge.exe"sv, "brave.exe"sv,
    "opera.exe"sv, "vivaldi.exe"sv, "safari.exe"sv};
// Executables and classes of Firefox, Chromium, Google Chrome, Edge, Brave, Opera and Vivaldi.
constexpr std::array k_browser_linux = {
    "firefox"sv, "firefox-esr"sv, "firefox-bin"sv, "chromium"sv, "chromium-browser"sv, "chrome"sv,
    "google-chrome"sv, "google-chrome-stable"sv, "msedge"sv, "microsoft-edge"sv, "microsoft-edge-stable"sv,
    "brave"sv, "brave-browser"sv, "opera"sv, "vivaldi"sv, "vivaldi-bin"sv, "vivaldi-stable"sv};

constexpr std::array k_editor = {
    "com.microsoft.VSCode"sv, "com.sublimetext"sv, "com.jetbrains"sv, "com.apple.dt.Xcode"sv, "org.vim"sv,
    "com.googlecode.iterm2"sv, "com.apple.Terminal"sv, "Code.exe"sv, "sublime_text.exe"sv};
// Visual Studio Code and its open builds, Sublime Text, the JetBrains IDEs (their launchers, and
// "jetbrains-*" in WM_CLASS), Vim, gVim and Neovim.
constexpr std::array k_editor_linux = {
    "code"sv,    "code-oss"sv,   "codium"sv,    "vscodium"sv, "sublime_text"sv, "jetbrains-"sv, "idea"sv,
    "pycharm"sv, "clion"sv,      "webstorm"sv,  "goland"sv,   "phpstorm"sv,     "rubymine"sv,   "rustrover"sv,
    "vim"sv,     "gvim"sv,       "nvim"sv,      "nvim-qt"sv};

constexpr std::array k_email = {"com.apple.mail"sv,    "com.microsoft.Outlook"sv, "com.google.Gmail"sv,
                                "com.readdle.spark"sv, "OUTLOOK.EXE"sv,           "Thunderbird.exe"sv};
constexpr std::array k_email_linux = {"thunderbird"sv, "thunderbird-bin"sv};

constexpr std::array k_chat = {"com.tinyspeck.slackmacgap"sv, "com.microsoft.teams"sv, "com.hnc.Discord"sv,
                               "com.facebook.Messenger"sv, "net.whatsapp.WhatsApp"sv,
                               "org.telegram.desktop"sv, "Slack.exe"sv, "Teams.exe"sv, "Discord.exe"sv};
constexpr std::array k_chat_linux = {"slack"sv, "teams"sv, "teams-for-linux"sv, "discord"sv,
                                     "telegram-desktop"sv};

constexpr std::array k_personal = {
    "com.apple.MobileSMS"sv, "com.apple.iChat"sv, "net.whatsapp.WhatsApp"sv, "org.telegram.desktop"sv,
    "com.facebook.Messenger"sv, "com.tencent.xinWeChat"sv, "com.viber.osx"sv, "com.line.LineClient"sv,
    "im.signal.app"sv, "WhatsApp.exe"sv, "Telegram.exe"sv, "Messenger.exe"sv, "Signal.exe"sv};
constexpr std::array k_personal_linux = {"telegram-desktop"sv, "signal-desktop"sv, "viber"sv, "wechat"sv};

constexpr std::array k_work = {"com.tinyspeck.slackmacgap"sv, "com.microsoft.teams"sv,
                               "com.microsoft.teams2"sv, "com.hnc.Discord"sv, "us.zoom.xos"sv,
                               "com.webex.meetingmanager"sv, "com.google.hangouts"sv, "Slack.exe"sv,
                               "Teams.exe"sv, "ms-teams.exe"sv, "Discord.exe"sv, "Zoom.exe"sv};
constexpr std::array k_work_linux = {"slack"sv, "teams"sv, "teams-for-linux"sv, "discord"sv, "zoom"sv};

constexpr std::array k_electron = {
    "com.microsoft.teams"sv, "com.microsoft.teams2"sv, "msteams"sv, "com.hnc.discord"sv, "discord"sv,
    "com.tinyspeck.slackmacgap"sv, "slack"sv, "us.zoom.xos"sv, "zoom.us"sv, "com.microsoft.vscode"sv,
    "vscode"sv, "com.github.githubclient"sv, "com.postman"sv, "com.insomnia.app"sv, "com.figma.desktop"sv,
    "figma"sv, "notion.id"sv, "notion"sv, "com.todoist.mac.todoist"sv, "com.linear"sv, "com.spotify.client"sv,
    "spotify"sv, "com.1password.1password"sv};
constexpr std::array k_electron_linux = {"code"sv,     "code-oss"sv,  "codium"sv,   "teams"sv,
                                         "teams-for-linux"sv, "zoom"sv, "github-desktop"sv, "postman"sv,
                                         "insomnia"sv, "todoist"sv,   "1password"sv};

// Matched as prefixes, as the other platforms' identifiers are.
constexpr std::array k_native_doc = {
    "com.microsoft."sv, "com.apple.iwork."sv, "com.apple.dt.xcode"sv, "com.apple.textedit"sv,
    "com.apple.notes"sv, "com.apple.mail"sv, "com.apple.ical"sv, "com.google.android.studio"sv,
    "com.jetbrains."sv, "com.sublimetext."sv, "org.libreoffice."sv, "org.openoffice."sv};
// LibreOffice's soffice.bin and its "libreoffice-*" classes, the JetBrains IDEs, Sublime Text.
constexpr std::array k_native_doc_linux = {
    "soffice"sv, "soffice.bin"sv, "libreoffice"sv, "libreoffice-"sv, "openoffice"sv, "jetbrains-"sv,
    "idea"sv,    "pycharm"sv,     "clion"sv,       "webstorm"sv,     "goland"sv,     "phpstorm"sv,
    "rubymine"sv, "rustrover"sv,  "sublime_text"sv};

constexpr AppList k_browser_list{k_browser, k_browser_linux};
constexpr AppList k_editor_list{k_editor, k_editor_linux};
constexpr AppList k_email_list{k_email, k_email_linux};
constexpr AppList k_chat_list{k_chat, k_chat_linux};
constexpr AppList k_personal_list{k_personal, k_personal_linux};
constexpr AppList k_work_list{k_work, k_work_linux};
constexpr AppList k_electron_list{k_electron, k_electron_linux};

// A whole lower-cased name, or a family prefix for an entry that ends in "-".
bool linux_name_matches(std::span<const std::string_view> names, const std::string& id) {
    for (auto entry : names) {
        const std::string name = lower_case(entry);
        if (name.ends_with('-') ? id.starts_with(name) && id.size() > name.size() : id == name) return true;
    }
    return false;
}

}  // namespace

bool list_matches(const AppList& list, std::string_view app_id) {
    const std::string id = lower_case(app_id);
    // A bare entry ("spotify") against a bare Linux executable name is a whole-name match too: by
    // containment "spotifyd" would count as Spotify. Identifiers with a dot keep containment
    // ("Slack.exe" contains "slack").
    const bool bare_id = id.find('.') == std::string::npos;
    for (auto entry : list.identifiers) {
        const std::string name = lower_case(entry);
        const bool bare_entry = name.find('.') == std::string::npos;
        if (bare_id && bare_entry ? id == name : id.find(name) != std::string::npos) return true;
    }
    return linux_name_matches(list.linux_names, id);
}

AppCategories classify_app(std::string_view app_id) {
    AppCategories out;
    out.is_browser = list_matches(k_browser_list, app_id);
    if (out.is_browser)
        out.context_category = "browser";
    else if (list_matches(k_editor_list, app_id))
        out.context_category = "editor";
    else if (list_matches(k_email_list, app_id))
        out.context_category = "email";
    else if (list_matches(k_chat_list, app_id))
        out.context_category = "chat";
    else
        out.context_category = "general";

    if (list_matches(k_email_list, app_id))
        out.style_category = "email";
    else if (list_matches(k_personal_list, app_id))
        out.style_category = "personal";
    else if (list_matches(k_work_list, app_id))
        out.style_category = "work";
    else if (list_matches(k_editor_list, app_id))
        out.style_category = "code";
    else
        out.style_category = "other";
    return out;
}

bool is_electron_app(const std::optional<std::string>& app_id) {
    return app_id && list_matches(k_electron_list, *app_id);
}

bool is_native_doc_app(const std::optional<std::string>& app_id) {
    if (!app_id) return false;
    const std::string id = lower_case(*app_id);
    for (auto prefix : k_native_doc)
        if (id.starts_with(lower_case(prefix))) return true;
    return linux_name_matches(k_native_doc_linux, id);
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
