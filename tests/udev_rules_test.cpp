// The shipped udev rules give the logged-in user every device the program
// opens: the hidraw node of each pair of the device table and the USB device
// of the DFU bootloader. Read from the file as shipped, so the table and the
// rules cannot drift apart.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <tuple>

#include "firmware/dfu.hpp"
#include "usb/device_table.hpp"

namespace trelmar {
namespace {

struct Rule {
    std::string subsystem;
    UsbIds ids;
    bool uaccess = false;
};

// One rule line: its SUBSYSTEM match and the vendor and product ids it
// matches (ATTR or ATTRS, four lower-case hexadecimal digits: udev compares
// the text as sysfs writes it, so "DF01" would never match).
std::optional<Rule> parse_rule(const std::string& line) {
    static const std::regex subsystem(R"re(SUBSYSTEM=="([a-z]+)")re");
    static const std::regex vendor(R"re(ATTRS?\{idVendor\}=="([0-9a-f]{4})")re");
    static const std::regex product(R"re(ATTRS?\{idProduct\}=="([0-9a-f]{4})")re");
    std::smatch s, v, p;
    if (!std::regex_search(line, s, subsystem) || !std::regex_search(line, v, vendor) ||
        !std::regex_search(line, p, product))
        return std::nullopt;
    return Rule{s[1],
                {static_cast<std::uint16_t>(std::stoul(v[1], nullptr, 16)),
                 static_cast<std::uint16_t>(std::stoul(p[1], nullptr, 16))},
                line.find(R"(TAG+="uaccess")") != std::string::npos};
}

std::vector<Rule> shipped_rules() {
    std::ifstream in(TRELMAR_SOURCE_DIR "/dist/udev/70-dravelon-trelmar.rules");
    EXPECT_TRUE(in.good());
    std::vector<Rule> rules;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        auto rule = parse_rule(line);
        EXPECT_TRUE(rule.has_value()) << "not a device rule: " << line;
        if (rule) rules.push_back(*rule);
    }
    return rules;
}

bool covered(const std::vector<Rule>& rules, std::string_view subsystem, UsbIds ids) {
    for (const Rule& r : rules)
        if (r.subsystem == subsystem && r.ids == ids && r.uaccess) return true;
    return false;
}

TEST(UdevRules, CoverEveryPairOfTheDeviceTableAndTheBootloader) {
    const auto rules = shipped_rules();
    for (const DeviceTableRow& row : DeviceTable::rows)
        EXPECT_TRUE(covered(rules, "hidraw", row.ids)) << std::hex << row.ids.vendor_id << ":" << row.ids.product_id;
    EXPECT_TRUE(covered(rules, "usb", UsbIds{kBootloaderVendorId, kBootloaderProductId}));
}

TEST(UdevRules, GrantNothingBeyondThoseDevices) {
    const auto rules = shipped_rules();
    std::set<std::tuple<std::string, std::uint16_t, std::uint16_t>> wanted;
    for (const DeviceTableRow& row : DeviceTable::rows) wanted.emplace("hidraw", row.ids.vendor_id, row.ids.product_id);
    wanted.emplace("usb", kBootloaderVendorId, kBootloaderProductId);
    for (const Rule& r : rules) {
        EXPECT_TRUE(r.uaccess);
        EXPECT_TRUE(wanted.contains({r.subsystem, r.ids.vendor_id, r.ids.product_id}))
            << r.subsystem << " " << std::hex << r.ids.vendor_id << ":" << r.ids.product_id;
    }
    EXPECT_EQ(rules.size(), wanted.size());
}

}  // namespace
}  // namespace trelmar
