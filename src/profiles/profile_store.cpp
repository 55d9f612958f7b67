#include "profiles/profile_store.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <unistd.h>

#include "common/files.hpp"
#include "common/os_error.hpp"
#include "common/utf8.hpp"
#include "profiles/config_reader.hpp"
#include "translations/translate.hpp"

namespace trelmar {
namespace {

constexpr std::string_view kExtension = ".toml";

enum class NameFault { None, Nul, NotAFileName, TomlSuffix };

// Why a name cannot be a profile's, if it cannot.
NameFault name_fault(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return NameFault::Nul;
    bool control = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // C0 controls, DEL, and C1 controls (U+0080..U+009F, "\xC2\x80".."\xC2\x9F" in UTF-8).
        if (c < 0x20 || c == 0x7F ||
            (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
             static_cast<unsigned char>(name[i + 1]) <= 0x9F))
            control = true;
    }
    // The listing shows only names that are UTF-8 and the reader takes only
    // UTF-8, so any other name would be saved as a file nobody can see or load.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos || control ||
        !is_valid_utf8(name))
        return NameFault::NotAFileName;
    // "Race.toml" would be the file "Race.toml.toml", which no listing could
    // give back under the name it was saved by.
    if (name.ends_with(kExtension)) return NameFault::TomlSuffix;
    return NameFault::None;
}

// The profile name of a directory entry, if the entry names a profile: the
// file name less its ".toml", when that is a name the store takes (so one
// that can be loaded and deleted by it). "x.toml.toml" and "tab\t.toml" are
// no profiles.
std::optional<std::string_view> entry_profile_name(std::string_view file_name) {
    if (!file_name.ends_with(kExtension)) return std::nullopt;
    file_name.remove_suffix(kExtension.size());
    if (name_fault(file_name) != NameFault::None) return std::nullopt;
    return file_name;
}

// create_file_if_missing's new file of a profile file.
bool is_link_source(std::string_view entry) {
    const auto name = create_if_missing_temporary(entry);
    return name && name->ends_with(kExtension);
}

// The new files a save of the store makes in a kind's folder, which stay
// there when the process ends before they are renamed or linked into
// place: write_file_atomic's temporary of a profile file (its name cut
// after 200 bytes), create_file_if_missing's new file, and that one's own
// temporary.
bool is_store_temporary(std::string_view entry) {
    if (const auto t = atomic_write_temporary(entry))
        return t->name.ends_with(kExtension) || t->may_be_cut || is_link_source(t->name);
    return is_link_source(entry);
}

// Calls `take` with the profile name of every entry of `dir`, in the
// order the system gives them, and removes the store's temporaries that
// saves cut short left there an hour ago or more. Stops quietly at the
// first reading error.
template <class F>
void for_each_profile_entry(const std::filesystem::path& dir, F&& take) {
    // Closed with its owner, also when `take` throws.
    const std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
    if (!d) return;
    while (const dirent* e = ::readdir(d.get())) {
        const std::string_view file_name = e->d_name;
        if (file_name == "." || file_name == "..") continue;
        if (is_store_temporary(file_name)) {
            (void)remove_if_left_behind(dir / file_name);
            continue;
        }
        if (auto name = entry_profile_name(file_name)) take(*name);
    }
}

std::string refusal(std::string_view key) { return translate(key); }

bool is_button_box(DeviceKind kind) { return kind == DeviceKind::ButtonBox; }

}  // namespace

Status<> check_profile_name(std::string_view name) {
    switch (name_fault(name)) {
        case NameFault::None: return Ok{};
        case NameFault::Nul: return fail("file name contained an unexpected NUL byte");
        case NameFault::NotAFileName:
            return fail(
                "Invalid profile name: a name must be UTF-8 text, cannot be empty, \".\" or \"..\", nor "
                "contain \"/\" or control characters");
        case NameFault::TomlSuffix: return fail(refusal("profile_manager.name_ends_in_toml"));
    }
    return Ok{};
}

std::optional<std::uint8_t> button_box_slot_index(std::string_view name) {
    const auto dash = name.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    std::string_view prefix = name.substr(0, dash);
    if (prefix.starts_with('+')) prefix.remove_prefix(1);
    if (prefix.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : prefix) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 255) return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

std::filesystem::path profile_path(const std::filesystem::path& root, DeviceKind kind, std::string_view name) {
    std::string file(name);
    file += kExtension;
    return root / profile_folder_name(kind) / file;
}

Expected<std::string> read_profile_text(const std::filesystem::path& root, DeviceKind kind, std::string_view name) {
    if (kind == DeviceKind::Other) return fail("unknown device kind");
    const std::string_view builtin = builtin_profile_text(kind);
    if (name == kDefaultProfileName && !is_button_box(kind)) return std::string(builtin);
    if (!check_profile_name(name)) return std::string(builtin);  // such a name never names a file
    auto text = read_regular_file(profile_path(root, kind, name));
    if (!text) {
        if (text.error().kind == ReadFailure::Missing) return std::string(builtin);
        return fail(std::move(text.error().message));
    }
    if (!is_valid_utf8(*text)) return fail("stream did not contain valid UTF-8");
    return std::move(text).value();
}

PedalsProfile load_pedals_profile(const std::filesystem::path& root, std::string_view name) {
    auto text = read_profile_text(root, DeviceKind::Pedals, name);
    auto profile = parse_pedals_profile(text ? std::string_view(*text) : builtin_profile_text(DeviceKind::Pedals));
    return profile ? std::move(profile).value() : default_pedals_profile();
}

HandBrakeChannelConfig load_handbrake_profile(const std::filesystem::path& root, std::string_view name) {
    auto text = read_profile_text(root, DeviceKind::Handbrake, name);
    auto config = parse_handbrake_profile(text ? std::string_view(*text) : builtin_profile_text(DeviceKind::Handbrake));
    return config ? std::move(config).value() : default_handbrake_config();
}

ButtonBoxProfile load_button_box_profile(const std::filesystem::path& root, std::string_view name) {
    auto text = read_profile_text(root, DeviceKind::ButtonBox, name);
    return default_button_box_state(
        parse_button_box_profile(text ? std::string_view(*text) : builtin_profile_text(DeviceKind::ButtonBox)));
}

std::vector<std::string> list_profiles(const std::filesystem::path& root, DeviceKind kind) {
    std::vector<std::string> names;
    if (kind == DeviceKind::Other) return names;
    const auto dir = root / profile_folder_name(kind);
    if (!is_button_box(kind)) {
        for_each_profile_entry(dir, [&](std::string_view name) {
            if (name != kDefaultProfileName) names.emplace_back(name);
        });
        return names;
    }

    (void)create_dir_all(dir);  // failures show as an empty listing below
    const auto default_file = dir / (std::string(kButtonBoxDefaultName) + std::string(kExtension));
    if (!path_exists(default_file)) (void)create_file_if_missing(default_file, builtin_profile_text(kind));

    struct Slotted {
        std::uint8_t order;  // slot 255 sorts first, then 0..254
        std::string name;
    };
    std::vector<Slotted> slotted;
    for_each_profile_entry(dir, [&](std::string_view name) {
        if (auto slot = button_box_slot_index(name))
            slotted.push_back({static_cast<std::uint8_t>(*slot + 1), std::string(name)});
    });
    std::stable_sort(slotted.begin(), slotted.end(),
                     [](const Slotted& a, const Slotted& b) { return a.order < b.order; });
    names.reserve(slotted.size());
    for (auto& s : slotted) names.push_back(std::move(s.name));
    if (names.empty()) names.emplace_back(kDefaultProfileName);
    return names;
}

Expected<std::string> save_profile(const std::filesystem::path& root, DeviceKind kind, std::string_view name,
                                   std::string_view contents) {
    if (kind == DeviceKind::Other) return fail("unknown device kind");
    if (!is_button_box(kind) && name == kDefaultProfileName) return fail(refusal("profile_manager.cannot_overwrite"));
    if (auto ok = check_profile_name(name); !ok) return fail(ok.error());

    const auto dir = root / profile_folder_name(kind);
    if (auto r = create_dir_all(dir); !r) return fail(r.error());
    remove_left_behind_files(dir, is_store_temporary);

    std::string stored(name);
    if (is_button_box(kind)) {
        if (name == kDefaultProfileName || name == kButtonBoxDefaultName) {
            stored = kButtonBoxDefaultName;
        } else if (!button_box_slot_index(name)) {
            unsigned highest = 0;
            for (const auto& listed : list_profiles(root, kind)) {
                const auto slot = button_box_slot_index(listed);
                if (slot && *slot != kButtonBoxDefaultSlot) highest = std::max<unsigned>(highest, *slot);
            }
            if (highest >= kButtonBoxMaxNumberedSlot) return fail(refusal("profile_manager.max_limit_reached"));
            stored = std::to_string(highest + 1) + "-" + std::string(name);
        }
    }
    if (auto r = write_file_atomic(profile_path(root, kind, stored), contents); !r) return fail(r.error());
    return stored;
}

Status<> save_profile_as(const std::filesystem::path& root, DeviceKind kind, std::string_view name,
                         std::string_view contents) {
    if (kind == DeviceKind::Other) return fail("unknown device kind");
    if (!is_button_box(kind) && name == kDefaultProfileName) return fail(refusal("profile_manager.cannot_overwrite"));
    if (auto ok = check_profile_name(name); !ok) return fail(ok.error());
    const auto dir = root / profile_folder_name(kind);
    if (auto r = create_dir_all(dir); !r) return fail(r.error());
    remove_left_behind_files(dir, is_store_temporary);
    if (auto r = write_file_atomic(profile_path(root, kind, name), contents); !r) return fail(r.error());
    return Ok{};
}

Status<> delete_profile(const std::filesystem::path& root, DeviceKind kind, std::string_view name) {
    if (name == kButtonBoxDefaultName || name == kDefaultProfileName)
        return fail(refusal("profile_manager.cannot_delete"));
    if (kind == DeviceKind::Other) return fail("unknown device kind");
    if (!check_profile_name(name)) return Ok{};  // such a name never names a file
    // The entry itself goes, a symbolic link too (dangling, looping or
    // not), since the listing shows the link's name; none is no error.
    const auto path = profile_path(root, kind, name);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(os_error_text(errno));
    return Ok{};
}

}  // namespace trelmar
