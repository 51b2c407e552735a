/*
 * Turns a device listing into the sorted JSON answer. finish_audio_list drops devices with blank
 * names and sorts the rest with compare_audio_devices, which lowers names for the comparison only.
 * audio_devices_json keeps the order it is given, so it belongs after that step, and the names
 * reach the JSON unchanged.
 */
#include "shell/audio_list.hpp"

#include <locale.h>

#include <algorithm>
#include <cwctype>

#include "common/unicode_space.hpp"

namespace tw {
namespace {

// Each continuation byte carries six bits: U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, so C3 A9.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Unicode lower case through the C.UTF-8 locale's case tables, whatever the process's locale.
// Bytes that are not valid UTF-8 are kept as they are.
std::string unicode_lower(std::string_view text) {
    static const locale_t utf8 =
        ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    std::string out;
    out.reserve(text.size());
    std::mbstate_t state{};
    for (std::size_t i = 0; i < text.size();) {
        if (utf8 == static_cast<locale_t>(nullptr)) {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i++])));
            continue;
        }
        wchar_t wc = 0;
        // mbrtowc has no locale argument and follows the thread's, so that is swapped for this
        // step and put back right after.
        const locale_t previous = ::uselocale(utf8);
        const std::size_t n = std::mbrtowc(&wc, text.data() + i, text.size() - i, &state);
        // n is 0 for a NUL character and a huge value, (size_t)-1 or -2, for a bad or cut-off
        // sequence; all become WEOF, and the one byte is copied as it is.
        const wint_t lower = n == 0 || n > 4 ? WEOF : ::towlower_l(static_cast<wint_t>(wc), utf8);
        ::uselocale(previous);
        if (lower == WEOF) {
            // A failed conversion can leave the state in mid-character, which would spoil the next
            // one.
            state = {};
            out += text[i++];
            continue;
        }
        append_utf8(out, static_cast<char32_t>(lower));
        // Advances by the bytes read, since the lower-case form may take a different number.
        i += n;
    }
    return out;
}

}  // namespace

bool compare_audio_devices(const AudioDevice& a, const AudioDevice& b) {
    const bool a_input = a.kind == "audioinput", b_input = b.kind == "audioinput";
    if (a_input != b_input) {
        return a_input;
    }
    if (a.is_default != b.is_default) {
        return a.is_default;
    }
    // std::string compares its bytes as unsigned char, so this is UTF-8 byte order.
    return unicode_lower(a.name) < unicode_lower(b.name);
}

std::vector<AudioDevice> finish_audio_list(Result<std::vector<AudioDevice>> listed) {
    if (!listed) {
        return {};
    }
    std::vector<AudioDevice> devices = std::move(*listed);
    std::erase_if(devices,
                  [](const AudioDevice& d) { return trim_unicode_whitespace(d.name).empty(); });
    // Names that differ only in case tie, and the stable sort leaves them in listing order.
    std::stable_sort(devices.begin(), devices.end(), compare_audio_devices);
    return devices;
}

Json audio_devices_json(const std::vector<AudioDevice>& devices) {
    Json list = Json::array();
    for (const auto& d : devices) {
        Json entry = Json::object();
        entry["kind"] = d.kind;
        entry["name"] = d.name;
        entry["isDefault"] = d.is_default;
        list.push_back(std::move(entry));
    }
    return list;
}

}  // namespace tw
