/*
 * Tests translation lookup by locale and key, the completeness and hygiene of the built-in table,
 * placeholder filling, and the process-wide current locale. A miss on the full code retries with
 * trailing "-segment" parts cut off until a code matches; the lookup never moves to a sibling
 * locale and never falls back to English. The table checks need every one of the ten locales to
 * hold the same 84 keys. Each text must be valid UTF-8 without control characters, with the same
 * placeholders as the English text, and keys whose English texts match must also match in other
 * languages unless listed. valid_utf8 and placeholders are local helpers for those checks. The
 * current-locale tests set a shared global, so they restore "en" when they finish.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "translations/table.hpp"
#include "translations/table_source.hpp"
#include "translations/translate.hpp"

namespace trelmar {
namespace {

// The exact codes, in the order locale_codes must return them; the loops below use the same set.
constexpr std::string_view kLocales[] = {"de", "en", "es", "fr", "ja", "ko", "pt-BR", "ru", "zh-CN", "zh-TW"};

TEST(TranslateLookup, LocaleFallBackCutsTheCodeAndNeverTriesAnotherLocale) {
    struct Case {
        std::string_view locale;
        std::string_view key;
        std::optional<std::string_view> text;
    };
    // Trace for "de-AT-x-y": "de-AT-x-y", "de-AT-x" and "de-AT" miss, then "de" matches. For
    // "zh-HK", the cut gives "zh", which is absent, so the result is empty. For "-x", cutting
    // leaves only the empty code.
    const Case cases[] = {
        {"en", "pedals.brake", "Brake"},
        {"pt-BR", "toolbar.profile.save", "Salvar"},  // the full code matches, nothing is cut
        {"en-GB", "pedals.brake", "Brake"},
        {"en-x-test", "pedals.brake", "Brake"},  // en-x, then the "-x" goes
        {"de-x-x-a", "pedals.brake", "Bremse"},
        {"de-AT-x-y", "pedals.brake", "Bremse"},  // de-AT-x, de-AT, de
        {"zh-CN-x", "pedals.brake", "刹车"},
        {"zh-HK", "pedals.brake", std::nullopt},  // zh is not in the table; no sibling is tried
        {"zh-Hant-TW", "pedals.brake", std::nullopt},
        {"pt-PT", "toolbar.profile.save", std::nullopt},
        {"fr-CA", "pedals.no_such_key", std::nullopt},
        {"EN", "pedals.brake", std::nullopt},  // codes are case-sensitive
        {"", "pedals.brake", std::nullopt},
        {"-x", "pedals.brake", std::nullopt},
        {"xx", "pedals.brake", std::nullopt},  // no fall-back to English
        {"en", "pedals.no_such_key", std::nullopt},
        {"en", "PEDALS.BRAKE", std::nullopt},
        {"en", "pedals", std::nullopt},  // no partial matching on the dots
    };
    for (const Case& c : cases) {
        EXPECT_EQ(translate(c.locale, c.key), c.text) << c.locale << " / " << c.key;
    }
}

TEST(TranslationTable, EveryLocaleHoldsTheSameKeysOnce) {
    const auto codes = translation_source::locale_codes();
    // Compared as vectors, so the order counts as well as the set.
    ASSERT_EQ(std::vector<std::string_view>(codes.begin(), codes.end()),
              std::vector<std::string_view>(std::begin(kLocales), std::end(kLocales)));
    const auto keys = translation_source::keys();
    ASSERT_EQ(keys.size(), 84u);
    // A duplicate key makes the set smaller than the list.
    EXPECT_EQ(std::set<std::string_view>(keys.begin(), keys.end()).size(), keys.size()) << "a key twice";
    for (std::string_view code : kLocales) {
        const TranslationTable::KeyMap* map = translation_table().locale(code);
        ASSERT_NE(map, nullptr) << code;
        // Equal size and every key contained together mean each locale holds exactly the key set,
        // with no extras.
        EXPECT_EQ(map->size(), keys.size()) << code;
        for (std::string_view key : keys) EXPECT_TRUE(map->contains(key)) << code << " lacks " << key;
        EXPECT_EQ(locale_texts(code).size(), keys.size()) << code;
    }
    // locale_texts does no fall-back: "pt" has no texts even though "pt-BR" exists.
    EXPECT_TRUE(locale_texts("pt").empty());
    EXPECT_EQ(translation_table().locale("zh"), nullptr);
}

// Decodes the text by its lead bytes: 0xxxxxxx is one byte, 110xxxxx two, 1110xxxx three and
// 11110xxx four. A lone continuation byte (10xxxxxx) or a lead byte of 0xF8 or above is rejected.
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            len = 1, cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07;
        } else {
            return false;
        }
        // The sequence would run past the end of the text.
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            // Each following byte must be 10xxxxxx; it adds its low 6 bits to the code point.
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Indexed by sequence length: the smallest code point that needs that many bytes, so
        // anything smaller is an overlong form. For example, a two-byte sequence that decodes to
        // 0x41 is rejected. Index 0 is never used, because len is at least 1.
        constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        // Above 0x10FFFF is outside Unicode; 0xD800 to 0xDFFF are UTF-16 surrogates.
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;  // overlong, surrogate
        if (cp < 0x20 || cp == 0x7F || cp == 0xFEFF) return false;  // no control characters or BOMs in a label
        i += len;
    }
    return true;
}

// The placeholders of a text in order ("%{V}"), and whether any "%", "{" or
// "}" stands outside one.
struct Placeholders {
    // In order of appearance, with duplicates kept, so the comparison also checks order and count.
    std::vector<std::string> names;
    bool stray = false;
};
// "%{" starts a placeholder whose name runs to the next '}' and may be empty. For "%{a%{V}", the
// name is "a%{V".
Placeholders placeholders(std::string_view s) {
    Placeholders p;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s.substr(i, 2) == "%{") {
            const auto close = s.find('}', i + 2);
            // An unclosed "%{" marks the text and ends the scan.
            if (close == std::string_view::npos) {
                p.stray = true;
                break;
            }
            p.names.emplace_back(s.substr(i + 2, close - i - 2));
            // Jumps to the '}'; the loop's ++i then moves past it.
            i = close;
        } else if (s[i] == '%' || s[i] == '{' || s[i] == '}') {
            p.stray = true;
        }
    }
    return p;
}

TEST(TranslationTable, TextsAreCleanUtf8WithTheEnglishPlaceholders) {
    // For each key, the English text sets the placeholder list that every locale must match.
    const auto keys = translation_source::keys();
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const auto english = translate("en", keys[k]);
        ASSERT_TRUE(english) << keys[k];
        const Placeholders wanted = placeholders(*english);
        // At most one placeholder per text, named V or N.
        EXPECT_LE(wanted.names.size(), 1u) << keys[k];
        for (const auto& name : wanted.names) EXPECT_TRUE(name == "V" || name == "N") << keys[k];
        for (std::string_view code : kLocales) {
            // Looked up directly in the table, with no locale fall-back, so each locale must hold
            // its own text.
            const auto text = translation_table().find(code, keys[k]);
            ASSERT_TRUE(text) << code << " " << keys[k];
            EXPECT_FALSE(text->empty()) << code << " " << keys[k];
            EXPECT_TRUE(valid_utf8(*text)) << code << " " << keys[k];
            // No leading or trailing space.
            EXPECT_FALSE(text->front() == ' ' || text->back() == ' ') << code << " " << keys[k];
            // Labels carry their id as "text###key": a "##" in the text, or a
            // "#" at its end, would cut what the label shows.
            EXPECT_FALSE(text->find("##") != std::string_view::npos || text->back() == '#') << code << " " << keys[k];
            const Placeholders got = placeholders(*text);
            EXPECT_FALSE(got.stray) << code << " " << keys[k] << ": " << *text;
            EXPECT_EQ(got.names, wanted.names) << code << " " << keys[k] << ": " << *text;
        }
    }
}

// The same English label on two pages (the sidebar and a card title, the
// pedals and the handbrake) reads the same in every language, but where the
// language has a word of its own for each: Japanese says 踏力 for the force
// on a pedal and 荷重 for the load on the handbrake.
TEST(TranslationTable, KeysWithOneEnglishTextAgreeInEveryLocale) {
    // Pairs of keys that, in one locale, must differ even though their English texts are equal.
    struct Distinct {
        std::string_view locale, a, b;
    };
    const Distinct distinct[] = {{"ja", "handbrake.max_force", "pedals.max_force"}};
    // Matches the pair only in the order given. The loop always passes the key that comes first in
    // keys() as a, so an entry must name its keys in that order.
    auto may_differ = [&](std::string_view code, std::string_view a, std::string_view b) {
        for (const Distinct& d : distinct)
            if (d.locale == code && d.a == a && d.b == b) return true;
        return false;
    };
    const auto keys = translation_source::keys();
    for (std::size_t a = 0; a < keys.size(); ++a) {
        for (std::size_t b = a + 1; b < keys.size(); ++b) {
            // Only pairs whose English texts are equal are checked.
            if (translate("en", keys[a]) != translate("en", keys[b])) continue;
            for (std::string_view code : kLocales) {
                // A listed pair must really differ, so a locale that later merges the two texts
                // fails here too.
                if (may_differ(code, keys[a], keys[b])) {
                    EXPECT_NE(translate(code, keys[a]), translate(code, keys[b])) << code << " " << keys[a];
                    continue;
                }
                EXPECT_EQ(translate(code, keys[a]), translate(code, keys[b]))
                    << code << " " << keys[a] << " " << keys[b];
            }
        }
    }
}

TEST(TranslationTable, FixedTextsStandAsGiven) {
    struct Given {
        std::string_view locale;
        std::string_view key;
        std::string_view text;
    };
    // Every English text, and each locale's texts for the keys with a placeholder.
    const Given given[] = {
        {"en", "button_box.card_title", "Button Box"},
        {"en", "button_box.led_brightness", "LED Brightness"},
        {"en", "button_box.no_led_selected", "No LED selected"},
        {"en", "button_box.setting_all_leds", "Setting All LEDs"},
        {"en", "button_box.setting_led", "Setting LED #%{N}"},
        {"en", "handbrake.accuracy_levels", "Accuracy Levels"},
        {"en", "handbrake.bottom_deadzone", "Bottom Deadzone"},
        {"en", "handbrake.card_title", "Handbrake"},
        {"en", "handbrake.max_force", "Max Force"},
        {"en", "handbrake.trigger_point", "Trigger Point"},
        {"en", "home.actions.announcements", "Announcements"},
        {"en", "home.actions.downloads", "Downloads"},
        {"en", "home.actions.knowledge_base", "Knowledge Base"},
        {"en", "home.actions.shop", "Shop"},
        {"en", "home.actions.support", "Support"},
        {"en", "home.actions.website", "Website"},
        {"en", "home.welcome", "WELCOME TO THE TRELMAR"},
        {"en", "pedals.accuracy_levels", "Accuracy Levels"},
        {"en", "pedals.bottom_deadzone", "Bottom Deadzone"},
        {"en", "pedals.brake", "Brake"},
        {"en", "pedals.clutch", "Clutch"},
        {"en", "pedals.deadzones", "Deadzones"},
        {"en", "pedals.default_profile", "Default Profile"},
        {"en", "pedals.max_force", "Max Force"},
        {"en", "pedals.no_device", "No Device Connected"},
        {"en", "pedals.position", "Position"},
        {"en", "pedals.throttle", "Throttle"},
        {"en", "pedals.unsaved_profile", "Unsaved Profile"},
        {"en", "profile_manager.cannot_delete", "Cannot delete Default Profile"},
        {"en", "profile_manager.cannot_overwrite", "Cannot overwrite Default Profile"},
        {"en", "profile_manager.max_limit_reached", "Max profile limit reached"},
        {"en", "settings.auto_apply.description", "Automatically apply configuration changes to the device."},
        {"en", "settings.auto_apply.interval_seconds", "%{N} Seconds"},
        {"en", "settings.auto_apply.title", "Auto Apply Config"},
        {"en", "settings.firmware.current_version", "Current Version: %{V}"},
        {"en", "settings.firmware.new_version", "New Version: %{V}"},
        {"en", "settings.firmware.no_devices", "No supported devices detected."},
        {"en", "settings.firmware.up_to_date", "Up to date"},
        {"en", "settings.firmware.update", "Update"},
        {"en", "settings.language.description", "Set the language you want to use in the application."},
        {"en", "settings.language.title", "Language"},
        {"en", "settings.sections.appearance", "Appearance"},
        {"en", "settings.sections.firmware", "Firmware Update"},
        {"en", "settings.sections.updates", "Updates"},
        {"en", "settings.software_update.auto_check", "Auto Check on Startup"},
        {"en", "settings.software_update.available", "New Version of Trelmar is available: %{V}"},
        {"en", "settings.software_update.changelog", "Changelogs:"},
        {"en", "settings.software_update.check_btn", "Check for Updates"},
        {"en", "settings.software_update.checking", "Checking for updates..."},
        {"en", "settings.software_update.checking_btn", "Checking..."},
        {"en", "settings.software_update.current", "Current version: %{V}"},
        {"en", "settings.software_update.download", "Download Page"},
        {"en", "settings.software_update.download_now", "Download Now"},
        {"en", "settings.software_update.remind_later", "Remind me later"},
        {"en", "settings.software_update.title", "Software Update"},
        {"en", "settings.subtitle",
         "Customize the appearance of the app. Switch between day and night themes, and so on."},
        {"en", "settings.theme.dark", "Dark"},
        {"en", "settings.theme.description",
         "Switch between light/dark mode, configure the colors displayed in the application."},
        {"en", "settings.theme.light", "Light"},
        {"en", "settings.theme.title", "Theme"},
        {"en", "settings.title", "Settings"},
        {"en", "sidebar.button_box", "Button Box"},
        {"en", "sidebar.handbrake", "Handbrake"},
        {"en", "sidebar.home", "Home"},
        {"en", "sidebar.pedals", "Pedals"},
        {"en", "sidebar.settings", "Settings"},
        {"en", "sidebar.version", "Version: v%{V}"},
        {"en", "sidebar.wheelhub", "WheelHub R7"},
        {"en", "toolbar.device.apply", "Apply Config"},
        {"en", "toolbar.device.apply_hover", "Save configuration to device"},
        {"en", "toolbar.device.calibrate", "Calibrate"},
        {"en", "toolbar.device.calibrate_hover", "Calibrate device inputs"},
        {"en", "toolbar.device.connected", "Connected"},
        {"en", "toolbar.device.disconnected", "Disconnected"},
        {"en", "toolbar.device.reset", "Reset Config"},
        {"en", "toolbar.device.reset_hover", "Reset to default settings"},
        {"en", "toolbar.profile.delete", "Delete"},
        {"en", "toolbar.profile.delete_hover", "Delete profile"},
        {"en", "toolbar.profile.label", "Profile:"},
        {"en", "toolbar.profile.revert", "Revert"},
        {"en", "toolbar.profile.revert_hover", "Revert name changes"},
        {"en", "toolbar.profile.save", "Save"},
        {"en", "toolbar.profile.save_hover", "Save current configuration"},
        {"de", "settings.auto_apply.interval_seconds", "%{N} Sekunden"},
        {"de", "settings.firmware.current_version", "Aktuelle Version: %{V}"},
        {"de", "settings.firmware.new_version", "Neue Version: %{V}"},
        {"de", "settings.software_update.available", "Neue Trelmar-Version verfügbar: %{V}"},
        {"de", "settings.software_update.current", "Aktuelle Version: %{V}"},
        {"de", "sidebar.version", "Version: v%{V}"},
        {"de", "button_box.setting_led", "LED #%{N} einstellen"},
        {"es", "settings.auto_apply.interval_seconds", "%{N} segundos"},
        {"es", "settings.firmware.current_version", "Versión actual: %{V}"},
        {"es", "settings.firmware.new_version", "Nueva versión: %{V}"},
        {"es", "settings.software_update.available", "Nueva versión de Trelmar disponible: %{V}"},
        {"es", "settings.software_update.current", "Versión actual: %{V}"},
        {"es", "sidebar.version", "Versión: v%{V}"},
        {"es", "button_box.setting_led", "Configurar LED #%{N}"},
        {"fr", "settings.auto_apply.interval_seconds", "%{N} secondes"},
        {"fr", "settings.firmware.current_version", "Version actuelle : %{V}"},
        {"fr", "settings.firmware.new_version", "Nouvelle version : %{V}"},
        {"fr", "settings.software_update.available", "Nouvelle version de Trelmar disponible: %{V}"},
        {"fr", "settings.software_update.current", "Version actuelle: %{V}"},
        {"fr", "sidebar.version", "Version : v%{V}"},
        {"fr", "button_box.setting_led", "Régler la LED #%{N}"},
        {"ja", "settings.auto_apply.interval_seconds", "%{N} 秒"},
        {"ja", "settings.firmware.current_version", "現在のバージョン: %{V}"},
        {"ja", "settings.firmware.new_version", "新しいバージョン: %{V}"},
        {"ja", "settings.software_update.available", "新しいTrelmarのバージョンが利用可能です: %{V}"},
        {"ja", "settings.software_update.current", "現在のバージョン: %{V}"},
        {"ja", "sidebar.version", "バージョン: v%{V}"},
        {"ja", "button_box.setting_led", "LED #%{N}を設定"},
        {"ko", "settings.auto_apply.interval_seconds", "%{N}초"},
        {"ko", "settings.firmware.current_version", "현재 버전: %{V}"},
        {"ko", "settings.firmware.new_version", "새 버전: %{V}"},
        {"ko", "settings.software_update.available", "새로운 Trelmar 버전을 사용할 수 있습니다: %{V}"},
        {"ko", "settings.software_update.current", "현재 버전: %{V}"},
        {"ko", "sidebar.version", "버전: v%{V}"},
        {"ko", "button_box.setting_led", "LED #%{N} 설정"},
        {"pt-BR", "settings.auto_apply.interval_seconds", "%{N} segundos"},
        {"pt-BR", "settings.firmware.current_version", "Versão atual: %{V}"},
        {"pt-BR", "settings.firmware.new_version", "Nova versão: %{V}"},
        {"pt-BR", "settings.software_update.available", "Nova versão do Trelmar disponível: %{V}"},
        {"pt-BR", "settings.software_update.current", "Versão atual: %{V}"},
        {"pt-BR", "sidebar.version", "Versão: v%{V}"},
        {"pt-BR", "button_box.setting_led", "Configurar LED #%{N}"},
        {"ru", "settings.auto_apply.interval_seconds", "%{N} секунд"},
        {"ru", "settings.firmware.current_version", "Текущая версия: %{V}"},
        {"ru", "settings.firmware.new_version", "Новая версия: %{V}"},
        {"ru", "settings.software_update.available", "Доступна новая версия Trelmar: %{V}"},
        {"ru", "settings.software_update.current", "Текущая версия: %{V}"},
        {"ru", "sidebar.version", "Версия: v%{V}"},
        {"ru", "button_box.setting_led", "Настроить LED #%{N}"},
        {"zh-CN", "settings.auto_apply.interval_seconds", "%{N} 秒"},
        {"zh-CN", "settings.firmware.current_version", "当前版本：%{V}"},
        {"zh-CN", "settings.firmware.new_version", "新版本：%{V}"},
        {"zh-CN", "settings.software_update.available", "Trelmar 的新版本已可用: %{V}"},
        {"zh-CN", "settings.software_update.current", "当前版本: %{V}"},
        {"zh-CN", "sidebar.version", "版本：v%{V}"},
        {"zh-CN", "button_box.setting_led", "设置LED #%{N}"},
        {"zh-TW", "settings.auto_apply.interval_seconds", "%{N} 秒"},
        {"zh-TW", "settings.firmware.current_version", "目前版本：%{V}"},
        {"zh-TW", "settings.firmware.new_version", "新版本：%{V}"},
        {"zh-TW", "settings.software_update.available", "Trelmar 的新版本已可用: %{V}"},
        {"zh-TW", "settings.software_update.current", "當前版本: %{V}"},
        {"zh-TW", "sidebar.version", "版本：v%{V}"},
        {"zh-TW", "button_box.setting_led", "設定LED #%{N}"},
        {"pt-BR", "toolbar.profile.save", "Salvar"},
    };
    // Each pinned text must come back exactly for its locale and key.
    for (const Given& g : given) EXPECT_EQ(translate(g.locale, g.key), g.text) << g.locale << " " << g.key;
    // This one label is the same text in every locale.
    for (std::string_view code : kLocales) EXPECT_EQ(translate(code, "sidebar.wheelhub"), "WheelHub R7") << code;
}

TEST(FillPlaceholders, ReplacesNamedPlaceholdersOnly) {
    struct Case {
        std::string_view text;
        std::vector<PlaceholderArg> args;
        std::string_view filled;
    };
    // A placeholder is replaced by the value of the first argument with that name. Placeholders
    // with no matching argument, unclosed ones, braces without '%' and a lone '%' stay as text,
    // and arguments matching no placeholder are ignored. In "%{a%{V}", the inner "%{V}" is filled
    // while "%{a" stays.
    const Case cases[] = {
        {"Version: v%{V}", {{"V", "2.1.0"}}, "Version: v2.1.0"},
        {"%{N} Seconds", {{"N", "5"}}, "5 Seconds"},
        {"Setting LED #%{N}", {{"N", "3"}}, "Setting LED #3"},
        {"LED #%{N}を設定", {{"N", "12"}}, "LED #12を設定"},
        {"Current Version: %{V}", {}, "Current Version: %{V}"},
        {"Software Update", {{"default", "Software Update"}}, "Software Update"},
        {"Current Version: %{V}", {{"N", "5"}}, "Current Version: %{V}"},  // no argument of that name
        {"%{V}", {{"V", "1"}, {"V", "2"}}, "1"},                           // the first of a name wins
        {"%{V}/%{N}/%{V}", {{"N", "7"}, {"V", "x"}}, "x/7/x"},
        {"%{V}", {{"V", "%{N}"}, {"N", "9"}}, "%{N}"},  // a value is not searched again
        {"{} and {V}", {{"V", "1"}}, "{} and {V}"},     // braces without "%" are plain text
        {"100% sure", {{"V", "1"}}, "100% sure"},
        {"open %{V and more", {{"V", "1"}}, "open %{V and more"},  // no closing brace
        {"%{a%{V}", {{"V", "1"}}, "%{a1"},
        {"%{}", {{"", "e"}}, "e"},
        {"", {{"V", "1"}}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fill_placeholders(c.text, c.args), c.filled) << c.text;
    }
}

TEST(TranslateCurrentLocale, FollowsTheCurrentLocaleAndShowsTheKeyOnAMiss) {
    // The one-argument translate reads whatever locale is current, so this test sets it first.
    set_current_locale("de");
    EXPECT_EQ(current_locale(), "de");
    EXPECT_EQ(translate("pedals.brake"), "Bremse");
    // On a miss the key itself is returned.
    EXPECT_EQ(translate("pedals.no_such_key"), "pedals.no_such_key");
    EXPECT_EQ(translate("button_box.setting_led", {{"N", "3"}}), "LED #3 einstellen");
    // The arguments are not applied to a key returned on a miss.
    EXPECT_EQ(translate("pedals.no_such_key", {{"V", "1"}}), "pedals.no_such_key");

    const std::string_view before = current_locale();
    set_current_locale(std::string("en-GB"));  // a copy is kept; the argument may go
    // A view returned by current_locale stays valid and unchanged after a later set.
    EXPECT_EQ(before, "de");                   // an older snapshot keeps its code
    EXPECT_EQ(current_locale(), "en-GB");
    // "en-GB" falls back to "en" and the placeholder is filled.
    EXPECT_EQ(translate("sidebar.version", {{"V", "2.1.0"}}), "Version: v2.1.0");
    set_current_locale("zh-HK");
    // No sibling locale is tried, so the key comes back.
    EXPECT_EQ(translate("pedals.brake"), "pedals.brake");

    set_current_locale("en");
    EXPECT_EQ(translate("settings.software_update.title", {{"default", "Software Update"}}), "Software Update");
    // The profile store's refusals come from the table.
    EXPECT_EQ(translate("profile_manager.cannot_overwrite"), "Cannot overwrite Default Profile");
}

// Runs in a process of its own (the "threadsafe" style starts the test binary
// again), so the table is not built yet and no locale has been set.
TEST(TranslateCurrentLocaleDeathTest, StartsAsEnglishAndBuildingTheTableKeepsTheLocale) {
    // The threadsafe style runs each EXPECT_EXIT block in a freshly started test binary, so the
    // table and the locale are untouched there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool ok = current_locale() == "en" && translate("pedals.brake") == "Brake";
            set_current_locale("en");
            set_current_locale("fr");
            ok = ok && translate("toolbar.profile.delete") == "Supprimer" && current_locale() == "fr";
            std::fputs(ok ? "fresh process ok\n" : "fresh process wrong\n", stderr);
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "fresh process ok");
    // The first lookup of the process comes after the locale was set: it
    // builds the table and leaves the locale as it was.
    EXPECT_EXIT(
        {
            set_current_locale("fr");
            const bool ok = translate("toolbar.profile.delete") == "Supprimer" && current_locale() == "fr" &&
                            translate("en", "pedals.brake") == "Brake";
            std::fputs(ok ? "locale kept\n" : "locale lost\n", stderr);
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "locale kept");
}

TEST(TranslateCurrentLocale, ReadersOnOtherThreadsSeeWholeCodes) {
    set_current_locale("de");
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const std::string_view code = current_locale();
            const std::string brake = translate("pedals.brake");
            // Each snapshot must be one of the three whole codes, never a mix of two. The code and
            // the text are read separately, so they need not belong to the same locale.
            if (code != "de" && code != "ja" && code != "xx-YY") ++wrong;
            if (brake != "Bremse" && brake != "ブレーキ" && brake != "pedals.brake") ++wrong;
        }
    });
    // Cycles through "de", "ja" and "xx-YY" while the reader polls; "xx-YY" matches no locale, so
    // the reader can also see the key itself.
    for (int i = 0; i < 2000; ++i) set_current_locale(i % 3 == 0 ? "de" : i % 3 == 1 ? "ja" : "xx-YY");
    stop = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    // Restores English so later tests in this process start from it.
    set_current_locale("en");
}

}  // namespace
}  // namespace trelmar
