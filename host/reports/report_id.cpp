/*
 * Makes and checks UUID texts. uuid_v4 gathers 16 bytes, from OpenSSL or else from the clock, and
 * uuid_v4_from_bytes marks and spells them. is_report_id tests only the shape, so it accepts other
 * version digits too.
 */
#include "reports/report_id.hpp"

#include <chrono>

#include <openssl/rand.h>

namespace tw::reports {
namespace {

std::array<std::uint8_t, 16> clock_bytes() {
    using namespace std::chrono;
    const auto nanos = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    // A clock set before 1970 counts as 0. The lowest byte is stored first: a count of 0x0102
    // gives 02, 01 and then zeros.
    unsigned __int128 value = nanos < 0 ? 0 : static_cast<unsigned __int128>(nanos);
    std::array<std::uint8_t, 16> bytes{};
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
    return bytes;
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string uuid_v4_from_bytes(std::array<std::uint8_t, 16> bytes) {
    // Byte 6 gets 4 as its high half and byte 8 gets 10 as its top two bits, so 0xFF becomes 0x4F
    // and 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // With two digits a byte plus the dashes already written, these fall at text positions 8,
        // 13, 18 and 23, where is_report_id looks for them.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

std::string uuid_v4() {
    std::array<std::uint8_t, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        bytes = clock_bytes();
    }
    return uuid_v4_from_bytes(bytes);
}

bool is_report_id(std::string_view text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash_place ? text[i] != '-' : !is_hex_digit(text[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace tw::reports
